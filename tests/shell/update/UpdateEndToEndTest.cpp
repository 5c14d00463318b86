#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace wrenfold::update::test {
namespace {

namespace fs = std::filesystem;

// The local service over https on loopback with a certificate made for the test, serving the
// releases folder.
class SecureDevServer {
public:
    SecureDevServer(const fs::path& folder, const fs::path& releases) {
        certificate_ = folder / "cert.pem";
        const fs::path key = folder / "key.pem";
        const int made =
            runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                        key.string(), "-out", certificate_.string()});
        if (made != 0) return;
        process_.start(QStringLiteral(WRENFOLD_DEVSERVER_PATH),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-cert"),
                        QString::fromStdString(certificate_.string()), QStringLiteral("--tls-key"),
                        QString::fromStdString(key.string()), QStringLiteral("--releases"),
                        QString::fromStdString(releases.string())});
        if (!process_.waitForStarted(10000)) return;
        QDeadlineTimer deadline(15000);
        while (!process_.canReadLine() && !deadline.hasExpired()) process_.waitForReadyRead(200);
        port_ = process_.readLine().trimmed().toInt();
    }
    ~SecureDevServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    [[nodiscard]] bool running() const { return port_ > 0; }
    [[nodiscard]] std::string endpoint() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/api/updates/{{target}}/{{arch}}/{{current_version}}";
    }
    [[nodiscard]] const fs::path& certificate() const { return certificate_; }

private:
    QProcess process_;
    fs::path certificate_;
    int port_ = 0;
};

// The new version's executable: a script that says it started, so the restart can be seen.
std::string newExecutable(const std::string& version) {
    return "#!/bin/sh\necho \"started " + version + "\" > \"$WRENFOLD_UPDATE_MARKER\"\n";
}

class UpdateEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(releases);
        ASSERT_TRUE(server.running()) << "the local service did not start over https";
    }

    // Publishes a signed release of `version` that the service offers from now on.
    void publish(const std::string& version, const std::string& releaseJson = "") {
        const fs::path folder = releases / "linux" / "x86_64" / version;
        fs::create_directories(folder);
        const fs::path archive = folder / ("wrenfold-timer-" + version + ".tar.gz");
        writeWholeFile(archive, makeArchive({{"Wrenfold Timer.app/", ArchiveItem::Kind::Folder, "", 0755},
                                             {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer",
                                              ArchiveItem::Kind::File, newExecutable(version), 0755}}));
        writeWholeFile(archive.string() + ".minisig", tool.sign(archive, "timestamp:1 file:" + version));
        if (!releaseJson.empty()) writeWholeFile(folder / "release.json", releaseJson);
    }

    // Runs the client to its end; answers the states it printed.
    QStringList runClient(bool checkOnly, int* exitCode) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WRENFOLD_UPDATE_MARKER"), QString::fromStdString(marker.string()));
        client.setProcessEnvironment(environment);
        QStringList arguments{
            QString::fromStdString(server.endpoint()), QString::fromStdString(tool.publicKeySetting()),
            QString::fromStdString(executable.string()), QString::fromStdString(server.certificate().string())};
        if (checkOnly) arguments << QStringLiteral("--check-only");
        client.start(QStringLiteral(WRENFOLD_UPDATE_CLIENT_PATH), arguments);
        EXPECT_TRUE(client.waitForFinished(120000)) << "the client did not end";
        *exitCode = client.exitCode();
        const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
        if (!errors.isEmpty()) std::fprintf(stderr, "client: %s\n", qPrintable(errors));
        return QString::fromLocal8Bit(client.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempFolder temp;
    fs::path releases = temp.path() / "releases";
    fs::path marker = temp.path() / "started.txt";
    MinisignTool tool{temp.path() / "keys"};
    fs::path executable = makeBundle(temp.path() / "apps" / "Wrenfold Timer.app", "1.0.0");
    SecureDevServer server{temp.path(), releases};
};

TEST_F(UpdateEndToEndTest, ManualCheckInstallsWithProgressAndRestartsIntoTheNewVersion) {
    publish("1.1.0");
    int exitCode = -1;
    const QStringList states = runClient(false, &exitCode);
    EXPECT_EQ(exitCode, 0) << states.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(states.size(), 4) << states.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(states.first().startsWith(QStringLiteral("checking ")));
    EXPECT_TRUE(states.contains(QStringLiteral("available version=1.1.0 mandatory=0 progress=0.000 message=")));
    EXPECT_TRUE(states.contains(QStringLiteral("installing version=1.1.0 mandatory=0 progress=0.000 message=")));
    EXPECT_EQ(states.last(), QStringLiteral("installing version=1.1.0 mandatory=0 progress=1.000 message="));

    EXPECT_EQ(readWholeFile(executable), newExecutable("1.1.0")) << "the bundle was replaced in place";
    // The restart waits for the old process to end, then starts the new executable.
    QDeadlineTimer deadline(20000);
    while (!fs::exists(marker) && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_TRUE(fs::exists(marker)) << "the new version never started";
    EXPECT_EQ(readWholeFile(marker), "started 1.1.0\n");
}

TEST_F(UpdateEndToEndTest, MandatoryReleaseIsOfferedAsMandatoryAndABadSignatureInstallsNothing) {
    publish("1.2.0", R"({"mandatory": true, "notes": "Required"})");
    int exitCode = -1;
    QStringList states = runClient(true, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(states.contains(QStringLiteral("available version=1.2.0 mandatory=1 progress=0.000 message=")))
        << states.join(QLatin1Char('\n')).toStdString();

    // The archive changes after it was signed: refused, and the bundle stays as it was.
    const fs::path archive = releases / "linux/x86_64/1.2.0/wrenfold-timer-1.2.0.tar.gz";
    std::string bytes = readWholeFile(archive);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    writeWholeFile(archive, bytes);
    states = runClient(false, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(states.last(),
              QStringLiteral("error version= mandatory=1 progress=0.000 message=The signature verification failed"));
    EXPECT_EQ(readWholeFile(executable), "version 1.0.0");
    EXPECT_FALSE(fs::exists(marker));
}

} // namespace
} // namespace wrenfold::update::test

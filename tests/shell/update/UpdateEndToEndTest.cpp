/*
 * Runs the update path with real processes: the local service over https, and the client from
 * UpdateEndToEndClient.cpp, both started through QProcess. The update tests publish a signed
 * archive into the releases folder, run the client against the service and judge it by the states
 * it printed, its exit code and the files left on disk. The rename tests copy the client into a
 * bundle and start it without arguments. A program started by the client can outlive it, so it
 * reports through a marker file that the tests wait for.
 */
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace wrenfold::update::test {
namespace {

namespace fs = std::filesystem;

// The local service over https on loopback with a certificate made for the test, serving the
// releases folder.
class SecureDevServer {
public:
    // A constructor cannot use the fatal ASSERT macros, so a failed step only returns early. That
    // leaves port_ at 0, which running() reports and SetUp turns into a test failure.
    SecureDevServer(const fs::path& folder, const fs::path& releases) {
        certificate_ = folder / "cert.pem";
        const fs::path key = folder / "key.pem";
        // The client connects to a bare IP address, so the certificate has to carry that address
        // in subjectAltName to pass the TLS host check. With -nodes the key is stored without a
        // passphrase, so the service can load it unattended.
        const int made =
            runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                        key.string(), "-out", certificate_.string()});
        if (made != 0) return;
        // Port 0 asks for a free port, so parallel runs do not collide. The first line the service
        // prints is taken as the port it got.
        process_.start(QStringLiteral(WRENFOLD_DEVSERVER_PATH),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-cert"),
                        QString::fromStdString(certificate_.string()), QStringLiteral("--tls-key"),
                        QString::fromStdString(key.string()), QStringLiteral("--releases"),
                        QString::fromStdString(releases.string())});
        if (!process_.waitForStarted(10000)) return;
        // Waits for a whole line, not just some bytes: half of "40123" would parse as a wrong but
        // valid port.
        QDeadlineTimer deadline(15000);
        while (!process_.canReadLine() && !deadline.hasExpired()) process_.waitForReadyRead(200);
        // Text that is not a number, or an empty line after the deadline, gives 0 here, which
        // counts as not running.
        port_ = process_.readLine().trimmed().toInt();
    }
    // Asks the service to end first and kills it only if it is still there after 5 seconds. The
    // last wait collects a killed process before the QProcess member is destroyed.
    ~SecureDevServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    [[nodiscard]] bool running() const { return port_ > 0; }
    // The doubled braces are placeholders that the client fills in. With its target of version
    // 1.0.0 on linux and x86_64, the path it requests ends in linux/x86_64/1.0.0.
    [[nodiscard]] std::string endpoint() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/api/updates/{{target}}/{{arch}}/{{current_version}}";
    }
    // The certificate signs itself, so the same file serves as the CA file that the client is
    // given.
    [[nodiscard]] const fs::path& certificate() const { return certificate_; }

private:
    QProcess process_;
    fs::path certificate_;
    int port_ = 0;
};

// The new version's executable: a script that says it started, so the restart can be seen.
std::string newExecutable(const std::string& version) {
    // The version is written into the script as text, so the file's content also tells which
    // version is installed. The marker path is read from the environment when the script runs.
    return "#!/bin/sh\necho \"started " + version + "\" > \"$WRENFOLD_UPDATE_MARKER\"\n";
}

// Bytes that gzip cannot shrink, so that the archive arrives in many chunks.
std::string incompressible(std::size_t size) {
    // The fixed seed gives the same bytes in every run.
    std::mt19937_64 random(22);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// The progress printed in a state line ("... progress=0.250 ...").
double progressOf(const QString& state) {
    // Skips the 9 characters of "progress=" and reads the 5 that "%.3f" prints for values from 0
    // to 1, such as "0.250". A line without progress gives -1, which lies outside the range the
    // test looks for.
    const qsizetype at = state.indexOf(QStringLiteral("progress="));
    return at < 0 ? -1 : state.mid(at + 9, 5).toDouble();
}

// Holds a signed release folder, an installed 1.0.0 bundle and a running service for one test. The
// members depend on their order: temp comes first because the others live in its folder, and the
// server comes last, so it is stopped before the folder goes away.
class UpdateEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service was already started by the member initialiser above this call, so it must
        // cope with a releases folder that is created after its launch.
        fs::create_directories(releases);
        ASSERT_TRUE(server.running()) << "the local service did not start over https";
    }

    // Publishes a signed release of `version` that the service offers from now on.
    void publish(const std::string& version, const std::string& releaseJson = "") {
        // The folders follow the target and architecture in the endpoint, then the version
        // offered.
        const fs::path folder = releases / "linux" / "x86_64" / version;
        fs::create_directories(folder);
        const fs::path archive = folder / ("wrenfold-timer-" + version + ".tar.gz");
        // The script needs mode 0755, since the restart executes it. The payload is 4 << 20 =
        // 4194304 bytes, enough for the download to report values between 0 and 1.
        writeWholeFile(archive, makeArchive({{"Wrenfold Timer.app/", ArchiveItem::Kind::Folder, "", 0755},
                                             {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer",
                                              ArchiveItem::Kind::File, newExecutable(version), 0755},
                                             {"Wrenfold Timer.app/Contents/Resources/payload", ArchiveItem::Kind::File,
                                              incompressible(4 << 20), 0644}}));
        // The signature covers the finished archive, so it is made only after the archive is on
        // disk.
        writeWholeFile(archive.string() + ".minisig", tool.sign(archive, "timestamp:1 file:" + version));
        if (!releaseJson.empty()) writeWholeFile(folder / "release.json", releaseJson);
    }

    // Runs the client to its end; answers the states it printed.
    QStringList runClient(bool checkOnly, int* exitCode) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The new executable is started by the client and reads this variable too, so it has to
        // reach it through the client's environment.
        environment.insert(QStringLiteral("WRENFOLD_UPDATE_MARKER"), QString::fromStdString(marker.string()));
        client.setProcessEnvironment(environment);
        QStringList arguments{QString::fromStdString(server.endpoint()), QString::fromStdString(executable.string()),
                              QString::fromStdString(server.certificate().string())};
        if (checkOnly) arguments << QStringLiteral("--check-only");
        client.start(QStringLiteral(WRENFOLD_UPDATE_CLIENT_PATH), arguments);
        // A client that hangs is reported after two minutes as a non-fatal failure, so its output
        // so far is still collected.
        EXPECT_TRUE(client.waitForFinished(120000)) << "the client did not end";
        *exitCode = client.exitCode();
        const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
        if (!errors.isEmpty()) std::fprintf(stderr, "client: %s\n", qPrintable(errors));
        // The output ends with a newline. Skipping empty parts drops the piece after it, so last()
        // is a real state line.
        return QString::fromLocal8Bit(client.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempFolder temp;
    fs::path releases = temp.path() / "releases";
    fs::path marker = temp.path() / "started.txt";
    // The test key pair that the client's updater settings are built with.
    MinisignTool tool{temp.path() / "keys", fs::path(WRENFOLD_UPDATE_FIXTURES) / "updater-test.pub",
                      fs::path(WRENFOLD_UPDATE_FIXTURES) / "updater-test.key"};
    fs::path executable = makeBundle(temp.path() / "apps" / "Wrenfold Timer.app", "1.0.0");
    SecureDevServer server{temp.path(), releases};
};

// Exit code 0 together with a last state of "installing" shows that the client ended through the
// quit callback of its updater commands, not through its Error or Current branch.
TEST_F(UpdateEndToEndTest, ManualCheckInstallsWithProgressAndRestartsIntoTheNewVersion) {
    publish("1.1.0");
    int exitCode = -1;
    const QStringList states = runClient(false, &exitCode);
    EXPECT_EQ(exitCode, 0) << states.join(QLatin1Char('\n')).toStdString();
    // At least checking, available, and installing at 0 and at 1 must be there. The assertion is
    // fatal because first() and last() below need a list that is not empty.
    ASSERT_GE(states.size(), 4) << states.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(states.first().startsWith(QStringLiteral("checking ")));
    EXPECT_TRUE(states.contains(QStringLiteral("available version=1.1.0 mandatory=0 progress=0.000 message=")));
    EXPECT_TRUE(states.contains(QStringLiteral("installing version=1.1.0 mandatory=0 progress=0.000 message=")));
    EXPECT_EQ(states.last(), QStringLiteral("installing version=1.1.0 mandatory=0 progress=1.000 message="));
    // The download's progress shows on the way, not only its start and end.
    const auto partway = std::find_if(states.begin(), states.end(), [](const QString& state) {
        return state.startsWith(QStringLiteral("installing ")) && progressOf(state) > 0 && progressOf(state) < 1;
    });
    EXPECT_NE(partway, states.end()) << states.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(readWholeFile(executable), newExecutable("1.1.0")) << "the bundle was replaced in place";
    // The restart waits for the old process to end, then starts the new executable.
    EXPECT_EQ(waitForLine(marker), "started 1.1.0\n") << "the new version never started";
}

// Runs twice against one release: first only checking, which proves that it is offered, then
// installing after the archive was altered. The refusal in the second run therefore comes from the
// changed byte alone.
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
    // Flips the lowest bit of the middle byte. The size stays the same and the signature file is
    // untouched, so only the signature check can notice.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    writeWholeFile(archive, bytes);
    states = runClient(false, &exitCode);
    EXPECT_EQ(exitCode, 1);
    // The error state keeps mandatory=1 while its version is empty.
    EXPECT_EQ(states.last(),
              QStringLiteral("error version= mandatory=1 progress=0.000 message=The signature verification failed"));
    // The old content shows that nothing was unpacked over the bundle, and the absent marker that
    // no restart took place.
    EXPECT_EQ(readWholeFile(executable), "version 1.0.0");
    EXPECT_FALSE(fs::exists(marker));
}

// The start-up step of the program, run by the client from a copy of itself in a bundle.
class BundleRenameEndToEndTest : public ::testing::Test {
protected:
    // Installs the client as the executable of the bundle `name` in the apps folder.
    fs::path install(const std::string& name) {
        fs::path program = apps / name / "Contents/MacOS/wrenfold-timer";
        fs::create_directories(program.parent_path());
        fs::copy_file(WRENFOLD_UPDATE_CLIENT_PATH, program);
        return program;
    }
    // Starts it as the desktop would, with no arguments; answers what it printed.
    std::string start(const fs::path& program, int* exitCode) {
        // The empty argument list makes argc 1 in the client, which selects the branch that writes
        // the marker and prints the program's own path.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WRENFOLD_UPDATE_MARKER"), QString::fromStdString(marker.string()));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(program.string()), {});
        EXPECT_TRUE(process.waitForFinished(60000)) << "the program did not end";
        *exitCode = process.exitCode();
        return process.readAllStandardOutput().toStdString();
    }
    // Sorted because a directory is listed in no fixed order. A space sorts before a dot, so
    // "Wrenfold Timer.app" comes before "Wrenfold.app".
    std::vector<std::string> namesInApps() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(apps)) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp;
    fs::path apps = temp.path() / "Applications";
    fs::path marker = temp.path() / "started.txt";
};

// With the new name already taken, the rename step must decline and let the program go on. Both
// bundles are compared afterwards, as neither may be overwritten.
TEST_F(BundleRenameEndToEndTest, AnOldNameBesideTheNewOneIsLeftAloneAndStartsNormally) {
    const fs::path old = install("Wrenfold.app");
    const fs::path current = makeBundle(apps / "Wrenfold Timer.app", "2.0.0");
    int exitCode = -1;
    EXPECT_EQ(start(old, &exitCode), "started " + old.string() + "\n");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(readWholeFile(marker), "started " + old.string() + "\n");
    EXPECT_EQ(readWholeFile(old), readWholeFile(WRENFOLD_UPDATE_CLIENT_PATH));
    EXPECT_EQ(readWholeFile(current), "version 2.0.0");
    EXPECT_EQ(namesInApps(), (std::vector<std::string>{"Wrenfold Timer.app", "Wrenfold.app"}));
}

// The first process renames its bundle and returns before it prints, hence the empty output with
// exit code 0. The marker is written by the second process, started from the new path, where the
// rename step finds nothing to do. That process runs on its own, so the test waits for the line.
TEST_F(BundleRenameEndToEndTest, AnOldNameAloneIsRenamedAndStartedAgainFromTheNewName) {
    const fs::path old = install("Wrenfold.app");
    int exitCode = -1;
    EXPECT_EQ(start(old, &exitCode), "") << "the old bundle went on starting";
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(namesInApps(), std::vector<std::string>{"Wrenfold Timer.app"});
    const fs::path renamed = apps / "Wrenfold Timer.app/Contents/MacOS/wrenfold-timer";
    EXPECT_EQ(waitForLine(marker), "started " + renamed.string() + "\n") << "the renamed bundle never started";
}

} // namespace
} // namespace wrenfold::update::test

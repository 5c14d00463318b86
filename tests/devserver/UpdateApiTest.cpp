/*
 * Lays out a small tree of releases in a temporary folder, points a dev server at it and checks
 * the update answers and archive downloads. The tree is ordered by platform, architecture and
 * version, with a signature file beside each archive that may be offered. Tests ask for an update
 * with the running version in the path, and some follow the returned URL to fetch the archive.
 * Others restart the server with different options or start a separate one.
 */
#include "devserver/Crypto.h"
#include "tests/devserver/DevServerFixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace wrenfold::devserver::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes exact on every platform. The temporary stream closes at the end
    // of the statement, so the file is complete before a server reads it.
    std::ofstream(path, std::ios::binary) << content;
}

// A self-signed certificate for 127.0.0.1, so that the updater's https path can be tried on loopback.
void writeSelfSignedCertificate(const fs::path& cert, const fs::path& key) {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* x509 = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    // Valid from now for 3600 seconds, one hour.
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(x509, name);
    // Has to come after all the fields are set, because the signature covers them.
    X509_sign(x509, pkey, EVP_sha256());
    FILE* certFile = std::fopen(cert.c_str(), "wb");
    PEM_write_X509(certFile, x509);
    std::fclose(certFile);
    FILE* keyFile = std::fopen(key.c_str(), "wb");
    PEM_write_PrivateKey(keyFile, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(keyFile);
    // The certificate holds its own reference to the key, so both are freed here.
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

class UpdateApiTest : public DevServerFixture {
protected:
    // Leaves out the base set-up: the files are written first, and restart then brings the server
    // up with releasesDir already set. The random part of the folder name keeps runs from sharing
    // files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wrenfold-releases-" + randomToken().substr(0, 12));
        const fs::path linux = dir_ / "linux" / "x86_64";
        writeFile(linux / "0.1.5" / "wrenfold-timer-0.1.5.tar.gz", "old archive");
        writeFile(linux / "0.1.5" / "wrenfold-timer-0.1.5.tar.gz.minisig", "old signature");
        writeFile(linux / "0.2.0" / "wrenfold-timer-0.2.0.tar.gz", archive_);
        writeFile(linux / "0.2.0" / "wrenfold-timer-0.2.0.tar.gz.minisig", signature_);
        writeFile(linux / "0.2.0" / "release.json",
                  R"({"notes":"Faster start","pub_date":"2026-01-02T03:04:05Z","mandatory":true})");
        writeFile(linux / "0.3.0" / "unsigned.tar.gz", "no signature beside it");
        // Lies at the top of the releases folder but in no version's folder; its text is what the
        // download test looks for in answers.
        writeFile(dir_ / "secret.tar.gz", "outside any release");
        restart([this](DevServerOptions& o) { o.releasesDir = dir_.string(); });
    }
    void TearDown() override {
        // The fixture is torn down before the folder its server reads from is deleted.
        DevServerFixture::TearDown();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    static constexpr char kArchiveBytes[] = "\x1f\x8b\x08\x00 pretend archive bytes";
    // Built with an explicit length, because the zero byte in the array would end a C string after
    // 3 bytes; the - 1 drops the terminator.
    const std::string archive_ = std::string(kArchiveBytes, sizeof kArchiveBytes - 1);
    const std::string signature_ = "untrusted comment: signature\nRWQ...\ntrusted comment: x\nabc\n";
};

TEST_F(UpdateApiTest, OffersTheNewestSignedReleaseAboveTheRunningVersion) {
    // Both 0.1.5 and 0.2.0 are signed and newer than 0.1.0, so this also checks that the higher
    // one is chosen.
    auto res = client().Get("/api/updates/linux/x86_64/0.1.0");
    ASSERT_EQ(res->status, 200) << res->body;
    const Json manifest = bodyOf(res);
    EXPECT_EQ(manifest["version"], "0.2.0") << "0.3.0 has no signature and is not offered";
    EXPECT_EQ(manifest["notes"], "Faster start");
    EXPECT_EQ(manifest["pub_date"], "2026-01-02T03:04:05Z");
    EXPECT_EQ(manifest["mandatory"], true);
    // The manifest carries the whole text of the .minisig file, base64-encoded.
    EXPECT_EQ(manifest["signature"], base64Encode(signature_));
    const std::string url = manifest["url"];
    const std::string prefix = "http://127.0.0.1:" + std::to_string(port_);
    ASSERT_EQ(url.rfind(prefix, 0), 0U) << url;

    // The client is already bound to the host and port, so only the path is passed on.
    auto download = client().Get(url.substr(prefix.size()));
    ASSERT_EQ(download->status, 200);
    EXPECT_EQ(download->body, archive_);
    EXPECT_EQ(download->get_header_value("Content-Type"), "application/gzip");
}

TEST_F(UpdateApiTest, TheDownloadAddressIsTheListeningAddressWhateverTheHostHeaderSays) {
    // An address built from the request's Host header would send the updater to another host or
    // port.
    for (const char* host : {"evil.example", "evil.example:443", "localhost:1"}) {
        auto res = client().Get("/api/updates/linux/x86_64/0.1.0", {{"Host", host}});
        ASSERT_EQ(res->status, 200) << res->body;
        const std::string url = bodyOf(res)["url"];
        EXPECT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(port_) + "/api/updates/download/", 0), 0U) << url;
    }
}

TEST_F(UpdateApiTest, AnswersNoUpdateWhenNothingNewerExists) {
    struct Case {
        const char* path;
        int status;
    };
    // 0.1.6 still gets an update because 0.2.0 is above it, while 0.2.0 itself and 1.0.0 get 204.
    // Platforms with no folder also get 204, not an error. "latest" and "0.1" are not three-part
    // versions and get 400.
    for (const Case& c : {Case{"/api/updates/linux/x86_64/0.1.6", 200}, Case{"/api/updates/linux/x86_64/0.2.0", 204},
                          Case{"/api/updates/linux/x86_64/1.0.0", 204}, Case{"/api/updates/linux/aarch64/0.1.0", 204},
                          Case{"/api/updates/darwin/aarch64/0.0.1", 204}, Case{"/api/updates/linux/x86_64/latest", 400},
                          Case{"/api/updates/linux/x86_64/0.1", 400}}) {
        auto res = client().Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        EXPECT_TRUE(res->has_header("server-time")) << c.path;
    }
}

TEST_F(UpdateApiTest, DownloadsStayInsideTheReleasesFolder) {
    // Covers an archive that does not exist, a file that exists but is no archive, and paths that
    // climb with plain or percent-encoded "..". All must look alike from outside: 404.
    for (const char* path :
         {"/api/updates/download/linux/x86_64/0.2.0/missing.tar.gz",
          "/api/updates/download/linux/x86_64/0.2.0/release.json",
          "/api/updates/download/linux/x86_64/..%2F..%2F..%2Fsecret.tar.gz/x.tar.gz",
          "/api/updates/download/../../x86_64/secret.tar.gz", "/api/updates/download/linux/x86_64/../secret.tar.gz"}) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body.find("outside any release"), std::string::npos) << path;
    }
}

TEST_F(UpdateApiTest, WithoutReleasesThereIsNeverAnUpdate) {
    // Changes no option, so releasesDir is not set. Version 0.0.1 is below each release in the
    // folder, so a 204 shows that the folder is not consulted.
    restart([](DevServerOptions&) {});
    EXPECT_EQ(client().Get("/api/updates/linux/x86_64/0.0.1")->status, 204);
}

TEST_F(UpdateApiTest, ServesHttpsWithACertificate) {
    writeSelfSignedCertificate(dir_ / "cert.pem", dir_ / "key.pem");
    restart([this](DevServerOptions& o) {
        // Set again along with the certificate, since the restart does not rely on the options
        // given in SetUp.
        o.releasesDir = dir_.string();
        o.tlsCert = (dir_ / "cert.pem").string();
        o.tlsKey = (dir_ / "key.pem").string();
    });
    httplib::SSLClient secure("127.0.0.1", port_);
    // No authority vouches for a self-signed certificate, so verification would fail the
    // handshake.
    secure.enable_server_certificate_verification(false);
    auto res = secure.Get("/api/updates/linux/x86_64/0.1.0");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    const std::string url = bodyOf(res)["url"];
    // The scheme of the download URL must follow the server's, or the updater would be sent to
    // plain http on a TLS port.
    EXPECT_EQ(url.rfind("https://127.0.0.1:" + std::to_string(port_) + "/", 0), 0U) << url;
    EXPECT_EQ(secure.Get(url.substr(url.find("/api/")))->body, archive_);
    EXPECT_FALSE(client().Get("/api/updates/linux/x86_64/0.1.0")) << "plain http is not served on the TLS port";
}

TEST_F(UpdateApiTest, AMissingCertificateFailsToStart) {
    stopServer();
    DevServerOptions options;
    // Port 0 lets the system pick a free one, so the missing certificate is the only reason to
    // fail.
    options.port = 0;
    options.tlsCert = (dir_ / "none.pem").string();
    options.tlsKey = (dir_ / "none.key").string();
    DevServer server(options);
    const StartResult started = server.start();
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.error, "cannot load the TLS certificate or key");
}

} // namespace
} // namespace wrenfold::devserver::test

/*
 * Checks what buildUpdaterSettings derives from the path of the running program and from the
 * values compiled in. The committed public key must be carried whole and must verify what its
 * secret half signs, so the fixtures and the build cannot drift apart. The bundle to replace is
 * judged by the shape of the path, and an empty bundle means there is none.
 */
#include "shell/update/UpdaterSettings.h"
#include "shell/AppConfig.h"
#include "shell/update/Minisign.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

namespace wrenfold::update {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = WRENFOLD_UPDATE_FIXTURES;

// This build of the settings carries the committed test key; the program's own build carries
// the key given to the build.
TEST(UpdaterSettingsTest, TheBuildCarriesTheKeyAndTheEndpoint) {
    const Updater::Settings settings = buildUpdaterSettings("/opt/Wrenfold Timer.app/Contents/MacOS/wrenfold-timer");
    EXPECT_EQ(settings.publicKey, test::base64(test::readWholeFile(kFixtures / "updater-test.pub")));
    // The setting is the Base64 of the whole key file, so 152 characters stand for 112 to 114
    // bytes.
    EXPECT_EQ(settings.publicKey.size(), 152u);
    ASSERT_TRUE(std::holds_alternative<MinisignPublicKey>(readMinisignPublicKey(settings.publicKey)));

    EXPECT_TRUE(isSecureEndpoint(settings.endpoint)) << settings.endpoint;
    const std::string url = buildUpdateUrl(settings.endpoint, settings.target);
    const std::string path = "/api/updates/linux/" + settings.target.arch + "/" + config::kVersion;
    // Without this the unsigned subtraction below could wrap and make substr throw.
    ASSERT_GE(url.size(), path.size());
    EXPECT_EQ(url.substr(url.size() - path.size()), path);
    EXPECT_EQ(settings.bundle, fs::path("/opt/Wrenfold Timer.app"));
    // The new bundle must hold the program where this one runs from; approval goes through pkexec
    // by its absolute path.
    EXPECT_EQ(settings.executable, fs::path("Contents/MacOS/wrenfold-timer"));
    EXPECT_EQ(settings.pkexec, fs::path("/usr/bin/pkexec"));
}

TEST(UpdaterSettingsTest, TheKeyVerifiesWhatTheCommittedSecretKeySigns) {
    test::TempFolder temp;
    const test::MinisignTool signer(temp.path() / "keys", kFixtures / "updater-test.pub",
                                    kFixtures / "updater-test.key");
    const fs::path archive = temp.path() / "a.tar.gz";
    test::writeWholeFile(archive, test::bundleArchive("1.1.0"));
    // The key does not depend on the path, so an empty one will do; std::get throws if the key
    // cannot be read.
    const auto key = std::get<MinisignPublicKey>(readMinisignPublicKey(buildUpdaterSettings("").publicKey));
    EXPECT_EQ(verifyMinisignFile(key, test::readWholeFile(archive), signer.sign(archive, "timestamp:1")), std::nullopt);
}

TEST(UpdaterSettingsTest, OnlyARealBundleIsReplaced) {
    // In turn: no bundle folder, an .app without Contents/MacOS, Contents/MacOS under a folder
    // without .app, a bare name, and no path.
    for (const char* executable : {"/home/me/build/shell/wrenfold-timer", "/opt/Wrenfold Timer.app/MacOS/x/y",
                                   "/opt/Wrenfold Timer/Contents/MacOS/wrenfold-timer", "wrenfold-timer", ""}) {
        EXPECT_EQ(buildUpdaterSettings(executable).bundle, fs::path()) << executable;
    }
}

} // namespace
} // namespace wrenfold::update

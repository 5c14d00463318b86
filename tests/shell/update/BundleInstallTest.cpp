#include "shell/update/BundleInstall.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"

#include <gtest/gtest.h>

namespace wrenfold::update {
namespace {

namespace fs = std::filesystem;

class BundleInstallTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    test::MinisignTool tool{temp.path() / "keys"};
    test::MinisignTool otherTool{temp.path() / "other"};
    fs::path apps = temp.path() / "Applications";
    fs::path bundle = apps / "Wrenfold Timer.app";
    fs::path executable = test::makeBundle(bundle, "1.0.0");
    std::string archive = test::bundleArchive("1.1.0");
    int elevatedRuns = 0;

    MinisignPublicKey key() const {
        return std::get<MinisignPublicKey>(readMinisignPublicKey(tool.publicKeySetting()));
    }
    std::string signatureBy(const test::MinisignTool& signer, const std::string& bytes) const {
        const fs::path file = temp.path() / "update.tar.gz";
        test::writeWholeFile(file, bytes);
        return test::base64(signer.sign(file, "timestamp:1"));
    }
    // Runs the elevated command itself, without the prompt, and answers its status.
    ElevatedRunner runsItself() {
        return [this](const std::vector<std::string>& arguments) {
            ++elevatedRuns;
            return test::runProgram(arguments);
        };
    }
    ElevatedRunner answers(int status) {
        return [this, status](const std::vector<std::string>&) {
            ++elevatedRuns;
            return status;
        };
    }
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
        return names;
    }
};

TEST_F(BundleInstallTest, VerifiedArchiveReplacesTheBundle) {
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(bundle, before);
    EXPECT_EQ(installBundle(archive, signatureBy(tool, archive), key(), bundle, answers(126)), std::nullopt);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_GT(fs::last_write_time(bundle), before);
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
    EXPECT_EQ(elevatedRuns, 0);
}

TEST_F(BundleInstallTest, RefusedSignaturesLeaveTheBundleUntouched) {
    // A flipped byte, an appended byte, another key and a tampered trusted comment.
    std::string flipped = archive;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    const std::pair<std::string, std::string> cases[] = {
        {flipped, kSignatureFailedMessage},
        {archive + "x", kSignatureFailedMessage},
    };
    const std::string signature = signatureBy(tool, archive);
    for (const auto& [bytes, message] : cases) {
        EXPECT_EQ(installBundle(bytes, signature, key(), bundle, runsItself()), message);
    }
    EXPECT_EQ(installBundle(archive, signatureBy(otherTool, archive), key(), bundle, runsItself()), kOtherKeyMessage);
    // The signature over the archive holds, the one over its trusted comment no longer does.
    const fs::path file = temp.path() / "update.tar.gz";
    test::writeWholeFile(file, archive);
    std::string signatureFile = tool.sign(file, "timestamp:1 file:update.tar.gz");
    const std::size_t comment = signatureFile.find("timestamp:1");
    ASSERT_NE(comment, std::string::npos);
    signatureFile.replace(comment, 11, "timestamp:2");
    EXPECT_EQ(installBundle(archive, test::base64(signatureFile), key(), bundle, runsItself()),
              kTrustedCommentFailedMessage);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

TEST_F(BundleInstallTest, SignedButUnsafeArchiveIsRefused) {
    const std::string unsafe = test::makeArchive({{"../escaped", test::ArchiveItem::Kind::File, "x"}});
    const auto refused = installBundle(unsafe, signatureBy(tool, unsafe), key(), bundle, runsItself());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("The update archive holds a path with `..`", 0), 0u);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    EXPECT_FALSE(fs::exists(apps / "escaped"));
    EXPECT_FALSE(fs::exists(temp.path() / "escaped"));
}

TEST_F(BundleInstallTest, ANonWritableFolderGoesThroughTheElevatedCommand) {
    const auto notWritable = [](const fs::path&) { return false; };
    EXPECT_EQ(installBundle(archive, signatureBy(tool, archive), key(), bundle, runsItself(), notWritable),
              std::nullopt);
    EXPECT_EQ(elevatedRuns, 1);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{"Wrenfold Timer.app"});
}

TEST_F(BundleInstallTest, ElevatedFailuresHaveTheirMessages) {
    const auto notWritable = [](const fs::path&) { return false; };
    const std::string signature = signatureBy(tool, archive);
    for (const int status : {126, 127, -1}) {
        EXPECT_EQ(installBundle(archive, signature, key(), bundle, answers(status), notWritable),
                  kAuthenticationFailedMessage)
            << status;
    }
    EXPECT_EQ(installBundle(archive, signature, key(), bundle, answers(3), notWritable), kMoveFailedMessage);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
}

TEST_F(BundleInstallTest, ArchiveWithoutAFolderIsRefused) {
    const std::string loose = test::makeArchive({{"readme.txt", test::ArchiveItem::Kind::File, "x"}});
    EXPECT_EQ(installBundle(loose, signatureBy(tool, loose), key(), bundle, runsItself()),
              "The update archive holds no application bundle");
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
}

} // namespace
} // namespace wrenfold::update

#include "ui/expense/ReceiptFileRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace wrenfold {
namespace {

namespace fs = std::filesystem;

class ReceiptFileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("receipt-read-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    fs::path dir;
};

// What each kind of chosen path gives; the ones that are not regular files used to hold the
// event thread for ever (a pipe without a writer, a device without an end).
TEST_F(ReceiptFileReadTest, OnlyRegularFilesAreReadAndNeverPastTheLimit) {
    put("taxi.png", "PNGDATA");
    fs::create_symlink(dir / "taxi.png", dir / "link.png");
    fs::create_symlink("/dev/zero", dir / "zero.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.pdf");
    put("big.jpg", std::string(64, 'x'));
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"taxi.png", "PNGDATA"},           {"link.png", "PNGDATA"}, // a link to a regular file
        {"big.jpg", std::string(11, 'x')},                          // limit + 1: the caller sees it is too large
        {"zero.png", std::nullopt},                                 // a device
        {"pipe.pdf", std::nullopt},                                 // a pipe, nobody writing
        {"folder.pdf", std::nullopt},                               // a folder
        {"missing.png", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readReceiptFile((dir / c.name).string(), 10), c.bytes) << c.name;
}

} // namespace
} // namespace wrenfold

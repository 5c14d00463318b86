#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wrenfold::update::test {

// A key pair made by the real `minisign` tool in a folder of its own, and signatures made with it.
class MinisignTool {
public:
    explicit MinisignTool(const std::filesystem::path& folder);
    // An existing key pair, copied into `folder`, instead of a new one.
    MinisignTool(const std::filesystem::path& folder, const std::filesystem::path& publicKey,
                 const std::filesystem::path& secretKey);

    // The public key as the build setting holds it: Base64 of the whole public-key file.
    [[nodiscard]] std::string publicKeySetting() const;
    // Signs `file` with the tool; answers the signature file's text.
    [[nodiscard]] std::string sign(const std::filesystem::path& file, const std::string& trustedComment,
                                   bool legacy = false) const;

private:
    std::filesystem::path folder_;
};

[[nodiscard]] std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);
[[nodiscard]] std::string base64(const std::string& bytes);
// Runs a program with arguments (no shell); answers its exit status.
int runProgram(const std::vector<std::string>& arguments);

} // namespace wrenfold::update::test

/*
 * Drives the real `minisign` command for the update tests and supplies the file, Base64 and
 * process helpers they share. A key pair lives in one folder as key.pub and key.sec; a constructor
 * puts both there, and signing later reads the secret key and leaves the signature beside it. When
 * the command fails, an exception ends the test's setup or signing step.
 */
#include "tests/shell/update/MinisignTool.h"

#include <sodium.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wrenfold::update::test {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string base64(const std::string& bytes) {
    // The length sodium gives includes the terminating zero, which the resize below drops: 3 bytes
    // need 5 characters here and end as 4.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// The first argument names the program and must be present; it is looked up in PATH. The answer is
// -1 when the program cannot start or does not exit normally.
int runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // These pointers stay valid because `arguments` outlives the spawn.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

MinisignTool::MinisignTool(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    // -W makes a key without a password, so no later signing stops to ask for one; -f replaces an
    // existing pair.
    if (runProgram({"minisign", "-G", "-W", "-f", "-p", (folder_ / "key.pub").string(), "-s",
                    (folder_ / "key.sec").string()}) != 0) {
        throw std::runtime_error("minisign could not make a key pair");
    }
}

MinisignTool::MinisignTool(const std::filesystem::path& folder, const std::filesystem::path& publicKey,
                           const std::filesystem::path& secretKey)
    : folder_(folder) {
    std::filesystem::create_directories(folder_);
    writeWholeFile(folder_ / "key.pub", readWholeFile(publicKey));
    writeWholeFile(folder_ / "key.sec", readWholeFile(secretKey));
}

std::string MinisignTool::publicKeySetting() const { return base64(readWholeFile(folder_ / "key.pub")); }

std::string MinisignTool::sign(const std::filesystem::path& file, const std::string& trustedComment,
                               bool legacy) const {
    // Named from the file name alone, so equally named files from different folders share one
    // signature path.
    const auto signature = folder_ / (file.filename().string() + ".minisig");
    std::vector<std::string> arguments = {"minisign", "-S",          "-s", (folder_ / "key.sec").string(),
                                          "-m",       file.string(), "-x", signature.string(),
                                          "-t",       trustedComment};
    if (legacy) {
        // Position 2 is just after "-S".
        arguments.insert(arguments.begin() + 2, "-l");
    }
    if (runProgram(arguments) != 0) {
        throw std::runtime_error("minisign could not sign " + file.string());
    }
    return readWholeFile(signature);
}

} // namespace wrenfold::update::test

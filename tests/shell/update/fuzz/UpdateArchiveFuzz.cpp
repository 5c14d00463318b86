// libFuzzer target: an update archive unpacked into <scratch>/a/b/inside. Nothing is written beside
// that folder, no link under it leads outside it, no link inside one of its top folders (a bundle)
// leads out of that folder, and a refused archive writes nothing at all.
// Input that is not gzip is read as a bare tar whose header sums are set right first, so that
// mutations reach what the headers say.
#include "shell/update/UpdateArchive.h"
#include "tests/support/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using wrenfold::test::fuzzCheck;

// $TMPDIR, else memory: on a disk that discards freed blocks, each removal waits for the device.
fs::path scratchParent() {
    if (const char* chosen = std::getenv("TMPDIR"); chosen != nullptr && *chosen != '\0') return chosen;
    std::error_code error;
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// One folder for the whole run, removed when the fuzzer exits.
class Scratch {
public:
    Scratch() {
        std::string pattern = (scratchParent() / "wrenfold-archive-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string withHeaderSums(std::string_view bytes) {
    std::string out(bytes);
    if (bytes.substr(0, 2) == "\x1f\x8b") return out;
    for (std::size_t at = 0; at + 512 <= out.size(); at += 512) {
        if (out.compare(at + 257, 5, "ustar") != 0) continue;
        out.replace(at + 148, 8, 8, ' ');
        unsigned sum = 0;
        for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(out[at + i]);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06o", sum & 0777777u);
        out.replace(at + 148, 7, digits, 7);
    }
    return out;
}

bool holdsOnly(const fs::path& folder, const fs::path& name) {
    int count = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
        if (item.path().filename() != name) return false;
        ++count;
    }
    return count == 1;
}

bool within(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Walks the tree without following links; folders are opened up first, as unpacked modes may
// close them to their owner.
void checkTree(const fs::path& folder, const fs::path& top) {
    for (const auto& item : fs::directory_iterator(folder)) {
        const auto status = fs::symlink_status(item.path());
        if (fs::is_symlink(status)) {
            const fs::path target = fs::read_symlink(item.path());
            std::error_code error;
            const fs::path leadsTo = fs::weakly_canonical(item.path().parent_path() / target, error);
            // A loop leads nowhere.
            if (!error) fuzzCheck(!target.is_absolute() && within(leadsTo, top));
        } else if (fs::is_directory(status)) {
            fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add);
            checkTree(item.path(), top);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const fs::path outer = scratch.path() / "a";
    const fs::path inside = outer / "b" / "inside";
    fs::create_directories(inside);

    const std::string archive = withHeaderSums(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto failed = wrenfold::update::extractUpdateArchive(archive, inside);

    fs::permissions(inside, fs::perms::owner_all, fs::perm_options::add);
    fuzzCheck(holdsOnly(scratch.path(), "a") && holdsOnly(outer, "b") && holdsOnly(outer / "b", "inside"));
    checkTree(inside, fs::canonical(inside));
    for (const auto& item : fs::directory_iterator(inside)) {
        if (fs::is_directory(fs::symlink_status(item.path()))) checkTree(item.path(), fs::canonical(item.path()));
    }
    if (failed && failed->rfind("The update archive holds", 0) == 0) fuzzCheck(fs::is_empty(inside));

    fs::remove_all(outer);
    return 0;
}

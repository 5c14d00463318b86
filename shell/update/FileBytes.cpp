/*
 * Reads, copies and maps files through plain descriptors for the update code. MappedFile owns a
 * read-only mapping of a whole file, copyOpenFile streams an open file into a new one through
 * writeAll, and readOpenFile loads a small one into memory. The last two take a descriptor that
 * the caller opened and still has to close, read from its current position and hold to a byte
 * limit.
 */
#include "shell/update/FileBytes.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wrenfold::update {

std::string errorText(int number) { return std::error_code(number, std::generic_category()).message(); }

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. The type and size
    // are then asked of the descriptor, so they describe the very file that gets mapped.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // An empty file has nothing to map.
    void* data = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // MAP_FAILED is not null, so an empty file passes with null data and size 0. A mapping stays
    // valid after its descriptor is closed.
    if (data == MAP_FAILED) return std::nullopt;
    return MappedFile(data, size);
}

// The source is left with null data, so its destructor unmaps nothing and the mapping is released
// once.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

// write may take only part of the bytes: if 4 of 10 are written, the loop goes on with the other
// 6. An empty view succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

std::string copyFailed(int number) { return "The update could not be copied: " + errorText(number); }

} // namespace

std::optional<std::string> copyOpenFile(int from, const std::filesystem::path& to, std::uint64_t maxBytes) {
    struct stat info {};
    if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::string("The downloaded update is not a file");
    }
    // Refuses a large file before the target is created. The running total below repeats the test
    // on the bytes actually read, as the file may grow meanwhile.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return std::string(kTooLargeMessage);
    }
    // O_EXCL makes an existing target an error, so nothing is overwritten.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        return copyFailed(errno);
    }
    std::uint64_t total = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(out);
            return copyFailed(errno);
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // Exactly maxBytes is allowed: with a limit of 100,000, reads of 65,536 and 34,464 pass,
        // and one byte more fails.
        if (total > maxBytes) {
            ::close(out);
            return std::string(kTooLargeMessage);
        }
        if (!writeAll(out, {buffer, static_cast<std::size_t>(got)})) {
            // Saved first, because close may change errno.
            const int failed = errno;
            ::close(out);
            return copyFailed(failed);
        }
    }
    if (::close(out) != 0) {
        return copyFailed(errno);
    }
    return std::nullopt;
}

// Nothing is returned for a read error, a non-regular file or one over the limit; an empty file
// gives an empty string.
std::optional<std::string> readOpenFile(int from, std::uint64_t maxBytes) {
    struct stat info {};
    if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        // Tested before appending, so the string never grows past maxBytes.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace wrenfold::update

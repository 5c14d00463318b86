#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold::update {

// A file's bytes mapped read-only, for files that only this process can change (a staged copy).
class MappedFile {
public:
    [[nodiscard]] static std::optional<MappedFile> open(const std::filesystem::path& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// What an update past its size limit answers, however it arrived.
inline constexpr const char* kTooLargeMessage = "The update is too large";

// Copies the regular file open at `from` into a new file `to` (mode 0600), at most `maxBytes`.
// Answers nothing when done, else the reason.
[[nodiscard]] std::optional<std::string> copyOpenFile(int from, const std::filesystem::path& to,
                                                      std::uint64_t maxBytes);

// The whole of a small regular file open at `from`, or nothing when it is larger than `maxBytes`
// or cannot be read.
[[nodiscard]] std::optional<std::string> readOpenFile(int from, std::uint64_t maxBytes);

// The system's text for an errno value.
[[nodiscard]] std::string errorText(int number);

// Writes all of `bytes` to `fd`, retrying short writes; false on any failure.
[[nodiscard]] bool writeAll(int fd, std::string_view bytes);

} // namespace wrenfold::update

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// Cuts an event stream into messages and gives the data of each: messages end at an empty
// line (two line feeds), and only `data:` lines count. Bytes are held until a message is
// complete, so a character split between pieces arrives whole. Messages are taken one at a
// time, so the caller may stop (or be destroyed) between two of them.
class EventStreamDecoder {
public:
    static constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

    void append(std::string_view piece);
    // The data of the next complete message that has data lines: the remains of its "data:"
    // lines after leading white space, joined with line feeds, decoded as UTF-8 (invalid bytes
    // become U+FFFD). Nothing until more arrives. The view is valid until the next call.
    [[nodiscard]] std::optional<std::string_view> next();
    // The message under way has grown past kMaxMessageBytes without ending (check once next()
    // gives nothing); the stream is beyond saving.
    [[nodiscard]] bool overflowed() const { return buffer_.size() - begin_ > kMaxMessageBytes; }
    void reset();
    // Bytes held for messages not yet taken.
    [[nodiscard]] std::size_t buffered() const { return buffer_.size() - begin_; }

    // The data lines of one message's text, joined, raw; false when that is empty.
    static bool extractData(std::string_view message, std::string& data);

private:
    bool skipByteOrderMark();

    std::string buffer_;
    std::size_t begin_ = 0;   // start of the first message not yet taken
    std::size_t scanned_ = 0; // buffer_ before this holds no unseen message end
    bool streamStarted_ = false;
    std::string data_;
    std::string decoded_;
};

} // namespace wrenfold

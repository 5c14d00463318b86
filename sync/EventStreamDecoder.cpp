/*
 * Buffers raw bytes and finds message ends by searching for two adjacent line feeds. Callers
 * append a piece, call next() until it gives nothing, then check overflowed(). Two offsets keep
 * begin_ <= scanned_ <= the buffer's size, so bytes already searched are not searched again.
 */
#include "sync/EventStreamDecoder.h"

#include "sync/Utf8.h"

#include <algorithm>
#include <cstring>

namespace wrenfold {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

void EventStreamDecoder::reset() {
    buffer_.clear();
    begin_ = scanned_ = 0;
    streamStarted_ = false;
}

void EventStreamDecoder::append(std::string_view piece) {
    // Messages already taken are erased here rather than in next(), which only moves the offsets.
    if (begin_ > 0) {
        buffer_.erase(0, begin_);
        scanned_ -= begin_;
        begin_ = 0;
    }
    buffer_.append(piece);
    if (!streamStarted_) skipByteOrderMark();
}

// Returns false while the bytes so far, even none, could still become a mark; next() gives nothing
// until that is settled. Both offsets are still 0 then, so erasing the mark needs no adjustment.
bool EventStreamDecoder::skipByteOrderMark() {
    // A mark at the very start of the stream is not text; it may arrive split over pieces.
    const std::size_t have = std::min(buffer_.size(), kByteOrderMark.size());
    const bool markSoFar = std::string_view(buffer_).substr(0, have) == kByteOrderMark.substr(0, have);
    if (markSoFar && have < kByteOrderMark.size()) return false;
    if (markSoFar) buffer_.erase(0, kByteOrderMark.size());
    streamStarted_ = true;
    return true;
}

std::optional<std::string_view> EventStreamDecoder::next() {
    if (!streamStarted_) return std::nullopt;
    while (scanned_ < buffer_.size()) {
        const char* base = buffer_.data();
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a byte search, not a string copy
        const void* found = std::memchr(base + scanned_, '\n', buffer_.size() - scanned_);
        if (!found) {
            scanned_ = buffer_.size();
            break;
        }
        const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - base);
        if (newline + 1 >= buffer_.size()) {
            // With "data:a\n" the scan stops at 6, on the line feed itself; if "\n" follows, the
            // pair is found there and begin_ becomes 8.
            scanned_ = newline; // the next piece may bring the second line feed
            break;
        }
        if (base[newline + 1] != '\n') {
            scanned_ = newline + 1;
            continue;
        }
        const std::string_view message(base + begin_, newline - begin_);
        begin_ = scanned_ = newline + 2;
        // A block without data, such as a keep-alive comment, is passed over and the search goes
        // on.
        if (!extractData(message, data_)) continue;
        if (isValidUtf8(data_)) return std::string_view(data_);
        decoded_ = decodeUtf8Lenient(data_);
        return std::string_view(decoded_);
    }
    return std::nullopt;
}

// "data: a\n: ping\ndata:b" gives "a\nb". An empty data line still counts towards the joining, so
// "data:\ndata: x" gives "\nx", while "data:" alone gives false.
bool EventStreamDecoder::extractData(std::string_view message, std::string& data) {
    data.clear();
    bool any = false;
    std::size_t start = 0;
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(start, end - start);
        if (line.starts_with("data:")) {
            line.remove_prefix(5);
            while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
            if (any) data.push_back('\n');
            data.append(line);
            any = true;
        }
        start = end + 1;
    }
    return !data.empty();
}

} // namespace wrenfold

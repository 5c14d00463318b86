#include "runtime/HttpResponseReader.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace wrenfold {

namespace {

constexpr std::size_t kMaxLineBytes = 4096; // one line of the chunk framing
constexpr auto kMalformed = "The server sent a malformed answer";

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Where the head ends (just past its blank line), or npos while it has not all arrived.
// `lineStart` is where to look from, and where the last incomplete line begins after, so that
// a head trickling in byte by byte is not searched again from its start each time.
std::size_t headEnd(std::string_view bytes, std::size_t& lineStart) {
    for (std::size_t at = bytes.find('\n', lineStart); at != std::string_view::npos; at = bytes.find('\n', lineStart)) {
        if (withoutCarriageReturn(bytes.substr(lineStart, at - lineStart)).empty()) return at + 1;
        lineStart = at + 1;
    }
    return std::string_view::npos;
}

// "HTTP/1.x 200 OK": the status, or 0 when this is no status line.
int statusOf(std::string_view line) {
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ') return 0;
    if (line.size() > 12 && line[12] != ' ') return 0;
    int status = 0;
    const auto digits = line.substr(9, 3);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    if (error != std::errc() || end != digits.data() + digits.size() || status < 100) return 0;
    return status;
}

bool isTokenChar(char c) {
    return c > ' ' && c < 127 && std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

} // namespace

std::vector<HttpReadEvent> HttpResponseReader::feed(std::string_view bytes) {
    std::vector<HttpReadEvent> out;
    if (state_ == State::Over) return out;
    buffer_.append(bytes);
    if (state_ == State::Head) readHead(out);
    if (state_ != State::Head && state_ != State::Over) readBody(out);
    return out;
}

std::vector<HttpReadEvent> HttpResponseReader::close() {
    std::vector<HttpReadEvent> out;
    switch (state_) {
    case State::Over:
        break;
    case State::ToClose:
        end(out);
        break;
    case State::Head:
        fail(out, "The connection closed before the server answered");
        break;
    default:
        fail(out, "The connection closed before the answer ended");
        break;
    }
    return out;
}

void HttpResponseReader::readHead(std::vector<HttpReadEvent>& out) {
    for (;;) {
        // Blank lines before a status line are tolerated.
        if (headScan_ == 0) buffer_.erase(0, std::min(buffer_.find_first_not_of("\r\n"), buffer_.size()));
        const std::size_t size = headEnd(buffer_, headScan_);
        if (size == std::string::npos) {
            if (buffer_.size() > kMaxHeadBytes) fail(out, "The server's answer had too long a head");
            return;
        }
        if (size > kMaxHeadBytes) return fail(out, "The server's answer had too long a head");
        const std::string_view head(buffer_.data(), size);
        std::size_t lineEnd = head.find('\n');
        HttpResponseHead parsed{statusOf(withoutCarriageReturn(head.substr(0, lineEnd))), {}};
        if (parsed.status == 0) return fail(out, "The server sent no HTTP answer");
        for (std::size_t lineStart = lineEnd + 1; lineStart < size; lineStart = lineEnd + 1) {
            lineEnd = head.find('\n', lineStart);
            const auto line = withoutCarriageReturn(head.substr(lineStart, lineEnd - lineStart));
            if (line.empty()) break;
            const auto colon = line.find(':');
            if (colon == 0 || colon == std::string_view::npos ||
                !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), isTokenChar))
                return fail(out, kMalformed); // also a folded line, which starts with a space
            parsed.headers.emplace_back(lowered(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
        }
        buffer_.erase(0, size);
        headScan_ = 0;
        if (parsed.status == 101) return fail(out, "The server switched to another protocol");
        if (parsed.status < 200) continue; // an interim answer; the real one follows

        std::string coding;
        std::string length;
        for (const auto& [name, value] : parsed.headers) {
            if (name == "transfer-encoding") {
                if (!coding.empty()) coding += ',';
                coding += lowered(value);
            }
            if (name != "content-length") continue;
            if (!length.empty() && length != value) return fail(out, kMalformed);
            length = value;
        }
        if (parsed.status == 204 || parsed.status == 304) {
            state_ = State::Sized;
            remaining_ = 0;
        } else if (!coding.empty()) {
            // Only chunks as the last coding frame the body; anything else runs to the close.
            const auto last = trimmed(std::string_view(coding).substr(coding.rfind(',') + 1));
            state_ = last == "chunked" ? State::ChunkSize : State::ToClose;
        } else if (!length.empty()) {
            const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), remaining_);
            if (error != std::errc() || end != length.data() + length.size()) return fail(out, kMalformed);
            state_ = State::Sized;
        } else {
            state_ = State::ToClose;
        }
        headRead_ = true;
        out.emplace_back(std::move(parsed));
        if (state_ == State::Sized && remaining_ == 0) end(out);
        return;
    }
}

void HttpResponseReader::readBody(std::vector<HttpReadEvent>& out) {
    const auto emitData = [&](std::size_t count) {
        if (count == 0) return;
        if (!out.empty() && std::holds_alternative<std::string>(out.back()))
            std::get<std::string>(out.back()).append(buffer_, 0, count);
        else
            out.emplace_back(buffer_.substr(0, count));
        buffer_.erase(0, count);
    };
    std::string line;
    while (state_ != State::Over) {
        switch (state_) {
        case State::ToClose:
            emitData(buffer_.size());
            return;
        case State::Sized:
        case State::ChunkData: {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
            emitData(count);
            remaining_ -= count;
            if (remaining_ > 0) return;
            if (state_ == State::Sized) return end(out);
            state_ = State::ChunkEnd;
            break;
        }
        case State::ChunkSize: {
            if (!takeLine(line, out)) return;
            const auto sizeText = trimmed(std::string_view(line).substr(0, line.find(';')));
            const auto [end, error] =
                std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), remaining_, 16);
            if (sizeText.empty() || error != std::errc() || end != sizeText.data() + sizeText.size())
                return fail(out, kMalformed);
            state_ = remaining_ == 0 ? State::Trailers : State::ChunkData;
            break;
        }
        case State::ChunkEnd:
            if (!takeLine(line, out)) return;
            if (!line.empty()) return fail(out, kMalformed);
            state_ = State::ChunkSize;
            break;
        case State::Trailers:
            if (!takeLine(line, out)) return;
            if (line.empty()) return end(out);
            break;
        default:
            return;
        }
    }
}

bool HttpResponseReader::takeLine(std::string& line, std::vector<HttpReadEvent>& out) {
    const auto at = buffer_.find('\n');
    if (at == std::string::npos) {
        if (buffer_.size() > kMaxLineBytes) fail(out, kMalformed);
        return false;
    }
    if (at > kMaxLineBytes) {
        fail(out, kMalformed);
        return false;
    }
    line.assign(withoutCarriageReturn(std::string_view(buffer_).substr(0, at)));
    buffer_.erase(0, at + 1);
    return true;
}

void HttpResponseReader::fail(std::vector<HttpReadEvent>& out, std::string message) {
    out.emplace_back(
        HttpFailure{headRead_ ? HttpFailure::Kind::BodyRead : HttpFailure::Kind::Network, std::move(message)});
    state_ = State::Over;
    buffer_.clear();
}

void HttpResponseReader::end(std::vector<HttpReadEvent>& out) {
    out.emplace_back(HttpBodyEnd{});
    state_ = State::Over;
    buffer_.clear();
}

} // namespace wrenfold

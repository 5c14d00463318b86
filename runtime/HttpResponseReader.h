#pragma once

#include "ports/Http.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wrenfold {

// What reading an answer produced: its head, a piece of its body, its end, or a failure.
struct HttpBodyEnd {};
using HttpReadEvent = std::variant<HttpResponseHead, std::string, HttpBodyEnd, HttpFailure>;

// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive: the status line and
// headers, then a body framed by chunks, by its length or by the connection's end. Interim
// (1xx) answers are skipped. Pure, so that every way of splitting the bytes can be tested.
class HttpResponseReader {
public:
    // A longer head is refused rather than buffered without end.
    static constexpr std::size_t kMaxHeadBytes = std::size_t{64} * 1024;

    // Events for these bytes, in order. Nothing follows an end or a failure.
    [[nodiscard]] std::vector<HttpReadEvent> feed(std::string_view bytes);
    // The connection closed: the end of a body that runs to it, otherwise a failure.
    [[nodiscard]] std::vector<HttpReadEvent> close();

    // True once the answer ended or failed.
    [[nodiscard]] bool over() const { return state_ == State::Over; }
    // True once the head has been read.
    [[nodiscard]] bool headRead() const { return headRead_; }

private:
    enum class State { Head, Sized, ChunkSize, ChunkData, ChunkEnd, Trailers, ToClose, Over };

    void readHead(std::vector<HttpReadEvent>& out);
    void readBody(std::vector<HttpReadEvent>& out);
    void fail(std::vector<HttpReadEvent>& out, std::string message);
    void end(std::vector<HttpReadEvent>& out);
    // One line of the chunk framing, without its line break, once it has all arrived.
    bool takeLine(std::string& line, std::vector<HttpReadEvent>& out);

    State state_ = State::Head;
    bool headRead_ = false;
    std::string buffer_;
    std::size_t headScan_ = 0;    // how far the head has been searched for its end
    std::uint64_t remaining_ = 0; // of the sized body or of the current chunk
};

} // namespace wrenfold

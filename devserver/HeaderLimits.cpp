// The HTTP library (Debian's cpp-httplib 0.11, a compiled shared library) reads request headers
// without any limit on their number or total size, and offers no hook before it does: a client
// could send a million header lines and have them all kept. Its header reader is an exported
// function that the library itself calls through the PLT, so the one defined here takes its
// place: it hands the library's own reader a view of the connection that ends once the limits
// are passed. The request line is read by the library's line reader, whose `getline` is
// exported too: the one here is the same loop, which stops a request line at its limit.
// HostileClientTest checks that the limits hold.
#include "devserver/HeaderLimits.h"

#include "devserver/HeaderDeadline.h"

#include <httplib.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace wrenfold::devserver {

namespace {

thread_local HeadRefusal headRefusal = HeadRefusal::None;

// The connection as the header reader sees it: reads stop after the limits.
class HeaderBudgetStream final : public httplib::Stream {
public:
    explicit HeaderBudgetStream(httplib::Stream& inner) : inner_(inner) {}

    bool is_readable() const override { return inner_.is_readable(); }
    bool is_writable() const override { return inner_.is_writable(); }
    ssize_t read(char* ptr, size_t size) override {
        // The final empty line is one line more than the fields.
        if (bytes_ >= kMaxHeaderBytes || lines_ > kMaxHeaderFields) {
            headRefusal = HeadRefusal::Headers;
            return -1;
        }
        const ssize_t got = inner_.read(ptr, std::min(size, kMaxHeaderBytes - bytes_));
        if (got > 0) {
            bytes_ += static_cast<std::size_t>(got);
            lines_ += static_cast<std::size_t>(std::count(ptr, ptr + got, '\n'));
        }
        return got;
    }
    ssize_t write(const char* ptr, size_t size) override { return inner_.write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { inner_.get_remote_ip_and_port(ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { inner_.get_local_ip_and_port(ip, port); }
    socket_t socket() const override { return inner_.socket(); }

private:
    httplib::Stream& inner_;
    std::size_t bytes_ = 0;
    std::size_t lines_ = 0;
};

using HeaderReader = bool (*)(httplib::Stream&, httplib::Headers&);

HeaderReader libraryHeaderReader() {
    static const HeaderReader reader = [] {
        void* found = ::dlsym(RTLD_NEXT, "_ZN7httplib6detail12read_headersERNS_6StreamERSt8multimapINSt7__cxx1112basic_"
                                         "stringIcSt11char_traitsIcESaIcEEES9_NS0_2ciESaISt4pairIKS9_S9_EEE");
        if (!found) {
            std::cerr << "wrenfold-devserver: the HTTP library's header reader was not found\n";
            std::abort();
        }
        // dlsym hands back a function as void*; going through an integer keeps ISO C++ happy.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return reinterpret_cast<HeaderReader>(reinterpret_cast<std::uintptr_t>(found));
    }();
    return reader;
}

} // namespace

HeadRefusal takeHeadRefusal() { return std::exchange(headRefusal, HeadRefusal::None); }

} // namespace wrenfold::devserver

namespace httplib::detail {

bool read_headers(Stream& strm, Headers& headers);

bool read_headers(Stream& strm, Headers& headers) {
    using wrenfold::devserver::HeadRefusal;
    // After a request line cut at its limit, the rest of the line is no header.
    if (wrenfold::devserver::headRefusal == HeadRefusal::RequestLine) {
        wrenfold::devserver::endHeaderDeadline();
        return false;
    }
    wrenfold::devserver::headRefusal = HeadRefusal::None;
    wrenfold::devserver::HeaderBudgetStream limited(strm);
    const bool read = wrenfold::devserver::libraryHeaderReader()(limited, headers);
    wrenfold::devserver::endHeaderDeadline();
    return read;
}

} // namespace httplib::detail

namespace httplib::detail {

bool stream_line_reader::getline() {
    const bool requestLine = wrenfold::devserver::takeRequestLineTurn();
    fixed_buffer_used_size_ = 0;
    glowable_buffer_.clear();
    for (;;) {
        char byte = 0;
        const ssize_t got = strm_.read(&byte, 1);
        if (got < 0) return false;
        if (got == 0) return size() > 0;
        append(byte);
        if (byte == '\n') return true;
        if (requestLine && size() > wrenfold::devserver::kMaxRequestLine) {
            // Answered at once as too long; the library sees a line longer than it takes.
            wrenfold::devserver::headRefusal = wrenfold::devserver::HeadRefusal::RequestLine;
            return true;
        }
    }
}

} // namespace httplib::detail

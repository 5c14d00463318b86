#include "devserver/Router.h"

#include "devserver/HttpAnswers.h"

namespace wrenfold::devserver {

namespace {

// Past this, a refused body is no longer drained and the connection is simply closed.
constexpr std::size_t kMaxDrained = std::size_t{256} * 1024 * 1024;

std::string megabytes(std::size_t bytes) { return std::to_string(bytes / (std::size_t{1024} * 1024)) + " MB"; }

// Reads the body into `into` (a copy of the request); answers false after sending the refusal.
bool readBody(httplib::Request& into, httplib::Response& res, const httplib::ContentReader& reader, std::size_t limit) {
    std::size_t received = 0;
    bool tooLarge = false;
    const auto keep = [&](std::string& target, const char* data, std::size_t length) {
        received += length;
        if (received > limit) {
            tooLarge = true;
            target.clear();
            target.shrink_to_fit();
            return received <= kMaxDrained;
        }
        target.append(data, length);
        return true;
    };
    bool read = false;
    if (into.is_multipart_form_data()) {
        std::string* part = nullptr;
        std::string discarded;
        read = reader(
            [&](const httplib::MultipartFormData& file) {
                part = tooLarge ? &discarded : &into.files.emplace(file.name, file)->second.content;
                return true;
            },
            [&](const char* data, std::size_t length) { return keep(tooLarge ? discarded : *part, data, length); });
        if (tooLarge) {
            into.files.clear();
        }
    } else {
        read = reader([&](const char* data, std::size_t length) { return keep(into.body, data, length); });
    }
    // The library refuses a declared Content-Length over its own limit with 413 before reading.
    if (tooLarge || res.status == 413) {
        res.set_header("Connection", "close");
        sendProblem(res, 413, "Payload Too Large", "The request body is larger than " + megabytes(limit) + ".");
        return false;
    }
    if (!read) {
        res.set_header("Connection", "close");
        sendProblem(res, 400, "Bad Request", "The request body could not be read.");
        return false;
    }
    return true;
}

} // namespace

Router::Router(httplib::Server& server, std::size_t plainLimit, std::size_t multipartLimit)
    : server_(server),
      plainLimit_(plainLimit),
      multipartLimit_(multipartLimit) {}

httplib::Server::HandlerWithContentReader Router::limited(httplib::Server::Handler handler) const {
    return [handler = std::move(handler), plain = plainLimit_, multipart = multipartLimit_](
               const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        httplib::Request withBody = req;
        if (readBody(withBody, res, reader, req.is_multipart_form_data() ? multipart : plain)) {
            handler(withBody, res);
        }
    };
}

Router& Router::Get(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Get(pattern, std::move(handler));
    return *this;
}

Router& Router::Post(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Post(pattern, limited(std::move(handler)));
    return *this;
}

Router& Router::Put(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Put(pattern, limited(std::move(handler)));
    return *this;
}

Router& Router::Patch(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Patch(pattern, limited(std::move(handler)));
    return *this;
}

Router& Router::Delete(const std::string& pattern, httplib::Server::Handler handler) {
    // A DELETE without a body may be routed without reading one.
    server_.Delete(pattern, handler);
    server_.Delete(pattern, limited(std::move(handler)));
    return *this;
}

void Router::finish() {
    const auto nothingHere = [](const httplib::Request&, httplib::Response& res) {
        sendProblem(res, 404, "Not Found", "There is nothing at this address.");
    };
    Post(".*", nothingHere);
    Put(".*", nothingHere);
    Patch(".*", nothingHere);
    Delete(".*", nothingHere);
}

} // namespace wrenfold::devserver

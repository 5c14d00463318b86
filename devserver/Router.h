#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

namespace wrenfold::devserver {

// Registers the service's routes. Bodies are read here, under a size limit that holds for
// chunked bodies too (the HTTP library limits only a declared Content-Length): JSON and other
// plain bodies up to `plainLimit`, multipart forms up to `multipartLimit`. A body over its
// limit is read to the end and thrown away, then answered 413.
class Router {
public:
    Router(httplib::Server& server, std::size_t plainLimit, std::size_t multipartLimit);

    Router& Get(const std::string& pattern, httplib::Server::Handler handler);
    Router& Post(const std::string& pattern, httplib::Server::Handler handler);
    Router& Put(const std::string& pattern, httplib::Server::Handler handler);
    Router& Patch(const std::string& pattern, httplib::Server::Handler handler);
    Router& Delete(const std::string& pattern, httplib::Server::Handler handler);

    // After every route: bodies sent to no route are read under the same limits and answered 404.
    void finish();

private:
    [[nodiscard]] httplib::Server::HandlerWithContentReader limited(httplib::Server::Handler handler) const;

    httplib::Server& server_;
    std::size_t plainLimit_;
    std::size_t multipartLimit_;
};

} // namespace wrenfold::devserver

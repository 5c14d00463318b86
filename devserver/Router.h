#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace wrenfold::devserver {

// Who may send a route a body.
enum class Access {
    Anyone,
    // The bearer token is checked from the headers, before a byte of the body is kept or parsed;
    // without a live one the body is read to the end and thrown away, and the answer is 401.
    SignedIn,
};

// What a route's body is read as.
enum class Body {
    Plain, // kept as it came, under the plain limit, whatever its type says
    Form,  // multipart/form-data read into parts, under the form limits; any other type as Plain
};

struct BodyLimits {
    std::size_t plain = 0;
    std::size_t form = 0;
    std::size_t formParts = 0;
    std::size_t formPartHeaderBytes = 0;
};

// Registers the service's routes. Bodies are read here, under a size limit that holds for
// chunked bodies too (the HTTP library limits only a declared Content-Length). A body over its
// limit is read to the end and thrown away, then answered 413.
class Router {
public:
    // Answers whether the request carries a live session; sends the 401 when it does not.
    using SignInCheck = std::function<bool(const httplib::Request&, httplib::Response&)>;

    Router(httplib::Server& server, BodyLimits limits, SignInCheck signedIn);

    Router& Get(const std::string& pattern, httplib::Server::Handler handler);
    Router& Post(const std::string& pattern, httplib::Server::Handler handler, Access access = Access::Anyone,
                 Body body = Body::Plain);
    Router& Put(const std::string& pattern, httplib::Server::Handler handler, Access access = Access::Anyone);
    Router& Patch(const std::string& pattern, httplib::Server::Handler handler, Access access = Access::Anyone);
    Router& Delete(const std::string& pattern, httplib::Server::Handler handler, Access access = Access::Anyone);

    // After every route: bodies sent to no route are read under the same limits and answered 404.
    void finish();

private:
    [[nodiscard]] httplib::Server::HandlerWithContentReader limited(httplib::Server::Handler handler, Access access,
                                                                    Body body) const;

    httplib::Server& server_;
    BodyLimits limits_;
    SignInCheck signedIn_;
};

} // namespace wrenfold::devserver

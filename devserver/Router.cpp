#include "devserver/Router.h"

#include "devserver/HeaderDeadline.h"
#include "devserver/HttpAnswers.h"
#include "devserver/MultipartForm.h"

#include <utility>

namespace wrenfold::devserver {

namespace {

// Past this, a refused body is no longer drained and the connection is simply closed.
constexpr std::size_t kMaxDrained = std::size_t{256} * 1024 * 1024;

std::string megabytes(std::size_t bytes) { return std::to_string(bytes / (std::size_t{1024} * 1024)) + " MB"; }

// While its body is read, a multipart request is typed as plain bytes, so that the HTTP library
// hands them over as they came instead of parsing the form itself, without limits; the type is
// put back afterwards. The request is the server's own object, only handed over as const.
class PlainBytesWhileReading {
public:
    explicit PlainBytesWhileReading(const httplib::Request& req)
        : headers_(const_cast<httplib::Headers&>(req.headers)) { // NOLINT(cppcoreguidelines-pro-type-const-cast)
        if (!req.is_multipart_form_data()) return;
        const auto it = headers_.find("Content-Type");
        saved_ = std::exchange(it->second, "application/octet-stream");
        changed_ = true;
    }
    ~PlainBytesWhileReading() {
        if (changed_) headers_.find("Content-Type")->second = std::move(saved_);
    }
    PlainBytesWhileReading(const PlainBytesWhileReading&) = delete;
    PlainBytesWhileReading& operator=(const PlainBytesWhileReading&) = delete;

private:
    httplib::Headers& headers_;
    std::string saved_;
    bool changed_ = false;
};

// Hands each piece of the body to `keep` until `limit` bytes have come; past it, the rest is read
// and thrown away up to kMaxDrained.
struct Intake {
    std::size_t received = 0;
    bool tooLarge = false;
    bool read = false;
};

template <typename Keep>
Intake readPieces(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit, Keep keep) {
    Intake intake;
    // A request that declares neither has no body (RFC 9112); the library would wait for one
    // until the read timed out, then fail the request.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
        intake.read = true;
        return intake;
    }
    const PlainBytesWhileReading plain(req);
    intake.read = reader([&](const char* data, std::size_t length) {
        intake.received += length;
        if (intake.received > limit) {
            intake.tooLarge = true;
            return intake.received <= kMaxDrained;
        }
        if (!intake.tooLarge) keep(data, length);
        return true;
    });
    return intake;
}

// Sends the refusal of a body that could not be taken; answers false then.
bool taken(const Intake& intake, httplib::Response& res, std::size_t limit) {
    // The library refuses a declared Content-Length over its own limit with 413 before reading.
    if (intake.tooLarge || res.status == 413) {
        res.set_header("Connection", "close");
        sendProblem(res, 413, "Payload Too Large", "The request body is larger than " + megabytes(limit) + ".");
        return false;
    }
    if (!intake.read) {
        res.set_header("Connection", "close");
        sendProblem(res, 400, "Bad Request", "The request body could not be read.");
        return false;
    }
    return true;
}

// `into` is the handler's copy of `req`, the library's own.
bool readPlain(const httplib::Request& req, httplib::Request& into, httplib::Response& res,
               const httplib::ContentReader& reader, std::size_t limit) {
    const Intake intake =
        readPieces(req, reader, limit, [&](const char* data, std::size_t length) { into.body.append(data, length); });
    if (intake.tooLarge) {
        into.body.clear();
        into.body.shrink_to_fit();
    }
    return taken(intake, res, limit);
}

bool readForm(const httplib::Request& req, httplib::Request& into, httplib::Response& res,
              const httplib::ContentReader& reader, const BodyLimits& limits) {
    const auto boundary = formBoundary(into.get_header_value("Content-Type"));
    MultipartFormReader form(boundary.value_or(std::string()),
                             FormLimits{limits.formParts, limits.formPartHeaderBytes});
    // A refused form is read on to the end but no more of it is parsed.
    bool refused = !boundary;
    const Intake intake = readPieces(req, reader, limits.form, [&](const char* data, std::size_t length) {
        refused = refused || !form.feed(std::string_view(data, length));
    });
    if (!taken(intake, res, limits.form)) {
        return false;
    }
    if (refused || !form.finish()) {
        switch (form.refusal()) {
        case FormRefusal::TooManyParts:
            sendProblem(res, 413, "Payload Too Large",
                        "A form carries at most " + std::to_string(limits.formParts) + " parts.");
            break;
        case FormRefusal::PartHeaderTooLarge:
            sendProblem(res, 413, "Payload Too Large",
                        "A form part's headers are at most " + std::to_string(limits.formPartHeaderBytes / 1024) +
                            " KB.");
            break;
        case FormRefusal::None:
        case FormRefusal::Malformed:
            sendProblem(res, 400, "Bad Request", "The form could not be read.");
            break;
        }
        return false;
    }
    for (FormPart& part : form.parts()) {
        into.files.emplace(part.name,
                           httplib::MultipartFormData{part.name, std::move(part.content), std::move(part.filename),
                                                      std::move(part.contentType)});
    }
    return true;
}

} // namespace

Router::Router(httplib::Server& server, BodyLimits limits, SignInCheck signedIn)
    : server_(server),
      limits_(limits),
      signedIn_(std::move(signedIn)) {}

httplib::Server::HandlerWithContentReader Router::limited(httplib::Server::Handler handler, Access access,
                                                          Body body) const {
    // The router itself lasts only while the routes are registered.
    return [limits = limits_, signedIn = signedIn_, handler = std::move(handler), access,
            body](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        const bool form = body == Body::Form && req.is_multipart_form_data();
        const std::size_t limit = form ? limits.form : limits.plain;
        if (access == Access::SignedIn && !signedIn(req, res)) {
            // The 401 is sent; the body is only drained, so that the answer reaches the client.
            const Intake drained = readPieces(req, reader, limit, [](const char*, std::size_t) {});
            if (drained.tooLarge || !drained.read) {
                res.set_header("Connection", "close");
                closeAfterThisAnswer();
            }
            return;
        }
        httplib::Request withBody = req;
        if (form ? readForm(req, withBody, res, reader, limits) : readPlain(req, withBody, res, reader, limit)) {
            handler(withBody, res);
        }
    };
}

Router& Router::Get(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Get(pattern, std::move(handler));
    return *this;
}

Router& Router::Post(const std::string& pattern, httplib::Server::Handler handler, Access access, Body body) {
    server_.Post(pattern, limited(std::move(handler), access, body));
    return *this;
}

Router& Router::Put(const std::string& pattern, httplib::Server::Handler handler, Access access) {
    server_.Put(pattern, limited(std::move(handler), access, Body::Plain));
    return *this;
}

Router& Router::Patch(const std::string& pattern, httplib::Server::Handler handler, Access access) {
    server_.Patch(pattern, limited(std::move(handler), access, Body::Plain));
    return *this;
}

Router& Router::Delete(const std::string& pattern, httplib::Server::Handler handler, Access access) {
    // A DELETE without a body may be routed without reading one.
    server_.Delete(pattern, handler);
    server_.Delete(pattern, limited(std::move(handler), access, Body::Plain));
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

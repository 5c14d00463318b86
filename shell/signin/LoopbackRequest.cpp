#include "shell/signin/LoopbackRequest.h"

#include <algorithm>

namespace wrenfold {

namespace {

constexpr std::string_view kSuccessAnswer =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 319\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<!doctype html><meta charset=utf-8><title>Wrenfold</title>"
    "<body style=\"font:15px -apple-system,system-ui;display:grid;place-items:center;height:90vh;color:#444\">"
    "<div style=\"text-align:center\"><h2 style=\"margin:0 0 6px\">You're signed in</h2>"
    "<p>Return to Wrenfold Timer in your menu bar. You can close this tab.</p></div>";

constexpr std::string_view kRefusalAnswer = "HTTP/1.1 404 Not Found\r\n"
                                            "Content-Length: 0\r\n"
                                            "Connection: close\r\n"
                                            "\r\n";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

} // namespace

const std::string_view kLoopbackSuccessAnswer = kSuccessAnswer;
const std::string_view kLoopbackRefusalAnswer = kRefusalAnswer;

bool equalInConstantTime(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at, so the time taken tells nothing of where
    // the two differ.
    const std::size_t length = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

std::string decodeQueryValue(std::string_view raw) {
    std::string bytes;
    bytes.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
            i += 2;
        } else if (c == '+') {
            bytes += ' ';
        } else {
            bytes += c;
        }
    }
    return decodeUtf8Lenient(bytes);
}

std::optional<std::string> queryParameter(std::string_view query, std::string_view name) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
            return decodeQueryValue(piece.substr(eq + 1));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::optional<CallbackParameters> parseCallbackRequest(std::string_view requestLine) {
    // The target is the second run of non-space characters.
    std::string_view rest = requestLine;
    std::string_view target;
    for (int piece = 0; piece < 2; ++piece) {
        std::size_t start = 0;
        while (start < rest.size() && isSpace(rest[start])) ++start;
        std::size_t end = start;
        while (end < rest.size() && !isSpace(rest[end])) ++end;
        target = rest.substr(start, end - start);
        rest.remove_prefix(end);
    }
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    if (path != "/callback") return std::nullopt;
    auto code = queryParameter(query, "code");
    auto state = queryParameter(query, "state");
    if (!code || !state) return std::nullopt;
    return CallbackParameters{std::move(*code), std::move(*state)};
}

} // namespace wrenfold

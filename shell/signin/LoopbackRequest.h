#pragma once

#include "sync/Utf8.h"

#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// The two values a browser sign-in hands back to the program.
struct CallbackParameters {
    std::string code;
    std::string state;

    friend bool operator==(const CallbackParameters&, const CallbackParameters&) = default;
};

// What the receiver sends back, byte for byte.
extern const std::string_view kLoopbackSuccessAnswer;
extern const std::string_view kLoopbackRefusalAnswer;

// Percent-decodes a query value ("+" is a space, a "%" without two hex digits stays as it is)
// and reads the bytes as UTF-8, replacing each invalid sequence with one U+FFFD.
[[nodiscard]] std::string decodeQueryValue(std::string_view raw);

// The decoded value of the first piece of `query` whose undecoded key is exactly `name`.
[[nodiscard]] std::optional<std::string> queryParameter(std::string_view query, std::string_view name);

// The callback's values when `requestLine` asks for exactly /callback with both a code and a
// state; nothing for any other request. The method is not looked at.
[[nodiscard]] std::optional<CallbackParameters> parseCallbackRequest(std::string_view requestLine);

// Whether two texts are equal, taking the same time wherever they differ (for the sign-in
// state, which a local process may try to guess).
[[nodiscard]] bool equalInConstantTime(std::string_view a, std::string_view b);

} // namespace wrenfold

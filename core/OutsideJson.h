#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace wrenfold {

// Deepest nesting accepted from outside input. Copying, comparing or printing a value recurses
// once per level, so a deeper document could overflow the stack long after it was read.
inline constexpr int kMaxJsonDepth = 64;

enum class JsonRefusal { None, NotJson, TooDeep };

struct OutsideJson {
    nlohmann::json value; // discarded when refused
    JsonRefusal refusal = JsonRefusal::None;
};

// Reads JSON that came from outside the process (an answer, a message, a stored item, a request
// body): text that is not JSON, or that nests arrays and objects more than kMaxJsonDepth levels
// deep, is refused. Never throws.
[[nodiscard]] OutsideJson readOutsideJson(std::string_view text);

// The value, or a discarded value (`is_discarded()`) for refused text.
[[nodiscard]] nlohmann::json parseOutsideJson(std::string_view text);

} // namespace wrenfold

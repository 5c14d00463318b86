#include "core/OutsideJson.h"

namespace wrenfold {

OutsideJson readOutsideJson(std::string_view text) {
    bool tooDeep = false;
    // The callback sees each container open with the number of containers around it; refusing
    // there keeps the parser from building anything further.
    auto limitDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
    };
    OutsideJson read{nlohmann::json::parse(text, limitDepth, /*allow_exceptions=*/false)};
    if (tooDeep) {
        read.value = nlohmann::json(nlohmann::json::value_t::discarded);
        read.refusal = JsonRefusal::TooDeep;
    } else if (read.value.is_discarded()) {
        read.refusal = JsonRefusal::NotJson;
    }
    return read;
}

nlohmann::json parseOutsideJson(std::string_view text) { return readOutsideJson(text).value; }

} // namespace wrenfold

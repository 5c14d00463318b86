#include "sync/ApiResult.h"

namespace wrenfold {

const nlohmann::json& ApiResult::body() const {
    static const nlohmann::json none;
    const auto* json = std::get_if<nlohmann::json>(&value_);
    return json ? *json : none;
}

std::string ApiResult::message() const {
    if (const auto* error = apiError()) return error->message;
    if (const auto* error = networkError()) return error->message;
    if (const auto* error = bodyReadError()) return error->message;
    return {};
}

std::string problemMessage(int status, const nlohmann::json& problem) {
    // An empty text is no message to show, so it falls through like a missing one.
    for (const char* member : {"detail", "title"}) {
        if (!problem.is_object()) break;
        auto found = problem.find(member);
        if (found != problem.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            return found->get<std::string>();
    }
    return "HTTP " + std::to_string(status);
}

} // namespace wrenfold

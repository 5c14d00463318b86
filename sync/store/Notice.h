#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace wrenfold {

enum class NoticeKind { Conflict, Error };

// A message for the user about a command the service refused; it removes itself after a while.
struct Notice {
    std::string id;
    NoticeKind kind = NoticeKind::Error;
    std::string message;

    bool operator==(const Notice&) const = default;
};

// What the user is told when a change was lost before the service could judge it.
inline constexpr const char* kChangeNotSaved = "Something went wrong. The change was not saved.";

[[nodiscard]] const char* noticeKindName(NoticeKind kind);

// What the user is told when the service refuses a command for good, by the answer's status
// and problem body.
[[nodiscard]] std::string noticeText(int status, const nlohmann::json& problem);

// A refusal because the entry changed elsewhere is a conflict; every other one an error.
[[nodiscard]] NoticeKind noticeKindFor(int status);

} // namespace wrenfold

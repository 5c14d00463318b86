#include "sync/store/Notice.h"

namespace wrenfold {

namespace {

// A member counts only when it is a text with something in it.
const std::string* textMember(const nlohmann::json& problem, const char* name) {
    if (!problem.is_object()) return nullptr;
    auto found = problem.find(name);
    if (found == problem.end() || !found->is_string()) return nullptr;
    const auto& text = found->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

} // namespace

const char* noticeKindName(NoticeKind kind) { return kind == NoticeKind::Conflict ? "conflict" : "error"; }

NoticeKind noticeKindFor(int status) { return status == 409 ? NoticeKind::Conflict : NoticeKind::Error; }

std::string noticeText(int status, const nlohmann::json& problem) {
    if (status == 409) return "This entry was changed on another device. Showing the latest version.";
    if (const auto* detail = textMember(problem, "detail")) return *detail;
    if (status == 423) return "That entry is locked.";
    if (const auto* title = textMember(problem, "title")) return *title;
    return kChangeNotSaved;
}

} // namespace wrenfold

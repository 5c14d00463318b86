#include "ui/expense/ReceiptRules.h"

#include <algorithm>
#include <array>

namespace wrenfold {

namespace {

constexpr std::array<std::string_view, 8> kEndings = {".heic", ".heif", ".pdf",  ".jpg",
                                                      ".jpeg", ".png",  ".webp", ".gif"};

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    const auto tail = text.substr(text.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

} // namespace

bool acceptedReceipt(std::string_view name, std::string_view mediaType) {
    if (mediaType.starts_with("image/") || mediaType == "application/pdf") return true;
    return std::any_of(kEndings.begin(), kEndings.end(),
                       [name](std::string_view ending) { return endsWithIgnoringCase(name, ending); });
}

std::optional<std::string> receiptRefusal(std::string_view name, std::string_view mediaType, std::int64_t size) {
    if (!acceptedReceipt(name, mediaType)) return kReceiptTypeMessage;
    if (size > kLargestReceiptBytes) return kReceiptSizeMessage;
    return std::nullopt;
}

bool previewableReceipt(std::string_view mediaType) {
    return mediaType == "image/png" || mediaType == "image/jpeg" || mediaType == "image/gif" ||
           mediaType == "image/webp";
}

bool pdfReceiptName(std::string_view name) { return endsWithIgnoringCase(name, ".pdf"); }

std::vector<std::string> receiptNamePatterns() {
    std::vector<std::string> patterns;
    patterns.reserve(kEndings.size());
    for (const auto ending : kEndings) patterns.push_back("*" + std::string(ending));
    return patterns;
}

} // namespace wrenfold

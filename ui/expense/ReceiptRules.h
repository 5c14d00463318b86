#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

inline constexpr std::int64_t kLargestReceiptBytes = 25'000'000;
inline constexpr const char* kReceiptTypeMessage = "A receipt must be a photo or a PDF.";
inline constexpr const char* kReceiptSizeMessage = "Receipts can be up to 25 MB.";

// A receipt file as the editor holds it until it is uploaded.
struct ReceiptFile {
    std::string name;
    std::string mediaType; // as the system names it; may be empty
    std::string bytes;
    friend bool operator==(const ReceiptFile&, const ReceiptFile&) = default;
};

// A photo (any image/ type) or a PDF, by media type or by the name's ending (any case).
[[nodiscard]] bool acceptedReceipt(std::string_view name, std::string_view mediaType);
// Why a file cannot be a receipt, checked before it is read: its type, then its size.
[[nodiscard]] std::optional<std::string> receiptRefusal(std::string_view name, std::string_view mediaType,
                                                        std::int64_t size);
// Types shown as a thumbnail: PNG, JPEG, GIF and WebP.
[[nodiscard]] bool previewableReceipt(std::string_view mediaType);
// The name ends in ".pdf" (any case).
[[nodiscard]] bool pdfReceiptName(std::string_view name);
// The file chooser's filter: the accepted endings.
[[nodiscard]] std::vector<std::string> receiptNamePatterns();

} // namespace wrenfold

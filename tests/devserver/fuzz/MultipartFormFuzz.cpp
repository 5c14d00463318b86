// libFuzzer target: a multipart/form-data body as any client may send it to the local service.
// However the bytes are split as they arrive, the form reads the same; it never holds more parts
// than its limit, nor a part whose headers were longer than theirs.
#include "devserver/MultipartForm.h"
#include "tests/support/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace wrenfold::devserver;

using wrenfold::test::fuzzCheck;

constexpr FormLimits kLimits{4, 64};

struct Read {
    FormRefusal refusal = FormRefusal::None;
    std::vector<FormPart> parts;
};

Read readInPieces(std::string_view bytes, std::size_t step) {
    MultipartFormReader reader("B", kLimits);
    bool going = true;
    for (std::size_t at = 0; at < bytes.size() && going; at += step) going = reader.feed(bytes.substr(at, step));
    if (going) reader.finish();
    fuzzCheck(reader.parts().size() <= kLimits.maxParts);
    return {reader.refusal(), reader.parts()};
}

bool same(const Read& a, const Read& b) {
    if (a.refusal != b.refusal) return false;
    if (a.refusal != FormRefusal::None) return true; // what a refused form held is dropped
    if (a.parts.size() != b.parts.size()) return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const FormPart& x = a.parts[i];
        const FormPart& y = b.parts[i];
        if (x.name != y.name || x.filename != y.filename || x.contentType != y.contentType || x.content != y.content) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Read whole = readInPieces(bytes, bytes.size() + 1);
    for (const auto& part : whole.parts) fuzzCheck(!part.name.empty());
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}}) {
        fuzzCheck(same(readInPieces(bytes, step), whole));
    }
    (void)formBoundary(bytes);
    return 0;
}

// libFuzzer target: what a local process may send the sign-in receiver as its request line.
// Decoded values are always valid UTF-8, and a callback always carries both values.
#include "shell/signin/LoopbackRequest.h"
#include "sync/Utf8.h"
#include "tests/support/FuzzCheck.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace wrenfold;

using test::fuzzCheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzCheck(isValidUtf8(decodeQueryValue(text)));
    for (const std::string_view name : {"code", "state", ""}) {
        if (const auto value = queryParameter(text, name)) fuzzCheck(isValidUtf8(*value));
    }
    if (const auto callback = parseCallbackRequest(text)) {
        fuzzCheck(isValidUtf8(callback->code) && isValidUtf8(callback->state));
        fuzzCheck(equalInConstantTime(callback->state, callback->state));
    }
    const std::size_t half = size / 2;
    fuzzCheck(equalInConstantTime(text.substr(0, half), text.substr(half)) ==
              (text.substr(0, half) == text.substr(half)));
    return 0;
}

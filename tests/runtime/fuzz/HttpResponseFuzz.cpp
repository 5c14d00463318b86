// libFuzzer target: what a server, or anything posing as one, may send as an answer to a change
// stream. However the bytes are split as they arrive, the answer reads the same; nothing follows
// its end or its failure; a body never comes before its head.
#include "runtime/HttpResponseReader.h"
#include "tests/support/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace wrenfold;

using test::fuzzCheck;

struct Read {
    int status = -1;
    std::string body;
    std::string ending;

    void take(const std::vector<HttpReadEvent>& events) {
        for (const auto& event : events) {
            fuzzCheck(ending.empty());
            if (const auto* head = std::get_if<HttpResponseHead>(&event)) {
                fuzzCheck(status == -1 && head->status >= 100 && head->status <= 999);
                status = head->status;
            } else if (const auto* piece = std::get_if<std::string>(&event)) {
                fuzzCheck(status != -1 && !piece->empty());
                body += *piece;
            } else if (std::holds_alternative<HttpBodyEnd>(event)) {
                ending = "end";
            } else {
                ending = std::get<HttpFailure>(event).message;
                fuzzCheck(!ending.empty());
            }
        }
    }
};

Read readInPieces(std::string_view bytes, std::size_t step) {
    HttpResponseReader reader;
    Read read;
    for (std::size_t at = 0; at < bytes.size(); at += step) read.take(reader.feed(bytes.substr(at, step)));
    read.take(reader.close());
    fuzzCheck(reader.over());
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Read whole = readInPieces(bytes, bytes.size() + 1);
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}}) {
        const Read pieces = readInPieces(bytes, step);
        fuzzCheck(pieces.status == whole.status && pieces.body == whole.body && pieces.ending == whole.ending);
    }
    return 0;
}

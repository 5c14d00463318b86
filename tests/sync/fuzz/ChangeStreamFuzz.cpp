// libFuzzer target: random bytes in random piece sizes through the change stream's framing
// and message handling, with connection ends, failures and reconnects in between.
#include "sync/ChangeStream.h"
#include "tests/support/FakeHttp.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeSecureRandom.h"
#include "tests/support/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

using namespace wrenfold;

using test::fuzzCheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    test::FakeHttp http;
    test::FakeScheduler scheduler;
    // Seeded from the input's size, so that a run depends on nothing but its input and a failure
    // can be replayed.
    test::FakeSecureRandom random(size);
    ApiClient api(http, scheduler,
                  ApiConfig{"https://wrenfold.test", [] { return std::optional<std::string>("t"); },
                            [] { return std::string("UTC"); }});
    int opens = 0, closes = 0;
    std::unique_ptr<ChangeStream> stream;
    stream = openChangeStream(api, scheduler, random, input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 8)),
                              {[&] { ++opens; },
                               [&](const nlohmann::json& message) {
                                   // Only objects may reach the callback. Dumping then walks the
                                   // whole message, with invalid UTF-8 replaced because the
                                   // default handler would throw on it.
                                   fuzzCheck(message.is_object());
                                   (void)message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                               },
                               [&] { ++closes; }});
    while (input.remaining_bytes() > 0) {
        // With no request pending, the stream must have a timer waiting, and running it must leave
        // exactly one new request. A stream that gave up or connected twice fails here.
        if (http.pending().empty()) {
            fuzzCheck(scheduler.advanceToNext());
            fuzzCheck(http.pending().size() == 1);
        }
        auto& exchange = *http.pending().front();
        if (!exchange.headSent()) exchange.head(input.ConsumeBool() ? 200 : input.ConsumeIntegralInRange(100, 599));
        // The status alone can finish an exchange, which then must not be sent a body.
        if (!exchange.active()) continue;
        // Thirteen of the sixteen values send data, so streams usually live long enough to get
        // through several pieces.
        switch (input.ConsumeIntegralInRange(0, 15)) {
        case 0:
            exchange.end();
            break;
        case 1:
            exchange.fail("reset", HttpFailure::Kind::BodyRead);
            break;
        case 2:
            scheduler.advance(input.ConsumeIntegralInRange(0, 3000));
            break;
        default:
            exchange.data(input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 4096)));
        }
        // Opens and closes must alternate: 3 opens allow 2 or 3 closes, but not 1 or 4.
        fuzzCheck(closes <= opens && opens - closes <= 1);
        fuzzCheck(stream->attempts() >= 0);
    }
    // Closing has to report the close of a connection still open, and leave neither a request nor
    // a timer behind.
    stream->close();
    fuzzCheck(closes == opens);
    fuzzCheck(http.pending().empty());
    fuzzCheck(scheduler.pendingCount() == 0);
    return 0;
}

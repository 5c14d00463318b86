// libFuzzer target: JSON arguments of the bridge's commands, as the UI layer may send them, and
// the running-timer record that the title thread then works from.
#include "core/OutsideJson.h"
#include "shell/bridge/Arguments.h"
#include "shell/title/TitleText.h"
#include "tests/support/FuzzCheck.h"
#include "ui/bridge/RunningTimer.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace wrenfold;

using test::fuzzCheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto args = parseOutsideJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (args.is_discarded()) return 0;
    // A check that passes promises the command can take the value as that type.
    for (const char* name : {"on", "url", "state", "token", "timer"}) {
        if (requireBoolean(args, "command", name)) (void)args.at(name).get<bool>();
        if (requireString(args, "command", name)) (void)args.at(name).get<std::string>();
        if (requirePresent(args, "command", name)) (void)args.at(name);
    }
    if (!args.is_object() || !args.contains("timer") || args["timer"].is_null()) return 0;
    const auto decoded = decodeRunningTimer(args["timer"]);
    fuzzCheck(decoded.ok == decoded.error.empty());
    if (!decoded.ok) return 0;
    const auto again = decodeRunningTimer(toJson(decoded.timer));
    fuzzCheck(again.ok && again.timer == decoded.timer);
    for (const std::int64_t now : {std::int64_t{0}, std::int64_t{1'767'225'600'000}, std::int64_t{-1}}) {
        (void)timerTitle(decoded.timer, now);
        const std::int64_t wait = titleWaitMs(decoded.timer, now);
        fuzzCheck(wait >= 20 && wait <= 15'020);
    }
    return 0;
}

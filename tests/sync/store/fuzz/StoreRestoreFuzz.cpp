// libFuzzer target: stored outbox and cache text. Arbitrary text never crashes the reader, and
// good items stored beside damaged ones are all kept, in their order.
#include "core/OutsideJson.h"
#include "core/TimeEntry.h"
#include "sync/store/StoreCache.h"
#include "tests/support/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace wrenfold;

using test::fuzzCheck;

TimeEntry goodEntry(int n) {
    TimeEntry entry;
    entry.id = "good-" + std::to_string(n);
    entry.workspaceId = "w1";
    entry.userId = "u1";
    entry.projectId = "p1";
    entry.taskId = "t1";
    entry.spentDate = "2026-01-01";
    entry.version = n + 1;
    entry.createdAt = 1'767'225'600'000;
    entry.updatedAt = entry.createdAt;
    entry.timezone = "UTC";
    return entry;
}

// Good items and fuzzed ones, mixed in an order the input chooses.
void mixedQueue(FuzzedDataProvider& input) {
    std::deque<OutboxItem> good;
    std::string text = "[";
    int goods = 0;
    while (input.remaining_bytes() > 0) {
        if (text.size() > 1) text += ',';
        if (input.ConsumeBool()) {
            good.push_back(makeOutboxItem("cmd-" + std::to_string(goods), {{"type", "stop"}, {"entryId", "e"}},
                                          1'767'225'600'000 + goods));
            ++goods;
            text += queueText({good.back()}).substr(1);
            text.pop_back();
        } else {
            // One fuzzed element: kept only when it is a whole JSON value that may stand inside the
            // array (nesting included), so the array still reads.
            const std::string element = input.ConsumeRandomLengthString(256);
            const bool whole =
                !parseOutsideJson(element).is_discarded() && !parseOutsideJson("[" + element + "]").is_discarded();
            text += whole ? element : "null";
        }
    }
    text += ']';
    const auto parsed = parseQueue(text);
    fuzzCheck(parsed.has_value());
    // The good items are there in order, whatever was kept around them.
    std::size_t at = 0;
    for (const OutboxItem& item : parsed->items) {
        if (at < good.size() && item.commandId == good[at].commandId && item.command == good[at].command &&
            item.createdAt == good[at].createdAt) {
            ++at;
        }
    }
    fuzzCheck(at == good.size());
}

void mixedCache(FuzzedDataProvider& input) {
    std::string text = R"({"bootstrap":null,"confirmed":{)";
    int goods = 0;
    bool first = true;
    while (input.remaining_bytes() > 0) {
        if (!first) text += ',';
        first = false;
        if (input.ConsumeBool()) {
            const TimeEntry entry = goodEntry(goods++);
            text += nlohmann::json(entry.id).dump() + ":" + nlohmann::json(toJson(entry)).dump();
        } else {
            // A fuzzed entry may name a good one's id; that is a conflict, not a loss.
            std::string element = input.ConsumeRandomLengthString(256);
            auto value = parseOutsideJson(element).is_discarded() ? nlohmann::json(nlohmann::json::value_t::discarded)
                                                                  : parseOutsideJson(R"({"c":{"k":)" + element + "}}");
            if (element.find("good-") != std::string::npos ||
                (!value.is_discarded() && value["c"]["k"].is_object() && value["c"]["k"].contains("id") &&
                 value["c"]["k"]["id"].is_string() &&
                 value["c"]["k"]["id"].get<std::string>().rfind("good-", 0) == 0)) {
                element = "null";
                value = nullptr;
            }
            text += R"("fuzz-)" + std::to_string(goods) + "-" + std::to_string(text.size()) + R"(":)" +
                    (value.is_discarded() ? "null" : element);
        }
    }
    text += "}}";
    const auto parsed = parseCache(text);
    fuzzCheck(parsed.has_value());
    for (int n = 0; n < goods; ++n) {
        const TimeEntry* kept = parsed->confirmed.find("good-" + std::to_string(n));
        fuzzCheck(kept != nullptr && *kept == goodEntry(n));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The raw text as either item.
    if (const auto queue = parseQueue(text)) {
        const auto again = parseQueue(queueText(queue->items));
        fuzzCheck(again.has_value() && again->items.size() == queue->items.size() && again->unreadable == 0);
    }
    if (const auto cache = parseCache(text)) {
        const auto again = parseCache(cacheText(cache->bootstrap.get(), cache->confirmed));
        fuzzCheck(again.has_value() && again->confirmed.size() == cache->confirmed.size());
    }
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        mixedQueue(input);
    } else {
        mixedCache(input);
    }
    return 0;
}

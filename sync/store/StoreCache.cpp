#include "sync/store/StoreCache.h"

#include "core/OutsideJson.h"

namespace wrenfold {

StoreKeys storeKeys(std::string_view storageKey, std::string_view baseUrl) {
    std::string prefix = "wrenfold:";
    if (!storageKey.empty())
        prefix += storageKey;
    else if (!baseUrl.empty())
        prefix += baseUrl;
    else
        prefix += "same-origin";
    return {prefix + ":queue", prefix + ":cache"};
}

std::string queueText(const std::deque<OutboxItem>& queue) {
    std::size_t size = 2;
    for (const auto& item : queue) size += item.text.size() + 1;
    std::string text;
    text.reserve(size);
    text += '[';
    for (const auto& item : queue) {
        if (text.size() > 1) text += ',';
        text += item.text;
    }
    text += ']';
    return text;
}

std::optional<StoredQueue> parseQueue(std::string_view text) {
    auto json = parseOutsideJson(text);
    if (!json.is_array()) return std::nullopt;
    StoredQueue queue;
    for (const auto& value : json) {
        if (auto item = outboxItemFromJson(value)) {
            queue.items.push_back(std::move(*item));
        } else {
            ++queue.unreadable;
        }
    }
    return queue;
}

std::string cacheText(const BootstrapRecord* bootstrap, const EntryState& confirmed) {
    std::string text = R"({"bootstrap":)";
    text += bootstrap ? bootstrap->text : "null";
    text += R"(,"confirmed":{)";
    bool first = true;
    for (const auto& entry : confirmed.entries()) {
        if (!first) text += ',';
        first = false;
        text += nlohmann::json(entry.id).dump();
        text += ':';
        text += toJson(entry).dump();
    }
    text += "}}";
    return text;
}

std::optional<CachedWorkspace> parseCache(std::string_view text) {
    auto json = parseOutsideJson(text);
    if (!json.is_object()) return std::nullopt;
    CachedWorkspace cached;
    if (auto found = json.find("bootstrap"); found != json.end() && !found->is_null()) {
        cached.bootstrap = makeBootstrapRecord(*found);
        if (!cached.bootstrap) return std::nullopt;
    }
    auto confirmed = json.find("confirmed");
    if (confirmed == json.end() || confirmed->is_null()) return cached;
    if (!confirmed->is_object()) return std::nullopt;
    for (const auto& [id, value] : confirmed->items()) {
        auto entry = timeEntryFromJson(value);
        if (entry.ok()) {
            cached.confirmed.put(std::move(entry).value());
        } else {
            ++cached.unreadable;
        }
    }
    return cached;
}

} // namespace wrenfold

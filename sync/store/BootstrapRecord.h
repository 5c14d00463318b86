#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace wrenfold {

// The workspace as the service describes it. The record is kept whole, as the service sent it,
// since screens read more of it than the store does; the members the store needs are read once.
struct BootstrapRecord {
    nlohmann::json raw;
    std::string text; // `raw` as JSON text, made once for the cache
    std::optional<std::string> userId;
    std::optional<std::string> workspaceId;
    std::string timezone; // the profile's zone; "UTC" when the record names none
    std::string role;

    [[nodiscard]] bool isGuest() const { return role == "guest"; }
    // Another user or another workspace than `other`.
    [[nodiscard]] bool belongsElsewhere(const BootstrapRecord& other) const {
        return userId != other.userId || workspaceId != other.workspaceId;
    }
};

using BootstrapPtr = std::shared_ptr<const BootstrapRecord>;

// Null unless `raw` is a JSON object.
[[nodiscard]] BootstrapPtr makeBootstrapRecord(nlohmann::json raw);

} // namespace wrenfold

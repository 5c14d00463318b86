#pragma once

#include "shell/update/UpdateEndpoint.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace wrenfold::update {

// An update that a check found: what the UI layer sees of it, and where its archive lies.
struct UpdateOffer {
    std::string version;
    std::string currentVersion;
    std::string date;       // the manifest's pub_date, empty when absent
    std::string body;       // the release notes, empty when absent
    nlohmann::json rawJson; // the manifest as received
    std::string url;
    std::string signature; // Base64 of the minisign signature file

    bool operator==(const UpdateOffer&) const = default;
};

// The outcome of a check: no update, an update, or the failure's message.
struct CheckAnswer {
    std::optional<UpdateOffer> update;
    std::optional<std::string> error;

    [[nodiscard]] static CheckAnswer none() { return {}; }
    [[nodiscard]] static CheckAnswer failed(std::string message) { return {std::nullopt, std::move(message)}; }
};

inline constexpr const char* kNoValidReleaseMessage = "Could not fetch a valid release JSON from the remote";

// The endpoint's answer: 204 is no update, another 2xx carries the manifest, anything else failed.
[[nodiscard]] CheckAnswer readCheckResponse(int status, std::string_view body, const UpdateTarget& target);

// The manifest's archive and signature for this platform, offered only when its version is
// higher than the running one.
[[nodiscard]] CheckAnswer readManifest(const nlohmann::json& manifest, const UpdateTarget& target);

// "Download request failed with status: {status}".
[[nodiscard]] std::string downloadStatusMessage(int status);

} // namespace wrenfold::update

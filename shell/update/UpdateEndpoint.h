#pragma once

#include "core/PercentEncoding.h"

#include <string>
#include <string_view>
#include <vector>

namespace wrenfold::update {

// What the update service is told about the running program, and what it answers for.
struct UpdateTarget {
    std::string currentVersion;
    std::string target;     // the operating system, e.g. "linux"
    std::string arch;       // the processor of the build, e.g. "x86_64"
    std::string bundleType; // "app"
};

// The endpoint with `{{current_version}}`, `{{target}}`, `{{arch}}` and `{{bundle_type}}` replaced,
// written as such or percent-encoded (%7B%7B...%7D%7D). Values are percent-encoded, so a
// version such as "1.0.0+build" cannot change the URL's shape.
[[nodiscard]] std::string buildUpdateUrl(std::string_view endpoint, const UpdateTarget& target);

// True when the endpoint's scheme is https (in any letter case).
[[nodiscard]] bool isSecureEndpoint(std::string_view endpoint);

inline constexpr const char* kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Keys of the manifest's `platforms` object, most specific first.
[[nodiscard]] std::vector<std::string> platformKeys(const UpdateTarget& target);

using wrenfold::percentEncode;

} // namespace wrenfold::update

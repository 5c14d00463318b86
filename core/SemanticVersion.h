#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// MAJOR.MINOR.PATCH with an optional pre-release and build part, ordered as semantic versioning says.
struct SemanticVersion {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> preRelease;

    [[nodiscard]] static std::optional<SemanticVersion> parse(const std::string& text);
    // Negative, zero or positive as this version is lower than, equal to or higher than the other.
    [[nodiscard]] int compare(const SemanticVersion& other) const;
};

} // namespace wrenfold

#include "core/SemanticVersion.h"

#include <algorithm>
#include <charconv>

namespace wrenfold {

namespace {

bool isNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<unsigned long long> number(const std::string& text) {
    if (!isNumber(text) || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool validIdentifier(const std::string& part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const std::string& text) {
    std::string core = text.substr(0, text.find('+'));
    if (const auto plus = text.find('+'); plus != std::string::npos) {
        for (const auto& part : split(text.substr(plus + 1), '.')) {
            if (!validIdentifier(part)) {
                return std::nullopt;
            }
        }
    }
    SemanticVersion version;
    if (const auto dash = core.find('-'); dash != std::string::npos) {
        version.preRelease = split(core.substr(dash + 1), '.');
        for (const auto& part : version.preRelease) {
            if (!validIdentifier(part) || (isNumber(part) && !number(part))) {
                return std::nullopt;
            }
        }
        core.resize(dash);
    }
    const auto numbers = split(core, '.');
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    const auto major = number(numbers[0]);
    const auto minor = number(numbers[1]);
    const auto patch = number(numbers[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int SemanticVersion::compare(const SemanticVersion& other) const {
    for (const auto& [a, b] : {std::pair{major, other.major}, {minor, other.minor}, {patch, other.patch}}) {
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (preRelease.empty() || other.preRelease.empty()) {
        return preRelease.empty() == other.preRelease.empty() ? 0 : (preRelease.empty() ? 1 : -1);
    }
    for (std::size_t i = 0; i < std::min(preRelease.size(), other.preRelease.size()); ++i) {
        const std::string& a = preRelease[i];
        const std::string& b = other.preRelease[i];
        if (a == b) {
            continue;
        }
        const bool aNumber = isNumber(a);
        const bool bNumber = isNumber(b);
        if (aNumber && bNumber) {
            return *number(a) < *number(b) ? -1 : 1;
        }
        if (aNumber != bNumber) {
            return aNumber ? -1 : 1;
        }
        return a < b ? -1 : 1;
    }
    if (preRelease.size() == other.preRelease.size()) {
        return 0;
    }
    return preRelease.size() < other.preRelease.size() ? -1 : 1;
}

} // namespace wrenfold

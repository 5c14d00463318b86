/*
 * Turns an UpdateTarget into the URL to ask and the manifest keys to look for, and tests URLs for
 * https, all from the arguments alone with no state kept between calls.
 */
#include "shell/update/UpdateEndpoint.h"

#include <cctype>

namespace wrenfold::update {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a value that itself contains `from` is not
    // replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::string buildUpdateUrl(std::string_view endpoint, const UpdateTarget& target) {
    std::string url(endpoint);
    const std::pair<const char*, const std::string*> placeholders[] = {{"current_version", &target.currentVersion},
                                                                       {"target", &target.target},
                                                                       {"arch", &target.arch},
                                                                       {"bundle_type", &target.bundleType}};
    for (const auto& [name, value] : placeholders) {
        const std::string encoded = percentEncode(*value);
        replaceAll(url, "{{" + std::string(name) + "}}", encoded);
        // The hex digits of an escape may have either letter case and find compares exactly, so
        // each spelling gets its own pass.
        replaceAll(url, "%7B%7B" + std::string(name) + "%7D%7D", encoded);
        replaceAll(url, "%7b%7b" + std::string(name) + "%7d%7d", encoded);
    }
    return url;
}

bool isSecureEndpoint(std::string_view endpoint) {
    constexpr std::string_view kScheme = "https://";
    if (endpoint.size() <= kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(endpoint[i])) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> platformKeys(const UpdateTarget& target) {
    const std::string base = target.target + "-" + target.arch;
    // For linux, x86_64 and app: `linux-x86_64-app`, then `linux-x86_64`.
    return {base + "-" + target.bundleType, base};
}

} // namespace wrenfold::update

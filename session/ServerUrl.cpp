/*
 * Turns typed or configured server text into a base URL to which paths beginning with "/" can be
 * appended.
 */
#include "session/ServerUrl.h"

#include <cstdlib>

#ifndef WRENFOLD_DEFAULT_SERVER_URL
#error "WRENFOLD_DEFAULT_SERVER_URL must be set by the build"
#endif

namespace wrenfold {

std::string_view trimWhiteSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string normalizeServerUrl(std::string_view text) {
    text = trimWhiteSpace(text);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.starts_with("http://") || text.starts_with("https://")) return std::string(text);
    return "https://" + std::string(text);
}

std::string configuredDefaultServerUrl() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    const char* override = std::getenv("WRENFOLD_SERVER_URL");
    // An override that is set but empty counts as unset. The build's setting is returned as it
    // stands, without normalising.
    if (override && *override) return normalizeServerUrl(override);
    return WRENFOLD_DEFAULT_SERVER_URL;
}

} // namespace wrenfold

#pragma once

#include <string>
#include <string_view>

namespace wrenfold {

// Trims white space, drops every trailing "/", and puts "https://" in front unless the text
// begins with "http://" or "https://" (lower case). Nothing else is checked or changed.
[[nodiscard]] std::string normalizeServerUrl(std::string_view text);

// The server offered when none is stored: the development override WRENFOLD_SERVER_URL when
// it is set, else the build's setting (WRENFOLD_DEFAULT_SERVER_URL).
[[nodiscard]] std::string configuredDefaultServerUrl();

// ASCII white space removed at both ends.
[[nodiscard]] std::string_view trimWhiteSpace(std::string_view text);

} // namespace wrenfold

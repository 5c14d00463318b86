#include "sync/TimeZone.h"

#include "core/CalendarDay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace wrenfold {

namespace {

// "Europe/Paris" from ":Europe/Paris", "/usr/share/zoneinfo/Europe/Paris" or a link's
// "../usr/share/zoneinfo/posix/Europe/Paris": the forms TZ and /etc/localtime take.
std::string zoneName(std::string_view setting) {
    if (setting.starts_with(':')) setting.remove_prefix(1);
    constexpr std::string_view folder = "zoneinfo/";
    if (const std::size_t at = setting.rfind(folder); at != std::string_view::npos) {
        setting.remove_prefix(at + folder.size());
        for (std::string_view variant : {"posix/", "right/"}) {
            if (setting.starts_with(variant)) setting.remove_prefix(variant.size());
        }
    }
    return std::string(setting);
}

// Only names in the system's zone database count; TZ may hold anything.
std::string knownOrUtc(const std::string& name) { return isKnownTimeZone(name) ? name : "UTC"; }

} // namespace

std::string detectTimeZone() {
    // Asks the system afresh each time, so a zone changed while the program runs is seen.
    // TZ first, as the C library reads it; set but empty means UTC there too.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    if (const char* tz = std::getenv("TZ")) return knownOrUtc(zoneName(tz));
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        std::string name = zoneName(link.string());
        if (isKnownTimeZone(name)) return name;
    }
    // Debian's record of the zone, for a machine whose /etc/localtime is a copy.
    std::ifstream file("/etc/timezone");
    std::string line;
    if (std::getline(file, line)) return knownOrUtc(zoneName(line));
    return "UTC";
}

} // namespace wrenfold

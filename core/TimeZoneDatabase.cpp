#include "core/TimeZoneDatabase.h"

#include "core/PosixTimeZone.h"

#include <date/tz.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wrenfold {

namespace {

using namespace std::chrono;

// Where the C library, date and macOS alike find the zone files.
constexpr const char* kZoneDirectory = "/usr/share/zoneinfo";
// Zone files are a few kilobytes; anything far larger is no zone file.
constexpr std::streamsize kMaxZoneFileBytes = 1 << 20;

// A zone's transitions, and the rule that holds after the last one.
struct Zone {
    const date::time_zone* transitions = nullptr;
    std::optional<PosixTimeZone> afterLastChange;
};

// The rule after the file's last transition: the footer of a version 2 or later file,
// the text between its last two line feeds.
std::optional<PosixTimeZone> footerRule(const std::string& zoneName) {
    std::ifstream file(std::string(kZoneDirectory) + "/" + zoneName, std::ios::binary);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(kMaxZoneFileBytes));
    file.read(bytes.data(), kMaxZoneFileBytes);
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() < 6 || !bytes.starts_with("TZif") || bytes[4] < '2' || bytes.back() != '\n') {
        return std::nullopt;
    }
    const std::size_t start = bytes.rfind('\n', bytes.size() - 2);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    return PosixTimeZone::parse(std::string_view(bytes).substr(start + 1, bytes.size() - start - 2));
}

// The database's own entry for the name; the link "localtime" names the machine's zone, which
// is never a profile's.
const date::time_zone* databaseZone(std::string_view name) {
    if (name.empty() || name == "localtime") {
        return nullptr;
    }
    try {
        const auto& zones = date::get_tzdb().zones;
        const auto it =
            std::lower_bound(zones.begin(), zones.end(), name,
                             [](const date::time_zone& zone, std::string_view n) { return zone.name() < n; });
        return it != zones.end() && it->name() == name ? &*it : nullptr;
    } catch (const std::exception&) {
        return nullptr; // no database on this machine: every zone counts as unknown
    }
}

// Zones once found stay for the life of the process; there are only a few hundred names.
const Zone* knownZone(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Zone>, std::less<>> zones;
    const std::lock_guard lock(mutex);
    if (const auto it = zones.find(name); it != zones.end()) {
        return it->second.get();
    }
    const date::time_zone* found = databaseZone(name);
    if (found == nullptr) {
        return nullptr;
    }
    auto zone = std::make_unique<Zone>(Zone{found, footerRule(found->name())});
    return zones.emplace(std::string(name), std::move(zone)).first->second.get();
}

// Callers ask for the same zone again and again; the last answer of each thread is kept.
const Zone* findZone(std::string_view name) {
    struct Last {
        std::string name;
        const Zone* zone = nullptr;
        bool valid = false;
    };
    thread_local Last last;
    if (!last.valid || last.name != name) {
        last.zone = knownZone(name);
        last.name.assign(name);
        last.valid = true;
    }
    return last.zone;
}

// The database answers an open end for the span after its last transition.
constexpr sys_seconds kNoLaterChange = sys_days{year{10000} / January / 1};
constexpr sys_seconds kEarliest = sys_days{year{0} / January / 1};
constexpr sys_seconds kLatest = sys_days{year{9999} / December / 31};

} // namespace

bool isZoneInDatabase(std::string_view zone) { return findZone(zone) != nullptr; }

std::optional<seconds> utcOffsetInZone(std::string_view zone, sys_seconds instant) {
    const Zone* found = findZone(zone);
    if (found == nullptr) {
        return std::nullopt;
    }
    const sys_seconds t = std::clamp(instant, kEarliest, kLatest);
    date::sys_info span;
    try {
        span = found->transitions->get_info(t);
    } catch (const std::exception&) {
        return std::nullopt; // a damaged zone file
    }
    if (found->afterLastChange && span.end >= kNoLaterChange) {
        return found->afterLastChange->utcOffset(t);
    }
    return span.offset;
}

} // namespace wrenfold

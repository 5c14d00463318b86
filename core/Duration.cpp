#include "core/Duration.h"

#include "core/UnicodeSpaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace wrenfold {

namespace {

// Results beyond this cannot be held exactly; they are no duration anyone typed.
constexpr double kLargestSeconds = 9007199254740992.0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the typed text; each reader consumes on success only.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }

    std::string_view digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    bool accept(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void spaces() {
        while (const std::size_t n = spaceLengthAt(text_, pos_)) {
            pos_ += n;
        }
    }

    // The longest of the given words that stands here.
    template <std::size_t N> bool word(const std::array<std::string_view, N>& words) {
        std::size_t best = 0;
        for (std::string_view w : words) {
            if (text_.substr(pos_).starts_with(w)) {
                best = std::max(best, w.size());
            }
        }
        pos_ += best;
        return best > 0;
    }

    std::size_t position() const { return pos_; }
    void reset(std::size_t pos) { pos_ = pos; }
    std::string_view from(std::size_t start) const { return text_.substr(start, pos_ - start); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr std::array<std::string_view, 5> kHourUnits{"h", "hr", "hrs", "hour", "hours"};
constexpr std::array<std::string_view, 5> kMinuteUnits{"m", "min", "mins", "minute", "minutes"};

double toNumber(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

std::optional<std::int64_t> toSeconds(double hours, double minutes) {
    const double seconds = std::floor(hours * 3600 + minutes * 60 + 0.5);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLargestSeconds) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

using Form = std::optional<std::optional<std::int64_t>>; // outer: the form matched; inner: its value

Form hoursColonMinutes(std::string_view text) {
    Scanner s(text);
    const std::string_view hours = s.digits();
    if (hours.empty() || !s.accept(':')) {
        return std::nullopt;
    }
    const std::string_view minutes = s.digits();
    if (minutes.empty() || minutes.size() > 2 || !s.atEnd()) {
        return std::nullopt;
    }
    const double m = toNumber(minutes);
    return m >= 60 ? std::optional<std::int64_t>() : toSeconds(toNumber(hours), m);
}

Form wholeNumber(std::string_view text) {
    Scanner s(text);
    if (s.digits().empty() || !s.atEnd()) {
        return std::nullopt;
    }
    const double n = toNumber(text);
    return n <= 24 ? toSeconds(n, 0) : toSeconds(0, n);
}

Form decimalHours(std::string_view text) {
    Scanner s(text);
    const std::string_view whole = s.digits();
    if (!s.accept('.')) {
        return std::nullopt;
    }
    const std::string_view fraction = s.digits();
    if (!s.atEnd() || (fraction.empty() && whole.empty())) {
        return std::nullopt;
    }
    return toSeconds(toNumber(text), 0);
}

Form hoursWithUnit(std::string_view text) {
    Scanner s(text);
    const std::size_t start = s.position();
    if (s.digits().empty()) {
        return std::nullopt;
    }
    const std::size_t beforeFraction = s.position();
    if (s.accept('.') && s.digits().empty()) {
        s.reset(beforeFraction);
    }
    const double hours = toNumber(s.from(start));
    s.spaces();
    if (!s.word(kHourUnits)) {
        return std::nullopt;
    }
    s.spaces();
    double minutes = 0;
    const std::string_view minuteDigits = s.digits();
    if (!minuteDigits.empty()) {
        minutes = toNumber(minuteDigits);
        s.spaces();
        s.word(kMinuteUnits);
    }
    if (!s.atEnd()) {
        return std::nullopt;
    }
    return minutes >= 60 ? std::optional<std::int64_t>() : toSeconds(hours, minutes);
}

Form minutesWithUnit(std::string_view text) {
    Scanner s(text);
    const std::string_view minutes = s.digits();
    if (minutes.empty()) {
        return std::nullopt;
    }
    s.spaces();
    if (!s.word(kMinuteUnits) || !s.atEnd()) {
        return std::nullopt;
    }
    return toSeconds(0, toNumber(minutes));
}

std::string normalised(std::string_view text) {
    std::string result(trimSpaces(text));
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (const std::size_t comma = result.find(','); comma != std::string::npos) {
        result[comma] = '.';
    }
    return result;
}

} // namespace

DurationFormat durationFormatFromName(std::string_view name) {
    return name == "decimal" ? DurationFormat::Decimal : DurationFormat::HoursMinutes;
}

std::int64_t msRunning(std::int64_t startMs, std::int64_t nowMs) {
    if (nowMs <= startMs) {
        return 0;
    }
    std::int64_t difference = 0;
    return __builtin_sub_overflow(nowMs, startMs, &difference) ? std::numeric_limits<std::int64_t>::max() : difference;
}

double elapsedSeconds(const TimeEntry& entry, std::int64_t nowMs) {
    if (!entry.timerStartedAt) {
        return entry.accumulatedSeconds;
    }
    return entry.accumulatedSeconds + static_cast<double>(msRunning(*entry.timerStartedAt, nowMs)) / 1000.0;
}

double dayTotalSeconds(std::span<const TimeEntry> entries, std::int64_t nowMs) {
    double total = 0;
    for (const TimeEntry& entry : entries) {
        if (!entry.deletedAt) {
            total += elapsedSeconds(entry, nowMs);
        }
    }
    return total;
}

std::optional<std::int64_t> msUntilNextMinute(const TimeEntry& entry, std::int64_t nowMs) {
    if (!isRunning(entry)) {
        return std::nullopt;
    }
    const double shownMs =
        entry.accumulatedSeconds * 1000.0 + static_cast<double>(msRunning(*entry.timerStartedAt, nowMs));
    if (!std::isfinite(shownMs)) {
        return 60000; // no minute count to follow; look again in a minute
    }
    const double intoMinute = std::fmod(shownMs, 60000.0);
    // A fraction of a millisecond left over rounds up, so the wake-up never comes early.
    return static_cast<std::int64_t>(std::ceil(60000.0 - intoMinute));
}

std::string formatDuration(double seconds, DurationFormat format) {
    // Far beyond any real duration; the cap keeps the integer arithmetic defined.
    constexpr double kCapSeconds = 1e15;
    const double clamped =
        std::isfinite(seconds) ? std::clamp(seconds, 0.0, kCapSeconds) : (seconds > 0 ? kCapSeconds : 0.0);
    const auto minutes = static_cast<std::int64_t>(std::floor(clamped / 60));
    if (format == DurationFormat::HoursMinutes) {
        const std::int64_t rest = minutes % 60;
        return std::to_string(minutes / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
    }
    // minutes / 60 in hundredths, rounded: (100 m / 60) + 1/2 = (10 m + 3) / 6.
    const std::int64_t hundredths = (minutes * 10 + 3) / 6;
    const std::int64_t rest = hundredths % 100;
    return std::to_string(hundredths / 100) + (rest < 10 ? ".0" : ".") + std::to_string(rest);
}

std::optional<std::int64_t> parseDuration(std::string_view text) {
    const std::string cleaned = normalised(text);
    if (cleaned.empty()) {
        return std::nullopt;
    }
    for (auto form : {hoursColonMinutes, wholeNumber, decimalHours, hoursWithUnit, minutesWithUnit}) {
        if (Form result = form(cleaned)) {
            return *result;
        }
    }
    return std::nullopt;
}

} // namespace wrenfold

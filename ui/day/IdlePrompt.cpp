/*
 * Builds the texts of the prompt shown after an idle period and carries out the answer. The time
 * to keep is worked out once from the running entry, and the result goes to the store as edit and
 * stop commands.
 */
#include "ui/day/IdlePrompt.h"

#include "core/Duration.h"
#include "ui/entry/EntryCommands.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace wrenfold {

std::int64_t keptSeconds(const TimeEntry& running, std::int64_t nowMs, double awaySeconds) {
    // With 5400 s elapsed and 1800 s away, 3600 s are kept; with 1000 s elapsed the difference is
    // -800 and the result 0.
    const double kept = elapsedSeconds(running, nowMs) - awaySeconds;
    return std::max<std::int64_t>(0, std::llround(kept));
}

std::string formatClockTime(double epochMs, const std::string& locale, const std::string& timeZone) {
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(where, status));
    // "jj": the locale's own hour cycle, two digits.
    const icu::UnicodeString pattern =
        U_SUCCESS(status) ? patterns->getBestPattern("jjmm", UDATPG_MATCH_HOUR_FIELD_LENGTH, status) : "HH:mm";
    std::unique_ptr<icu::SimpleDateFormat> format(
        new icu::SimpleDateFormat(U_SUCCESS(status) ? pattern : icu::UnicodeString("HH:mm"), where, status));
    if (U_FAILURE(status)) return {};
    // The format takes ownership of the zone, so it is not deleted here.
    if (!timeZone.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(timeZone.c_str()));
    icu::UnicodeString text;
    format->format(epochMs, text);
    std::string out;
    return text.toUTF8String(out);
}

IdlePromptTexts idlePromptTexts(const AwayTime& away, const std::string& clockTime) {
    const auto awayText = formatDuration(away.awaySeconds, DurationFormat::HoursMinutes);
    // Filled by position: the order must follow the fields of IdlePromptTexts.
    return {
        "You left the timer running",
        "This computer hasn't been used since ", // whatever the machine is: most are no Mac here
        clockTime,
        " (" + awayText + " ago). What should happen with that time?",
        "Go back to " + clockTime + " and stop",
        "Go back to " + clockTime + " and keep going",
        "Continue anyway (keep " + awayText + ")",
        "Asked after 15 minutes without keyboard, mouse or trackpad input.",
    };
}

// `running` is read again after the first dispatch, so it must not refer into a snapshot that the
// dispatch replaces.
void applyIdleChoice(IdleChoice choice, const TimeEntry& running, std::int64_t nowMs, const AwayTime& away,
                     EntryDispatcher& store) {
    if (choice == IdleChoice::ContinueAnyway) return;
    // Computed before the stop, at the moment of the answer. Away for 1800 s and answering 60 s
    // after the return takes off only the 1800 s; those 60 s stay on the entry.
    const nlohmann::json patch = {{"durationSeconds", keptSeconds(running, nowMs, away.awaySeconds)}};
    if (choice == IdleChoice::GoBackAndKeepGoing) {
        (void)store.dispatch(editCommand(running.id, running.version, patch));
        return;
    }
    // If the stop fails, the entry is left untrimmed.
    if (!store.dispatch(stopCommand(running.id)).ok) return;
    // The stop raised the version; the edit must be made against the stopped entry.
    if (const auto stopped = store.entry(running.id)) {
        (void)store.dispatch(editCommand(running.id, stopped->version, patch));
    }
}

} // namespace wrenfold

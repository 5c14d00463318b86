#pragma once

#include "core/TimeEntry.h"
#include "ui/entry/EntryDispatcher.h"

#include <cstdint>
#include <string>

namespace wrenfold {

// The last return from idle that the user has not answered yet.
struct AwayTime {
    double awaySinceMs = 0;
    double awaySeconds = 0;
};

// The prompt's choices, top to bottom.
enum class IdleChoice { GoBackAndStop, GoBackAndKeepGoing, ContinueAnyway };

// The running entry's time without the time away, in whole seconds, never below 0.
[[nodiscard]] std::int64_t keptSeconds(const TimeEntry& running, std::int64_t nowMs, double awaySeconds);

// The local clock time of an instant as two-digit hour and minute in a locale's style ("09:05",
// "09:05 AM"). Empty `locale` and `timeZone` mean the system's.
[[nodiscard]] std::string formatClockTime(double epochMs, const std::string& locale = {},
                                          const std::string& timeZone = {});

struct IdlePromptTexts {
    std::string title;
    // The message reads before + time + after; the time is shown emphasised.
    std::string messageBefore;
    std::string time;
    std::string messageAfter;
    std::string stopButton;
    std::string keepGoingButton;
    std::string continueButton;
    std::string footnote;
};

// `clockTime` is formatClockTime of the away start; the away time is always hours and minutes.
[[nodiscard]] IdlePromptTexts idlePromptTexts(const AwayTime& away, const std::string& clockTime);

// Carries out a choice on the running entry: trims the time away (and stops) or changes nothing.
void applyIdleChoice(IdleChoice choice, const TimeEntry& running, std::int64_t nowMs, const AwayTime& away,
                     EntryDispatcher& store);

} // namespace wrenfold

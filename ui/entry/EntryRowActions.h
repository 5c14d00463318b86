#pragma once

#include "core/TimeEntry.h"

#include <string>

namespace wrenfold {

// What one entry row offers, from the entry's state and today.
struct EntryRowActions {
    enum class Timer { None, Stop, Continue };

    bool opensEditor = false;     // a locked entry never opens the editor
    bool startAgainToday = false; // another day's entry that is not running
    Timer timer = Timer::None;    // unlocked, and today's or running

    friend bool operator==(const EntryRowActions&, const EntryRowActions&) = default;
};

[[nodiscard]] EntryRowActions entryRowActions(const TimeEntry& entry, const std::string& today);

// "Invoiced", "Approved", "Submitted", "Locked"; empty for an entry that is not locked.
[[nodiscard]] std::string lockLabel(const TimeEntry& entry);

} // namespace wrenfold

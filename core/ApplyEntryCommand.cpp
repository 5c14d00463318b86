#include "core/ApplyEntryCommand.h"

#include <algorithm>
#include <cmath>

#include "core/CalendarDay.h"
#include "core/Duration.h"

namespace wrenfold {

namespace {

constexpr double kMaxEntrySeconds = 86400;

// Collects the writes of one command over the state it was given.
class Writer {
public:
    Writer(EntryState state, const CommandContext& context) : state_(std::move(state)), context_(context) {}

    const EntryState& state() const { return state_; }
    const CommandContext& context() const { return context_; }

    void write(TimeEntry entry) {
        const auto seen =
            std::find_if(changed_.begin(), changed_.end(), [&](const TimeEntry& e) { return e.id == entry.id; });
        if (seen != changed_.end()) {
            *seen = entry;
        } else {
            changed_.push_back(entry);
        }
        state_.put(std::move(entry));
    }

    // Stops every running entry except `keepId`, in the state's order.
    void stopOthers(std::string_view keepId = {}) {
        for (const auto& entry : state_.running()) {
            if (entry->id != keepId) {
                write(stopEntry(*entry, context_.nowMs));
            }
        }
    }

    TimeEntry newEntry(std::string id) const {
        TimeEntry entry;
        entry.id = std::move(id);
        entry.workspaceId = context_.workspaceId;
        entry.userId = context_.userId;
        entry.timezone = context_.timezone;
        entry.lockedReason = std::nullopt;
        entry.version = 1;
        entry.deletedAt = std::nullopt;
        entry.createdAt = context_.nowMs;
        entry.updatedAt = context_.nowMs;
        return entry;
    }

    bool dayLocked(std::string_view day) const { return context_.isDateLocked && context_.isDateLocked(day); }
    bool entryLocked(const TimeEntry& entry) const { return isEntryLocked(entry, context_.isDateLocked); }

    CommandResult success() {
        CommandResult result;
        result.ok = true;
        result.state = std::move(state_);
        result.changed = std::move(changed_);
        return result;
    }

    CommandResult noop() {
        CommandResult result = success();
        result.noop = true;
        return result;
    }

    CommandResult failure(CommandErrorCode code, std::string message, const TimeEntry* entry = nullptr) {
        CommandResult result;
        result.state = std::move(state_);
        result.error = CommandError{code, std::move(message), entry ? std::optional<TimeEntry>(*entry) : std::nullopt};
        return result;
    }

private:
    EntryState state_;
    std::vector<TimeEntry> changed_;
    const CommandContext& context_;
};

const char* const kIdExists = "Entry id already exists";
const char* const kInvalidDate = "Invalid date";
const char* const kDayLocked = "That day is locked";
const char* const kNotFound = "Entry not found";
const char* const kEntryLocked = "Entry is locked";
const char* const kConflict = "Entry changed on another device";
const char* const kTargetDayLocked = "Target day is locked";
const char* const kBadDuration = "Duration must be between 0:00 and 24:00";

// An entry that commands other than stop and restore may touch: present and not deleted.
const TimeEntry* liveEntry(const EntryState& state, std::string_view id) {
    const TimeEntry* entry = state.find(id);
    return entry != nullptr && !isDeleted(*entry) ? entry : nullptr;
}

// A new entry with the members that start and create share.
template <typename Command> TimeEntry newEntryFrom(const Writer& w, const Command& c) {
    TimeEntry entry = w.newEntry(c.entryId);
    entry.projectId = c.projectId;
    entry.taskId = c.taskId;
    entry.workItemId = c.workItemId.toOptional();
    entry.notes = c.notes;
    entry.billable = c.billable;
    return entry;
}

// Edit and delete begin with the same three checks, in this order.
std::optional<CommandResult> refuseVersioned(Writer& w, std::string_view id, std::int64_t expectedVersion) {
    const TimeEntry* found = liveEntry(w.state(), id);
    if (found == nullptr) {
        return w.failure(CommandErrorCode::NotFound, kNotFound);
    }
    if (found->version != expectedVersion) {
        return w.failure(CommandErrorCode::VersionConflict, kConflict, found);
    }
    if (w.entryLocked(*found)) {
        return w.failure(CommandErrorCode::Locked, kEntryLocked, found);
    }
    return std::nullopt;
}

CommandResult apply(Writer& w, const StartCommand& c) {
    const std::int64_t now = w.context().nowMs;
    if (w.state().contains(c.entryId)) {
        return w.failure(CommandErrorCode::Invalid, kIdExists);
    }
    const std::string day = c.spentDate.hasValue() ? *c.spentDate.get() : dateInZone(now, w.context().timezone);
    if (!isValidDate(day)) {
        return w.failure(CommandErrorCode::Invalid, kInvalidDate);
    }
    if (w.dayLocked(day)) {
        return w.failure(CommandErrorCode::Locked, kDayLocked);
    }
    w.stopOthers();
    TimeEntry entry = newEntryFrom(w, c);
    entry.spentDate = day;
    entry.accumulatedSeconds = 0;
    entry.timerStartedAt = now;
    w.write(std::move(entry));
    return w.success();
}

CommandResult apply(Writer& w, const RestartCommand& c) {
    const TimeEntry* found = liveEntry(w.state(), c.entryId);
    if (found == nullptr) {
        return w.failure(CommandErrorCode::NotFound, kNotFound);
    }
    if (w.entryLocked(*found)) {
        return w.failure(CommandErrorCode::Locked, kEntryLocked, found);
    }
    if (isRunning(*found)) {
        return w.noop();
    }
    TimeEntry entry = *found;
    w.stopOthers(c.entryId);
    entry.timerStartedAt = w.context().nowMs;
    entry.version += 1;
    entry.updatedAt = w.context().nowMs;
    w.write(std::move(entry));
    return w.success();
}

CommandResult apply(Writer& w, const StopCommand& c) {
    const TimeEntry* found = w.state().find(c.entryId);
    if (found == nullptr) {
        return w.failure(CommandErrorCode::NotFound, kNotFound);
    }
    if (!found->timerStartedAt) {
        return w.noop();
    }
    w.write(stopEntry(*found, w.context().nowMs));
    return w.success();
}

CommandResult apply(Writer& w, const EditCommand& c) {
    if (std::optional<CommandResult> refusal = refuseVersioned(w, c.entryId, c.expectedVersion)) {
        return std::move(*refusal);
    }
    const TimeEntry* found = w.state().find(c.entryId);
    const EntryPatch& patch = c.patch;
    if (patch.spentDate.isPresent()) {
        if (!patch.spentDate.hasValue() || !isValidDate(*patch.spentDate.get())) {
            return w.failure(CommandErrorCode::Invalid, kInvalidDate);
        }
        if (w.dayLocked(*patch.spentDate.get())) {
            return w.failure(CommandErrorCode::Locked, kTargetDayLocked, found);
        }
    }
    if (patch.durationSeconds.isPresent() &&
        (!patch.durationSeconds.hasValue() || !isValidEntryDuration(*patch.durationSeconds.get()))) {
        return w.failure(CommandErrorCode::Invalid, kBadDuration);
    }

    TimeEntry entry = *found;
    const auto take = [](auto& field, const auto& value) {
        if (const auto* v = value.get()) {
            field = *v;
        }
    };
    take(entry.projectId, patch.projectId);
    take(entry.taskId, patch.taskId);
    take(entry.notes, patch.notes);
    take(entry.billable, patch.billable);
    take(entry.spentDate, patch.spentDate);
    if (patch.workItemId.isPresent()) {
        entry.workItemId = patch.workItemId.toOptional();
    }
    entry.version += 1;
    entry.updatedAt = w.context().nowMs;
    if (const double* seconds = patch.durationSeconds.get()) {
        entry.accumulatedSeconds = *seconds;
        if (entry.timerStartedAt) {
            entry.timerStartedAt = w.context().nowMs;
        }
    }
    w.write(std::move(entry));
    return w.success();
}

CommandResult apply(Writer& w, const DeleteCommand& c) {
    if (std::optional<CommandResult> refusal = refuseVersioned(w, c.entryId, c.expectedVersion)) {
        return std::move(*refusal);
    }
    const TimeEntry* found = w.state().find(c.entryId);
    TimeEntry entry = stopEntry(*found, w.context().nowMs);
    entry.version = found->version + 1; // one increment in all, also when it was running
    entry.deletedAt = w.context().nowMs;
    entry.updatedAt = w.context().nowMs;
    w.write(std::move(entry));
    return w.success();
}

CommandResult apply(Writer& w, const RestoreCommand& c) {
    const TimeEntry* found = w.state().find(c.entryId);
    if (found == nullptr) {
        return w.failure(CommandErrorCode::NotFound, kNotFound);
    }
    if (!isDeleted(*found)) {
        return w.noop();
    }
    if (w.entryLocked(*found)) {
        return w.failure(CommandErrorCode::Locked, kEntryLocked, found);
    }
    TimeEntry entry = *found;
    entry.deletedAt = std::nullopt;
    // A deleted entry is never running; should one still carry a timer, it comes back stopped
    // rather than as a second running entry.
    entry.timerStartedAt = std::nullopt;
    entry.version += 1;
    entry.updatedAt = w.context().nowMs;
    w.write(std::move(entry));
    return w.success();
}

CommandResult apply(Writer& w, const CreateCommand& c) {
    if (w.state().contains(c.entryId)) {
        return w.failure(CommandErrorCode::Invalid, kIdExists);
    }
    if (!isValidDate(c.spentDate)) {
        return w.failure(CommandErrorCode::Invalid, kInvalidDate);
    }
    if (!isValidEntryDuration(c.durationSeconds)) {
        return w.failure(CommandErrorCode::Invalid, kBadDuration);
    }
    if (w.dayLocked(c.spentDate)) {
        return w.failure(CommandErrorCode::Locked, kDayLocked);
    }
    TimeEntry entry = newEntryFrom(w, c);
    entry.spentDate = c.spentDate;
    entry.accumulatedSeconds = c.durationSeconds;
    entry.timerStartedAt = std::nullopt;
    w.write(std::move(entry));
    return w.success();
}

CommandResult apply(Writer& w, const MalformedCommand& c) { return w.failure(CommandErrorCode::Invalid, c.problem); }

} // namespace

std::string_view commandErrorCodeName(CommandErrorCode code) {
    switch (code) {
    case CommandErrorCode::Invalid:
        return "invalid";
    case CommandErrorCode::NotFound:
        return "not_found";
    case CommandErrorCode::VersionConflict:
        return "version_conflict";
    case CommandErrorCode::Locked:
        return "locked";
    }
    return "invalid";
}

bool isValidEntryDuration(double seconds) {
    return std::isfinite(seconds) && std::trunc(seconds) == seconds && seconds >= 0 && seconds <= kMaxEntrySeconds;
}

TimeEntry stopEntry(const TimeEntry& entry, std::int64_t nowMs) {
    if (!entry.timerStartedAt) {
        return entry;
    }
    const std::int64_t spanMs = msRunning(*entry.timerStartedAt, nowMs);
    TimeEntry stopped = entry;
    // Whole seconds, halves rounded up; a clock that stepped back counts nothing.
    const std::int64_t wholeSeconds = spanMs / 1000 + (spanMs % 1000 >= 500 ? 1 : 0);
    stopped.accumulatedSeconds += static_cast<double>(wholeSeconds);
    stopped.timerStartedAt = std::nullopt;
    stopped.version += 1;
    stopped.updatedAt = nowMs;
    return stopped;
}

CommandResult applyEntryCommand(EntryState state, const EntryCommand& command, const CommandContext& context) {
    Writer writer(std::move(state), context);
    return std::visit([&](const auto& c) { return apply(writer, c); }, command);
}

} // namespace wrenfold

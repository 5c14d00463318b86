#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/PatchField.h"

namespace wrenfold {

// The seven ways entries change. The same JSON is queued, stored and sent to the service.

struct StartCommand {
    std::string entryId; // a new id
    std::string projectId;
    std::string taskId;
    PatchField<std::string> workItemId; // absent or null: none
    std::string notes;
    bool billable = false;
    PatchField<std::string> spentDate; // absent or null: today in the profile time zone
    bool operator==(const StartCommand&) const = default;
};

struct RestartCommand {
    std::string entryId;
    bool operator==(const RestartCommand&) const = default;
};

struct StopCommand {
    std::string entryId;
    bool operator==(const StopCommand&) const = default;
};

// Each member is optional. projectId, taskId, notes, billable and spentDate keep the entry's
// value when absent or null; workItemId keeps it only when absent (null removes the link).
struct EntryPatch {
    PatchField<std::string> projectId;
    PatchField<std::string> taskId;
    PatchField<std::string> workItemId;
    PatchField<std::string> notes;
    PatchField<bool> billable;
    PatchField<std::string> spentDate;
    PatchField<double> durationSeconds; // checked by the rules: whole seconds, 0 to 86400
    bool operator==(const EntryPatch&) const = default;
};

struct EditCommand {
    std::string entryId;
    std::int64_t expectedVersion = 0;
    EntryPatch patch;
    bool operator==(const EditCommand&) const = default;
};

struct DeleteCommand {
    std::string entryId;
    std::int64_t expectedVersion = 0;
    bool operator==(const DeleteCommand&) const = default;
};

struct RestoreCommand {
    std::string entryId;
    bool operator==(const RestoreCommand&) const = default;
};

struct CreateCommand {
    std::string entryId; // a new id
    std::string projectId;
    std::string taskId;
    PatchField<std::string> workItemId;
    std::string notes;
    bool billable = false;
    std::string spentDate;
    double durationSeconds = 0; // checked by the rules: whole seconds, 0 to 86400
    bool operator==(const CreateCommand&) const = default;
};

// JSON that is no command this program knows (another version's, or damaged); the rules refuse
// it as invalid. The document itself stays with whoever read it (the outbox stores and sends
// its own copy): copying an arbitrary document recurses once per level of nesting.
struct MalformedCommand {
    std::string type; // its "type" member when that is a text, else empty
    std::string problem;
    bool operator==(const MalformedCommand&) const = default;
};

using EntryCommand = std::variant<StartCommand, RestartCommand, StopCommand, EditCommand, DeleteCommand, RestoreCommand,
                                  CreateCommand, MalformedCommand>;

// "start", "restart", "stop", "edit", "delete", "restore", "create"; for malformed JSON its
// "type" member when that is a text, else empty.
std::string commandType(const EntryCommand& command);
// The entry the command is about; empty for malformed JSON.
std::string commandEntryId(const EntryCommand& command);

// Never fails: JSON that is not a well-formed command becomes a MalformedCommand saying why.
// Members that no command type has are ignored.
EntryCommand entryCommandFromJson(const nlohmann::json& json);
// Members in a fixed order; optional members only when present; null for a malformed command.
nlohmann::ordered_json toJson(const EntryCommand& command);

} // namespace wrenfold

#include "core/EntryCommand.h"

#include "core/JsonFields.h"

namespace wrenfold {

namespace {

template <typename T, typename Read> PatchField<T> optionalMember(JsonFields& fields, std::string_view key, Read read) {
    if (!fields.has(key)) {
        return {};
    }
    if (fields.isNull(key)) {
        return PatchField<T>::null();
    }
    return PatchField<T>(read(key));
}

PatchField<std::string> optionalString(JsonFields& fields, std::string_view key) {
    return optionalMember<std::string>(fields, key, [&](std::string_view k) { return fields.string(k); });
}

template <typename T> void putOptional(nlohmann::ordered_json& json, const char* key, const PatchField<T>& field) {
    if (field.isNull()) {
        json[key] = nullptr;
    } else if (const T* value = field.get()) {
        if constexpr (std::is_same_v<T, double>) {
            json[key] = jsonNumber(*value);
        } else {
            json[key] = *value;
        }
    }
}

EntryPatch readPatch(JsonFields& command) {
    const nlohmann::json* member = command.member("patch");
    if (member == nullptr) {
        return {};
    }
    if (!member->is_object()) {
        command.wrongType("patch", "an object");
        return {};
    }
    JsonFields fields(*member, "Patch");
    EntryPatch patch;
    patch.projectId = optionalString(fields, "projectId");
    patch.taskId = optionalString(fields, "taskId");
    patch.workItemId = optionalString(fields, "workItemId");
    patch.notes = optionalString(fields, "notes");
    patch.billable = optionalMember<bool>(fields, "billable", [&](std::string_view k) { return fields.boolean(k); });
    patch.spentDate = optionalString(fields, "spentDate");
    patch.durationSeconds =
        optionalMember<double>(fields, "durationSeconds", [&](std::string_view k) { return fields.number(k); });
    if (fields.failed()) {
        command.fail(fields.error());
    }
    return patch;
}

// The members that start and create share, in the order they are written.
template <typename Command> void readNewEntry(JsonFields& fields, Command& c) {
    c.entryId = fields.string("entryId");
    c.projectId = fields.string("projectId");
    c.taskId = fields.string("taskId");
    c.workItemId = optionalString(fields, "workItemId");
    c.notes = fields.string("notes");
    c.billable = fields.boolean("billable");
}

template <typename Command> void putNewEntry(nlohmann::ordered_json& json, const Command& c) {
    json["entryId"] = c.entryId;
    json["projectId"] = c.projectId;
    json["taskId"] = c.taskId;
    putOptional(json, "workItemId", c.workItemId);
    json["notes"] = c.notes;
    json["billable"] = c.billable;
}

EntryCommand decode(JsonFields& fields, std::string_view type) {
    if (type == "start") {
        StartCommand c;
        readNewEntry(fields, c);
        c.spentDate = optionalString(fields, "spentDate");
        return c;
    }
    if (type == "restart") {
        return RestartCommand{fields.string("entryId")};
    }
    if (type == "stop") {
        return StopCommand{fields.string("entryId")};
    }
    if (type == "edit") {
        EditCommand c;
        c.entryId = fields.string("entryId");
        c.expectedVersion = fields.integer("expectedVersion");
        c.patch = readPatch(fields);
        return c;
    }
    if (type == "delete") {
        DeleteCommand c;
        c.entryId = fields.string("entryId");
        c.expectedVersion = fields.integer("expectedVersion");
        return c;
    }
    if (type == "restore") {
        return RestoreCommand{fields.string("entryId")};
    }
    if (type == "create") {
        CreateCommand c;
        readNewEntry(fields, c);
        c.spentDate = fields.string("spentDate");
        c.durationSeconds = fields.number("durationSeconds");
        return c;
    }
    fields.fail("Unknown command type \"" + std::string(type) + "\"");
    return MalformedCommand{};
}

struct TypeName {
    std::string operator()(const StartCommand&) const { return "start"; }
    std::string operator()(const RestartCommand&) const { return "restart"; }
    std::string operator()(const StopCommand&) const { return "stop"; }
    std::string operator()(const EditCommand&) const { return "edit"; }
    std::string operator()(const DeleteCommand&) const { return "delete"; }
    std::string operator()(const RestoreCommand&) const { return "restore"; }
    std::string operator()(const CreateCommand&) const { return "create"; }
    std::string operator()(const MalformedCommand& c) const { return c.type; }
};

struct Encoder {
    nlohmann::ordered_json json;

    void operator()(const StartCommand& c) {
        putNewEntry(json, c);
        putOptional(json, "spentDate", c.spentDate);
    }
    void operator()(const RestartCommand& c) { json["entryId"] = c.entryId; }
    void operator()(const StopCommand& c) { json["entryId"] = c.entryId; }
    void operator()(const EditCommand& c) {
        json["entryId"] = c.entryId;
        json["expectedVersion"] = c.expectedVersion;
        nlohmann::ordered_json patch = nlohmann::ordered_json::object();
        putOptional(patch, "projectId", c.patch.projectId);
        putOptional(patch, "taskId", c.patch.taskId);
        putOptional(patch, "workItemId", c.patch.workItemId);
        putOptional(patch, "notes", c.patch.notes);
        putOptional(patch, "billable", c.patch.billable);
        putOptional(patch, "spentDate", c.patch.spentDate);
        putOptional(patch, "durationSeconds", c.patch.durationSeconds);
        json["patch"] = std::move(patch);
    }
    void operator()(const DeleteCommand& c) {
        json["entryId"] = c.entryId;
        json["expectedVersion"] = c.expectedVersion;
    }
    void operator()(const RestoreCommand& c) { json["entryId"] = c.entryId; }
    void operator()(const CreateCommand& c) {
        putNewEntry(json, c);
        json["spentDate"] = c.spentDate;
        json["durationSeconds"] = jsonNumber(c.durationSeconds);
    }
    void operator()(const MalformedCommand&) {}
};

} // namespace

std::string commandType(const EntryCommand& command) { return std::visit(TypeName{}, command); }

std::string commandEntryId(const EntryCommand& command) {
    return std::visit(
        [](const auto& c) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, MalformedCommand>) {
                return {};
            } else {
                return c.entryId;
            }
        },
        command);
}

EntryCommand entryCommandFromJson(const nlohmann::json& json) {
    JsonFields fields(json, "Command");
    const std::string type = fields.string("type");
    if (fields.failed()) {
        return MalformedCommand{{}, fields.error()};
    }
    EntryCommand command = decode(fields, type);
    if (fields.failed()) {
        return MalformedCommand{type, fields.error()};
    }
    return command;
}

nlohmann::ordered_json toJson(const EntryCommand& command) {
    Encoder encoder;
    if (!std::holds_alternative<MalformedCommand>(command)) {
        encoder.json["type"] = commandType(command);
    }
    std::visit(encoder, command);
    return std::move(encoder.json);
}

} // namespace wrenfold

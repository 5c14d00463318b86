// libFuzzer target: outside JSON read as entries and commands, and the commands applied by the
// entry rules to the entries read. Decoded entries must come back unchanged through toJson.
#include "core/ApplyEntryCommand.h"
#include "core/EntryCommand.h"
#include "core/EntryState.h"
#include "core/OutsideJson.h"
#include "core/TimeEntry.h"
#include "tests/support/FuzzCheck.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace wrenfold;

using test::fuzzCheck;

} // namespace

// Decodes the entries first, then applies the commands in document order to one state, so a later
// command meets whatever the earlier ones left. The context is fixed, so a saved input takes the
// same clock value, user and zone when it is run again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = parseOutsideJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (document.is_discarded()) return 0;
    // {"entries": [...], "commands": [...]}, or a single entry or command.
    const nlohmann::json* entries =
        document.is_object() && document.contains("entries") ? &document["entries"] : nullptr;
    const nlohmann::json* commands =
        document.is_object() && document.contains("commands") ? &document["commands"] : nullptr;

    std::vector<TimeEntry> decoded;
    const auto readEntry = [&](const nlohmann::json& value) {
        auto entry = timeEntryFromJson(value);
        if (!entry) return;
        // Compares two decoded entries, not the JSON texts, so input written in another way than
        // toJson writes it still passes.
        auto again = timeEntryFromJson(nlohmann::json(toJson(entry.value())));
        fuzzCheck(again.ok() && again.value() == entry.value());
        decoded.push_back(std::move(entry).value());
    };
    if (entries && entries->is_array()) {
        for (const auto& value : *entries) readEntry(value);
    } else {
        // Without an entries array the document itself is tried as one entry, and below, without a
        // commands array, as one command.
        readEntry(document);
    }

    EntryState state(decoded);
    const CommandContext context{1'767'225'600'000, "u1", "w1", "Europe/Copenhagen", {}};
    const auto apply = [&](const nlohmann::json& value) {
        const EntryCommand command = entryCommandFromJson(value);
        (void)commandType(command);
        (void)commandEntryId(command);
        const auto written = toJson(command);
        // A malformed command is still written and applied, but equality after the round trip is
        // asked only of the others.
        if (!std::holds_alternative<MalformedCommand>(command)) {
            fuzzCheck(entryCommandFromJson(nlohmann::json(written)) == command);
        }
        CommandResult result = applyEntryCommand(state, command, context);
        // The two flags must differ: success carries no error, and a refusal carries one.
        fuzzCheck(result.ok != result.error.has_value());
        if (result.ok) state = std::move(result.state);
    };
    if (commands && commands->is_array()) {
        for (const auto& value : *commands) apply(value);
    } else {
        apply(document);
    }
    return 0;
}

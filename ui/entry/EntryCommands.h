#pragma once

#include "core/TimeEntry.h"
#include "ui/entry/PickerOption.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace wrenfold {

// The entry commands the screens send, in the form the store queues and the service reads.

// A new running entry; without `spentDate` it counts toward today.
[[nodiscard]] nlohmann::json startCommand(const std::string& entryId, const PickerValue& value,
                                          const std::optional<std::string>& workItemId, const std::string& notes,
                                          const std::optional<std::string>& spentDate);
// A new running entry for today that repeats what `entry` tracked ("Start again today").
[[nodiscard]] nlohmann::json startAgainCommand(const std::string& entryId, const TimeEntry& entry);
[[nodiscard]] nlohmann::json createCommand(const std::string& entryId, const PickerValue& value,
                                           const std::optional<std::string>& workItemId, const std::string& notes,
                                           const std::string& spentDate, std::int64_t durationSeconds);
[[nodiscard]] nlohmann::json restartCommand(const std::string& entryId);
[[nodiscard]] nlohmann::json stopCommand(const std::string& entryId);
[[nodiscard]] nlohmann::json editCommand(const std::string& entryId, std::int64_t expectedVersion,
                                         nlohmann::json patch);
[[nodiscard]] nlohmann::json deleteCommand(const std::string& entryId, std::int64_t expectedVersion);

} // namespace wrenfold

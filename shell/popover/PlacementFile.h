#pragma once

#include "shell/popover/PlacementGeometry.h"

#include <QString>

#include <string>

namespace wrenfold {

// popover.json: one compact object, members in the order detached, left, top, numbers
// written as floating point.
[[nodiscard]] std::string placementJson(const SavedPlacement& placement);
// Any fault (not JSON, a member missing or mistyped) gives the default placement.
[[nodiscard]] SavedPlacement parsePlacement(const std::string& text);

[[nodiscard]] SavedPlacement readPlacementFile(const QString& path);
// Creates missing folders; false when the file could not be written.
bool writePlacementFile(const QString& path, const SavedPlacement& placement);

} // namespace wrenfold

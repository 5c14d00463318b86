#pragma once

#include "shell/popover/PlacementGeometry.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

namespace wrenfold {

// The popover's shared placement state; each member has its own lock, held for one access.
class PlacementStore {
public:
    // Loads the saved placement; an empty path keeps placements in memory only.
    explicit PlacementStore(QString filePath);

    [[nodiscard]] const QString& filePath() const { return path_; }
    [[nodiscard]] SavedPlacement saved() const;
    // Writes the file only when the value changed; write failures keep it in memory.
    void save(const SavedPlacement& placement);

    [[nodiscard]] std::optional<TrayAnchor> anchor() const;
    void setAnchor(std::optional<TrayAnchor> anchor);

    std::atomic<bool> dragging{false};

private:
    QString path_;
    mutable std::mutex savedMutex_;
    SavedPlacement saved_;
    mutable std::mutex anchorMutex_;
    std::optional<TrayAnchor> anchor_;
};

} // namespace wrenfold

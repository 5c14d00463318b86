#include "shell/popover/PlacementStore.h"

#include "shell/popover/PlacementFile.h"

namespace wrenfold {

PlacementStore::PlacementStore(QString filePath) : path_(std::move(filePath)), saved_(readPlacementFile(path_)) {}

SavedPlacement PlacementStore::saved() const {
    std::lock_guard lock(savedMutex_);
    return saved_;
}

void PlacementStore::save(const SavedPlacement& placement) {
    std::lock_guard lock(savedMutex_); // held while writing, so writes never interleave
    if (placement == saved_) return;
    saved_ = placement;
    (void)writePlacementFile(path_, placement);
}

std::optional<TrayAnchor> PlacementStore::anchor() const {
    std::lock_guard lock(anchorMutex_);
    return anchor_;
}

void PlacementStore::setAnchor(std::optional<TrayAnchor> anchor) {
    std::lock_guard lock(anchorMutex_);
    anchor_ = anchor;
}

} // namespace wrenfold

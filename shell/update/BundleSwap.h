#pragma once

#include <filesystem>
#include <functional>

namespace wrenfold::update {

// Whether `bundle` holds its executable at `executable` (relative to the bundle): a regular file
// with its owner's execute bit, reached without leaving the bundle.
[[nodiscard]] bool hasExecutable(const std::filesystem::path& bundle, const std::filesystem::path& executable);

// Gives every entry of the tree to this process's user and group and takes away write access for
// others, so that an installed bundle can be changed only by whoever installed it. False when
// any entry could not be changed.
[[nodiscard]] bool settleTree(const std::filesystem::path& tree);

// Where a replace without an atomic exchange keeps the old bundle while the new one moves in:
// ".{name}.previous" beside it.
[[nodiscard]] std::filesystem::path previousOf(const std::filesystem::path& bundle);

// Puts `fresh` in the place of `bundle`, on one file system. A stale previousOf(bundle), left by
// an interrupted replace, is removed first (or moved back in, should the bundle itself be
// missing). With the kernel's atomic exchange, the bundle's path holds the old or the new bundle
// at every moment, and `fresh` then holds the old one. Without it, the old bundle moves to
// previousOf(bundle) first and back when the second move fails; `between` runs between the two
// moves (tests). False when the bundle was left as it was.
[[nodiscard]] bool swapBundle(const std::filesystem::path& fresh, const std::filesystem::path& bundle,
                              bool exchange = true, const std::function<void()>& between = {});

} // namespace wrenfold::update

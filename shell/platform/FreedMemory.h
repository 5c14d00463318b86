#pragma once

namespace wrenfold {

// Hands the heap's free pages back to the system, so that a hidden program's resident size
// shrinks after a large screen was torn down. Elsewhere it does nothing.
void returnFreedMemory();

} // namespace wrenfold

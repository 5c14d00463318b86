#pragma once

#include <cstdlib>

namespace wrenfold::test {

// A property a fuzzer checks: when it fails, the input is kept as a crash.
inline void fuzzCheck(bool holds) {
    if (!holds) std::abort();
}

} // namespace wrenfold::test

#pragma once

#include "ports/SecureRandom.h"

#include <string>

namespace wrenfold {

// 24 secure random bytes in unpadded URL-safe Base64: always 32 characters, safe in a URL as is.
[[nodiscard]] std::string newSignInState(SecureRandom& random);

} // namespace wrenfold

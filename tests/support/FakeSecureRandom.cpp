/*
 * Serves bytes one by one, first from the queue and then from splitmix64 words cut into eight
 * bytes. A partly used word waits while queued bytes go out, so queueing does not shift the
 * pseudo-random sequence.
 */
#include "tests/support/FakeSecureRandom.h"

namespace wrenfold::test {

void FakeSecureRandom::fill(std::span<std::uint8_t> bytes) {
    for (auto& byte : bytes) byte = next();
    drawn_ += bytes.size();
}

void FakeSecureRandom::queueUint64(std::uint64_t value) {
    // Lowest byte first: 0x0102 queues 02, 01 and six zeros.
    for (int i = 0; i < 8; ++i) queued_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint8_t FakeSecureRandom::next() {
    if (!queued_.empty()) {
        auto byte = queued_.front();
        queued_.pop_front();
        return byte;
    }
    if (wordBytesLeft_ == 0) {
        // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        word_ = z ^ (z >> 31);
        wordBytesLeft_ = 8;
    }
    auto byte = static_cast<std::uint8_t>(word_);
    word_ >>= 8;
    --wordBytesLeft_;
    return byte;
}

} // namespace wrenfold::test

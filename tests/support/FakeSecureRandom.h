#pragma once

#include "ports/SecureRandom.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace wrenfold::test {

// Deterministic bytes: first any queued by the test, then a fixed pseudo-random sequence
// from the seed (the same seed gives the same bytes).
class FakeSecureRandom final : public SecureRandom {
public:
    explicit FakeSecureRandom(std::uint64_t seed = 42) : state_(seed) {}
    void fill(std::span<std::uint8_t> bytes) override;

    void queue(const std::vector<std::uint8_t>& bytes) { queued_.insert(queued_.end(), bytes.begin(), bytes.end()); }
    // Queues the 8 bytes that make a 64-bit draw (little-endian) come out as `value`.
    void queueUint64(std::uint64_t value);
    [[nodiscard]] std::size_t bytesDrawn() const { return drawn_; }

private:
    std::uint8_t next();

    std::uint64_t state_;
    std::uint64_t word_ = 0;
    int wordBytesLeft_ = 0;
    std::deque<std::uint8_t> queued_;
    std::size_t drawn_ = 0;
};

} // namespace wrenfold::test

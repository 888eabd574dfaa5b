// SPDX-License-Identifier: MIT
// The random source of real rounds: xoshiro256** seeded from the operating system.
#include "EarTrainingCore/QuestionSelection.hpp"

#include <random>

namespace ear {
namespace {

std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Spreads the seed words so that no state word stays zero-heavy.
std::uint64_t splitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

SystemRandomSource::SystemRandomSource() {
    std::random_device device;
    std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) | device();
    for (auto& word : state_) {
        word = splitMix(seed) ^ ((static_cast<std::uint64_t>(device()) << 32) | device());
    }
    // The all-zero state is the generator's one fixed point.
    if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) state_[0] = 1;
}

std::uint64_t SystemRandomSource::next() {
    const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
}

}  // namespace ear

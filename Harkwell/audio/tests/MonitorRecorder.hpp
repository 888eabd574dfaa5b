// SPDX-License-Identifier: MIT
// Records a sink's monitor with parec while a test plays, noting when each block arrived.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harkwell::testing {

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Starts parec on `<sink>.monitor` of the server named by `serverString`, float32 mono 44 100 Hz,
    // asking for blocks of `latencyMs` (on PipeWire the smallest request sets the graph's cycle:
    // 5 ms makes it 128 samples, which a loaded machine misses now and then).
    MonitorRecorder(const std::string& serverString, const std::string& sink, int latencyMs = 5);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Ends the recording; the samples stay available.
    void stop();

    std::size_t sampleCount() const;
    std::vector<float> samples() const;
    // When the block holding sample `index` reached this process (an upper bound of when it sounded).
    Clock::time_point arrivalOf(std::size_t index) const;

private:
    void read();

    pid_t pid_ = -1;
    int pipe_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;  // end index of each block
};

// Index of the first and one past the last sample whose magnitude exceeds `threshold`
// ({0, 0} when none does).
std::pair<std::size_t, std::size_t> soundingRange(const std::vector<float>& samples, float threshold);

// Normalised cross-correlation of `segment` against `recording` at `offset`.
double correlationAt(const std::vector<float>& recording, std::size_t offset,
                     const std::vector<float>& segment);

// How well `segment` matches `recording` from `offset` on, allowing for gaps: runs of exact
// silence in the recording, each at most `longestGap` samples long, where the segment sounds.
// A sound server that misses a cycle of its graph under load leaves one: in place of that
// cycle's samples (they are lost) or before them (they come one cycle late). Each gap is read
// the way that makes the samples after it match best; the samples outside the gaps must match.
struct GappedMatch {
    double correlation = 0;  // normalised cross-correlation over the samples outside the gaps
    std::size_t gaps = 0;
    std::size_t gapSamples = 0;   // recorded samples inside the gaps
    std::size_t lateSamples = 0;  // of those, the ones that delayed the rest of the segment
};
GappedMatch matchAt(const std::vector<float>& recording, std::size_t offset,
                    const std::vector<float>& segment, std::size_t longestGap);

// The offset within [from, to] where `segment` correlates best with `recording`.
std::size_t bestOffset(const std::vector<float>& recording, const std::vector<float>& segment,
                       std::size_t from, std::size_t to);

}  // namespace harkwell::testing

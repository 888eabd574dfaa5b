// SPDX-License-Identifier: MIT
#include "MonitorRecorder.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

// posix_spawnp passes this process's own environment to parec unchanged.
extern char** environ;

namespace harkwell::testing {

// The pipe's write end becomes parec's stdout. Both original descriptors are closed in the child,
// and the write end is closed in the parent below. That leaves parec as the only writer, so read()
// sees end of file once parec exits.
MonitorRecorder::MonitorRecorder(const std::string& serverString, const std::string& sink, int latencyMs) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for parec");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    // --server gets what follows the first ':' of serverString: "unix:/x" gives "/x". Without a
    // ':', find returns npos, npos + 1 wraps to 0, and the whole string is passed. The format and
    // rate match the float samples that read() stores.
    std::vector<std::string> args{"parec",
                                  "--raw",
                                  "--format=float32le",
                                  "--channels=1",
                                  "--rate=44100",
                                  "--latency-msec=" + std::to_string(latencyMs),
                                  "--device=" + sink + ".monitor",
                                  "--server=" + serverString.substr(serverString.find(':') + 1)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH and returns an error number instead of setting errno.
    const int error = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot run parec (is pulseaudio-utils installed?)");
    }
    // pipe_ is set before the reader thread starts, because the thread reads from it at once.
    pipe_ = fds[0];
    reader_ = std::thread([this] { read(); });
}

MonitorRecorder::~MonitorRecorder() { stop(); }

// SIGTERM and waitpid end and reap parec. Its exit closes the last write end, so the reader's
// read() returns 0 and the join can finish. The pipe is closed only after the join, so the thread
// never reads a closed descriptor. The -1 sentinels make a second call, such as the destructor's,
// do nothing.
void MonitorRecorder::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
}

// A read can end inside a float, so partial keeps the leftover bytes for the next pass. For
// example, 4097 bytes give 1024 samples and leave 1 byte behind.
void MonitorRecorder::read() {
    std::vector<char> partial;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(pipe_, block, sizeof block);
        // Both end of file and a read error end the thread.
        if (got <= 0) return;
        const auto now = Clock::now();
        partial.insert(partial.end(), block, block + got);
        const std::size_t whole = partial.size() / sizeof(float);
        std::lock_guard lock(mutex_);
        const std::size_t start = samples_.size();
        samples_.resize(start + whole);
        std::memcpy(samples_.data() + start, partial.data(), whole * sizeof(float));
        partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(float)));
        // Each entry holds the running total of samples after this block. The totals never
        // decrease, and arrivalOf relies on that.
        arrivals_.emplace_back(samples_.size(), now);
    }
}

std::size_t MonitorRecorder::sampleCount() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

std::vector<float> MonitorRecorder::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

// The first block whose end exceeds index holds the sample. With blocks ending at 1024 and 2048,
// index 1500 maps to the second block.
MonitorRecorder::Clock::time_point MonitorRecorder::arrivalOf(std::size_t index) const {
    std::lock_guard lock(mutex_);
    for (const auto& [end, when] : arrivals_) {
        if (index < end) return when;
    }
    throw std::out_of_range("sample not recorded");
}

std::pair<std::size_t, std::size_t> soundingRange(const std::vector<float>& samples, float threshold) {
    // first == samples.size() marks "nothing found yet".
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            if (first == samples.size()) first = i;
            last = i + 1;
        }
    }
    return first == samples.size() ? std::pair<std::size_t, std::size_t>{0, 0} : std::pair{first, last};
}

double correlationAt(const std::vector<float>& recording, std::size_t offset,
                     const std::vector<float>& segment) {
    double cross = 0, energyA = 0, energyB = 0;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // Recording past its end counts as silence, so a segment that runs off the end lowers the
        // score instead of reading out of bounds.
        const double a = offset + i < recording.size() ? recording[offset + i] : 0.0;
        const double b = segment[i];
        cross += a * b;
        energyA += a * a;
        energyB += b * b;
    }
    return energyA > 0 && energyB > 0 ? cross / std::sqrt(energyA * energyB) : 0.0;
}

GappedMatch matchAt(const std::vector<float>& recording, std::size_t offset,
                    const std::vector<float>& segment, std::size_t longestGap) {
    // Both cursors move together: r through the recording and s through the segment.
    const auto recorded = [&](std::size_t i) { return i < recording.size() ? recording[i] : 0.0f; };
    // Correlation of the stretch after a gap under one reading of it.
    const auto stretch = [&](std::size_t r, std::size_t s) {
        // The check uses at most 1024 samples and never goes past the segment's end. An s beyond
        // the end gives an empty slice, which correlates as 0.
        const std::size_t length = std::min<std::size_t>(1024, s < segment.size() ? segment.size() - s : 0);
        return correlationAt(recording, r,
                             std::vector<float>(segment.begin() + static_cast<std::ptrdiff_t>(s),
                                                segment.begin() + static_cast<std::ptrdiff_t>(s + length)));
    };
    GappedMatch match;
    double cross = 0, energyA = 0, energyB = 0;
    std::size_t r = offset, s = 0;
    while (s < segment.size()) {
        std::size_t run = 1;  // samples to compare from here on
        // Only exact zeros open a gap, and only where the segment sounds. The gap's length is
        // capped by what remains of the segment.
        if (recorded(r) == 0.0f && segment[s] != 0.0f) {
            const std::size_t left = segment.size() - s;
            std::size_t length = 0;
            while (length < left && recorded(r + length) == 0.0f) ++length;
            if (length <= longestGap) {
                ++match.gaps;
                match.gapSamples += length;
                // The gap is late if the samples after it match the segment resumed at s better
                // than at s + length. On a tie it is read as lost. Either way the gap's own
                // samples stay out of the sums.
                const bool late = stretch(r + length, s) > stretch(r + length, s + length);
                if (late) {
                    match.lateSamples += length;
                } else {
                    s += length;
                }
                r += length;
                continue;
            }
            // The whole long silence is compared sample by sample. This lowers the correlation,
            // and none of its zeros is retried as the start of a new gap.
            run = length;  // silence where the segment sounds, too long to be a missed cycle
        }
        for (; run > 0; --run) {
            const double a = recorded(r++), b = segment[s++];
            cross += a * b;
            energyA += a * a;
            energyB += b * b;
        }
    }
    match.correlation = energyA > 0 && energyB > 0 ? cross / std::sqrt(energyA * energyB) : 0.0;
    return match;
}

std::size_t bestOffset(const std::vector<float>& recording, const std::vector<float>& segment,
                       std::size_t from, std::size_t to) {
    std::size_t best = from;
    // -2 is below any correlation, so the first offset is always taken. Because the comparison is
    // strict, ties keep the earliest offset. The range is inclusive at both ends.
    double bestValue = -2;
    for (std::size_t offset = from; offset <= to; ++offset) {
        const double value = correlationAt(recording, offset, segment);
        if (value > bestValue) {
            bestValue = value;
            best = offset;
        }
    }
    return best;
}

}  // namespace harkwell::testing

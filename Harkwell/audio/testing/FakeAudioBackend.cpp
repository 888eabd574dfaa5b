// SPDX-License-Identifier: MIT
#include "FakeAudioBackend.hpp"

#include <algorithm>

namespace harkwell::testing {

// The timer is single-shot and runs completeCurrent() on the Qt event loop. schedule() arms it
// only when the test set a delay, and any completion, failure or drop stops it first, so a dropped
// buffer is never reported by it.
FakeAudioBackend::FakeAudioBackend() : autoTimer_(std::make_unique<QTimer>()) {
    autoTimer_->setSingleShot(true);
    QObject::connect(autoTimer_.get(), &QTimer::timeout, [this] { completeCurrent(); });
}

FakeAudioBackend::~FakeAudioBackend() = default;

std::optional<std::string> FakeAudioBackend::start() {
    calls_.push_back(Call::start);
    if (startError_) return startError_;
    paused_ = false;
    return std::nullopt;
}

// Dropping the previous newest buffer first leaves only the one appended here reachable by
// completeCurrent() and failCurrent(). Clearing finished_ makes isPlaying() true again.
void FakeAudioBackend::schedule(std::vector<float> samples, PlaybackReport onFinished) {
    calls_.push_back(Call::schedule);
    dropCurrent();
    // This copy of onFinished must be taken before onFinished is moved into the record on the next
    // line.
    auto onPlayedBack = [onFinished] { onFinished(std::nullopt); };
    scheduled_.push_back({std::move(samples), std::move(onFinished), std::move(onPlayedBack), false});
    finished_ = false;
    paused_ = false;
    if (autoDelay_) autoTimer_->start(*autoDelay_);
}

void FakeAudioBackend::stopPlayer() {
    calls_.push_back(Call::stopPlayer);
    dropCurrent();
}

void FakeAudioBackend::pause() {
    calls_.push_back(Call::pause);
    paused_ = true;
}

void FakeAudioBackend::setConfigurationChangeHandler(std::function<void()> handler) {
    configurationChanged_ = std::move(handler);
}

// Only the newest buffer is reported. A second call returns false because finished_ is now set.
bool FakeAudioBackend::completeCurrent() {
    if (!isPlaying()) return false;
    finished_ = true;
    autoTimer_->stop();
    scheduled_.back().onPlayedBack();
    return true;
}

void FakeAudioBackend::complete(std::size_t index) {
    auto& buffer = scheduled_.at(index);
    // Only the newest, undropped buffer marks playback finished. For an older or dropped index the
    // callback still runs as a late report and isPlaying() is unchanged. With three buffers
    // scheduled, complete(0) leaves buffer 2 playing.
    if (index + 1 == scheduled_.size() && !buffer.dropped) {
        finished_ = true;
        autoTimer_->stop();
    }
    buffer.onPlayedBack();
}

bool FakeAudioBackend::failCurrent(const std::string& error) {
    if (!isPlaying()) return false;
    finished_ = true;
    autoTimer_->stop();
    scheduled_.back().onFinished(error);
    return true;
}

void FakeAudioBackend::fireConfigurationChange() {
    if (configurationChanged_) configurationChanged_();
}

int FakeAudioBackend::count(Call call) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

bool FakeAudioBackend::isPlaying() const {
    return !scheduled_.empty() && !scheduled_.back().dropped && !finished_;
}

// Stopping the timer here keeps a pending automatic completion from reporting a buffer that has
// just been dropped.
void FakeAudioBackend::dropCurrent() {
    autoTimer_->stop();
    if (!scheduled_.empty()) scheduled_.back().dropped = true;
}

}  // namespace harkwell::testing

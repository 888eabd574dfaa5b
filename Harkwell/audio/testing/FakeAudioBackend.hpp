// SPDX-License-Identifier: MIT
// A stand-in for the sound server in tests: records every call and finishes a playback only
// when the test says so (or after a delay the test chose).
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioBackend.hpp"

namespace harkwell::testing {

class FakeAudioBackend : public AudioBackend {
public:
    enum class Call { start, schedule, stopPlayer, pause };

    struct Scheduled {
        std::vector<float> samples;
        PlaybackReport onFinished;
        std::function<void()> onPlayedBack;  // onFinished without an error
        bool dropped = false;                // flushed by stopPlayer() or replaced by a later schedule()
    };

    FakeAudioBackend();
    ~FakeAudioBackend() override;

    // AudioBackend
    std::optional<std::string> start() override;
    void prepare() override { ++prepared_; }  // counted apart: it is no step of playback
    void schedule(std::vector<float> samples, PlaybackReport onFinished) override;
    void stopPlayer() override;
    void pause() override;
    void setConfigurationChangeHandler(std::function<void()> handler) override;
    std::optional<std::chrono::steady_clock::time_point> lastProgress() override { return progress_; }

    // What the test controls.
    void failStartWith(std::optional<std::string> error) { startError_ = std::move(error); }
    // Finishes every later buffer by itself this long after it was scheduled (on the event loop);
    // nullopt (the default) leaves finishing to completeCurrent()/complete().
    void completeAutomaticallyAfter(std::optional<std::chrono::milliseconds> delay) { autoDelay_ = delay; }
    // Reports the newest buffer as played back; returns false when none is playing.
    bool completeCurrent();
    // Reports buffer `index` as played back even if it was dropped: a late report.
    void complete(std::size_t index);
    // Reports the newest buffer as failed with this error; returns false when none is playing.
    bool failCurrent(const std::string& error);
    void fireConfigurationChange();
    // What lastProgress() answers (nothing by default: a back end that cannot tell).
    void reportProgress(std::optional<std::chrono::steady_clock::time_point> at) { progress_ = at; }

    // What the test inspects.
    const std::vector<Call>& calls() const { return calls_; }
    int count(Call call) const;
    const std::vector<Scheduled>& scheduled() const { return scheduled_; }
    bool isPlaying() const;  // a buffer is scheduled, not dropped and not finished
    bool isPaused() const { return paused_; }
    int prepareCount() const { return prepared_; }

private:
    void dropCurrent();

    std::vector<Call> calls_;
    std::vector<Scheduled> scheduled_;
    std::optional<std::string> startError_;
    std::optional<std::chrono::milliseconds> autoDelay_;
    std::function<void()> configurationChanged_;
    std::unique_ptr<QTimer> autoTimer_;
    bool paused_ = false;
    int prepared_ = 0;
    bool finished_ = false;  // the newest buffer has been reported
    std::optional<std::chrono::steady_clock::time_point> progress_;
};

}  // namespace harkwell::testing

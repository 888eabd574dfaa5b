// SPDX-License-Identifier: MIT
// Shared pieces of the model tests: a small question bank, a scripted renderer that the
// tests can hold up or make fail, a clock moved by hand, and a model wired to the fake audio
// back end and that clock.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AppModel.hpp"
#include "Clock.hpp"
#include "Localization.hpp"
#include "PlaybackMessages.hpp"
#include "RenderPool.hpp"
#include "audio/testing/FakeAudioBackend.hpp"

namespace harkwell::testsupport {

using Call = testing::FakeAudioBackend::Call;

inline const QString failedText = QString::fromUtf8(playbackFailedText);
inline const QString pausedText = QString::fromUtf8(playbackPausedText);

// Settings of the tests never touch the user's: own names, and no stored language.
inline void useTestSettings(const char* application) {
    QCoreApplication::setOrganizationName(QStringLiteral("HarkwellTests"));
    QCoreApplication::setApplicationName(QString::fromLatin1(application));
    QSettings().remove(QString::fromLatin1(languageSettingsKey));
    // Nor their practice history, which every model reads: an empty data folder of their own.
    static QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
}

inline ear::Question triad(std::string id, std::int64_t root, std::string answer = "major") {
    ear::Question q;
    q.id = std::move(id);
    q.category = ear::TrainingCategory::triad;
    q.root = root;
    q.reference = std::vector<std::int64_t>{root};
    q.notes = std::vector<std::int64_t>{root, root + 4, root + 7};
    q.answer = std::move(answer);
    q.options = {{"major", "大三和弦"}, {"minor", "小三和弦"}, {"augmented", "增三和弦"}};
    q.hint = "先听根音，再听完整和弦";
    q.label = "大三和弦";
    q.referenceDisplay = "根音 C";
    q.answerDisplay = "C 大三和弦";
    return q;
}

inline ear::ContentFilter filter(std::string id, std::string label, std::vector<std::string> ids) {
    ear::ContentFilter f;
    f.id = std::move(id);
    f.label = std::move(label);
    f.count = static_cast<std::int64_t>(ids.size());
    f.questionIDs = std::move(ids);
    return f;
}

// Triads: three distinct questions (filter "mixed"), one of them alone (filter "one").
// Single notes: a bank without questions. Frequency/EQ: one shared card entry.
inline ear::Catalog testCatalog() {
    ear::Catalog catalog;
    catalog.categories = {
        {"single", "单音听辨", "从主音出发，找到每个音的位置。", "音名 / 级数", "01"},
        {"triad", "三和弦听辨", "感受明亮、柔和、紧张与悬念。", "大三 / 小三 / 增三 / 减三", "02"},
        {"frequency", "频率 / EQ", "从低频的重量，到高频的空气感。", "频率识别 · EQ 频段识别", "06"},
    };
    catalog.banks["triad"] = {triad("t1", 60), triad("t2", 62, "minor"), triad("t3", 64)};
    catalog.filters["triad"] = {filter("mixed", "随机混合", {"t1", "t2", "t3"}),
                                filter("one", "一题", {"t2"})};
    catalog.banks["single"] = {};
    catalog.filters["single"] = {filter("mixed", "随机混合", {})};
    return catalog;
}

// Sample values that tell the two parts apart in what the fake back end was given.
inline constexpr float referenceLevel = 0.25f;
inline constexpr float targetLevel = 0.5f;

// The renderer's script, shared with the render threads (hence the lock).
class RenderScript {
public:
    struct Call {
        std::string questionID;
        bool reference;
    };

    Renderer renderer() {
        return [self = shared()](const ear::Question& question, bool reference, int sampleRate) {
            return self->render(question, reference, sampleRate);
        };
    }

    // The next `count` target renders throw.
    void failTargets(int count) {
        std::lock_guard lock(mutex_);
        failingTargets_ = count;
    }
    // Target renders wait until released.
    void holdTargets() {
        std::lock_guard lock(mutex_);
        holdTargets_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holdTargets_ = false;
        }
        wake_.notify_all();
    }
    bool targetHeld() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    static std::shared_ptr<RenderScript> make() {
        std::shared_ptr<RenderScript> script(new RenderScript);
        script->self_ = script;
        return script;
    }

private:
    RenderScript() = default;
    std::shared_ptr<RenderScript> shared() { return self_.lock(); }

    ear::SampleBuffer render(const ear::Question& question, bool reference, int sampleRate) {
        std::unique_lock lock(mutex_);
        calls_.push_back({question.id, reference});
        if (!reference) {
            ++waiting_;
            wake_.wait(lock, [this] { return !holdTargets_; });
            --waiting_;
            if (failingTargets_ > 0) {
                --failingTargets_;
                throw ear::AudioRenderException(ear::AudioRenderError::nonFiniteOrClipping);
            }
        }
        return ear::SampleBuffer(static_cast<std::size_t>(sampleRate / 100),
                                 reference ? referenceLevel : targetLevel);
    }

    std::weak_ptr<RenderScript> self_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Call> calls_;
    int failingTargets_ = 0;
    bool holdTargets_ = false;
    int waiting_ = 0;
};

// The round's clock, moved by the test: no deadline passes and no ticker wakes unless the test
// moves the clock past it, so a check that nothing happened has given everything its chance.
class ManualClock final : public Clock {
public:
    double now() const override { return now_; }

    void wakeAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> wake) override {
        wakeUps_.push_back({now_ + std::chrono::duration<double>(delay).count(), context, std::move(wake)});
    }

    // Moves the clock on by `seconds`, running each wake-up that falls due on the way (also
    // those that the wake-ups ask for) at its own time, in order.
    void advance(double seconds) {
        const double until = now_ + seconds;
        for (;;) {
            const auto next =
                std::min_element(wakeUps_.begin(), wakeUps_.end(),
                                 [](const WakeUp& a, const WakeUp& b) { return a.due < b.due; });
            if (next == wakeUps_.end() || next->due > until) break;
            const WakeUp wakeUp = *next;
            wakeUps_.erase(next);
            now_ = std::max(now_, wakeUp.due);
            if (wakeUp.context) wakeUp.wake();
        }
        now_ = until;
    }

    // Time passes while the event loop is busy: what falls due meanwhile wakes at the next advance().
    void skip(double seconds) { now_ += seconds; }

private:
    struct WakeUp {
        double due;
        QPointer<QObject> context;
        std::function<void()> wake;
    };
    // Not zero, so that a reading of the clock shows in the model's `now`.
    double now_ = 5;
    std::vector<WakeUp> wakeUps_;
};

// The two ways of practising, as a data column "mode" of raw values.
inline void addModeRows() {
    QTest::addColumn<QString>("mode");
    for (const char* mode : {"normal", "training"}) QTest::newRow(mode) << QString::fromLatin1(mode);
}

// The two interruptions of a round, as a data column "byDeviceChange";
// Harness::interruptAsTheRowSays() brings on the one of the current row.
inline void addInterruptionRows() {
    QTest::addColumn<bool>("byDeviceChange");
    QTest::newRow("window left the foreground") << false;
    QTest::newRow("output device changed") << true;
}

// Whether each named field of a map, as the views read it, holds the given text; warns of the
// first that does not.
inline bool hasFields(const QVariantMap& map, std::initializer_list<std::pair<const char*, QString>> fields) {
    for (const auto& [name, expected] : fields) {
        const QString actual = map.value(QString::fromLatin1(name)).toString();
        if (actual == expected) continue;
        qWarning("%s is \"%s\", expected \"%s\"", name, qPrintable(actual), qPrintable(expected));
        return false;
    }
    return true;
}

// Runs what has been posted to the main thread (late completions, queued signals), and what
// that posts in turn, a few hand-overs deep.
inline void runPostedWork() {
    for (int handOver = 0; handOver < 8; ++handOver) QCoreApplication::sendPostedEvents();
}

// Lets every render started so far hand back its outcome, and runs what that and any late
// completion set off on the main thread: after it, nothing already under way can still act.
inline bool settle() {
    runPostedWork();
    const bool rendered = QTest::qWaitFor([] { return rendersInFlight() == 0; }, 10000);
    runPostedWork();
    return rendered;
}

// The round's answer time and reveal pause, in seconds.
struct Times {
    double answerSeconds = 10;
    double revealSeconds = 8;
};

// A model on the fake back end, the manual clock and the test bank; the fake and the clock are
// owned by the model.
struct Harness {
    std::shared_ptr<RenderScript> renders = RenderScript::make();
    testing::FakeAudioBackend* audio = nullptr;
    ManualClock* clock = nullptr;
    std::unique_ptr<AppModel> model;

    explicit Harness(std::function<ear::Catalog()> loader = testCatalog, BankSource banks = noBanks) {
        auto backend = std::make_unique<testing::FakeAudioBackend>();
        audio = backend.get();
        auto manualClock = std::make_unique<ManualClock>();
        clock = manualClock.get();
        model = std::make_unique<AppModel>(std::move(backend), std::move(loader), renders->renderer(),
                                           std::move(manualClock), std::move(banks));
        // The clock reading at each change of phase, before the ticker can move it on.
        QObject::connect(model->flow(), &RoundState::phaseChanged, model.get(), [this] {
            const QString current = phase();
            if (current != lastPhase_) enteredAt_[current] = model->now();
            lastPhase_ = current;
        });
    }

    ~Harness() {
        // Let held renders finish so no thread outlives the test.
        renders->release();
        const bool quiet = QTest::qWaitFor([] { return rendersInFlight() == 0; }, 10000);
        if (!quiet) qWarning("renders still running after the test");
    }

    RoundState& flow() const { return *model->flow(); }

    // Waits until the model has taken the banks of its bank source.
    bool waitForBanks() const {
        return QTest::qWaitFor([this] { return model->banksLoaded(); }, 10000);
    }

    // The model's clock reading when the round last entered `phase`.
    double nowOnEntering(const QString& phase) const { return enteredAt_.value(phase, -1.0); }
    QString phase() const { return QString::fromUtf8(ear::rawValue(flow().state().phase()).data()); }

    // Starts a round of the given mode in a category and filter.
    void startRound(const QString& mode, const QString& category = QStringLiteral("triad"),
                    const QString& filterID = QStringLiteral("mixed")) {
        model->openCategory(category);
        model->setFilterID(filterID);
        model->setMode(Training::mirror(*ear::trainingModeFromRawValue(mode.toStdString())));
        model->startRound();
    }

    // Starts a round and waits until its first reference sounds.
    bool startRoundUntilItSounds(const QString& mode, const QString& filterID = QStringLiteral("mixed")) {
        const std::size_t before = audio->scheduled().size();
        startRound(mode, QStringLiteral("triad"), filterID);
        return waitForBuffer(before + 1);
    }

    void setTimes(Times times) {
        flow().setAnswerSeconds(times.answerSeconds);
        flow().setRevealSeconds(times.revealSeconds);
    }

    // Starts a round and hears its first question through, to the time for an answer.
    bool hearFirstQuestion(const QString& mode, const QString& filterID = QStringLiteral("mixed")) {
        startRound(mode, QStringLiteral("triad"), filterID);
        return hearBothParts();
    }
    bool hearFirstQuestion(const QString& mode, Times times) {
        setTimes(times);
        return hearFirstQuestion(mode);
    }

    // Lets the sounding reference end and holds the target's render until renders->release().
    bool endReferenceAndHoldTheTarget() {
        renders->holdTargets();
        return audio->completeCurrent() && QTest::qWaitFor([&] { return renders->targetHeld(); }, 10000);
    }

    // Whether a deadline ticker runs: the clock moves on by a second, and a ticker would read it.
    bool tickerRuns() {
        const double before = model->now();
        clock->advance(1);
        return model->now() != before;
    }

    // The window leaves the foreground, or the output device changes (which reaches the model
    // through the event loop).
    void interrupt(bool byDeviceChange) {
        if (byDeviceChange) {
            audio->fireConfigurationChange();
            runPostedWork();
        } else {
            model->pauseForInterruption();
        }
    }

    // In a test fed by addInterruptionRows(): the interruption of the current row.
    void interruptAsTheRowSays() {
        QFETCH(bool, byDeviceChange);
        interrupt(byDeviceChange);
    }

    // Waits until the `n`-th buffer (counting from 1) is playing on the fake.
    bool waitForBuffer(std::size_t n, int timeout = 10000) const {
        return QTest::qWaitFor([&] { return audio->scheduled().size() >= n && audio->isPlaying(); }, timeout);
    }

    bool playingLevel(float level) const {
        return audio->isPlaying() && !audio->scheduled().back().samples.empty() &&
               audio->scheduled().back().samples.front() == level;
    }

    // Hears the current playback through: the reference, then the target, each to its end.
    // Returns the phase names seen while each part sounded.
    bool hearBothParts(QString* referencePhase = nullptr, QString* targetPhase = nullptr) {
        const std::size_t before = audio->scheduled().size();
        if (!waitForBuffer(before + 1) || !playingLevel(referenceLevel)) return false;
        if (referencePhase) *referencePhase = phase();
        if (!audio->completeCurrent()) return false;
        if (!waitForBuffer(before + 2) || !playingLevel(targetLevel)) return false;
        if (targetPhase) *targetPhase = phase();
        const auto generation = flow().state().generation();
        if (!audio->completeCurrent()) return false;
        return QTest::qWaitFor(
            [&] { return flow().state().generation() != generation || !flow().isPlaying(); }, 10000);
    }

    // Reports buffer `index` as played back after it was dropped, and lets whatever that could
    // set off run.
    bool completeLate(std::size_t index) {
        audio->complete(index);
        return settle();
    }

    // Answers the current question right and goes on to the next, or to the end.
    void answerRightAndGoOn() {
        model->answer(correctAnswer());
        model->nextQuestion();
    }

    // Hears the current playback through and returns the phase shown while its reference
    // sounded ("" when the playback did not go through).
    QString hearBothPartsFromPhase() {
        QString referencePhase;
        return hearBothParts(&referencePhase) ? referencePhase : QString();
    }

    // The answer given to the current question ("" for none or a time-out), and whether it was right.
    QString resultSelected() const {
        const auto& result = flow().state().result();
        return result && result->selected ? QString::fromStdString(*result->selected) : QString();
    }
    bool resultCorrect() const { return flow().state().result() && flow().state().result()->correct; }

    // The correct option of the current question.
    QString correctAnswer() const {
        return flow().currentQuestion().toMap().value(QStringLiteral("answer")).toString();
    }
    QString wrongAnswer() const {
        const QString correct = correctAnswer();
        for (const auto& option :
             flow().currentQuestion().toMap().value(QStringLiteral("options")).toList()) {
            const QString id = option.toMap().value(QStringLiteral("id")).toString();
            if (id != correct) return id;
        }
        return {};
    }

private:
    QString lastPhase_;
    QHash<QString, double> enteredAt_;
};

}  // namespace harkwell::testsupport

// The main() of a model test case: settings of its own, under the case's name, then its slots.
#define HARKWELL_MODEL_TEST_MAIN(TestCase)                 \
    int main(int argc, char** argv) {                      \
        QCoreApplication application(argc, argv);          \
        harkwell::testsupport::useTestSettings(#TestCase); \
        TestCase testCase;                                 \
        QTEST_SET_MAIN_SOURCE_PATH                         \
        return QTest::qExec(&testCase, argc, argv);        \
    }

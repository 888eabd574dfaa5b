#include "AppModel.hpp"

#include <utility>

#include "DeadlineTicker.hpp"
#include "PlaybackSequence.hpp"
#include "audio/AudioBackend.hpp"
#include "audio/NativeAudio.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell {
namespace {

constexpr std::int64_t roundSize = 10;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

std::optional<ear::PlaybackPurpose> purposeFromName(const QString& name) {
    if (name == QLatin1String("question")) return ear::PlaybackPurpose::question;
    if (name == QLatin1String("review")) return ear::PlaybackPurpose::review;
    if (name == QLatin1String("practice")) return ear::PlaybackPurpose::practice;
    return std::nullopt;
}

}  // namespace

AppModel::AppModel(QObject* parent)
    : AppModel(makePulseAudioBackend(), [] { return ear::Catalog::load(); }, parent) {}

AppModel::AppModel(std::unique_ptr<AudioBackend> backend, std::function<ear::Catalog()> loader, QObject* parent)
    : AppModel(std::move(backend), std::move(loader),
               [](const ear::Question& question, bool reference, int sampleRate) {
                   return ear::MusicDSP::render(question, reference, sampleRate);
               },
               parent) {}

AppModel::AppModel(std::unique_ptr<AudioBackend> backend, std::function<ear::Catalog()> loader,
                   Renderer renderer, QObject* parent)
    : QObject(parent), flow_(new FlowState(this)), renderer_(std::move(renderer)) {
    audio_ = new NativeAudio(std::move(backend), this);
    origin_ = std::chrono::steady_clock::now();
    try {
        catalog_ = loader();
    } catch (...) {
        // Which error it was is not shown; the views offer no training.
        catalog_.reset();
        loadingError_ = QString::fromUtf8(loadingErrorText);
    }
    // A change of output device stops the round; the handler runs later on this thread, and
    // not at all once the model is gone.
    connect(audio_, &NativeAudio::configurationChanged, this, &AppModel::pauseForInterruption,
            Qt::QueuedConnection);
}

AppModel::~AppModel() {
    // Running tasks hold the model weakly; cancelling lets them end at their next check.
    cancelPlaybackTask();
    cancelTicker();
}

// ---- Properties ----

QVariantList AppModel::categories() const {
    QVariantList list;
    if (!catalog_) return list;
    for (const auto& info : catalog_->categories) {
        list.append(QVariantMap{
            {QStringLiteral("id"), qs(info.id)},
            {QStringLiteral("title"), qs(info.title)},
            {QStringLiteral("description"), qs(info.description)},
            {QStringLiteral("meta"), qs(info.meta)},
            {QStringLiteral("number"), qs(info.number)},
        });
    }
    return list;
}

QString AppModel::screen() const {
    switch (screen_) {
    case Screen::home: return QStringLiteral("home");
    case Screen::frequencyModes: return QStringLiteral("frequencyModes");
    case Screen::configuration: return QStringLiteral("configuration");
    case Screen::session: return QStringLiteral("session");
    }
    return {};
}

void AppModel::setScreen(Screen screen) {
    if (screen_ == screen) return;
    screen_ = screen;
    emit screenChanged();
}

QString AppModel::category() const {
    return qs(ear::rawValue(category_));
}

void AppModel::setFilterID(const QString& filterID) {
    if (filterID_ == filterID) return;
    filterID_ = filterID;
    emit filterIDChanged();
    emit poolChanged();
}

QString AppModel::mode() const {
    return qs(ear::rawValue(mode_));
}

void AppModel::setMode(const QString& mode) {
    const auto parsed = ear::trainingModeFromRawValue(utf8(mode));
    if (!parsed || *parsed == mode_) return;
    mode_ = *parsed;
    emit modeChanged();
}

QVariantList AppModel::contentFilters() const {
    QVariantList list;
    if (!catalog_) return list;
    for (const auto& filter : catalog_->filterList(category_)) {
        list.append(QVariantMap{
            {QStringLiteral("id"), qs(filter.id)},
            {QStringLiteral("label"), qs(filter.label)},
            {QStringLiteral("count"), QVariant::fromValue(static_cast<qlonglong>(filter.count))},
        });
    }
    return list;
}

std::vector<ear::Question> AppModel::filteredQuestions() const {
    if (!catalog_) return {};
    return catalog_->questions(category_, utf8(filterID_));
}

int AppModel::distinctQuestionCount() const {
    return static_cast<int>(ear::QuestionSelection::distinctCount(filteredQuestions()));
}

QString AppModel::roundTitle() const {
    // The frequency and EQ exercises share one catalog entry; the suffix names the one chosen.
    const bool eq = category_ == ear::TrainingCategory::eq;
    const std::string_view key = eq ? ear::rawValue(ear::TrainingCategory::frequency) : ear::rawValue(category_);
    const ear::CategoryInfo* info = catalog_ ? catalog_->categoryInfo(key) : nullptr;
    QString title = info ? qs(info->title) : QStringLiteral("闻澜");
    if (category_ == ear::TrainingCategory::frequency) title += QStringLiteral(" · 频率识别");
    if (eq) title += QStringLiteral(" · EQ 频段识别");
    return title;
}

void AppModel::setNow(double now) {
    if (now_ == now) return;
    now_ = now;
    emit nowChanged();
}

double AppModel::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

// ---- Navigation and rounds ----

void AppModel::openCategory(const QString& id) {
    if (id == QLatin1String("frequency")) {
        setScreen(Screen::frequencyModes);
        return;
    }
    if (const auto category = ear::categoryFromRawValue(utf8(id))) chooseCategory(*category);
}

void AppModel::chooseCategory(const QString& rawCategory) {
    if (const auto category = ear::categoryFromRawValue(utf8(rawCategory))) chooseCategory(*category);
}

void AppModel::chooseCategory(ear::TrainingCategory category) {
    const bool changed = category_ != category;
    category_ = category;
    if (changed) emit categoryChanged();
    // Every choice starts from the mixed filter, even the same category again.
    if (filterID_ != QLatin1String("mixed")) {
        filterID_ = QStringLiteral("mixed");
        emit filterIDChanged();
    }
    emit poolChanged();
    setScreen(Screen::configuration);
}

void AppModel::startRound() {
    const bool configuring = screen_ == Screen::configuration;
    const bool roundOver = screen_ == Screen::session && flow_->state().phase() == ear::SessionPhase::ended;
    if (!configuring && !roundOver) return;
    stopPlayback();
    auto questions = ear::QuestionSelection::makeRound(filteredQuestions(), roundSize, lastHeard_, random_);
    const bool empty = questions.empty();
    flow_->start(std::move(questions), mode_);
    setScreen(Screen::session);
    if (!empty) play(ear::PlaybackPurpose::question);
}

void AppModel::goHome() {
    stopPlayback();
    audio_->suspend();
    flow_->reset();
    setScreen(Screen::home);
}

// ---- Session driver ----

void AppModel::cancelPlaybackTask() {
    if (playbackTask_) playbackTask_->cancel();
    playbackTask_.reset();
}

void AppModel::cancelTicker() {
    if (ticker_) ticker_->cancel();
    ticker_.reset();
}

void AppModel::stopPlayback() {
    cancelPlaybackTask();
    cancelTicker();
    audio_->stop();
}

void AppModel::play(const QString& purpose) {
    if (const auto parsed = purposeFromName(purpose)) play(*parsed);
}

void AppModel::play(ear::PlaybackPurpose purpose) {
    const ear::Question* question = flow_->state().currentQuestion();
    if (!question) return;
    const ear::Question copy = *question;
    const auto ticket = flow_->beginPlayback(purpose);
    // Refused: whatever runs (a playback, the ticker) goes on.
    if (!ticket) return;
    stopPlayback();
    playbackTask_ = CancellationToken();
    PlaybackSequence::start(this, copy, *ticket, *playbackTask_);
}

void AppModel::playCurrent() {
    play(flow_->state().result() ? ear::PlaybackPurpose::review : ear::PlaybackPurpose::question);
}

void AppModel::startTicker() {
    cancelTicker();
    if (flow_->state().mode() == ear::TrainingMode::training) return;
    ticker_ = CancellationToken();
    DeadlineTicker::start(this, *ticker_);
}

void AppModel::answer(const QString& optionID) {
    setNow(elapsedSeconds());
    if (!flow_->submit(utf8(optionID), now_)) return;
    audio_->stop();
    startTicker();
}

void AppModel::nextQuestion() {
    cancelTicker();
    if (flow_->advance()) play(ear::PlaybackPurpose::question);
}

void AppModel::pauseForInterruption() {
    if (screen_ != Screen::session || flow_->state().phase() == ear::SessionPhase::ended) return;
    stopPlayback();
    audio_->suspend();
    flow_->fail(playbackPausedText);
}

}  // namespace harkwell

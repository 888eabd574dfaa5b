#include "AppModel.hpp"

#include <utility>

#include "audio/NativeAudio.hpp"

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

AppModel::AppModel(std::unique_ptr<AudioBackend> backend, std::function<ear::Catalog()> loader, Renderer renderer,
                   Clock clock, QObject* parent)
    : QObject(parent), driver_(new SessionDriver(std::move(backend), std::move(renderer), std::move(clock), this)) {
    try {
        catalog_ = loader();
    } catch (...) {
        // Which error it was is not shown; the views offer no training.
        catalog_.reset();
        loadingError_ = QString::fromUtf8(loadingErrorText);
    }
    connect(driver_, &SessionDriver::nowChanged, this, &AppModel::nowChanged);
    // A change of output device stops the round; the handler runs later on this thread, and
    // not at all once the model is gone.
    connect(driver_, &SessionDriver::audioConfigurationChanged, this, &AppModel::pauseForInterruption,
            Qt::QueuedConnection);
}

AppModel::~AppModel() = default;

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

// ---- Navigation and rounds ----

void AppModel::openCategory(const QString& id) {
    // While the user configures the round, the connection to the sound server is made, so
    // the round's first sound does not wait for it.
    driver_->audio().prepare();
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
    const bool roundOver = screen_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended;
    if (!configuring && !roundOver) return;
    auto questions = ear::QuestionSelection::makeRound(filteredQuestions(), roundSize, lastHeard(), random_);
    const bool empty = questions.empty();
    driver_->startRound(std::move(questions), mode_);
    setScreen(Screen::session);
    if (!empty) driver_->play(ear::PlaybackPurpose::question);
}

void AppModel::goHome() {
    driver_->reset();
    setScreen(Screen::home);
}

// ---- The running round ----

void AppModel::play(const QString& purpose) {
    if (const auto parsed = purposeFromName(purpose)) play(*parsed);
}

void AppModel::play(ear::PlaybackPurpose purpose) {
    driver_->play(purpose);
}

void AppModel::playCurrent() {
    driver_->playCurrent();
}

void AppModel::answer(const QString& optionID) {
    driver_->answer(utf8(optionID));
}

void AppModel::nextQuestion() {
    driver_->nextQuestion();
}

void AppModel::pauseForInterruption() {
    if (screen_ != Screen::session) return;
    driver_->pauseForInterruption();
}

}  // namespace harkwell

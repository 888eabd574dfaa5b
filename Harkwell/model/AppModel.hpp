// The one object behind the window: the question bank, navigation, the chosen exercise and
// the running round, with the driver that plays it in time.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FlowState.hpp"
#include "RenderPool.hpp"
#include "SessionDriver.hpp"
#include "audio/AudioBackend.hpp"
#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/QuestionSelection.hpp"
#include "EarTrainingCore/TrainingState.hpp"

namespace harkwell {

// Shown instead of the exercises when the question bank cannot be read.
inline constexpr auto loadingErrorText = "离线题库读取失败，请重新安装此版本。";

class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString loadingError READ loadingError NOTIFY catalogChanged)
    Q_PROPERTY(bool hasCatalog READ hasCatalog NOTIFY catalogChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY catalogChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString category READ category NOTIFY categoryChanged)
    Q_PROPERTY(QString filterID READ filterID WRITE setFilterID NOTIFY filterIDChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QVariantList contentFilters READ contentFilters NOTIFY categoryChanged)
    Q_PROPERTY(int distinctQuestionCount READ distinctQuestionCount NOTIFY poolChanged)
    Q_PROPERTY(QString roundTitle READ roundTitle NOTIFY categoryChanged)
    Q_PROPERTY(double now READ now NOTIFY nowChanged)
    Q_PROPERTY(harkwell::FlowState* flow READ flow CONSTANT)
    Q_PROPERTY(harkwell::RoundReview* review READ review CONSTANT)

public:
    enum class Screen { home, frequencyModes, configuration, session };

    // By default the application's own: the sound server's output, the shipped question bank,
    // the synthesiser and the steady clock from now on.
    explicit AppModel(std::unique_ptr<AudioBackend> backend = makePulseAudioBackend(),
                      std::function<ear::Catalog()> loader = [] { return ear::Catalog::load(); },
                      Renderer renderer = synthesisRenderer(), Clock clock = monotonicClock(),
                      QObject* parent = nullptr);
    ~AppModel() override;

    // Properties.
    QString loadingError() const { return loadingError_; }
    bool hasCatalog() const { return catalog_.has_value(); }
    QVariantList categories() const;
    QString screen() const;
    Screen screenValue() const { return screen_; }
    QString category() const;
    ear::TrainingCategory categoryValue() const { return category_; }
    QString filterID() const { return filterID_; }
    void setFilterID(const QString& filterID);
    QString mode() const;
    ear::TrainingMode modeValue() const { return mode_; }
    void setMode(const QString& mode);
    QVariantList contentFilters() const;
    int distinctQuestionCount() const;
    QString roundTitle() const;
    double now() const { return driver_->now(); }
    FlowState* flow() const { return driver_->flow(); }
    RoundReview* review() const { return driver_->review(); }

    // C++ readings.
    const std::optional<ear::Catalog>& catalog() const { return catalog_; }
    std::vector<ear::Question> filteredQuestions() const;
    const std::optional<ear::AudibleIdentity>& lastHeard() const { return driver_->lastHeard(); }
    SessionDriver& driver() const { return *driver_; }

    // Navigation and rounds.
    Q_INVOKABLE void openCategory(const QString& id);
    Q_INVOKABLE void chooseCategory(const QString& rawCategory);
    Q_INVOKABLE void startRound();
    Q_INVOKABLE void goHome();
    // After a round with wrong answers or time-outs: a new round of just those questions, in
    // the mode just played.
    Q_INVOKABLE void practiseMissed();

    // The running round, handed to the driver.
    Q_INVOKABLE void play(const QString& purpose);
    void play(ear::PlaybackPurpose purpose);
    Q_INVOKABLE void playCurrent();
    Q_INVOKABLE void answer(const QString& optionID);
    Q_INVOKABLE void nextQuestion();
    Q_INVOKABLE void pauseForInterruption();

signals:
    void catalogChanged();
    void screenChanged();
    void categoryChanged();
    void filterIDChanged();
    void modeChanged();
    void poolChanged();
    void nowChanged();

private:
    void setScreen(Screen screen);
    void chooseCategory(ear::TrainingCategory category);

    std::optional<ear::Catalog> catalog_;
    QString loadingError_;
    Screen screen_ = Screen::home;
    ear::TrainingCategory category_ = ear::TrainingCategory::triad;
    QString filterID_ = QStringLiteral("mixed");
    ear::TrainingMode mode_ = ear::TrainingMode::normal;
    SessionDriver* driver_ = nullptr;
    ear::SystemRandomSource random_;
};

}  // namespace harkwell

// SPDX-License-Identifier: MIT
// The one object behind the window: the question bank and the banks of the bank folders,
// navigation, the chosen exercise and the running round, with the driver that plays it in time.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BankLibrary.hpp"
#include "Clock.hpp"
#include "EQMaterialChoice.hpp"
#include "PracticeHistory.hpp"
#include "ProgressModel.hpp"
#include "RenderPool.hpp"
#include "RoundState.hpp"
#include "SessionDriver.hpp"
#include "TrainingEnums.hpp"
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
    Q_PROPERTY(QVariantList categories READ categories NOTIFY banksChanged)
    Q_PROPERTY(bool banksLoaded READ banksLoaded NOTIFY banksChanged)
    Q_PROPERTY(int bankFailureCount READ bankFailureCount NOTIFY banksChanged)
    Q_PROPERTY(QVariantList bankFailures READ bankFailures NOTIFY banksChanged)
    Q_PROPERTY(harkwell::Training::AppScreen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(harkwell::Training::ShownScreen shownScreen READ shownScreen NOTIFY shownScreenChanged)
    Q_PROPERTY(QString category READ category NOTIFY categoryChanged)
    Q_PROPERTY(QString filterID READ filterID WRITE setFilterID NOTIFY filterIDChanged)
    Q_PROPERTY(harkwell::Training::TrainingMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(QVariantList contentFilters READ contentFilters NOTIFY categoryChanged)
    Q_PROPERTY(int distinctQuestionCount READ distinctQuestionCount NOTIFY poolChanged)
    Q_PROPERTY(QString roundTitle READ roundTitle NOTIFY categoryChanged)
    // The percent of a round's answers that pass, as the chosen bank sets it; -1 when it sets
    // none (and for the catalog's exercises).
    Q_PROPERTY(int passMark READ passMark NOTIFY categoryChanged)
    Q_PROPERTY(QStringList roundTitleParts READ roundTitleParts NOTIFY categoryChanged)
    Q_PROPERTY(QString roundStatus READ roundStatus NOTIFY roundStatusChanged)
    Q_PROPERTY(QString phaseTitle READ phaseTitle NOTIFY phaseTitleChanged)
    Q_PROPERTY(QString verdict READ verdict NOTIFY verdictChanged)
    Q_PROPERTY(double now READ now NOTIFY nowChanged)
    Q_PROPERTY(harkwell::RoundState* flow READ flow CONSTANT)
    Q_PROPERTY(harkwell::RoundReview* review READ review CONSTANT)
    Q_PROPERTY(harkwell::PracticeHistory* history READ history CONSTANT)
    // What equalisation questions that name their bands play on, and whether the chosen
    // exercise has such questions (its configuration then offers the choice).
    Q_PROPERTY(harkwell::EQMaterialChoice* material READ material CONSTANT)
    Q_PROPERTY(bool offersMaterial READ offersMaterial NOTIFY categoryChanged)
    Q_PROPERTY(harkwell::ProgressModel* progress READ progress CONSTANT)
    // Whether the running round was built from the user's weak spots.
    Q_PROPERTY(bool weakSpotRound READ weakSpotRound NOTIFY weakSpotRoundChanged)

public:
    enum class Screen { home, frequencyModes, configuration, session, progress };
    static_assert(static_cast<int>(Screen::home) == static_cast<int>(Training::AppScreen::Home));
    static_assert(static_cast<int>(Screen::frequencyModes) ==
                  static_cast<int>(Training::AppScreen::FrequencyModes));
    static_assert(static_cast<int>(Screen::configuration) ==
                  static_cast<int>(Training::AppScreen::Configuration));
    static_assert(static_cast<int>(Screen::session) == static_cast<int>(Training::AppScreen::Session));
    static_assert(static_cast<int>(Screen::progress) == static_cast<int>(Training::AppScreen::Progress));

    // By default the application's own: the sound server's output, the shipped question bank,
    // the synthesiser, the steady clock from now on and the banks of the bank folders. The
    // banks are read on a worker thread; their cards follow the catalog's once they are in.
    explicit AppModel(
        std::unique_ptr<AudioBackend> backend = makePulseAudioBackend(),
        std::function<ear::Catalog()> loader = [] { return ear::Catalog::load(); },
        Renderer renderer = synthesisRenderer(), std::unique_ptr<Clock> clock = monotonicClock(),
        BankSource banks = installedBanks, QObject* parent = nullptr);
    ~AppModel() override;

    // Properties.
    QString loadingError() const { return loadingError_; }
    bool hasCatalog() const { return catalog_.has_value(); }
    // The home screen's cards: the catalog's categories, then one per exercise of each bank
    // (its id "<bank id>/<exercise id>").
    QVariantList categories() const;
    // Whether the bank folders have been read (with or without banks in them).
    bool banksLoaded() const { return banksLoaded_; }
    int bankFailureCount() const { return static_cast<int>(bankFailures_.size()); }
    // Each bank file left out: its path, file name, folder, JSON Pointer, sentence and the
    // line "name.json: /pointer: sentence".
    QVariantList bankFailures() const;
    Training::AppScreen screen() const { return static_cast<Training::AppScreen>(screen_); }
    Screen screenValue() const { return screen_; }
    Training::ShownScreen shownScreen() const { return shownScreen_; }
    QString category() const;
    ear::TrainingCategory categoryValue() const { return category_; }
    QString filterID() const { return filterID_; }
    void setFilterID(const QString& filterID);
    Training::TrainingMode mode() const { return Training::mirror(mode_); }
    ear::TrainingMode modeValue() const { return mode_; }
    void setMode(Training::TrainingMode mode);
    // The ways of practising, each with its id, mode, label and description.
    QVariantList modes() const;
    QVariantList contentFilters() const;
    int distinctQuestionCount() const;
    QString roundTitle() const;
    int passMark() const;
    // The title's parts, which are translated one by one.
    QStringList roundTitleParts() const;
    // Title, position in the round and way of practising, in the interface language.
    QString roundStatus() const;
    // What is happening in the round, as a heading (to be translated).
    QString phaseTitle() const;
    // How the answer went and which one was right, in the interface language.
    QString verdict() const;
    double now() const { return driver_->now(); }
    RoundState* flow() const { return driver_->flow(); }
    RoundReview* review() const { return driver_->review(); }
    PracticeHistory* history() const { return history_; }
    EQMaterialChoice* material() const { return material_; }
    bool offersMaterial() const;
    ProgressModel* progress() const { return progress_; }
    bool weakSpotRound() const { return weakSpotRound_; }

    // C++ readings.
    const std::optional<ear::Catalog>& catalog() const { return catalog_; }
    const std::vector<LoadedBank>& banks() const { return banks_; }
    std::vector<ear::Question> filteredQuestions() const;
    const std::optional<ear::AudibleIdentity>& lastHeard() const { return driver_->lastHeard(); }
    SessionDriver& driver() const { return *driver_; }
    // The chosen exercise as the practice history names it.
    history::ExerciseKey historyExercise() const;

    // Navigation and rounds.
    // A card of the home screen, by its id: the frequency card leads to the choice between
    // frequency and EQ, every other card to the configuration of its category.
    Q_INVOKABLE void openCategory(const QString& cardID);
    // A category by its raw value (the frequency-mode choice): straight to its configuration.
    Q_INVOKABLE void chooseCategory(const QString& category);
    Q_INVOKABLE void startRound();
    Q_INVOKABLE void goHome();
    // The piano bank left out these recordings (file and reason): no exercise is offered, as
    // when the question bank cannot be read. Nothing changes for an empty list.
    void pianoRecordingsUnusable(const std::vector<std::string>& faults);
    // After a round with wrong answers or time-outs: a new round of just those questions, in
    // the mode just played.
    Q_INVOKABLE void practiseMissed();

    // The progress screen, from the home screen or the end of a round, and back there.
    Q_INVOKABLE void showProgress();
    Q_INVOKABLE void closeProgress();
    // A round drawn from what the history says the user misses most: of the chosen exercise,
    // or of every exercise of the shipped bank. The history is read on a worker thread; the
    // round starts once it has been. From the configuration, the progress or the home
    // screen, or after a round.
    Q_INVOKABLE void practiseWeakSpots(bool everyExercise);

    // The running round, handed to the driver.
    Q_INVOKABLE void play(harkwell::Training::PlaybackPurpose purpose);
    void play(ear::PlaybackPurpose purpose);
    Q_INVOKABLE void playCurrent();
    Q_INVOKABLE void answer(const QString& optionID);
    Q_INVOKABLE void nextQuestion();
    Q_INVOKABLE void pauseForInterruption();

signals:
    void catalogChanged();
    void banksChanged();
    void screenChanged();
    void shownScreenChanged();
    void categoryChanged();
    void filterIDChanged();
    void modeChanged();
    void poolChanged();
    void nowChanged();
    void roundStatusChanged();
    void phaseTitleChanged();
    void verdictChanged();
    void weakSpotRoundChanged();

private:
    void setScreen(Screen screen);
    void updateShownScreen();
    QString catalogTitle() const;
    // Selects the category (or the bank exercise of `bankCard`, when not empty), resets the
    // content filter and shows the configuration.
    void configure(ear::TrainingCategory category, const QString& bankCard = {});
    void startLoadingBanks(BankSource source);
    void takeBanks(BankLibrary library);
    ExerciseDirectory exerciseDirectory();
    // Starts `questions` as the new round and shows it.
    void beginRound(std::vector<ear::Question> questions, ear::TrainingMode mode, bool weakSpots,
                    bool everyExercise = false);
    void setWeakSpotRound(bool weakSpots, bool everyExercise = false);
    // A weak-spot round brings a missed question back later in the round.
    void bringBackIfMissed();

    // A bank exercise's card.
    struct BankCard {
        QString id;
        const ear::Bank* bank;
        const ear::BankExercise* exercise;
    };
    // The card of the chosen bank exercise, or null for a category of the catalog.
    const BankCard* chosenBankCard() const;
    // The history's record of a round of the chosen exercise, filter and `mode`.
    history::RoundInfo roundRecord(ear::TrainingMode mode) const;

    std::optional<ear::Catalog> catalog_;
    QString loadingError_;
    Screen screen_ = Screen::home;
    Training::ShownScreen shownScreen_ = Training::ShownScreen::Home;
    std::vector<LoadedBank> banks_;
    std::vector<BankCard> bankCards_;  // into banks_, which never changes once taken
    std::vector<BankFailure> bankFailures_;
    bool banksLoaded_ = false;
    ear::TrainingCategory category_ = ear::TrainingCategory::triad;
    // The chosen exercise is a category of the catalog while this is empty.
    QString bankCard_;
    QString filterID_ = QStringLiteral("mixed");
    ear::TrainingMode mode_ = ear::TrainingMode::normal;
    // Before the driver, whose renderer reads it.
    EQMaterialChoice* material_ = nullptr;
    SessionDriver* driver_ = nullptr;
    PracticeHistory* history_ = nullptr;
    ProgressModel* progress_ = nullptr;
    // Where closing the progress screen returns to.
    Screen beforeProgress_ = Screen::home;
    bool weakSpotRound_ = false;
    // The running round is drawn from every shipped exercise: it is named so, and each
    // question says how it sounds.
    bool everyExercise_ = false;
    // Counts the weak-spot rounds asked for: only the latest one starts.
    std::uint64_t weakSpotRequest_ = 0;
    ear::SystemRandomSource random_;
};

}  // namespace harkwell

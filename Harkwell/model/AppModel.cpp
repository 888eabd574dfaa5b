// SPDX-License-Identifier: MIT
#include "AppModel.hpp"

#include "EQWords.hpp"

#include <QFuture>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "BackgroundTask.hpp"
#include "Localization.hpp"
#include "TranslationTable.hpp"
#include "Utf8.hpp"
#include "audio/NativeAudio.hpp"
#include "EarTrainingCore/WeakSpots.hpp"
#include "history/AnswerRecord.hpp"

namespace harkwell {
namespace {

constexpr std::int64_t roundSize = 10;

// Between the parts of a title or a status line.
const QString titleSeparator = QStringLiteral(" · ");

// The bank name the history gives the shipped question bank.
constexpr auto shippedBank = "builtin";

}  // namespace

AppModel::AppModel(std::unique_ptr<AudioBackend> backend, std::function<ear::Catalog()> loader,
                   Renderer renderer, std::unique_ptr<Clock> clock, BankSource banks, QObject* parent)
    : QObject(parent),
      material_(new EQMaterialChoice(this)),
      driver_(new SessionDriver(std::move(backend), material_->renderer(std::move(renderer)),
                                std::move(clock), this)),
      history_(new PracticeHistory(this)) {
    try {
        catalog_ = loader();
    } catch (...) {
        // Which error it was is not shown; the views offer no training.
        catalog_.reset();
        loadingError_ = QString::fromUtf8(loadingErrorText);
    }
    connect(driver_, &SessionDriver::nowChanged, this, &AppModel::nowChanged);
    connect(driver_, &SessionDriver::questionAnswered, history_, &PracticeHistory::record);
    progress_ = new ProgressModel(history_->file(), exerciseDirectory(), &driver_->audio(),
                                  driver_->renderer(), this);
    // Read now, so that the weak-spot rounds are offered as soon as there is a history.
    progress_->reload();
    // An export or a deletion has finished: what the progress screen shows may be gone.
    connect(history_, &PracticeHistory::outcomeChanged, progress_, &ProgressModel::reload);
    updateShownScreen();
    startLoadingBanks(std::move(banks));
    // A recording the piano cannot use leaves notes unplayable: the exercises give way to the
    // loading error as soon as the background load says so, not when a question fails to play.
    whenPianoSamplesLoaded(
        this, [this](const std::vector<std::string>& faults) { pianoRecordingsUnusable(faults); });

    // The texts derived from the round follow what they are made of.
    RoundState* round = driver_->flow();
    connect(round, &RoundState::phaseChanged, this, &AppModel::updateShownScreen);
    connect(round, &RoundState::phaseChanged, this, &AppModel::phaseTitleChanged);
    connect(this, &AppModel::categoryChanged, this, &AppModel::phaseTitleChanged);
    for (auto signal : {&RoundState::questionChanged, &RoundState::modeChanged}) {
        connect(round, signal, this, &AppModel::roundStatusChanged);
    }
    connect(this, &AppModel::categoryChanged, this, &AppModel::roundStatusChanged);
    for (auto signal : {&RoundState::questionChanged, &RoundState::resultChanged}) {
        connect(round, signal, this, &AppModel::verdictChanged);
    }
    connect(round, &RoundState::resultChanged, this, &AppModel::bringBackIfMissed);
    // The two texts that are delivered translated change with the language.
    connect(Localization::instance(), &Localization::languageChanged, this, &AppModel::roundStatusChanged);
    connect(Localization::instance(), &Localization::languageChanged, this, &AppModel::verdictChanged);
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
    for (const BankCard& card : bankCards_) {
        list.append(QVariantMap{
            {QStringLiteral("id"), card.id},
            {QStringLiteral("title"), qs(card.exercise->title.in(ear::TextLanguage::zh))},
            {QStringLiteral("description"), qs(card.exercise->description.in(ear::TextLanguage::zh))},
            {QStringLiteral("meta"), qs(card.exercise->meta.in(ear::TextLanguage::zh))},
            {QStringLiteral("number"), QString()},
        });
    }
    return list;
}

QVariantList AppModel::bankFailures() const {
    QVariantList list;
    for (const BankFailure& failure : bankFailures_) {
        list.append(QVariantMap{
            {QStringLiteral("path"), QString::fromStdString(failure.file.string())},
            {QStringLiteral("file"), QString::fromStdString(failure.file.filename().string())},
            {QStringLiteral("folder"), QString::fromStdString(failure.file.parent_path().string())},
            {QStringLiteral("pointer"), qs(failure.pointer)},
            {QStringLiteral("sentence"), qs(failure.sentence)},
            {QStringLiteral("text"), qs(failure.text())},
        });
    }
    return list;
}

void AppModel::startLoadingBanks(BankSource source) {
    runInBackground<BankLibrary>(
        this,
        [source = std::move(source)] {
            BankLibrary library;
            try {
                library = source();
                // The banks' texts are shown through the one route every text takes, in Chinese
                // first; their English joins the table (which is safe to extend from here) before
                // any card can show them.
                for (const LoadedBank& loaded : library.banks) {
                    std::vector<TranslationPair> pairs;
                    for (const auto& [chinese, english] : loaded.bank.translations())
                        pairs.push_back({qs(chinese), qs(english)});
                    addTranslations(pairs);
                }
            } catch (const std::exception& error) {
                // Only the banks are lost; the catalog's exercises work on.
                library = {};
                library.failures.push_back({{}, "", error.what()});
            }
            return library;
        },
        [this](BankLibrary library) { takeBanks(std::move(library)); });
}

void AppModel::takeBanks(BankLibrary library) {
    banks_ = std::move(library.banks);
    bankFailures_ = std::move(library.failures);
    bankCards_.clear();
    for (const LoadedBank& loaded : banks_) {
        for (const auto& exercise : loaded.bank.exercises) {
            bankCards_.push_back({qs(loaded.bank.id + "/" + exercise.id), &loaded.bank, &exercise});
        }
    }
    banksLoaded_ = true;
    emit banksChanged();
}

const AppModel::BankCard* AppModel::chosenBankCard() const {
    if (bankCard_.isEmpty()) return nullptr;
    const auto found = std::find_if(bankCards_.begin(), bankCards_.end(),
                                    [this](const BankCard& card) { return card.id == bankCard_; });
    return found == bankCards_.end() ? nullptr : &*found;
}

void AppModel::setScreen(Screen screen) {
    if (screen_ == screen) return;
    screen_ = screen;
    emit screenChanged();
    updateShownScreen();
}

void AppModel::updateShownScreen() {
    using Training::ShownScreen;
    ShownScreen shown =
        screen_ == Screen::progress ? ShownScreen::Progress : static_cast<ShownScreen>(screen_);
    if (!loadingError_.isEmpty()) {
        shown = ShownScreen::LoadingError;
    } else if (screen_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended) {
        shown = ShownScreen::EndOfRound;
    }
    if (shown == shownScreen_) return;
    shownScreen_ = shown;
    emit shownScreenChanged();
}

QString AppModel::category() const { return bankCard_.isEmpty() ? qs(ear::rawValue(category_)) : bankCard_; }

void AppModel::setFilterID(const QString& filterID) {
    if (filterID_ == filterID) return;
    filterID_ = filterID;
    emit filterIDChanged();
    emit poolChanged();
}

void AppModel::setMode(Training::TrainingMode mode) {
    // QML may write any number into the property.
    if (mode != Training::TrainingMode::Normal && mode != Training::TrainingMode::Training) return;
    const ear::TrainingMode chosen = Training::original(mode);
    if (chosen == mode_) return;
    mode_ = chosen;
    emit modeChanged();
}

QVariantList AppModel::modes() const {
    const auto entry = [](ear::TrainingMode mode, const char* label, const char* description) {
        return QVariantMap{
            {QStringLiteral("id"), qs(ear::rawValue(mode))},
            {QStringLiteral("mode"), static_cast<int>(Training::mirror(mode))},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("description"), QString::fromUtf8(description)},
        };
    };
    return {
        entry(ear::TrainingMode::normal, "普通答题模式",
              "题目播完后有 10 秒作答，揭晓后有 8 秒重听。随后自动播放下一题。"),
        entry(ear::TrainingMode::training, "训练模式 · 不限时重听", "可反复重听。作答后手动进入下一题。"),
    };
}

QVariantList AppModel::contentFilters() const {
    QVariantList list;
    if (const BankCard* card = chosenBankCard()) {
        for (const auto& filter : card->exercise->filters) {
            list.append(QVariantMap{
                {QStringLiteral("id"), qs(filter.id)},
                {QStringLiteral("label"), qs(filter.label.in(ear::TextLanguage::zh))},
                {QStringLiteral("description"), qs(filter.description.in(ear::TextLanguage::zh))},
                {QStringLiteral("count"),
                 QVariant::fromValue(static_cast<qlonglong>(filter.questionIDs.size()))},
            });
        }
        return list;
    }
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

bool AppModel::offersMaterial() const {
    const BankCard* card = chosenBankCard();
    if (!card) return false;
    return std::any_of(card->exercise->questions.begin(), card->exercise->questions.end(),
                       [](const ear::BankQuestion& q) { return q.question.bands.has_value(); });
}

std::vector<ear::Question> AppModel::filteredQuestions() const {
    if (const BankCard* card = chosenBankCard())
        return card->exercise->pool(utf8(filterID_), ear::TextLanguage::zh);
    if (!catalog_) return {};
    return catalog_->questions(category_, utf8(filterID_));
}

int AppModel::distinctQuestionCount() const {
    return static_cast<int>(ear::QuestionSelection::distinctCount(filteredQuestions()));
}

namespace {

// The frequency and EQ exercises share one catalog entry; a suffix names the one chosen.
QString exerciseSuffix(ear::TrainingCategory category) {
    if (category == ear::TrainingCategory::frequency) return QStringLiteral("频率识别");
    if (category == ear::TrainingCategory::eq) return QStringLiteral("EQ 频段识别");
    return {};
}

}  // namespace

QString AppModel::catalogTitle() const {
    if (const BankCard* card = chosenBankCard()) return qs(card->exercise->title.in(ear::TextLanguage::zh));
    const bool eq = category_ == ear::TrainingCategory::eq;
    const std::string_view key =
        eq ? ear::rawValue(ear::TrainingCategory::frequency) : ear::rawValue(category_);
    const ear::CategoryInfo* info = catalog_ ? catalog_->categoryInfo(key) : nullptr;
    return info ? qs(info->title) : QStringLiteral("闻澜");
}

QStringList AppModel::roundTitleParts() const {
    if (everyExercise_) return {QStringLiteral("练习薄弱项"), QStringLiteral("全部练习")};
    // A bank's title is one text of its own, translated whole.
    if (chosenBankCard()) return {catalogTitle()};
    QStringList parts = catalogTitle().split(titleSeparator, Qt::SkipEmptyParts);
    if (const QString suffix = exerciseSuffix(category_); !suffix.isEmpty()) parts << suffix;
    return parts;
}

QString AppModel::roundTitle() const {
    if (everyExercise_) return roundTitleParts().join(titleSeparator);
    const QString suffix = chosenBankCard() ? QString() : exerciseSuffix(category_);
    return suffix.isEmpty() ? catalogTitle() : catalogTitle() + titleSeparator + suffix;
}

int AppModel::passMark() const {
    const BankCard* card = chosenBankCard();
    return card && card->bank->passMark ? static_cast<int>(*card->bank->passMark) : -1;
}

QString AppModel::roundStatus() const {
    const ear::TrainingState& round = flow()->state();
    const QString mode = localized(round.mode() == ear::TrainingMode::training ? QStringLiteral("训练")
                                                                               : QStringLiteral("普通"));
    // The title part by part, as the configuration shows it: translated whole, the line would
    // reach only the fragment pass and keep a catalog title such as 三和弦听辨 in Chinese.
    QStringList title;
    for (const QString& part : roundTitleParts()) title << localized(part);
    return title.join(titleSeparator) + titleSeparator + QString::number(round.index() + 1) +
           QStringLiteral(" / ") + QString::number(round.questions().size()) + titleSeparator + mode;
}

QString AppModel::phaseTitle() const {
    // In a bank, each question says how it sounds.
    const ear::Question* question = flow()->state().currentQuestion();
    const bool eq = chosenBankCard() || everyExercise_
                        ? question && question->category == ear::TrainingCategory::eq
                        : category_ == ear::TrainingCategory::eq;
    switch (flow()->state().phase()) {
    case ear::SessionPhase::ready:
    case ear::SessionPhase::preparing: return QStringLiteral("正在准备声音");
    case ear::SessionPhase::reference:
        return eq ? QStringLiteral("正在播放原始素材") : QStringLiteral("正在播放参照");
    case ear::SessionPhase::playing:
        return eq ? QStringLiteral("正在播放 EQ 处理") : QStringLiteral("正在播放题目");
    case ear::SessionPhase::answering:
        return eq ? QStringLiteral("哪个频段发生了变化？") : QStringLiteral("你听到了什么？");
    case ear::SessionPhase::revealed: return QStringLiteral("闻澜答案，再记住它");
    case ear::SessionPhase::replaying: return QStringLiteral("正在重听参照与答案");
    case ear::SessionPhase::practiceReplay: return QStringLiteral("再听一次，慢慢辨认");
    case ear::SessionPhase::failed: return QStringLiteral("声音暂时没有播放成功");
    case ear::SessionPhase::home:
    case ear::SessionPhase::ended: break;
    }
    return QStringLiteral("专注每一次聆听");
}

QString AppModel::verdict() const {
    const ear::TrainingState& round = flow()->state();
    const auto& result = round.result();
    QString outcome = QStringLiteral("再听一次，感受区别");
    if (!result || !result->selected || result->selected->empty()) {
        outcome = QStringLiteral("时间到了");
    } else if (result->correct) {
        outcome = QStringLiteral("听对了");
    }
    const ear::Question* question = round.currentQuestion();
    const QString correctLabel = question ? RoundState::optionLabel(*question, question->answer) : QString();
    // An answer that names bands is told how far off it was.
    QString off;
    if (question && result) {
        if (const auto judged = EQWords::verdictOn(*question, result->selected))
            off = EQWords::howFarOff(*judged);
    }
    return localized(outcome) + (off.isEmpty() ? QString() : titleSeparator + off) + titleSeparator +
           localized(QStringLiteral("正确答案")) + QStringLiteral(" ") + localized(correctLabel);
}

// ---- Navigation and rounds ----

void AppModel::openCategory(const QString& cardID) {
    // While the user configures the round, the connection to the sound server is made, so
    // the round's first sound does not wait for it.
    driver_->audio().prepare();
    if (cardID == QLatin1String("frequency")) {
        setScreen(Screen::frequencyModes);
        return;
    }
    const bool bankCard = std::any_of(bankCards_.begin(), bankCards_.end(),
                                      [&cardID](const BankCard& card) { return card.id == cardID; });
    if (bankCard) {
        configure(category_, cardID);
        return;
    }
    chooseCategory(cardID);
}

void AppModel::chooseCategory(const QString& category) {
    if (const auto chosen = ear::categoryFromRawValue(utf8(category))) configure(*chosen);
}

void AppModel::configure(ear::TrainingCategory category, const QString& bankCard) {
    const bool changed = category_ != category || bankCard_ != bankCard;
    category_ = category;
    bankCard_ = bankCard;
    if (changed) emit categoryChanged();
    // Every choice starts from the mixed filter, even the same category again; a bank
    // exercise without one from its first.
    QString first = QStringLiteral("mixed");
    if (const BankCard* card = chosenBankCard(); card && !card->exercise->filter("mixed")) {
        first = card->exercise->filters.empty() ? QString() : qs(card->exercise->filters.front().id);
    }
    if (filterID_ != first) {
        filterID_ = first;
        emit filterIDChanged();
    }
    emit poolChanged();
    // The user's music is decoded while the round is set up, so its first sound does not wait.
    if (offersMaterial()) material_->prepare(random_.next(), static_cast<int>(roundSize));
    setScreen(Screen::configuration);
}

void AppModel::startRound() {
    const bool configuring = screen_ == Screen::configuration;
    const bool roundOver = screen_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended;
    if (!configuring && !roundOver) return;
    // A bank with a round seed draws the same round every time, for a test all students take alike.
    const BankCard* card = chosenBankCard();
    std::optional<ear::SeededGenerator> seeded;
    if (card && card->bank->roundSeed) seeded.emplace(*card->bank->roundSeed);
    auto questions =
        seeded ? ear::QuestionSelection::makeRound(filteredQuestions(), roundSize, std::nullopt, *seeded)
               : ear::QuestionSelection::makeRound(filteredQuestions(), roundSize, lastHeard(), random_);
    beginRound(std::move(questions), mode_, false);
}

void AppModel::beginRound(std::vector<ear::Question> questions, ear::TrainingMode mode, bool weakSpots,
                          bool everyExercise) {
    progress_->stop();
    const bool empty = questions.empty();
    setWeakSpotRound(weakSpots, everyExercise);
    history_->beginRound(roundRecord(mode));
    driver_->startRound(std::move(questions), mode);
    // The first sound is rendered, and started by the render thread, while the session screen
    // is being created: creating it must not delay the sound.
    if (!empty) driver_->play(ear::PlaybackPurpose::question);
    setScreen(Screen::session);
}

void AppModel::setWeakSpotRound(bool weakSpots, bool everyExercise) {
    if (everyExercise_ != everyExercise) {
        everyExercise_ = everyExercise;
        // The round's title names what it is drawn from.
        emit categoryChanged();
    }
    if (weakSpotRound_ == weakSpots) return;
    weakSpotRound_ = weakSpots;
    emit weakSpotRoundChanged();
}

void AppModel::practiseMissed() {
    const auto& state = flow()->state();
    if (screen_ != Screen::session || state.phase() != ear::SessionPhase::ended) return;
    const auto missed = state.missedQuestions();
    if (missed.empty()) return;
    auto questions = ear::QuestionSelection::makeReviewRound(missed, lastHeard(), random_);
    history_->beginRound(roundRecord(state.mode()));
    setWeakSpotRound(false);
    driver_->startRound(std::move(questions), state.mode());
    driver_->play(ear::PlaybackPurpose::question);
}

history::RoundInfo AppModel::roundRecord(ear::TrainingMode mode) const {
    // The shipped exercises are the bank "builtin"; a bank's exercise is named by its own id.
    const BankCard* card = chosenBankCard();
    auto round = history::RoundInfo::start(card ? card->bank->id : std::string("builtin"), category_,
                                           utf8(filterID_), std::string(ear::rawValue(mode)));
    if (card) round.exercise = card->exercise->id;
    // Drawn from every shipped exercise, whatever was configured last: each answer is counted
    // under its own question's.
    if (everyExercise_) {
        round.bank = shippedBank;
        round.exercise.clear();
    }
    return round;
}

void AppModel::pianoRecordingsUnusable(const std::vector<std::string>& faults) {
    if (faults.empty()) return;
    for (const std::string& fault : faults)
        std::fprintf(stderr, "harkwell: piano recording: %s\n", fault.c_str());
    if (screen_ != Screen::home) goHome();
    catalog_.reset();
    loadingError_ = QString::fromUtf8(loadingErrorText);
    updateShownScreen();
    emit catalogChanged();
}

void AppModel::goHome() {
    progress_->stop();
    // The screen goes first, so that no view shows the session screen of an emptied round.
    setScreen(Screen::home);
    driver_->reset();
    setWeakSpotRound(false);
    // The round just left may have added to the history.
    progress_->reload();
}

// ---- The running round ----

void AppModel::play(Training::PlaybackPurpose purpose) { play(Training::original(purpose)); }

void AppModel::play(ear::PlaybackPurpose purpose) { driver_->play(purpose); }

void AppModel::playCurrent() { driver_->playCurrent(); }

void AppModel::answer(const QString& optionID) { driver_->answer(utf8(optionID)); }

void AppModel::nextQuestion() { driver_->nextQuestion(); }

void AppModel::pauseForInterruption() {
    // A weak item heard on the progress screen just stops; it is one press to hear again.
    if (screen_ == Screen::progress) progress_->stop();
    if (screen_ != Screen::session) return;
    driver_->pauseForInterruption();
}

// ---- Progress and weak spots ----

history::ExerciseKey AppModel::historyExercise() const {
    if (const BankCard* card = chosenBankCard()) return {card->bank->id, card->exercise->id};
    return {shippedBank, std::string(ear::rawValue(category_))};
}

ExerciseDirectory AppModel::exerciseDirectory() {
    // The exercises of the history's names: the shipped bank by category, a bank by its id
    // and the exercise's.
    // Visits the exercise's questions until `found` says so; the shipped bank's are not copied,
    // as the screen looks up every label of its table.
    const auto search = [this](const history::ExerciseKey& key,
                               const std::function<bool(const ear::Question&)>& found) {
        if (key.bank == shippedBank) {
            const auto category = ear::categoryFromRawValue(key.exercise);
            if (!catalog_ || !category) return;
            for (const ear::Question& question : catalog_->bank(*category)) {
                if (found(question)) return;
            }
            return;
        }
        for (const BankCard& card : bankCards_) {
            if (card.bank->id != key.bank || card.exercise->id != key.exercise) continue;
            for (const auto& filter : card.exercise->filters) {
                for (const ear::Question& question : card.exercise->pool(filter.id, ear::TextLanguage::zh)) {
                    if (found(question)) return;
                }
            }
            return;
        }
    };
    ExerciseDirectory directory;
    directory.title = [this](const history::ExerciseKey& key) {
        if (key.bank == shippedBank) {
            const auto category = ear::categoryFromRawValue(key.exercise);
            if (category == ear::TrainingCategory::frequency || category == ear::TrainingCategory::eq)
                return exerciseSuffix(*category);
            const ear::CategoryInfo* info = catalog_ ? catalog_->categoryInfo(key.exercise) : nullptr;
            return info ? qs(info->title) : qs(key.exercise);
        }
        for (const BankCard& card : bankCards_) {
            if (card.bank->id == key.bank && card.exercise->id == key.exercise)
                return qs(card.exercise->title.in(ear::TextLanguage::zh));
        }
        return qs(key.bank + "/" + key.exercise);
    };
    directory.optionLabel = [search](const history::ExerciseKey& key, const std::string& optionID) {
        QString label = qs(optionID);
        search(key, [&](const ear::Question& question) {
            for (const ear::AnswerOption& option : question.options) {
                if (option.id != optionID) continue;
                label = qs(option.label);
                return true;
            }
            return false;
        });
        return label;
    };
    directory.question = [search](const history::ExerciseKey& key,
                                  const std::string& questionID) -> std::optional<ear::Question> {
        std::optional<ear::Question> result;
        search(key, [&](const ear::Question& question) {
            if (question.id == questionID) result = question;
            return result.has_value();
        });
        return result;
    };
    // The shipped exercises as the home screen lists them, then the banks' in their order.
    directory.rank = [this](const history::ExerciseKey& key) {
        if (key.bank == shippedBank) {
            const auto category = ear::categoryFromRawValue(key.exercise);
            const auto found = std::find(ear::allCategories.begin(), ear::allCategories.end(), category);
            return static_cast<int>(found - ear::allCategories.begin());
        }
        const auto found = std::find_if(bankCards_.begin(), bankCards_.end(), [&key](const BankCard& card) {
            return card.bank->id == key.bank && card.exercise->id == key.exercise;
        });
        return static_cast<int>(ear::allCategories.size() + (found - bankCards_.begin()));
    };
    directory.silenceOthers = [this] { driver_->review()->stop(); };
    return directory;
}

void AppModel::showProgress() {
    const bool roundOver = screen_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended;
    if (screen_ != Screen::home && !roundOver) return;
    driver_->review()->stop();
    beforeProgress_ = screen_;
    // The exercise just configured or played is the one shown first, once it has answers.
    progress_->setExercise(exerciseKeyText(historyExercise()));
    progress_->reload();
    setScreen(Screen::progress);
}

void AppModel::closeProgress() {
    if (screen_ != Screen::progress) return;
    progress_->stop();
    if (beforeProgress_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended) {
        setScreen(Screen::session);
        return;
    }
    goHome();
}

void AppModel::practiseWeakSpots(bool everyExercise) {
    const bool roundOver = screen_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended;
    if (!roundOver && screen_ != Screen::configuration && screen_ != Screen::progress &&
        screen_ != Screen::home)
        return;
    if (!progress_->hasHistory() || !catalog_) return;
    const history::ExerciseKey key = historyExercise();
    std::vector<ear::Question> pool = everyExercise ? catalog_->allQuestions() : filteredQuestions();
    if (pool.empty()) return;
    const std::optional<std::string> exercise = everyExercise ? std::nullopt : std::optional(key.exercise);
    const std::string bank = everyExercise ? std::string(shippedBank) : key.bank;
    const ear::TrainingMode mode = roundOver ? flow()->state().mode() : mode_;
    // The round is drawn where the history is read, from a seed drawn here.
    const std::uint64_t seed = random_.next();
    const std::uint64_t request = ++weakSpotRequest_;
    runInBackground<std::vector<ear::Question>>(
        this,
        [file = progress_->file(), pool = std::move(pool), bank, exercise, avoiding = lastHeard(), seed] {
            std::vector<ear::Question> questions;
            try {
                const ear::HistorySummary summary = readSummary(file, bank, exercise, history::utcNowMs());
                ear::SeededGenerator generator(seed);
                questions =
                    ear::QuestionSelection::makeWeakSpotRound(pool, summary, roundSize, avoiding, generator);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "harkwell: practice history: %s\n", error.what());
            }
            return questions;
        },
        [this, request, mode, everyExercise](std::vector<ear::Question> questions) {
            // Only the latest request starts, and only while nothing else has begun meanwhile.
            if (request != weakSpotRequest_ || questions.empty()) return;
            const bool roundOver =
                screen_ == Screen::session && flow()->state().phase() == ear::SessionPhase::ended;
            if (!roundOver && screen_ != Screen::configuration && screen_ != Screen::progress &&
                screen_ != Screen::home)
                return;
            beginRound(std::move(questions), mode, true, everyExercise);
        });
}

void AppModel::bringBackIfMissed() {
    if (!weakSpotRound_) return;
    const ear::TrainingState& state = flow()->state();
    if (state.phase() != ear::SessionPhase::revealed || !state.result() || state.result()->correct) return;
    flow()->replaceUpcoming(ear::QuestionSelection::bringBackMissed(
        state.questions(), static_cast<std::size_t>(state.index()), random_));
}

}  // namespace harkwell

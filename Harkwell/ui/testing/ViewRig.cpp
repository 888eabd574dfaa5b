// SPDX-License-Identifier: MIT
#include "ViewRig.hpp"

#include <QAccessible>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <memory>
#include <stdexcept>

#include "AppModel.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"
#include "Localization.hpp"
#include "audio/testing/FakeAudioBackend.hpp"
#include "history/HistoryStore.hpp"

namespace harkwell {

namespace {

// Turns a test bank name into a catalog. Every name but "unreadable" starts from the shipped
// catalog and changes it in place. "shipped" leaves it as loaded, and a name outside the list
// throws std::invalid_argument, so a misspelt bank fails the test at once.
ear::Catalog bankNamed(const QString& bank) {
    // Thrown before anything is loaded, so the model's bank loader fails as it would on a bank it
    // cannot read.
    if (bank == QLatin1String("unreadable")) throw std::runtime_error("no bank for this test");
    ear::Catalog catalog = ear::Catalog::load();
    if (bank == QLatin1String("no-triads")) {
        // Only the triad questions go; the filters are a separate map and stay as they were.
        catalog.banks["triad"].clear();
    } else if (bank == QLatin1String("single-6-filters") || bank == QLatin1String("single-7-filters")) {
        auto& filters = catalog.filters["single"];
        // The prefix picks the length: "single-6-filters" keeps 6 entries, "single-7-filters"
        // keeps 7.
        filters.resize(bank.startsWith(QLatin1String("single-6")) ? 6 : 7);
    } else if (bank != QLatin1String("shipped")) {
        throw std::invalid_argument("unknown test bank " + bank.toStdString());
    }
    return catalog;
}

// A bank as a teacher might get it wrong: its one answer names no option.
constexpr auto brokenBank =
    R"({"format": "harkwell-bank", "formatVersion": 2, "id": "teacher.broken", "version": 1,
  "title": {"zh": "第三周", "en": "Week 3"}, "description": {"zh": "音程", "en": "Intervals"},
  "exercises": [{"id": "week-3", "title": {"zh": "第三周", "en": "Week 3"},
    "description": {"zh": "音程", "en": "Intervals"}, "meta": {"zh": "音程", "en": "Intervals"},
    "filters": [{"id": "mixed", "label": {"zh": "随机混合", "en": "Random Mix"}, "questionIDs": ["q"]}],
    "questions": [{"id": "q", "category": "triad", "notes": [60, 67], "answer": "p9",
      "options": [{"id": "p5", "label": {"zh": "纯五度", "en": "Perfect 5th"}},
                  {"id": "p4", "label": {"zh": "纯四度", "en": "Perfect 4th"}}],
      "hint": {"zh": "听", "en": "Listen"}, "label": {"zh": "纯五度", "en": "Perfect 5th"},
      "referenceDisplay": {"zh": "听", "en": "Listen"}, "answerDisplay": {"zh": "C4 + G4", "en": "C4 + G4"}}]}]})";

// A quiz with a pass mark: one question, so a round passes or fails on its one answer.
constexpr auto quizBank =
    R"({"format": "harkwell-bank", "formatVersion": 2, "id": "teacher.quiz", "version": 1, "passMark": @MARK@,
  "title": {"zh": "小测", "en": "Quiz"}, "description": {"zh": "音程", "en": "Intervals"},
  "exercises": [{"id": "quiz", "title": {"zh": "小测", "en": "Quiz"},
    "description": {"zh": "音程", "en": "Intervals"}, "meta": {"zh": "音程", "en": "Intervals"},
    "filters": [{"id": "mixed", "label": {"zh": "随机混合", "en": "Mixed"}, "questionIDs": ["q"]}],
    "questions": [{"id": "q", "category": "triad", "notes": [60, 67], "answer": "p5",
      "options": [{"id": "p5", "label": {"zh": "纯五度", "en": "Perfect 5th"}},
                  {"id": "p4", "label": {"zh": "纯四度", "en": "Perfect 4th"}}],
      "hint": {"zh": "听", "en": "Listen"}, "label": {"zh": "纯五度", "en": "Perfect 5th"},
      "referenceDisplay": {"zh": "听", "en": "Listen"}, "answerDisplay": {"zh": "C4 + G4", "en": "C4 + G4"}}]}]})";

}  // namespace

// dataFolder_ is the only member made here. Pointing XDG_DATA_HOME at it before any model exists
// sends every history path under that temporary folder for the rig's lifetime.
ViewRig::ViewRig(QObject* parent) : QObject(parent), dataFolder_(std::make_unique<QTemporaryDir>()) {
    // Never the user's own practice history.
    qputenv("XDG_DATA_HOME", dataFolder_->path().toUtf8());
}

// Each call replaces backend_ with the new model's backend, so finishSound, soundPlaying and
// changeAudioDevice act on the newest model only. The bank is captured by name, and bankNamed runs
// only when the model calls the loader, so "unreadable" throws inside the model, not here.
AppModel* ViewRig::makeModel(const QString& bank, QObject* owner) {
    auto backend = std::make_unique<testing::FakeAudioBackend>();
    // Taken before the unique_ptr moves into the model. The raw pointer is used only while model_
    // shows the model still lives.
    backend_ = backend.get();
    // The views only need something to play; a few silent samples keep the tests fast.
    Renderer silence = [](const ear::Question&, bool, int) { return ear::SampleBuffer(64, 0.0f); };
    // Without useBanks(true) the model gets noBanks. With it, the loader reads the rig's folder,
    // plus the shipped bundle's "banks" folder when a resource bundle is found.
    BankSource banks = noBanks;
    if (bankFolder_) {
        std::vector<std::filesystem::path> folders{bankFolder_->path().toStdString()};
        if (const auto& bundle = ear::resourceBundle()) folders.push_back(*bundle / "banks");
        // folders is copied into the lambda, so the loader can run after this call returns; it
        // loads the library again on each call.
        banks = [folders] { return BankLibrary::load(folders); };
    }
    model_ = new AppModel(
        std::move(backend), [bank] { return bankNamed(bank); }, silence, monotonicClock(), std::move(banks),
        owner);
    return model_;
}

// The old folder is deleted first, so useBanks(false) removes the files and a second
// useBanks(true) starts with fresh ones. broken-bank.json is always written. quiz.json is written
// only for a passMark of 0 or more, with @MARK@ replaced by its decimal text: 80 gives "passMark":
// 80.
void ViewRig::useBanks(bool banks, int passMark) {
    bankFolder_.reset();
    if (!banks) return;
    bankFolder_ = std::make_unique<QTemporaryDir>();
    // Throws on a failed open or a failed write, so a test never runs against a missing bank.
    const auto write = [this](const char* name, const QByteArray& text) {
        QFile file(bankFolder_->filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            throw std::runtime_error("cannot write the test bank");
    };
    write("broken-bank.json", brokenBank);
    if (passMark >= 0)
        write("quiz.json", QByteArray(quizBank).replace("@MARK@", QByteArray::number(passMark)));
}

// model_ is a QPointer that turns null when the model is destroyed, and the model owns the
// backend. The check therefore keeps backend_ from being used once its owner is gone; the same
// holds in the two methods below.
bool ViewRig::finishSound() { return model_ && backend_->completeCurrent(); }

bool ViewRig::soundPlaying() const { return model_ && backend_->isPlaying(); }

void ViewRig::changeAudioDevice() {
    if (model_) backend_->fireConfigurationChange();
}

namespace {

// Walks depth-first, each parent before its children. A hidden button is left out, but the walk
// still goes into its children.
void collectButtonNames(QAccessibleInterface* node, QStringList& names) {
    if (!node) return;
    if (node->role() == QAccessible::Button && !node->state().invisible)
        names.append(node->text(QAccessible::Name));
    for (int i = 0; i < node->childCount(); ++i) collectButtonNames(node->child(i), names);
}

}  // namespace

// Starts from the whole window, not from item. An item that is null or not yet in a window gives
// an empty list.
QStringList ViewRig::accessibleButtonNames(QQuickItem* item) const {
    QStringList names;
    if (item && item->window())
        collectButtonNames(QAccessible::queryAccessibleInterface(item->window()), names);
    return names;
}

// Each missing link gives false: no item, no interface, no action interface, or a list of actions
// without Press.
bool ViewRig::pressAccessibly(QQuickItem* item) const {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    const QString press = QAccessibleActionInterface::pressAction();
    if (!actions || !actions->actionNames().contains(press)) return false;
    actions->doAction(press);
    return true;
}

// An empty language deletes the stored key and makes Localization read its settings again; any
// other language goes through setLanguage.
void ViewRig::storeLanguage(const QString& language) {
    if (language.isEmpty()) {
        QSettings().remove(QString::fromLatin1(languageSettingsKey));
        // As at start; every reader hears of the change.
        Localization::instance()->reload();
    } else {
        Localization::instance()->setLanguage(language);
    }
}

// The folder is made on the first call and kept for later ones, so scratch files share it. name is
// joined to the folder as given.
QUrl ViewRig::scratchFile(const QString& name) {
    if (!scratch_) scratch_ = std::make_unique<QTemporaryDir>();
    return QUrl::fromLocalFile(scratch_->filePath(name));
}

// Only these two keys go; the stored language and other settings stay.
void ViewRig::forgetHistoryChoices() {
    QSettings settings;
    settings.remove(QString::fromLatin1(keepHistorySettingsKey));
    settings.remove(QString::fromLatin1(historyOfferAnsweredSettingsKey));
}

// With true, a plain file named "config" is created inside a new temporary folder and both
// settings paths point at it. QSettings then cannot make its folder there and finds nothing
// stored. With false, the temporary folder is deleted and the paths return to the generic config
// location. Localization reloads either way, so it reads from the new place.
void ViewRig::makeSettingsUnwritable(bool unwritable) {
    // Where QSettings looks unless told otherwise.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Dropped before a new one is made, so calling true twice leaves one blocking folder.
    unwritableSettings_.reset();
    if (unwritable) {
        unwritableSettings_ = std::make_unique<QTemporaryDir>();
        folder = unwritableSettings_->filePath(QStringLiteral("config"));
        QFile blocker(folder);
        if (!blocker.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot block the settings folder");
    }
    // Both formats are redirected, so a QSettings made with either one lands in the same place.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    Localization::instance()->reload();
}

// Each answer is stamped one minute more than daysAgo days back, one millisecond after the one
// before, so their order holds. Right answers cycle through the bank: with 5 questions and right =
// 7 they use questions 0 to 4, then 0 and 1. Wrong answers are numbered after the right ones, and
// all go to the first question with the first option whose id differs from its answer.
void ViewRig::recordPractice(const QString& category, int right, int wrong, int daysAgo) {
    const auto chosen = ear::categoryFromRawValue(category.toStdString());
    if (!chosen) throw std::invalid_argument("unknown category " + category.toStdString());
    const auto pool = ear::Catalog::load().bank(*chosen);
    if (pool.empty()) throw std::invalid_argument("no questions in " + category.toStdString());
    const auto round = history::RoundInfo::start("builtin", *chosen, "mixed", "normal");
    // The value is widened to 64 bits before the product. 25 days is 2,160,000,000 ms, past a
    // 32-bit int's 2,147,483,647.
    const std::int64_t at = history::utcNowMs() - std::int64_t{daysAgo} * 86'400'000 - 60'000;
    std::vector<history::AnswerRecord> answers;
    for (int i = 0; i < right + wrong; ++i) {
        const bool correct = i < right;
        const ear::Question& question =
            correct ? pool[static_cast<std::size_t>(i) % pool.size()] : pool.front();
        std::string option = question.answer;
        if (!correct) {
            for (const auto& other : question.options) {
                if (other.id != question.answer) {
                    option = other.id;
                    break;
                }
            }
        }
        answers.push_back(history::answerRecord(round, i, question, option, correct, 1500, 0, at + i));
    }
    // Written where a model will look, since the default file sits under the XDG_DATA_HOME set in
    // the constructor. All answers go in one call.
    history::HistoryStore(history::defaultHistoryFile()).recordAll(answers);
}

// The old history is removed first so the junk takes its place. The parent folders are made again
// because removeHistory deletes them. 8192 bytes of 'x' make a file whose content is no database.
void ViewRig::damageHistory() {
    removeHistory();
    const auto file = history::defaultHistoryFile();
    std::filesystem::create_directories(file.parent_path());
    QFile junk(QString::fromStdString(file.string()));
    if (!junk.open(QIODevice::WriteOnly) || junk.write(QByteArray(8192, 'x')) < 0)
        throw std::runtime_error("cannot write the damaged history");
}

// Up to 50 tries, with 10 ms after each failed one: about half a second for files still held open.
// The error_code overloads keep failures from throwing until the final check.
void ViewRig::removeHistory() {
    // A model's reader may be closing its connection, which removes the files it made.
    const auto folder = history::defaultHistoryFile().parent_path();
    std::error_code error;
    for (int attempt = 0; attempt < 50 && std::filesystem::exists(folder, error); ++attempt) {
        std::filesystem::remove_all(folder, error);
        if (error) QThread::msleep(10);
    }
    if (std::filesystem::exists(folder, error))
        throw std::runtime_error("cannot remove the practice history");
}

}  // namespace harkwell

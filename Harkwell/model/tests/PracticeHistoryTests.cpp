// SPDX-License-Identifier: MIT
// The practice history driven through the model on the fake audio, against real SQLite files:
// the program runs with a home and XDG folders of its own in a temporary folder, so a test can
// see every file the model writes.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <map>
#include <set>

#include "ModelTestSupport.hpp"
#include "PracticeHistory.hpp"
#include "EarTrainingCore/WeakSpots.hpp"
#include "history/HistoryStore.hpp"
#include "history/Sqlite.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

namespace {

// Every file under the folder with a digest of its contents, and every folder.
std::map<QString, QByteArray> snapshot(const QString& root) {
    // Keys are the paths the iterator yields, and the map keeps them sorted, so two snapshots of
    // the same tree compare equal with == and a difference shows as an added, missing or changed
    // entry.
    std::map<QString, QByteArray> files;
    // Hidden and system entries are included so that dot-files and dot-folders written by the
    // model count too; NoDotAndDotDot keeps "." and ".." out of the walk.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // A folder gets the marker "folder" in place of a digest, so a new empty folder still
        // makes the snapshots differ.
        if (info.isDir()) {
            files[path] = "folder";
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // A digest of the whole contents: a change of any byte, not only of the size, makes the
        // entry differ.
        files[path] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

// One row of the answers table, as the history file holds it.
struct Row {
    // The text columns, in the order of the SELECT in rowsOf(); options holds the option ids as
    // the file stores them.
    std::string roundKey, bank, exercise, filter, mode, questionID, itemKey, soundKey, options, answer;
    // Empty when the answer column is NULL, which is how a time-out is stored (see the timed
    // question in recordsEveryAnswerWithItsFields).
    std::optional<std::string> chosen;
    bool correct = false;
    // position counts from 0 within a round; answeredAt is compared against history::utcNowMs();
    // answerMs is in milliseconds.
    std::int64_t position = 0, answeredAt = 0, answerMs = 0, replays = 0;
};

// Reads the file through its own connection, so the model's writes must have landed
// (waitUntilWritten()) before it is called.
std::vector<Row> rowsOf(const std::filesystem::path& file) {
    history::Database db(file);
    // The reads below address the columns by index 0 to 15 in this order; a column added here
    // shifts every index after it. ORDER BY a.id gives the rows in the order they were written,
    // which the tests index into.
    auto query = db.prepare(
        "SELECT r.round_key, e.bank, e.exercise, r.filter, r.mode, a.question_id, i.item_key, i.sound_key,"
        " a.options, a.answer, a.chosen, a.correct, a.position, a.answered_at, a.answer_ms, a.replays"
        " FROM answers a JOIN rounds r ON r.id = a.round JOIN exercises e ON e.id = a.exercise"
        " JOIN items i ON i.id = a.item ORDER BY a.id");
    std::vector<Row> rows;
    while (query.step()) {
        Row row;
        row.roundKey = query.text(0);
        row.bank = query.text(1);
        row.exercise = query.text(2);
        row.filter = query.text(3);
        row.mode = query.text(4);
        row.questionID = query.text(5);
        row.itemKey = query.text(6);
        row.soundKey = query.text(7);
        row.options = query.text(8);
        row.answer = query.text(9);
        // A NULL chosen stays distinct from an empty text.
        if (!query.isNull(10)) row.chosen = query.text(10);
        // Stored as an integer; any nonzero value reads as right.
        row.correct = query.integer(11) != 0;
        row.position = query.integer(12);
        row.answeredAt = query.integer(13);
        row.answerMs = query.integer(14);
        row.replays = query.integer(15);
        rows.push_back(std::move(row));
    }
    return rows;
}

// An empty array when the file cannot be opened, so a log file that does not exist reads as
// holding no bytes.
QByteArray fileBytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Every slot works under the one temporary root made by main(); init() clears what the previous
// slot left there.
class PracticeHistoryTests : public QObject {
    Q_OBJECT

public:
    // The root holds the home and XDG folders that main() set up.
    explicit PracticeHistoryTests(QString root) : root_(std::move(root)) {}

private slots:
    void init() {
        // Each test starts as a first start: no settings, no history, the language unset.
        QSettings().clear();
        // Writes the cleared settings out, so that a snapshot taken later does not see a pending
        // write land mid-test.
        QSettings().sync();
        // A fresh, empty data folder: no history file and no installed banks from an earlier slot.
        QDir(dataHome()).removeRecursively();
        QDir().mkpath(dataHome());
        // useTestSettings() pointed XDG_DATA_HOME at a temporary folder of its own; this puts it
        // back under the root, where the snapshots and dataHome() look.
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        // Reads the cleared settings again, then fixes the language, so each slot starts with the
        // same one.
        Localization::instance()->reload();
        Localization::instance()->setLanguage(QStringLiteral("zh"));
    }

    // ---- Off ----

    void offAtFirstStartAndNothingButTheLanguageIsWritten() {
        // Flushes pending settings before the first snapshot, so that only what the model does
        // shows up between the two.
        QSettings().sync();
        const auto before = snapshot(root_);
        // The one file allowed to change: the language may be stored there.
        const QString settingsFile = QSettings().fileName();
        {
            // The scope ends the model before the second snapshot, so whatever it writes on
            // destruction is included.
            Harness h;
            // At a first start the history is off and its offer is still open.
            QVERIFY(!h.model->history()->enabled());
            QVERIFY(!h.model->history()->offerAnswered());
            // A practice round with replays before and after the answers, one of them wrong.
            playRound(h, QStringLiteral("training"), {false, true, true}, /*replays=*/true);
            // The summary's replay of a row.
            h.model->review()->replay(0);
            // The summary's replay plays both parts again.
            QVERIFY(h.hearBothParts());
            // {false, true, true} left one wrong answer, so the missed-questions round has one
            // question.
            h.model->practiseMissed();
            QCOMPARE(h.flow().questionCount(), 1);
            answerAll(h, {true}, false);
            // A timed round with a time-out.
            h.model->setMode(Training::TrainingMode::Normal);
            // With 0.2 s to answer, advance(0.5) below passes the deadline, so the first question
            // times out and its answer slot fills without a choice.
            h.setTimes({.answerSeconds = 0.2, .revealSeconds = 0.2});
            h.model->startRound();
            QVERIFY(h.hearBothParts());
            h.clock->advance(0.5);
            QVERIFY(h.flow().state().answers()[0].has_value());
            // The one change the test lets the model store.
            Localization::instance()->setLanguage(QStringLiteral("en"));
        }
        // Lets late renders and posted work finish, so no write arrives after the second snapshot.
        QVERIFY(settle());
        auto after = snapshot(root_);
        // The language is the one thing kept, and the only thing in the settings.
        QVERIFY(after.count(settingsFile) == 1);
        // The language key alone: the rounds, the replays and the unanswered offer left nothing in
        // the settings.
        QCOMPARE(QSettings().allKeys(), QStringList{QString::fromLatin1(languageSettingsKey)});
        // The settings file is taken out of both maps, since its contents changed by the language.
        auto expected = before;
        expected.erase(settingsFile);
        after.erase(settingsFile);
        // The settings' folder may be new along with the file.
        for (auto it = after.begin(); it != after.end();) {
            const bool settingsFolder = it->second == "folder" && settingsFile.startsWith(it->first + u'/');
            it = settingsFolder && !expected.count(it->first) ? after.erase(it) : std::next(it);
        }
        // Apart from the settings, no file or folder under the root was created, changed or
        // removed.
        QCOMPARE(after, expected);
        QVERIFY(!std::filesystem::exists(history::defaultHistoryFile()));
    }

    // ---- On ----

    void recordsEveryAnswerWithItsFields() {
        // A model of its own whose history was turned on, at a first start.
        Harness h;
        h.model->history()->setEnabled(true);
        // A lower bound for answeredAt, checked below against the time after the rows were read.
        const auto t0 = history::utcNowMs();
        // Practice: one listen-again before a wrong first answer, 3.5 s after the end of the
        // first hearing.
        h.startRound(QStringLiteral("training"));
        QVERIFY(h.hearBothParts());
        // The manual clock only moves when the test moves it, so hearing takes no time; this
        // second and the 2.5 s below make the 3500 ms answer time checked later.
        h.clock->skip(1);
        // A listen-again before the answer counts as a replay of the question (replays is 1
        // below).
        h.model->play(Training::PlaybackPurpose::Practice);
        QVERIFY(h.hearBothParts());
        h.clock->skip(2.5);
        const ear::Question first = *h.flow().state().currentQuestion();
        const QString wrong = h.wrongAnswer();
        h.model->answer(wrong);
        // A replay after the answer is no replay of the question.
        h.model->play(Training::PlaybackPurpose::Review);
        QVERIFY(h.hearBothParts());
        h.model->nextQuestion();
        answerAll(h, {true, true}, false);
        // Timed: the first question times out.
        h.model->setMode(Training::TrainingMode::Normal);
        // A reveal of 30 s keeps the round from moving on while the clock passes the 0.2 s answer
        // time.
        h.setTimes({.answerSeconds = 0.2, .revealSeconds = 30});
        h.model->startRound();
        QVERIFY(h.hearBothParts());
        const ear::Question timedOut = *h.flow().state().currentQuestion();
        // 0.5 s passes the deadline, so answerMs lands between 200 and 500.
        h.clock->advance(0.5);
        QVERIFY(h.flow().state().answers()[0].has_value());
        // The rows are read through another connection, so the written rows must be there first.
        h.model->history()->waitUntilWritten();

        const auto rows = rowsOf(history::defaultHistoryFile());
        // Three answers of the practice round and the one time-out; the timed round's other
        // questions were never reached.
        QCOMPARE(rows.size(), std::size_t{4});
        const Row& r = rows[0];
        QCOMPARE(r.bank, std::string("builtin"));
        QCOMPARE(r.exercise, std::string("triad"));
        QCOMPARE(r.filter, std::string("mixed"));
        QCOMPARE(r.mode, std::string("training"));
        QCOMPARE(r.questionID, first.id);
        QCOMPARE(r.itemKey, ear::itemKey(first));
        QCOMPARE(r.soundKey, ear::soundKey(ear::AudibleIdentity(first)));
        // The option ids of triad(), in the order the question lists them.
        QCOMPARE(r.options, std::string(R"(["major","minor","augmented"])"));
        QCOMPARE(r.answer, first.answer);
        QCOMPARE(r.chosen, std::optional<std::string>(wrong.toStdString()));
        QVERIFY(!r.correct);
        QCOMPARE(r.position, 0);
        QCOMPARE(r.answerMs, 3500);
        QCOMPARE(r.replays, 1);
        QVERIFY(r.answeredAt >= t0 && r.answeredAt <= history::utcNowMs());
        // The second and third answers share the first round's key and take the next positions.
        for (std::size_t i : {1, 2}) {
            QCOMPARE(rows[i].roundKey, r.roundKey);
            QCOMPARE(rows[i].position, static_cast<std::int64_t>(i));
            QVERIFY(rows[i].correct);
            QCOMPARE(rows[i].replays, 0);
        }
        const Row& t = rows[3];
        // The timed round is a new round with a key of its own.
        QVERIFY(t.roundKey != r.roundKey);
        QCOMPARE(t.mode, std::string("normal"));
        QCOMPARE(t.questionID, timedOut.id);
        // A time-out stores no choice and counts as wrong.
        QVERIFY(!t.chosen);
        QVERIFY(!t.correct);
        QVERIFY(t.answerMs >= 200 && t.answerMs <= 500);
    }

    // A bank's exercise is recorded like the catalog's, under the bank's id and its own.
    void bankExercisesAreRecordedLikeTheCatalogs() {
        // The bank file must be in place before the model is made, so that its bank source finds
        // it.
        installTeacherBank();
        Harness h(testCatalog, installedBanks);
        // Waits for the banks, else the bank's category is not there to open.
        QVERIFY(h.waitForBanks());
        h.model->history()->setEnabled(true);
        // A bank's exercise is opened as "bank id/exercise id".
        h.startRound(QStringLiteral("training"), QStringLiteral("school.week-1/intervals"),
                     QStringLiteral("harmonic"));
        QCOMPARE(h.flow().questionCount(), 2);
        for (int question = 0; question < 2; ++question) {
            // Intervals have no reference: whatever sounds is heard to its end.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    h.audio->completeCurrent();
                    return h.phase() == QStringLiteral("answering");
                },
                10000));
            h.model->answer(h.correctAnswer());
            h.model->nextQuestion();
        }
        h.model->history()->waitUntilWritten();
        const auto rows = rowsOf(history::defaultHistoryFile());
        QCOMPARE(rows.size(), std::size_t{2});
        for (const auto& row : rows) {
            // The bank's id and the exercise's id are stored apart, not as the combined category
            // string.
            QCOMPARE(row.bank, std::string("school.week-1"));
            QCOMPARE(row.exercise, std::string("intervals"));
            QCOMPARE(row.filter, std::string("harmonic"));
            QVERIFY(row.correct);
        }
    }

    void missedQuestionsRoundIsARoundOfItsOwn() {
        Harness h;
        h.model->history()->setEnabled(true);
        // Two wrong answers make a missed-questions round of two, so 3 + 2 rows.
        playRound(h, QStringLiteral("training"), {false, true, false}, false);
        h.model->practiseMissed();
        answerAll(h, {true, true}, false);
        h.model->history()->waitUntilWritten();
        const auto rows = rowsOf(history::defaultHistoryFile());
        QCOMPARE(rows.size(), std::size_t{5});
        std::set<std::string> rounds;
        for (const auto& row : rows) rounds.insert(row.roundKey);
        QCOMPARE(rounds.size(), std::size_t{2});
        // The fourth row opens the second round, so its position starts again at 0, with the
        // practice mode kept.
        QCOMPARE(rows[3].position, 0);
        QCOMPARE(rows[3].mode, std::string("training"));
    }

    // A weak-spot round across every exercise is a round of its own, and each of its answers is
    // counted under its question's exercise of the shipped bank, not under the exercise (or the
    // bank) configured last.
    void weakSpotRoundAcrossEveryExerciseFilesEachAnswerUnderItsOwn_data() {
        // The exercise configured last before the weak-spot round: a shipped one, or one from the
        // teacher's bank.
        QTest::addColumn<QString>("lastConfigured");
        QTest::addColumn<QString>("filter");
        QTest::newRow("after a shipped exercise") << QStringLiteral("triad") << QStringLiteral("mixed");
        QTest::newRow("after a bank's exercise")
            << QStringLiteral("school.week-1/intervals") << QStringLiteral("harmonic");
    }
    void weakSpotRoundAcrossEveryExerciseFilesEachAnswerUnderItsOwn() {
        QFETCH(QString, lastConfigured);
        QFETCH(QString, filter);
        installTeacherBank();
        // The test bank plus three single-note questions, so that both exercises hold questions;
        // each is a triad() narrowed to one note with answer "sol".
        const auto catalog = [] {
            ear::Catalog withNotes = testCatalog();
            for (const auto& [id, root] : {std::pair{"s1", 67}, std::pair{"s2", 69}, std::pair{"s3", 71}}) {
                ear::Question note = triad(id, root, "sol");
                note.category = ear::TrainingCategory::single;
                note.notes = std::vector<std::int64_t>{root};
                note.options = {{"sol", "5"}, {"la", "6"}, {"si", "7"}};
                withNotes.banks["single"].push_back(note);
            }
            return withNotes;
        };
        const ear::Catalog questions = catalog();
        std::map<std::string, std::string> exerciseOf;
        // Maps each question id to its exercise; six ids: t1 to t3 and s1 to s3.
        for (const ear::Question& question : questions.allQuestions())
            exerciseOf[question.id] = std::string(ear::rawValue(question.category));
        QCOMPARE(exerciseOf.size(), std::size_t{6});
        {
            // A missed question of each exercise, yesterday.
            history::HistoryStore store(history::defaultHistoryFile());
            // One day, in milliseconds: 24 × 60 × 60 × 1000.
            const auto yesterday = history::utcNowMs() - 86'400'000;
            std::vector<history::AnswerRecord> answers;
            for (const auto& [category, exercise] : {std::pair{ear::TrainingCategory::triad, "triad"},
                                                     std::pair{ear::TrainingCategory::single, "single"}}) {
                const ear::Question& question = questions.bank(category)[0];
                // The "earlier-" prefix on these round keys lets the test drop the seeded rows
                // after the round.
                const history::RoundInfo round{std::string("earlier-") + exercise, "builtin", exercise,
                                               "mixed", "normal"};
                answers.push_back(
                    history::answerRecord(round, 0, question, std::nullopt, false, 1000, 0, yesterday));
            }
            store.recordAll(answers);
        }

        Harness h(catalog, installedBanks);
        QVERIFY(h.waitForBanks());
        h.model->history()->setEnabled(true);
        // The history is read in the background; the round waits until the progress has it.
        QTRY_VERIFY(h.model->progress()->hasHistory());
        // Configures the exercise of the current row, then leaves it, so that a wrong answer would
        // show as being filed under that exercise.
        h.model->openCategory(lastConfigured);
        h.model->setFilterID(filter);
        h.model->setMode(Training::TrainingMode::Training);
        h.model->goHome();
        h.model->practiseWeakSpots(true);
        QTRY_COMPARE(h.model->screenValue(), AppModel::Screen::session);
        QVERIFY(h.model->weakSpotRound());
        int answered = 0;
        // Answers every question the round holds, whatever their number, and counts them.
        while (h.phase() != QStringLiteral("ended")) {
            // The round's first sound may have started while the history was read.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Completing each sound until the phase is "answering" also ends a first sound
                    // that started while the history was read.
                    h.audio->completeCurrent();
                    return h.phase() == QStringLiteral("answering");
                },
                10000));
            h.model->answer(h.correctAnswer());
            h.model->nextQuestion();
            ++answered;
        }
        h.model->history()->waitUntilWritten();

        std::vector<Row> rows = rowsOf(history::defaultHistoryFile());
        // Drops the seeded rows; what is left must be this round's answers alone.
        std::erase_if(rows, [](const Row& row) { return row.roundKey.rfind("earlier-", 0) == 0; });
        QCOMPARE(rows.size(), static_cast<std::size_t>(answered));
        std::set<std::string> exercises;
        for (const Row& row : rows) {
            QVERIFY(!row.roundKey.empty());
            QCOMPARE(row.roundKey, rows[0].roundKey);
            QCOMPARE(row.bank, std::string("builtin"));
            QCOMPARE(row.mode, std::string("training"));
            QVERIFY(exerciseOf.count(row.questionID));
            // Each answer's exercise comes from its question, never from the exercise configured
            // last.
            QCOMPARE(row.exercise, exerciseOf[row.questionID]);
            exercises.insert(row.exercise);
        }
        // The round drew from both exercises that had a missed question.
        QCOMPARE(exercises, (std::set<std::string>{"triad", "single"}));
    }

    void twoWindowsBothRecord() {
        // Two models at once on the same history file, as two windows would be.
        Harness one;
        Harness two;
        one.model->history()->setEnabled(true);
        two.model->history()->setEnabled(true);
        playRound(one, QStringLiteral("training"), {true, false, true}, false);
        playRound(two, QStringLiteral("training"), {false, false, true}, false);
        one.model->history()->waitUntilWritten();
        two.model->history()->waitUntilWritten();
        const auto rows = rowsOf(history::defaultHistoryFile());
        // Neither model's writes were lost: two rounds of three answers each.
        QCOMPARE(rows.size(), std::size_t{6});
        std::map<std::string, int> perRound;
        for (const auto& row : rows) ++perRound[row.roundKey];
        QCOMPARE(perRound.size(), std::size_t{2});
        for (const auto& [key, count] : perRound) QCOMPARE(count, 3);
    }

    // ---- Faults ----

    // A file stands where the history's folder should be: nothing can be created there, as
    // in a read-only home (the tests may run as root, who writes into read-only folders).
    void anUnwritablePlaceTurnsRecordingOffWithOneMessage() {
        // A plain file named as the history's folder makes creating that folder fail, which file
        // permissions would not do when running as root.
        QFile blocker(dataHome() + QStringLiteral("/harkwell"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Harness h;
        // Spies before turning recording on, so the fault's one signal is caught.
        QSignalSpy faults(h.model->history(), &PracticeHistory::faultChanged);
        h.model->history()->setEnabled(true);
        playRound(h, QStringLiteral("training"), {true, false, true}, true);
        h.model->history()->waitUntilWritten();
        QTRY_COMPARE(faults.size(), 1);
        QCOMPARE(h.model->history()->fault(), QString::fromUtf8(historyOffText));
        // Practice went on to the end, and goes on.
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        // {true, false, true} leaves one missed question; this round fails to record too, but must
        // not raise the fault a second time.
        h.model->practiseMissed();
        answerAll(h, {true}, false);
        QCOMPARE(h.phase(), QStringLiteral("ended"));
        runPostedWork();
        QCOMPARE(faults.size(), 1);
        // Recording stays on: the fault does not turn the user's choice off.
        QVERIFY(h.model->history()->enabled());
    }

    // A file of 8192 'x' bytes at the history's place, which does not open as a database.
    void aDamagedFileIsMovedAsideAndAFreshOneBegun() {
        const auto file = history::defaultHistoryFile();
        std::filesystem::create_directories(file.parent_path());
        {
            QFile damaged(QString::fromStdString(file.string()));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(8192, 'x'));
        }
        Harness h;
        h.model->history()->setEnabled(true);
        playRound(h, QStringLiteral("training"), {true, true, false}, false);
        h.model->history()->waitUntilWritten();
        QTRY_COMPARE(h.model->history()->fault(), QString::fromUtf8(historyDamagedText));
        // The fresh file holds only this round's three answers.
        QCOMPARE(rowsOf(file).size(), std::size_t{3});
        int movedAside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind("history.sqlite.damaged-", 0) == 0) ++movedAside;
        QCOMPARE(movedAside, 1);
    }

    // ---- Export and deletion ----

    void exportWritesAHeaderAndOneRowPerAnswer() {
        Harness h;
        h.model->history()->setEnabled(true);
        playRound(h, QStringLiteral("training"), {true, false, true}, false);
        const QString target = root_ + QStringLiteral("/exported.csv");
        h.model->history()->exportTo(QUrl::fromLocalFile(target));
        QTRY_VERIFY(!h.model->history()->busy());
        QCOMPARE(h.model->history()->outcome(), QString::fromUtf8(historyExportedText));
        QFile csv(target);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Split on '\n': the header, three rows and an empty piece after the final newline make
        // five.
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // Four lines ended by CRLF, and nothing after the last.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].startsWith("answered_at,round,position,bank,exercise,filter,mode,question_id"));
        for (int i = 1; i <= 3; ++i) {
            // Each line ends with CRLF, so the '\r' stays at its end after the split.
            QVERIFY(lines[i].endsWith('\r'));
            QVERIFY(lines[i].contains(",builtin,triad,mixed,training,"));
        }
        // The second answer of {true, false, true} was wrong.
        QVERIFY(lines[2].contains(",false,"));
        QVERIFY(lines[4].isEmpty());
        QFile::remove(target);

        // A place that cannot be written: said so, and nothing left behind.
        const QString nowhere = dataHome() + QStringLiteral("/no-such-folder/exported.csv");
        h.model->history()->exportTo(QUrl::fromLocalFile(nowhere));
        QTRY_VERIFY(!h.model->history()->busy());
        QCOMPARE(h.model->history()->outcome(), QString::fromUtf8(historyExportFailedText));
        // A failed export leaves no partial file behind.
        QVERIFY(!QFile::exists(nowhere));
    }

    void exportWithoutAHistoryIsTheHeaderAlone() {
        Harness h;
        const QString target = root_ + QStringLiteral("/empty.csv");
        h.model->history()->exportTo(QUrl::fromLocalFile(target));
        QTRY_VERIFY(!h.model->history()->busy());
        QFile csv(target);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // A history never turned on exports as the header line alone.
        QCOMPARE(csv.readAll().count('\n'), 1);
        QFile::remove(target);
        // Exporting does not create the history file.
        QVERIFY(!std::filesystem::exists(history::defaultHistoryFile()));
    }

    void deleteAllRemovesTheAnswersFromTheFile_data() {
        QTest::addColumn<bool>("keepOn");
        QTest::newRow("while on") << true;
        QTest::newRow("after turning it off") << false;
    }
    void deleteAllRemovesTheAnswersFromTheFile() {
        QFETCH(bool, keepOn);
        const auto file = history::defaultHistoryFile();
        Harness h;
        h.model->history()->setEnabled(true);
        playRound(h, QStringLiteral("training"), {true, false, true}, false);
        h.model->history()->waitUntilWritten();
        const auto rows = rowsOf(file);
        QCOMPARE(rows.size(), std::size_t{3});
        // The round's key, as raw bytes to look for in the files after deletion.
        const QByteArray roundKey = QByteArray::fromStdString(rows[0].roundKey);
        if (!keepOn) h.model->history()->setEnabled(false);

        h.model->history()->deleteAll();
        QTRY_VERIFY(!h.model->history()->busy());
        QCOMPARE(h.model->history()->outcome(), QString::fromUtf8(historyDeletedText));
        if (keepOn) {
            // While on, the file stays but holds no answers.
            QVERIFY(rowsOf(file).empty());
            // Still recording afterwards.
            h.model->startRound();
            answerAll(h, {true, true, true}, false);
            h.model->history()->waitUntilWritten();
            QCOMPARE(rowsOf(file).size(), std::size_t{3});
        } else {
            // When off, the file itself is removed.
            QVERIFY(!std::filesystem::exists(file));
        }
        // Not hidden but gone: no byte of the deleted round is left in the file or its log.
        for (const char* suffix : {"", "-wal"}) {
            auto path = file;
            path += suffix;
            QVERIFY2(!fileBytes(path).contains(roundKey), suffix);
        }
    }

    // ---- The user's choices ----

    void choicesLastAcrossANewModel() {
        {
            Harness h;
            // Declining answers the offer and leaves the history off.
            h.model->history()->declineOffer();
            QVERIFY(h.model->history()->offerAnswered());
            QVERIFY(!h.model->history()->enabled());
        }
        {
            Harness h;
            QVERIFY(h.model->history()->offerAnswered());
            QVERIFY(!h.model->history()->enabled());
            QSignalSpy changed(h.model->history(), &PracticeHistory::enabledChanged);
            h.model->history()->setEnabled(true);
            // Turning it on signals once.
            QCOMPARE(changed.size(), 1);
        }
        {
            Harness h;
            // The choice read back from the settings by a new model.
            QVERIFY(h.model->history()->enabled());
            // Recording at once, without being turned on again.
            playRound(h, QStringLiteral("training"), {true, true, true}, false);
            h.model->history()->waitUntilWritten();
            QCOMPARE(rowsOf(history::defaultHistoryFile()).size(), std::size_t{3});
            h.model->history()->setEnabled(false);
        }
        {
            Harness h;
            QVERIFY(!h.model->history()->enabled());
            playRound(h, QStringLiteral("training"), {true, true, true}, false);
            h.model->history()->waitUntilWritten();
            // Turning it off keeps earlier answers and records nothing new: still the three
            // earlier rows.
            QCOMPARE(rowsOf(history::defaultHistoryFile()).size(), std::size_t{3});
        }
        // Cleared settings make the next model a first start again, with the offer open.
        QSettings().clear();
        {
            // Accepting the offer turns the history on and answers it.
            Harness h;
            h.model->history()->acceptOffer();
            QVERIFY(h.model->history()->enabled());
            QVERIFY(h.model->history()->offerAnswered());
        }
        Harness h;
        QVERIFY(h.model->history()->enabled());
        QVERIFY(h.model->history()->offerAnswered());
    }

private:
    // The folder that init() sets as XDG_DATA_HOME.
    QString dataHome() const { return root_ + QStringLiteral("/data"); }

    // A teacher's bank, "school.week-1", with an exercise "intervals" (filter "harmonic").
    void installTeacherBank() const {
        // The bank's source file, whose path comes from the build's HARKWELL_TEACHER_BANK.
        QFile source(QStringLiteral(HARKWELL_TEACHER_BANK));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(QDir().mkpath(dataHome() + QStringLiteral("/harkwell/banks")));
        QFile bank(dataHome() + QStringLiteral("/harkwell/banks/week-1.json"));
        QVERIFY(bank.open(QIODevice::WriteOnly));
        // The "@TITLE@" placeholder is replaced with a title before the bank is written.
        bank.write(source.readAll().replace("@TITLE@", "第一周音程"));
    }

    // Answers the current round's questions from the current one on, right or wrong as
    // `right` says, each after hearing it, with a listen-again before and a replay after each
    // answer when `replays` (practice rounds only).
    static void answerAll(Harness& h, const std::vector<bool>& right, bool replays) {
        // `right` must hold one entry per question left, since the round must have ended after the
        // last.
        for (const bool correct : right) {
            QVERIFY(h.hearBothParts());
            if (replays) {
                // A listen-again counts as a replay of the question; the Review play after the
                // answer does not.
                h.model->play(Training::PlaybackPurpose::Practice);
                QVERIFY(h.hearBothParts());
            }
            h.model->answer(correct ? h.correctAnswer() : h.wrongAnswer());
            if (replays) {
                h.model->play(Training::PlaybackPurpose::Review);
                QVERIFY(h.hearBothParts());
            }
            h.model->nextQuestion();
        }
        QCOMPARE(h.phase(), QStringLiteral("ended"));
    }

    static void playRound(Harness& h, const QString& mode, const std::vector<bool>& right, bool replays) {
        h.startRound(mode);
        // The round's question count must match `right`, so a change to the test bank shows here,
        // not as a stray failure later.
        QCOMPARE(h.flow().questionCount(), static_cast<int>(right.size()));
        answerAll(h, right, replays);
    }

    QString root_;
};

// Its own main() in place of HARKWELL_MODEL_TEST_MAIN: the environment must be set before
// QCoreApplication and Qt read it.
int main(int argc, char** argv) {
    // A home and XDG folders of the test's own, set before Qt reads any of them.
    QTemporaryDir root;
    // Without a temporary folder the tests would write into the user's real folders, so it stops
    // with 2.
    if (!root.isValid()) return 2;
    const QString base = root.path();
    for (const auto& [name, folder] :
         std::initializer_list<std::pair<const char*, const char*>>{{"HOME", "/home"},
                                                                    {"XDG_CONFIG_HOME", "/config"},
                                                                    {"XDG_DATA_HOME", "/data"},
                                                                    {"XDG_CACHE_HOME", "/cache"},
                                                                    {"XDG_STATE_HOME", "/state"}}) {
        QDir().mkpath(base + QString::fromLatin1(folder));
        // Each variable names a folder under the root, made before it is set.
        qputenv(name, (base + QString::fromLatin1(folder)).toUtf8());
    }
    QCoreApplication application(argc, argv);
    // This points XDG_DATA_HOME at another temporary folder; init() sets it back under the root
    // before each slot.
    harkwell::testsupport::useTestSettings("PracticeHistoryTests");
    PracticeHistoryTests testCase(base);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&testCase, argc, argv);
}

#include "PracticeHistoryTests.moc"

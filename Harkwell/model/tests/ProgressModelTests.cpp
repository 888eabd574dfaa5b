// SPDX-License-Identifier: MIT
// The progress screen's model over a real history file in a temporary folder: the counts of
// each window, the trend, the confusions with the options' labels, the weakest items and
// their sound; no file, and a damaged one. Then the weak-spot rounds it makes possible.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "ModelTestSupport.hpp"
#include "history/HistoryStore.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

namespace {

constexpr std::int64_t msPerDay = 86'400'000;

// One answer to a question of the test catalog's triads.
history::AnswerRecord answerTo(const ear::Question& question, std::optional<std::string> chosen,
                               std::int64_t atMs, const std::string& exercise = "triad") {
    static int round = 0;
    history::RoundInfo info{"round-" + std::to_string(++round), "builtin", exercise, "mixed", "normal"};
    const bool correct = chosen && *chosen == question.answer;
    return history::answerRecord(info, 0, question, chosen, correct, 1200, 0, atMs);
}

class ProgressModelTests : public QObject {
    Q_OBJECT

    QTemporaryDir data_;

    std::filesystem::path historyFile() const {
        return std::filesystem::path(data_.path().toStdString()) / "harkwell" / "history.sqlite";
    }

    static bool reloaded(ProgressModel& progress) {
        QSignalSpy loaded(&progress, &ProgressModel::loaded);
        progress.reload();
        return loaded.wait(10000);
    }

    static QVariantMap exercise(const ProgressModel& progress, const QString& key) {
        for (const auto& entry : progress.exercises()) {
            if (entry.toMap().value(QStringLiteral("key")).toString() == key) return entry.toMap();
        }
        return {};
    }

    static QPair<qlonglong, qlonglong> tally(const QVariantMap& exercise, const char* window) {
        const QVariantMap map = exercise.value(QString::fromLatin1(window)).toMap();
        return {map.value(QStringLiteral("asked")).toLongLong(),
                map.value(QStringLiteral("right")).toLongLong()};
    }

private slots:
    void initTestCase() {
        useTestSettings("ProgressModelTests");
        QVERIFY(data_.isValid());
        // The model finds the history where the program would: under XDG_DATA_HOME.
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }

    void init() { std::filesystem::remove_all(historyFile().parent_path()); }

    // With no file, an empty history, and reading it creates none.
    void noFileIsAnEmptyHistory() {
        Harness h;
        QVERIFY(reloaded(*h.model->progress()));
        const ProgressModel& progress = *h.model->progress();
        QVERIFY(!progress.hasHistory());
        QCOMPARE(progress.errorMessage(), QString());
        QVERIFY(progress.exercises().isEmpty());
        QVERIFY(progress.trend().isEmpty());
        QVERIFY(!std::filesystem::exists(historyFile().parent_path()));
        // Nothing to draw from: no weak-spot round starts.
        h.model->openCategory(QStringLiteral("triad"));
        h.model->practiseWeakSpots(false);
        QTest::qWait(50);
        QCOMPARE(h.model->screenValue(), AppModel::Screen::configuration);
    }

    // Not a database: a message, no figures, and the file left as it was.
    void damagedFileShowsAMessage() {
        std::filesystem::create_directories(historyFile().parent_path());
        const QByteArray junk(8192, 'x');
        {
            QFile file(QString::fromStdString(historyFile().string()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        Harness h;
        QVERIFY(reloaded(*h.model->progress()));
        const ProgressModel& progress = *h.model->progress();
        QVERIFY(!progress.hasHistory());
        QVERIFY(!progress.errorMessage().isEmpty());
        QVERIFY(progress.exercises().isEmpty());
        QFile file(QString::fromStdString(historyFile().string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), junk);
    }

    // An export or a deletion finishing re-reads the history by itself: after "Delete all
    // history" the screen and the weak-spot buttons show none.
    void finishingADeletionRereadsTheHistory_data() {
        QTest::addColumn<bool>("keepOn");
        QTest::newRow("while on") << true;
        QTest::newRow("after turning it off") << false;
    }
    void finishingADeletionRereadsTheHistory() {
        QFETCH(bool, keepOn);
        {
            history::HistoryStore store(historyFile());
            const ear::Catalog catalog = testCatalog();
            store.recordAll({answerTo(catalog.bank(ear::TrainingCategory::triad)[0], "minor",
                                      history::utcNowMs() - msPerDay)});
        }
        Harness h;
        h.model->history()->setEnabled(keepOn);
        ProgressModel& progress = *h.model->progress();
        QTRY_VERIFY(progress.hasHistory());
        QTRY_VERIFY(!progress.loading());
        h.model->history()->deleteAll();
        QTRY_VERIFY(!h.model->history()->busy());
        QTRY_VERIFY(!progress.hasHistory());
        QVERIFY(progress.exercises().isEmpty());
    }

    // Each window counts its own answers; the trend puts them on their days; the confusions
    // name the options; the weakest items play.
    void countsTrendConfusionsAndWeakItems() {
        Harness h;
        ProgressModel& progress = *h.model->progress();
        const ear::Catalog catalog = testCatalog();
        const auto& triads = catalog.bank(ear::TrainingCategory::triad);
        const ear::Question& major = triads[0];  // t1
        const ear::Question& minor = triads[1];  // t2
        const std::int64_t session = progress.sessionStartMs();
        const std::int64_t midnight = QDate::currentDate().startOfDay().toMSecsSinceEpoch();
        const std::int64_t earlierToday = midnight + (session - midnight) / 2;
        {
            history::HistoryStore store(historyFile());
            std::vector<history::AnswerRecord> answers;
            // 20 days ago: four, three right, t1 once called minor.
            for (int i = 0; i < 3; ++i)
                answers.push_back(answerTo(triads[static_cast<std::size_t>(i)],
                                           triads[static_cast<std::size_t>(i)].answer,
                                           midnight - 20 * msPerDay + 3'600'000));
            answers.push_back(answerTo(major, "minor", midnight - 20 * msPerDay + 3'700'000));
            // 3 days ago: three, one right, t1 called minor once more, t2 timed out.
            answers.push_back(answerTo(major, "minor", midnight - 3 * msPerDay + 3'600'000));
            answers.push_back(answerTo(minor, std::nullopt, midnight - 3 * msPerDay + 3'700'000));
            answers.push_back(answerTo(minor, "minor", midnight - 3 * msPerDay + 3'800'000));
            // Today before this session: two right.
            answers.push_back(answerTo(major, "major", earlierToday));
            answers.push_back(answerTo(minor, "minor", earlierToday));
            // This session: one wrong; and another exercise.
            answers.push_back(answerTo(major, "augmented", session + 10));
            ear::Question tone = major;
            tone.id = "f1";
            tone.category = ear::TrainingCategory::frequency;
            answers.push_back(answerTo(tone, tone.answer, session + 20, "frequency"));
            store.recordAll(answers);
        }
        QVERIFY(reloaded(progress));
        QVERIFY(progress.hasHistory());
        QCOMPARE(progress.exercises().size(), 2);

        const QVariantMap triad = exercise(progress, QStringLiteral("builtin/triad"));
        QCOMPARE(triad.value(QStringLiteral("title")).toString(), QStringLiteral("三和弦听辨"));
        using Pair = QPair<qlonglong, qlonglong>;
        QCOMPARE(tally(triad, "session"), Pair(1, 0));
        QCOMPARE(tally(triad, "today"), Pair(3, 2));
        QCOMPARE(tally(triad, "week"), Pair(6, 3));
        QCOMPARE(tally(triad, "allTime"), Pair(10, 6));
        QCOMPARE(triad.value(QStringLiteral("allTime")).toMap().value(QStringLiteral("percent")).toInt(), 60);
        const QVariantMap frequency = exercise(progress, QStringLiteral("builtin/frequency"));
        QCOMPARE(frequency.value(QStringLiteral("title")).toString(), QStringLiteral("频率识别"));
        QCOMPARE(tally(frequency, "session"), Pair(1, 1));

        progress.setExercise(QStringLiteral("builtin/triad"));
        const QVariantList trend = progress.trend();
        QCOMPARE(trend.size(), ProgressReport::trendDays);
        const auto asked = [&](int daysAgo) {
            return trend[trend.size() - 1 - daysAgo].toMap().value(QStringLiteral("asked")).toInt();
        };
        QCOMPARE(asked(0), 3);
        QCOMPARE(asked(3), 3);
        QCOMPARE(asked(20), 4);
        QCOMPARE(asked(1), 0);
        QCOMPARE(trend.back().toMap().value(QStringLiteral("accuracy")).toDouble(), 2.0 / 3.0);
        QCOMPARE(trend[trend.size() - 2].toMap().value(QStringLiteral("accuracy")).toDouble(), -1.0);

        // Wrong answers only, most frequent first, by the options' labels.
        const QVariantList confusions = progress.confusions();
        QCOMPARE(confusions.size(), 3);
        const QVariantMap first = confusions[0].toMap();
        QCOMPARE(first.value(QStringLiteral("answerLabel")).toString(), QStringLiteral("大三和弦"));
        QCOMPARE(first.value(QStringLiteral("chosenLabel")).toString(), QStringLiteral("小三和弦"));
        QCOMPARE(first.value(QStringLiteral("times")).toInt(), 2);
        bool timeOutListed = false;
        for (const auto& entry : confusions) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("timedOut")).toBool()) {
                timeOutListed = true;
                QCOMPARE(map.value(QStringLiteral("answerLabel")).toString(), QStringLiteral("小三和弦"));
                QCOMPARE(map.value(QStringLiteral("times")).toInt(), 1);
            }
        }
        QVERIFY(timeOutListed);

        // t1 is missed most; it plays through the round's own hearing.
        const QVariantList weak = progress.weakItems();
        QVERIFY(!weak.isEmpty());
        QCOMPARE(weak[0].toMap().value(QStringLiteral("missed")).toInt(), 3);
        QCOMPARE(weak[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("C 大三和弦"));
        QVERIFY(weak[0].toMap().value(QStringLiteral("playable")).toBool());
        const std::size_t before = h.audio->scheduled().size();
        progress.play(0);
        QCOMPARE(progress.playingItem(), 0);
        QVERIFY(h.waitForBuffer(before + 1));
        QVERIFY(h.playingLevel(referenceLevel));
        QVERIFY(h.audio->completeCurrent());
        QVERIFY(h.waitForBuffer(before + 2));
        QVERIFY(h.playingLevel(targetLevel));
        QVERIFY(h.audio->completeCurrent());
        QTRY_COMPARE(progress.playingItem(), -1);
        QCOMPARE(progress.playbackError(), QString());

        // On the screen, the window leaving the foreground silences an item.
        h.model->showProgress();
        QTRY_VERIFY(!progress.loading());
        const std::size_t heard = h.audio->scheduled().size();
        progress.play(0);
        QVERIFY(h.waitForBuffer(heard + 1));
        h.model->pauseForInterruption();
        QCOMPARE(progress.playingItem(), -1);
        QVERIFY(!h.audio->isPlaying());
    }

    // A weak-spot round comes from the chosen exercise's pool, and a question missed in it comes
    // back later in the round; in an ordinary round it does not.
    void weakSpotRoundBringsMissedQuestionsBack() {
        {
            history::HistoryStore store(historyFile());
            const ear::Catalog catalog = testCatalog();
            const auto& triads = catalog.bank(ear::TrainingCategory::triad);
            store.recordAll({answerTo(triads[0], "minor", history::utcNowMs() - msPerDay)});
        }
        Harness h;
        QTRY_VERIFY(h.model->progress()->hasHistory());

        h.model->openCategory(QStringLiteral("triad"));
        h.model->setMode(Training::TrainingMode::Training);
        const std::size_t before = h.audio->scheduled().size();
        h.model->practiseWeakSpots(false);
        QTRY_COMPARE(h.model->screenValue(), AppModel::Screen::session);
        QVERIFY(h.model->weakSpotRound());
        QCOMPARE(h.flow().state().questions().size(), std::size_t{3});
        // The round started while the history was read: its first sound may already play.
        QVERIFY(h.waitForBuffer(before + 1));
        QVERIFY(h.audio->completeCurrent());
        QVERIFY(h.waitForBuffer(before + 2));
        QVERIFY(h.audio->completeCurrent());
        QTRY_VERIFY(h.flow().canAnswer());
        const std::string missedID = h.flow().state().currentQuestion()->id;
        h.model->answer(h.wrongAnswer());
        QCOMPARE(h.flow().state().questions().size(), std::size_t{4});
        QCOMPARE(h.flow().state().questions().back().id, missedID);
        QCOMPARE(h.flow().questionCount(), 4);

        // An ordinary round keeps its length.
        h.model->goHome();
        QVERIFY(!h.model->weakSpotRound());
        h.startRound(QStringLiteral("training"));
        QVERIFY(h.hearBothParts());
        h.model->answer(h.wrongAnswer());
        QCOMPARE(h.flow().state().questions().size(), std::size_t{3});

        // Across every exercise, from the home screen: the round is named for what it is
        // drawn from, and the next ordinary round for its exercise again.
        h.model->goHome();
        h.model->practiseWeakSpots(true);
        QTRY_COMPARE(h.model->screenValue(), AppModel::Screen::session);
        QVERIFY(h.model->weakSpotRound());
        QCOMPARE(h.model->roundTitleParts(),
                 QStringList({QStringLiteral("练习薄弱项"), QStringLiteral("全部练习")}));
        h.model->goHome();
        h.model->openCategory(QStringLiteral("triad"));
        QCOMPARE(h.model->roundTitleParts(), QStringList({QStringLiteral("三和弦听辨")}));
    }
};

}  // namespace

QTEST_GUILESS_MAIN(ProgressModelTests)
#include "ProgressModelTests.moc"

// SPDX-License-Identifier: MIT
// Question banks in the application model: a teacher's bank dropped into the user's data
// folder becomes a card after the catalog's and plays whole rounds like any other exercise; a
// broken bank is named with its JSON Pointer; a user's bank replaces a system bank of its id.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>

#include "ModelTestSupport.hpp"
#include "TranslationTable.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

namespace {

// An interval drill as a teacher writes it (TeacherBank.json): two harmonic intervals (two-note
// chords) and one melodic (two one-note chords), none with a reference; its title in Chinese is
// `title`.
QByteArray teacherBank(const char* title) {
    // Reads the bank file whose path the build defines; if it can't be read, qFatal aborts the
    // whole run rather than one test, since every bank written below is made from this text.
    QFile file(QStringLiteral(HARKWELL_TEACHER_BANK));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", HARKWELL_TEACHER_BANK);
    // Each @TITLE@ placeholder gets the given title, so one file yields banks told apart by title,
    // e.g. 第一周音程 for the user's copy and 旧版第一周 for the system's copy of the same id.
    return file.readAll().replace("@TITLE@", title);
}

// The teacher's bank under another title and id, with the given texts of it replaced.
QByteArray variantOf(const char* title, const char* id,
                     std::initializer_list<std::pair<const char*, const char*>> replacements = {}) {
    QByteArray text = teacherBank(title);
    // Swapping the id changes the card it makes: "school.other" gives the card
    // "school.other/intervals" that the ordering test expects at position 5.
    text.replace("school.week-1", id);
    // Replacements run in the given order after the title and id are set, and each one replaces
    // every match in the text.
    for (const auto& [from, to] : replacements) text.replace(from, to);
    return text;
}

QByteArray otherBank() { return variantOf("系统题库", "school.other"); }

// A test that all students take alike: every round draws the same questions in the same order,
// and 80 % of the answers pass.
QByteArray seededBank() {
    // Puts roundSeed and passMark right after the version field, whose value changes from 3 to 1
    // in the same step; the tests expect this card to draw the same order every round and to
    // report a pass mark of 80.
    return variantOf("小测验", "school.test",
                     {{R"("version": 3,)", R"("version": 1, "roundSeed": 42, "passMark": 80,)"}});
}

QByteArray brokenBank() {
    // The failure test expects the pointer /exercises/0/questions/1/answer and the message that
    // "p9" names no option, so this replacement must land on that answer.
    return variantOf("坏题库", "school.broken", {{R"("answer": "p4")", R"("answer": "p9")"}});
}

// Card ids are the bank id and the exercise id joined by a slash, as in the other cards this file
// checks.
const QString teacherCard = QStringLiteral("school.week-1/intervals");

}  // namespace

class BankModelTests : public QObject {
    Q_OBJECT

    QTemporaryDir data;

    // A QVERIFY here returns only from this helper; the failure is still recorded against the
    // running test.
    void write(const QString& folder, const QString& name, const QByteArray& text) {
        QVERIFY(QDir().mkpath(data.filePath(folder)));
        QFile file(data.filePath(folder + QLatin1Char('/') + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Comparing the bytes written with the size catches a short write that would leave a
        // truncated bank on disk.
        QCOMPARE(file.write(text), text.size());
    }

    // A model over the test catalog and the bank folders of this test's environment, once
    // its banks are in.
    std::unique_ptr<Harness> harness() {
        // Each test gets a fresh harness, so banks are read again from the folders set in
        // initTestCase; null means the banks never finished loading, which callers turn into a
        // QVERIFY failure.
        auto h = std::make_unique<Harness>(testCatalog, installedBanks);
        if (!h->waitForBanks()) return nullptr;
        return h;
    }

    // Ids come back in the model's display order, which the ordering test checks position by
    // position.
    static QStringList cardIDs(const AppModel& model) {
        QStringList ids;
        for (const auto& card : model.categories())
            ids << card.toMap().value(QStringLiteral("id")).toString();
        return ids;
    }

private slots:
    void initTestCase() {
        // The temporary directory must exist before any bank is written into it.
        QVERIFY(data.isValid());
        write(QStringLiteral("user/harkwell/banks"), QStringLiteral("week-1.json"),
              teacherBank("第一周音程"));
        write(QStringLiteral("user/harkwell/banks"), QStringLiteral("broken.json"), brokenBank());
        write(QStringLiteral("user/harkwell/banks"), QStringLiteral("z-test.json"), seededBank());
        write(QStringLiteral("system/harkwell/banks"), QStringLiteral("week-1.json"),
              teacherBank("旧版第一周"));
        write(QStringLiteral("system/harkwell/banks"), QStringLiteral("other.json"), otherBank());
        // The XDG variables point the user and system data folders at the temporary directory;
        // both folders hold a week-1.json with the same id, so the replacement rule can be seen.
        qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("user")).toUtf8());
        qputenv("XDG_DATA_DIRS", data.filePath(QStringLiteral("system")).toUtf8());
    }

    // Runs before each test; the whole-round test switches to English, so every other test starts
    // from Chinese again.
    void init() { Localization::instance()->setLanguage(QStringLiteral("zh")); }

    void bankCardsFollowTheCatalogsAndTheUsersBankReplacesTheSystems() {
        const auto h = harness();
        QVERIFY(h);
        const QStringList ids = cardIDs(*h->model);
        // The catalog's first, as they were; then the user's banks by file name, then the
        // system's other one.
        QCOMPARE(ids.mid(0, 3), (QStringList{"single", "triad", "frequency"}));
        // Checking the size first lets a short list fail cleanly instead of tripping at() on an
        // index out of range.
        QVERIFY(ids.size() >= 6);
        QCOMPARE(ids.at(3), teacherCard);
        QCOMPARE(ids.at(4), QStringLiteral("school.test/intervals"));
        QCOMPARE(ids.at(5), QStringLiteral("school.other/intervals"));
        // The id present in both folders must yield exactly one card.
        QCOMPARE(ids.count(teacherCard), 1);
        // The title 第一周音程 shows the user's copy won, since the system copy of this id is titled
        // 旧版第一周.
        QVERIFY(hasFields(
            h->model->categories().at(3).toMap(),
            {{"title", QStringLiteral("第一周音程")}, {"meta", QStringLiteral("纯四度 / 纯五度")}}));
        QVERIFY(!h->model->categories()
                     .at(4)
                     .toMap()
                     .value(QStringLiteral("title"))
                     .toString()
                     .contains(QStringLiteral("旧版")));
    }

    void brokenBankIsNamedWithItsPointerAndEverythingElseWorks() {
        const auto h = harness();
        QVERIFY(h);
        // Only broken.json fails; the seeded bank and the system's other bank load alongside it.
        QCOMPARE(h->model->bankFailureCount(), 1);
        const QVariantMap failure = h->model->bankFailures().at(0).toMap();
        QVERIFY(
            hasFields(failure, {
                                   {"file", QStringLiteral("broken.json")},
                                   {"folder", data.filePath(QStringLiteral("user/harkwell/banks"))},
                                   {"pointer", QStringLiteral("/exercises/0/questions/1/answer")},
                                   {"text", QStringLiteral("broken.json: /exercises/0/questions/1/answer: "
                                                           "\"p9\" is not the id of any option")},
                               }));
        // A bank that fails gives no card at all.
        QVERIFY(!cardIDs(*h->model).contains(QStringLiteral("school.broken/intervals")));
        // The catalog's exercises and the good bank still play.
        for (const QString& card : {QStringLiteral("triad"), teacherCard}) {
            h->model->openCategory(card);
            QVERIFY2(h->model->distinctQuestionCount() > 0, qPrintable(card));
        }
    }

    void bankWithARoundSeedDrawsTheSameRoundEachTime() {
        const auto h = harness();
        QVERIFY(h);
        QStringList first;
        // goHome between rounds makes each startRound begin from a fresh draw, so the seed alone
        // has to keep the order.
        for (int round = 0; round < 4; ++round) {
            h->startRound(QStringLiteral("training"), QStringLiteral("school.test/intervals"));
            QStringList order;
            for (const auto& question : h->flow().state().questions())
                order << QString::fromStdString(question.id);
            // Three questions: the bank's two harmonic intervals and its one melodic interval.
            QCOMPARE(order.size(), 3);
            if (round == 0) first = order;
            QCOMPARE(order, first);
            h->model->goHome();
        }
    }

    void thePassMarkIsTheChosenBanksOwn() {
        const auto h = harness();
        QVERIFY(h);
        // -1 stands for no pass mark: only the seeded bank sets one; the teacher's bank and the
        // catalog's triad card do not.
        const std::pair<QString, int> cards[] = {
            {QStringLiteral("school.test/intervals"), 80}, {teacherCard, -1}, {QStringLiteral("triad"), -1}};
        for (const auto& [card, mark] : cards) {
            h->model->openCategory(card);
            QCOMPARE(h->model->passMark(), mark);
        }
    }

    void bankTextsNeverChangeTheProgramsOwn() {
        // 第七周 gets two English texts and the test expects the first to stay; 完成 already has the
        // program's "Done", which a bank's "Finished" must not replace.
        const TranslationPair pairs[] = {{QStringLiteral("完成"), QStringLiteral("Finished")},
                                         {QStringLiteral("第七周"), QStringLiteral("Week 7")},
                                         {QStringLiteral("第七周"), QStringLiteral("Seventh Week")}};
        addTranslations(pairs);
        QCOMPARE(translateToEnglish(QStringLiteral("完成")), QStringLiteral("Done"));
        QCOMPARE(translateToEnglish(QStringLiteral("第七周")), QStringLiteral("Week 7"));
    }

    void wholeRoundPlaysInEachModeAndLanguage_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("language");
        // Four rows: normal and training, each in Chinese and in English.
        for (const char* mode : {"normal", "training"}) {
            for (const char* language : {"zh", "en"}) {
                QTest::addRow("%s, %s", mode, language)
                    << QString::fromLatin1(mode) << QString::fromLatin1(language);
            }
        }
    }

    void wholeRoundPlaysInEachModeAndLanguage() {
        QFETCH(QString, mode);
        QFETCH(QString, language);
        const bool english = language == QLatin1String("en");
        // The language is set before the harness is built, so the model starts in it.
        Localization::instance()->setLanguage(language);
        const auto h = harness();
        QVERIFY(h);

        h->model->openCategory(teacherCard);
        QCOMPARE(h->model->category(), teacherCard);
        // Opening a card selects the "mixed" filter first.
        QCOMPARE(h->model->filterID(), QStringLiteral("mixed"));
        QCOMPARE(h->model->distinctQuestionCount(), 3);
        const auto filters = h->model->contentFilters();
        QCOMPARE(filters.size(), 2);
        QCOMPARE(localized(filters.at(1).toMap().value(QStringLiteral("label")).toString()),
                 english ? QStringLiteral("Harmonic") : QStringLiteral("和声音程"));
        // The title parts keep the bank's Chinese title; roundStatus below shows it translated
        // (Week 1 Intervals) when English is chosen.
        QCOMPARE(h->model->roundTitleParts(), QStringList{QStringLiteral("第一周音程")});

        h->startRound(mode, teacherCard);
        QCOMPARE(h->flow().questionCount(), 3);
        QVERIFY(h->model->roundStatus().startsWith(english ? QStringLiteral("Week 1 Intervals · 1 / 3")
                                                           : QStringLiteral("第一周音程 · 1 / 3")));
        for (int question = 0; question < 3; ++question) {
            // An interval has no reference: its target sounds at once.
            QVERIFY(h->waitForBuffer(static_cast<std::size_t>(question) + 1));
            QVERIFY(h->playingLevel(targetLevel));
            QCOMPARE(h->phase(), QStringLiteral("playing"));
            // Finishing playback moves the phase to answering through the event loop, so QTRY
            // polls for it instead of checking at once.
            QVERIFY(h->audio->completeCurrent());
            QTRY_COMPARE(h->phase(), QStringLiteral("answering"));
            const QString answer = h->correctAnswer();
            h->model->answer(answer);
            QVERIFY(h->resultCorrect());
            // The verdict ends in the interval's name, chosen here by whether the correct answer
            // is p5 or p4.
            QVERIFY(h->model->verdict().endsWith(
                english
                    ? (answer == QLatin1String("p5") ? QStringLiteral("Perfect 5th")
                                                     : QStringLiteral("Perfect 4th"))
                    : (answer == QLatin1String("p5") ? QStringLiteral("纯五度") : QStringLiteral("纯四度"))));
            h->model->nextQuestion();
        }
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::EndOfRound);
        QCOMPARE(h->model->review()->questionCount(), 3);
        QCOMPARE(h->model->review()->correctCount(), 3);
        // No render call may ask for a reference, since none of the bank's intervals has one.
        for (const auto& call : h->renders->calls()) QVERIFY(!call.reference);

        // Replay from the review, and another round of the same card.
        h->model->review()->replay(0);
        // The replay renders a fourth buffer, and the next round's first question makes the fifth.
        QVERIFY(h->waitForBuffer(4));
        QVERIFY(h->playingLevel(targetLevel));
        h->model->startRound();
        QCOMPARE(h->flow().questionCount(), 3);
        QVERIFY(h->waitForBuffer(5));
        QCOMPARE(h->phase(), QStringLiteral("playing"));
    }
};

HARKWELL_MODEL_TEST_MAIN(BankModelTests)
#include "BankModelTests.moc"

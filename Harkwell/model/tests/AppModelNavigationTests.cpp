// SPDX-License-Identifier: MIT
// The model's navigation, the chosen exercise and what the configuration screen reads.
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelTestSupport.hpp"
#include "RenderPool.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;

// Tests AppModel's navigation and choices on a fresh Harness. They cover the starting state, what
// happens when the catalog or the piano recordings cannot be used, moves between screens, and the
// category, filter and mode settings. They also check the round titles, the question pool and the
// maps the views read for filters, modes and the current question. Every slot works through h,
// which init emplaces and cleanup resets, so no test sees another's model, clock or fake audio.
// Rows from the _data slots reach their tests through QFETCH.
class AppModelNavigationTests : public QObject {
    Q_OBJECT

    // A fresh model for every test.
    std::optional<Harness> h;

private slots:
    // Emplacing builds a new default Harness. unreadableBankLeavesNoTraining emplaces again over
    // it with a loader that throws.
    void init() { h.emplace(); }
    // Destroys the model before the next init builds another, so signals, timers and fake audio
    // never leak between slots.
    void cleanup() { h.reset(); }

    // The defaults a new model starts with: Home screen, the triad category, the mixed filter,
    // Normal mode and a clock at 0. The default timings are 10 s to answer and 8 s of reveal
    // pause.
    void startsOnHomeWithTheInitialChoices() {
        QCOMPARE(h->model->screen(), Training::AppScreen::Home);
        QCOMPARE(h->model->category(), QStringLiteral("triad"));
        QCOMPARE(h->model->filterID(), QStringLiteral("mixed"));
        QCOMPARE(h->model->mode(), Training::TrainingMode::Normal);
        QCOMPARE(h->model->now(), 0.0);
        QVERIFY(h->model->hasCatalog());
        QVERIFY(h->model->loadingError().isEmpty());
        QCOMPARE(h->phase(), QStringLiteral("home"));
        QCOMPARE(h->flow().answerSeconds(), 10.0);
        QCOMPARE(h->flow().revealSeconds(), 8.0);
        QVERIFY(!h->model->lastHeard());
        // The output is created but not started.
        QVERIFY(h->audio->calls().empty());

        // The catalog offers three categories and triad is the second, at index 1. Its number
        // field reads "02", which matches that position.
        const auto categories = h->model->categories();
        QCOMPARE(categories.size(), 3);
        const auto triad = categories.at(1).toMap();
        QVERIFY(hasFields(triad, {{"id", "triad"},
                                  {"title", "三和弦听辨"},
                                  {"description", "感受明亮、柔和、紧张与悬念。"},
                                  {"meta", "大三 / 小三 / 增三 / 减三"},
                                  {"number", "02"}}));
    }

    // Each row picks which of the three catalog exception types the loader throws.
    void unreadableBankLeavesNoTraining_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("missing resource") << 0;
        QTest::newRow("undecodable") << 1;
        QTest::newRow("unreadable") << 2;
    }
    void unreadableBankLeavesNoTraining() {
        QFETCH(int, kind);
        // Replaces the default harness with one whose loader throws. Every exception type must end
        // in the same loadingErrorText and an empty model.
        h.emplace([kind]() -> ear::Catalog {
            if (kind == 0) throw ear::CatalogException(ear::CatalogError::missingResource, "catalog.json");
            if (kind == 1) throw ear::CatalogDecodingError("banks.triad[0]", "bad");
            throw ear::CatalogReadError("io");
        });
        // Whatever the exception, loadingError shows the same loadingErrorText, not the
        // exception's own message.
        QCOMPARE(h->model->loadingError(), QString::fromUtf8(loadingErrorText));
        QVERIFY(!h->model->hasCatalog());
        QVERIFY(h->model->categories().isEmpty());
        QVERIFY(h->model->contentFilters().isEmpty());
        QVERIFY(h->model->filteredQuestions().empty());
        QCOMPARE(h->model->distinctQuestionCount(), 0);
        QCOMPARE(h->model->roundTitle(), QStringLiteral("闻澜"));
        // A round from the empty pool ends at once.
        h->model->chooseCategory(QStringLiteral("triad"));
        h->model->startRound();
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        // The error is all the window shows, wherever navigation goes.
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::LoadingError);
    }

    // A non-empty report of unusable piano recordings drops the catalog even while a session runs.
    // It sends the model back to Home, and the window shows only the loading error.
    void unusablePianoRecordingsLeaveNoTrainingEvenMidRound() {
        // An empty report changes nothing.
        h->model->pianoRecordingsUnusable({});
        QVERIFY(h->model->hasCatalog());
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::Home);

        h->model->chooseCategory(QStringLiteral("triad"));
        h->model->startRound();
        QCOMPARE(h->model->screen(), Training::AppScreen::Session);
        // The spy starts after the round began, so it counts only the drop that the report causes.
        QSignalSpy catalog(h->model.get(), &AppModel::catalogChanged);
        h->model->pianoRecordingsUnusable({"piano-60.pcm: larger than 4 MiB"});
        QCOMPARE(catalog.count(), 1);
        QCOMPARE(h->model->loadingError(), QString::fromUtf8(loadingErrorText));
        QVERIFY(!h->model->hasCatalog());
        QVERIFY(h->model->categories().isEmpty());
        QCOMPARE(h->model->screen(), Training::AppScreen::Home);
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::LoadingError);
    }

    void pianoLoadReportsToItsReceiversOnTheirThread() {
        // The shipped recordings are all usable: the report comes, empty, on this thread, also
        // to a receiver that asks after the load has finished; a receiver gone by then hears
        // nothing.
        QObject first;
        // Held through a unique_ptr so it can be destroyed before the load runs. Its callback must
        // then never fire.
        auto gone = std::make_unique<QObject>();
        std::optional<std::vector<std::string>> heard;
        bool goneHeard = false;
        // Checks that the report is delivered on the receiver's own thread, not on the loader's.
        whenPianoSamplesLoaded(&first, [&](const std::vector<std::string>& faults) {
            QCOMPARE(QThread::currentThread(), first.thread());
            heard = faults;
        });
        whenPianoSamplesLoaded(gone.get(), [&](const std::vector<std::string>&) { goneHeard = true; });
        gone.reset();
        // Starts the load only after both receivers have registered, so one is alive and one is
        // gone when the report arrives.
        loadPianoSamplesInBackground();
        // The 30 s timeout leaves room for reading the shipped recordings in the background.
        QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), 30000);
        QVERIFY(heard->empty());
        std::optional<std::vector<std::string>> late;
        QObject second;
        // Registered after the load finished. The stored result must still reach it.
        whenPianoSamplesLoaded(&second, [&](const std::vector<std::string>& faults) { late = faults; });
        QTRY_VERIFY(late.has_value());
        // Checked last, after both reports have been processed, so a late delivery to the
        // destroyed receiver would already have shown.
        QVERIFY(!goneHeard);
    }

    void shownScreenFollowsNavigationAndTheEndOfTheRound() {
        // Counts changes only, not the starting Home. The four expected are FrequencyModes,
        // Configuration, EndOfRound and Home again.
        QSignalSpy shown(h->model.get(), &AppModel::shownScreenChanged);
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::Home);
        h->model->openCategory(QStringLiteral("frequency"));
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::FrequencyModes);
        h->model->chooseCategory(QStringLiteral("single"));
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::Configuration);
        // The empty pool ends the round before the session screen is shown.
        h->model->startRound();
        // screen() stays on Session while shownScreen() reports EndOfRound, so the two can differ.
        QCOMPARE(h->model->screen(), Training::AppScreen::Session);
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::EndOfRound);
        h->model->goHome();
        QCOMPARE(h->model->shownScreen(), Training::ShownScreen::Home);
        QCOMPARE(shown.count(), 4);
    }

    void titlesAndModesAsTheViewsShowThem() {
        h->model->chooseCategory(QStringLiteral("eq"));
        // A category with a parent entry gets a two-part title, joined by " · ".
        QCOMPARE(h->model->roundTitle(), QStringLiteral("频率 / EQ · EQ 频段识别"));
        QCOMPARE(h->model->roundTitleParts(), (QStringList{"频率 / EQ", "EQ 频段识别"}));
        h->model->chooseCategory(QStringLiteral("triad"));
        QCOMPARE(h->model->roundTitleParts(), QStringList{"三和弦听辨"});
        QCOMPARE(h->model->phaseTitle(), QStringLiteral("专注每一次聆听"));

        const auto modes = h->model->modes();
        QCOMPARE(modes.size(), 2);
        // For every entry, setting its mode must take effect. Its id must equal the raw value of
        // modeValue() for that mode.
        for (const auto& entry : modes) {
            const auto mode = static_cast<Training::TrainingMode>(entry.toMap().value("mode").toInt());
            h->model->setMode(mode);
            QCOMPARE(h->model->mode(), mode);
            QCOMPARE(entry.toMap().value("id").toString(),
                     QString::fromUtf8(ear::rawValue(h->model->modeValue()).data()));
        }
    }

    // Rows for each kind of title: a plain one, a parent plus child, eq under the frequency entry,
    // and seventh with no entry, which falls back to the same title shown when no catalog loaded.
    void roundTitle_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("triad") << "triad"
                               << "三和弦听辨" << QStringList{"三和弦听辨"};
        QTest::newRow("frequency") << "frequency"
                                   << "频率 / EQ · 频率识别" << QStringList{"频率 / EQ", "频率识别"};
        QTest::newRow("eq shares the frequency entry")
            << "eq"
            << "频率 / EQ · EQ 频段识别" << QStringList{"频率 / EQ", "EQ 频段识别"};
        QTest::newRow("no entry") << "seventh"
                                  << "闻澜" << QStringList{"闻澜"};
    }
    void roundTitle() {
        QFETCH(QString, category);
        QFETCH(QString, title);
        QFETCH(QStringList, parts);
        h->model->chooseCategory(category);
        QCOMPARE(h->model->roundTitle(), title);
        // The parts are translated one by one.
        const QStringList shownParts = h->model->roundTitleParts();
        // On failure the message prints the actual parts joined by " | ".
        QVERIFY2(shownParts == parts, qPrintable(shownParts.join(QStringLiteral(" | "))));
    }

    // The frequency card opens FrequencyModes and leaves the category unchanged. Unknown and empty
    // ids stay on Home, so the category stays "single" in those rows too.
    void openCategory_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Training::AppScreen>("screen");
        QTest::addColumn<QString>("category");
        QTest::newRow("frequency card") << "frequency" << Training::AppScreen::FrequencyModes << "single";
        QTest::newRow("eq") << "eq" << Training::AppScreen::Configuration << "eq";
        QTest::newRow("triad") << "triad" << Training::AppScreen::Configuration << "triad";
        QTest::newRow("progression") << "progression" << Training::AppScreen::Configuration << "progression";
        QTest::newRow("unknown id") << "bogus" << Training::AppScreen::Home << "single";
        QTest::newRow("empty id") << "" << Training::AppScreen::Home << "single";
    }
    void openCategory() {
        QFETCH(QString, id);
        QFETCH(Training::AppScreen, screen);
        QFETCH(QString, category);
        // Start from a category that none of the rows picks, so a change is visible.
        h->model->chooseCategory(QStringLiteral("single"));
        // Returns to Home so that openCategory always starts from the same screen.
        h->model->goHome();
        h->model->openCategory(id);
        QCOMPARE(h->model->screen(), screen);
        QCOMPARE(h->model->category(), category);
    }

    void choosingACategoryAlwaysResetsTheFilter() {
        h->model->chooseCategory(QStringLiteral("triad"));
        h->model->setFilterID(QStringLiteral("one"));
        QCOMPARE(h->model->distinctQuestionCount(), 1);
        // The spies start after setFilterID, so they count only the reset that chooseCategory
        // makes.
        QSignalSpy filterChanged(h->model.get(), &AppModel::filterIDChanged);
        QSignalSpy poolChanged(h->model.get(), &AppModel::poolChanged);
        h->model->goHome();
        h->model->chooseCategory(QStringLiteral("triad"));
        QCOMPARE(h->model->filterID(), QStringLiteral("mixed"));
        QCOMPARE(h->model->screen(), Training::AppScreen::Configuration);
        QCOMPARE(filterChanged.count(), 1);
        // At least one, since the pool may be announced more than once for a single choice.
        QVERIFY(poolChanged.count() >= 1);
        // Back on mixed, the pool grows from 1 question to all 3 triad questions.
        QCOMPARE(h->model->distinctQuestionCount(), 3);
        // An unknown raw value changes nothing.
        h->model->setFilterID(QStringLiteral("one"));
        h->model->chooseCategory(QStringLiteral("frequencyish"));
        QCOMPARE(h->model->filterID(), QStringLiteral("one"));
    }

    // triad has two filters: mixed, which counts all 3 questions, and "one". An unknown filter id
    // gives an empty pool, and seventh offers no filters at all.
    void contentFiltersAndPool() {
        h->model->chooseCategory(QStringLiteral("triad"));
        const auto filters = h->model->contentFilters();
        QCOMPARE(filters.size(), 2);
        QCOMPARE(filters.at(0).toMap().value("id").toString(), QStringLiteral("mixed"));
        QCOMPARE(filters.at(0).toMap().value("label").toString(), QStringLiteral("随机混合"));
        QCOMPARE(filters.at(0).toMap().value("count").toLongLong(), 3);
        QCOMPARE(filters.at(1).toMap().value("id").toString(), QStringLiteral("one"));
        QCOMPARE(h->model->distinctQuestionCount(), 3);
        h->model->setFilterID(QStringLiteral("none-such"));
        QCOMPARE(h->model->distinctQuestionCount(), 0);
        h->model->chooseCategory(QStringLiteral("seventh"));
        QVERIFY(h->model->contentFilters().isEmpty());
    }

    // Only the first call is a valid mode. The values 2 and -1 are ignored, so one change is
    // announced and Training stays.
    void modeAcceptsOnlyItsTwoValues() {
        QSignalSpy changed(h->model.get(), &AppModel::modeChanged);
        h->model->setMode(Training::TrainingMode::Training);
        h->model->setMode(static_cast<Training::TrainingMode>(2));
        h->model->setMode(static_cast<Training::TrainingMode>(-1));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h->model->mode(), Training::TrainingMode::Training);
    }

    // With the mixed filter, a triad round holds each of t1, t2 and t3 once. Sorting makes the
    // check independent of the order the round draws them in.
    void roundHasAtMostTheDistinctQuestionsOfThePool() {
        h->model->chooseCategory(QStringLiteral("triad"));
        h->model->startRound();
        QCOMPARE(h->model->screen(), Training::AppScreen::Session);
        QCOMPARE(h->flow().questionCount(), 3);
        QStringList ids;
        for (const auto& question : h->flow().state().questions()) ids << QString::fromStdString(question.id);
        ids.sort();
        QCOMPARE(ids, (QStringList{"t1", "t2", "t3"}));
    }

    // Leaving a running round keeps the category, filter and mode for the next visit and pauses
    // the audio output.
    void goHomeKeepsTheChoices() {
        h->model->chooseCategory(QStringLiteral("triad"));
        h->model->setFilterID(QStringLiteral("one"));
        h->model->setMode(Training::TrainingMode::Training);
        h->model->startRound();
        h->model->goHome();
        QCOMPARE(h->model->screen(), Training::AppScreen::Home);
        QCOMPARE(h->phase(), QStringLiteral("home"));
        QCOMPARE(h->model->category(), QStringLiteral("triad"));
        QCOMPARE(h->model->filterID(), QStringLiteral("one"));
        QCOMPARE(h->model->mode(), Training::TrainingMode::Training);
        QVERIFY(h->audio->isPaused());
    }

    // startRound makes two phase changes, preparing and then the granted playback, but announces
    // only one new question. A second startRound during the round, and an invalid reveal time,
    // change nothing.
    void flowAnnouncesEachChangeOnce() {
        QSignalSpy changed(h->model->flow(), &RoundState::phaseChanged);
        QSignalSpy questions(h->model->flow(), &RoundState::questionChanged);
        QSignalSpy timing(h->model->flow(), &RoundState::timingChanged);
        h->model->chooseCategory(QStringLiteral("triad"));
        QCOMPARE(changed.count(), 0);
        h->model->startRound();  // start, then the granted playback
        QCOMPARE(changed.count(), 2);
        QCOMPARE(questions.count(), 1);
        h->model->startRound();  // refused while the round runs
        QCOMPARE(changed.count(), 2);
        h->flow().setRevealSeconds(-1);  // not a duration: ignored
        QCOMPARE(h->flow().revealSeconds(), 8.0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(timing.count(), 0);
        h->flow().setRevealSeconds(3);
        // A valid reveal time announces timing only, never a phase change.
        QCOMPARE(timing.count(), 1);
        QCOMPARE(changed.count(), 2);
    }

    // No round means no current question. Filtering triad to "one" leaves t2 as the only question.
    // The map carries its fields, three options and, before an answer, the placeholder display
    // text.
    void currentQuestionAsTheViewsReadIt() {
        QVERIFY(h->flow().currentQuestion().isNull());
        h->model->chooseCategory(QStringLiteral("triad"));
        h->model->setFilterID(QStringLiteral("one"));
        h->model->startRound();
        const auto question = h->flow().currentQuestion().toMap();
        QVERIFY(hasFields(question, {{"id", "t2"},
                                     {"category", "triad"},
                                     {"answer", "minor"},
                                     {"hint", "先听根音，再听完整和弦"},
                                     {"referenceDisplay", "根音 C"},
                                     {"answerDisplay", "C 大三和弦"}}));
        const auto options = question.value("options").toList();
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(1).toMap().value("id").toString(), QStringLiteral("minor"));
        QCOMPARE(options.at(1).toMap().value("label").toString(), QStringLiteral("小三和弦"));
        QCOMPARE(h->flow().statusTitle(), QStringLiteral("聆听后选择答案"));
        QCOMPARE(h->flow().displayText(), QStringLiteral("？"));
    }
};

HARKWELL_MODEL_TEST_MAIN(AppModelNavigationTests)
#include "AppModelNavigationTests.moc"

// SPDX-License-Identifier: MIT
// harkwell_screenshots: renders the main screens in Chinese and English to PNG files.
//   harkwell_screenshots [output-directory [--eq | progress]]   (default: screenshots in the working
//   directory; --eq: only the EQ levels; progress: only the progress screen)
// Runs on any Qt platform; use QT_QPA_PLATFORM=offscreen without a display.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QSettings>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

#include "AppModel.hpp"
#include "AppSetup.hpp"
#include "HistoryGenerator.hpp"
#include "RoundReview.hpp"
#include "ViewRig.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

namespace {

using harkwell::AppModel;

// Runs the event loop until `done` holds, for at most five seconds.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets bindings, layout and the scene graph settle before a grab.
void settle() {
    QDeadlineTimer pause(250);
    while (!pause.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Plays the current question up to the answer time, finishing each sound as it starts.
bool playToAnswering(harkwell::ViewRig& rig, AppModel& model) {
    return waitFor([&] {
        rig.finishSound();
        return model.flow()->phase() == harkwell::Training::SessionPhase::Answering;
    });
}

QString correctOption(const AppModel& model) {
    return model.flow()->currentQuestion().toMap().value(QStringLiteral("answer")).toString();
}

QString wrongOption(const AppModel& model) {
    const QVariantMap question = model.flow()->currentQuestion().toMap();
    const QString correct = question.value(QStringLiteral("answer")).toString();
    for (const QVariant& option : question.value(QStringLiteral("options")).toList()) {
        const QString id = option.toMap().value(QStringLiteral("id")).toString();
        if (id != correct) return id;
    }
    return correct;
}

// The item named `name` among the visual descendants of `item`, as the screens lay them out.
QQuickItem* namedItem(QQuickItem* item, const QString& name) {
    if (!item || item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = namedItem(child, name)) return found;
    }
    return nullptr;
}

class Shooter {
public:
    Shooter(QQuickView& view, QString directory) : view_(view), directory_(std::move(directory)) {}

    bool shoot(const QString& name) {
        settle();
        const QImage image = view_.grabWindow();
        const QString path = QDir(directory_).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

private:
    QQuickView& view_;
    QString directory_;
};

// The summary of a round with misses, a time-out among them, and one row sounding: in the
// narrowest window and in a wide one, each tall enough to show the whole card.
bool shootSummary(harkwell::ViewRig& rig, AppModel& model, QQuickView& view, Shooter& shooter,
                  const QString& suffix) {
    model.goHome();
    model.openCategory(QStringLiteral("triad"));
    model.setMode(harkwell::Training::TrainingMode::Normal);
    model.flow()->setRevealSeconds(60);
    model.startRound();
    bool ok = true;
    for (int number = 1; ok && model.flow()->phase() != harkwell::Training::SessionPhase::Ended; ++number) {
        const bool timeOut = number == 5;
        model.flow()->setAnswerSeconds(timeOut ? 0.2 : 60);
        ok = playToAnswering(rig, model);
        if (timeOut) {
            ok = ok &&
                 waitFor([&] { return model.flow()->phase() == harkwell::Training::SessionPhase::Revealed; });
        } else {
            model.answer(number % 3 == 0 ? wrongOption(model) : correctOption(model));
        }
        model.nextQuestion();
    }
    model.review()->replay(2);
    ok = ok && waitFor([&] { return rig.soundPlaying(); });
    const struct {
        const char* name;
        QSize size;
    } shots[] = {{"summary-compact", {470, 525}},
                 {"summary-compact-full", {470, 1300}},
                 {"summary-wide", {1400, 900}},
                 {"summary-wide-full", {1400, 1300}}};
    for (const auto& shot : shots) {
        view.resize(shot.size);
        ok = shooter.shoot(QString::fromLatin1(shot.name) + suffix) && ok;
    }
    model.goHome();
    model.flow()->setAnswerSeconds(10);
    model.flow()->setRevealSeconds(8);
    return ok;
}

// The whole window over a model of the shipped resources; null, with the QML errors printed,
// when the view does not load.
AppModel* loadRootView(harkwell::ViewRig& rig, QQuickView& view) {
    harkwell::prepareEngine(*view.engine());
    AppModel* model = rig.makeModel(QStringLiteral("shipped"), &view);
    view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/TrainingRootView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return nullptr;
    }
    return model;
}

bool shootLanguage(const QString& language, const QString& directory) {
    harkwell::ViewRig rig;
    rig.storeLanguage(language);

    QQuickView view;
    AppModel* model = loadRootView(rig, view);
    if (!model) return false;
    view.resize(815, 665);
    view.show();

    Shooter shooter(view, directory);
    const QString suffix = QLatin1Char('-') + language;
    bool ok = shooter.shoot(QStringLiteral("home") + suffix);

    model->openCategory(QStringLiteral("triad"));
    ok = shooter.shoot(QStringLiteral("configuration") + suffix) && ok;

    // The single notes' filter menu, open below its label.
    model->openCategory(QStringLiteral("single"));
    settle();
    if (QQuickItem* menu = namedItem(view.rootObject(), QStringLiteral("content-filter"))) {
        QObject* popup = menu->property("popup").value<QObject*>();
        if (popup) QMetaObject::invokeMethod(popup, "open");
        ok = shooter.shoot(QStringLiteral("configuration-filters") + suffix) && ok;
        if (popup) QMetaObject::invokeMethod(popup, "close");
    }
    model->openCategory(QStringLiteral("triad"));

    // Tall enough to show the whole session panel without scrolling.
    view.resize(815, 1150);
    model->startRound();
    ok = playToAnswering(rig, *model) && ok;
    ok = shooter.shoot(QStringLiteral("answering") + suffix) && ok;

    model->answer(correctOption(*model));
    ok = shooter.shoot(QStringLiteral("revealed") + suffix) && ok;

    // The rest of the round, answered straight away.
    while (ok && model->flow()->phase() != harkwell::Training::SessionPhase::Ended) {
        model->nextQuestion();
        if (model->flow()->phase() == harkwell::Training::SessionPhase::Ended) break;
        ok = playToAnswering(rig, *model);
        model->answer(correctOption(*model));
    }
    ok = shooter.shoot(QStringLiteral("end-of-round") + suffix) && ok;
    ok = shootSummary(rig, *model, view, shooter, suffix) && ok;

    model->goHome();
    view.resize(815, 665);
    view.rootObject()->setProperty("settingsShown", true);
    ok = shooter.shoot(QStringLiteral("settings") + suffix) && ok;

    // A narrow window: the settings sheet, one column of cards and the session's compact layout.
    view.resize(470, 525);
    ok = shooter.shoot(QStringLiteral("settings-narrow") + suffix) && ok;
    view.rootObject()->setProperty("settingsShown", false);
    view.resize(470, 560);
    ok = shooter.shoot(QStringLiteral("home-narrow") + suffix) && ok;
    view.resize(470, 1150);
    model->openCategory(QStringLiteral("eq"));
    model->startRound();
    ok = playToAnswering(rig, *model) && ok;
    ok = shooter.shoot(QStringLiteral("answering-narrow") + suffix) && ok;
    model->goHome();

    // What a user sees at the smallest, the default and a large window: the home screen, a
    // question as it is answered and revealed, and the end of its round, scrolled the way the
    // window scrolls them.
    const struct {
        const char* name;
        QSize size;
    } windows[] = {{"470x525", {470, 525}}, {"815x665", {815, 665}}, {"1400x900", {1400, 900}}};
    for (const auto& window : windows) {
        const QString size = QLatin1Char('-') + QString::fromLatin1(window.name) + suffix;
        view.resize(window.size);
        ok = shooter.shoot(QStringLiteral("window-home") + size) && ok;
        model->openCategory(QStringLiteral("single"));
        model->startRound();
        ok = playToAnswering(rig, *model) && ok;
        ok = shooter.shoot(QStringLiteral("window-answering") + size) && ok;
        model->answer(wrongOption(*model));
        ok = shooter.shoot(QStringLiteral("window-revealed") + size) && ok;
        // The rest of the round, every third answer wrong, to the end as it first shows.
        for (int number = 2; ok; ++number) {
            model->nextQuestion();
            if (model->flow()->phase() == harkwell::Training::SessionPhase::Ended) break;
            ok = playToAnswering(rig, *model);
            model->answer(number % 3 == 0 ? wrongOption(*model) : correctOption(*model));
        }
        ok = shooter.shoot(QStringLiteral("window-end-of-round") + size) && ok;
        model->goHome();
    }
    return ok;
}

// Delegates have no QObject parent, only a parent item: walk the item tree.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// The question banks: the home screen with the intervals card and the word on a bank that
// could not be loaded, an interval question revealed, and the details of the failure.
bool shootBanks(const QString& language, const QString& directory) {
    harkwell::ViewRig rig;
    rig.storeLanguage(language);
    rig.useBanks(true);

    QQuickView view;
    AppModel* model = loadRootView(rig, view);
    if (!model) return false;
    view.resize(815, 1000);
    view.show();
    if (!waitFor([&] { return model->banksLoaded(); })) {
        std::fputs("the banks were not loaded\n", stderr);
        return false;
    }

    Shooter shooter(view, directory);
    const QString suffix = QLatin1Char('-') + language;
    bool ok = shooter.shoot(QStringLiteral("banks-home") + suffix);

    model->openCategory(QStringLiteral("harkwell.intervals/intervals"));
    ok = shooter.shoot(QStringLiteral("banks-configuration") + suffix) && ok;
    view.resize(815, 1150);
    model->startRound();
    ok = playToAnswering(rig, *model) && ok;
    model->answer(wrongOption(*model));
    ok = shooter.shoot(QStringLiteral("banks-interval-revealed") + suffix) && ok;
    model->goHome();

    view.resize(815, 665);
    QQuickItem* home = findItem(view.rootObject(), QStringLiteral("home-screen"));
    QObject* sheet = home ? home->property("failuresSheet").value<QObject*>() : nullptr;
    ok = sheet && sheet->setProperty("presented", true) && ok;
    ok = shooter.shoot(QStringLiteral("banks-failures") + suffix) && ok;
    return ok;
}

// The EQ levels: the list of levels, a third-octave question answered, a two-band question
// revealed with how far off the answer was, and the review with partial credit.
bool shootEQLevels(const QString& language, const QString& directory) {
    harkwell::ViewRig rig;
    rig.storeLanguage(language);
    rig.useBanks(true);

    QQuickView view;
    AppModel* model = loadRootView(rig, view);
    if (!model) return false;
    view.resize(815, 1000);
    view.show();
    if (!waitFor([&] { return model->banksLoaded(); })) {
        std::fputs("the banks were not loaded\n", stderr);
        return false;
    }
    Shooter shooter(view, directory);
    const QString suffix = QLatin1Char('-') + language;

    model->openCategory(QStringLiteral("harkwell.eq-levels/eq-levels"));
    model->setFilterID(QStringLiteral("level-05"));
    view.resize(815, 2300);
    bool ok = shooter.shoot(QStringLiteral("eq-levels-list") + suffix);
    view.resize(815, 665);
    ok = shooter.shoot(QStringLiteral("eq-levels-window") + suffix) && ok;

    view.resize(815, 1300);
    model->setMode(harkwell::Training::TrainingMode::Normal);
    model->flow()->setAnswerSeconds(60);
    model->flow()->setRevealSeconds(60);
    model->setFilterID(QStringLiteral("level-13"));
    model->startRound();
    ok = playToAnswering(rig, *model) && ok;
    model->answer(wrongOption(*model));
    ok = shooter.shoot(QStringLiteral("eq-third-octave-revealed") + suffix) && ok;
    model->goHome();

    model->openCategory(QStringLiteral("harkwell.eq-levels/eq-levels"));
    model->setFilterID(QStringLiteral("level-18"));
    model->startRound();
    ok = playToAnswering(rig, *model) && ok;
    model->answer(wrongOption(*model));
    ok = shooter.shoot(QStringLiteral("eq-two-band-revealed") + suffix) && ok;
    for (int number = 2; ok; ++number) {
        model->nextQuestion();
        if (model->flow()->phase() == harkwell::Training::SessionPhase::Ended) break;
        ok = playToAnswering(rig, *model);
        model->answer(number % 3 == 0 ? correctOption(*model) : wrongOption(*model));
    }
    view.resize(815, 1500);
    ok = shooter.shoot(QStringLiteral("eq-review") + suffix) && ok;
    model->goHome();
    return ok;
}

// The progress screen with no history, then after a week of made-up practice: at the default
// and the smallest window as they open, and at full length.
bool shootProgress(const QString& language, const QString& directory) {
    harkwell::ViewRig rig;  // the history lives in a folder of the rig's own
    rig.storeLanguage(language);
    rig.removeHistory();

    QQuickView view;
    AppModel* model = loadRootView(rig, view);
    if (!model) return false;
    view.resize(815, 665);
    view.show();
    Shooter shooter(view, directory);
    const QString suffix = QLatin1Char('-') + language;
    harkwell::ProgressModel& progress = *model->progress();
    const auto read = [&] { return waitFor([&] { return !progress.loading(); }); };

    model->showProgress();
    bool ok = read();
    const struct {
        const char* name;
        QSize size;
    } windows[] = {{"815x665", {815, 665}}, {"470x525", {470, 525}}};
    for (const auto& window : windows) {
        view.resize(window.size);
        ok = shooter.shoot(QStringLiteral("progress-empty-") + QString::fromLatin1(window.name) + suffix) &&
             ok;
    }
    model->closeProgress();

    try {
        constexpr std::int64_t msPerDay = 86'400'000;
        history::HistoryStore store(history::defaultHistoryFile());
        const std::int64_t midnight = history::utcNowMs() / msPerDay * msPerDay;
        history::generateHistory(store, ear::Catalog::load(), {7 * 150, 7, midnight + msPerDay, 3});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "could not make the history: %s\n", error.what());
        return false;
    }
    view.resize(815, 665);
    // Where the history's buttons show: the home screen and the configuration.
    progress.reload();
    ok = read() && progress.hasHistory() && ok;
    ok = shooter.shoot(QStringLiteral("progress-home-815x665") + suffix) && ok;
    model->openCategory(QStringLiteral("triad"));
    ok = shooter.shoot(QStringLiteral("progress-configuration-815x665") + suffix) && ok;
    model->goHome();
    model->showProgress();
    ok = read() && progress.hasHistory() && ok;
    for (const auto& window : windows) {
        view.resize(window.size);
        ok =
            shooter.shoot(QStringLiteral("progress-week-") + QString::fromLatin1(window.name) + suffix) && ok;
    }
    const struct {
        const char* name;
        QSize size;
    } full[] = {{"progress-week-815-full", {815, 1500}}, {"progress-week-470-full", {470, 2100}}};
    for (const auto& window : full) {
        view.resize(window.size);
        ok = shooter.shoot(QString::fromLatin1(window.name) + suffix) && ok;
    }
    model->closeProgress();
    rig.removeHistory();
    return ok;
}

// The end of a round of a bank with a pass mark: a quiz of one question, answered wrongly.
bool shootPassMark(const QString& language, const QString& directory) {
    harkwell::ViewRig rig;
    rig.storeLanguage(language);
    rig.useBanks(true, 100);

    QQuickView view;
    AppModel* model = loadRootView(rig, view);
    if (!model) return false;
    view.resize(815, 665);
    view.show();
    if (!waitFor([&] { return model->banksLoaded(); })) {
        std::fputs("the banks were not loaded\n", stderr);
        return false;
    }
    model->openCategory(QStringLiteral("teacher.quiz/quiz"));
    model->startRound();
    bool ok = playToAnswering(rig, *model);
    model->answer(wrongOption(*model));
    model->nextQuestion();
    Shooter shooter(view, directory);
    return shooter.shoot(QStringLiteral("banks-pass-mark-") + language) && ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();
    // Keep the user's own language choice out of it.
    QStandardPaths::setTestModeEnabled(true);

    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory));
        return 1;
    }
    bool ok = true;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        if (only.isEmpty()) {
            ok = shootLanguage(language, directory) && ok;
            ok = shootBanks(language, directory) && ok;
            ok = shootPassMark(language, directory) && ok;
        }
        if (only.isEmpty() || only == QLatin1String("--eq")) ok = shootEQLevels(language, directory) && ok;
        if (only.isEmpty() || only == QLatin1String("progress"))
            ok = shootProgress(language, directory) && ok;
    }
    QSettings().remove(QStringLiteral("trainingLanguage"));
    return ok ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// harkwell_first_sound: how long the first sound after launch takes, from the click on the
// start button to the first sample of it at the sound server's null sink monitor.
//   harkwell_first_sound [--think-ms N] [--sink NAME]
// Starts the window as the program does (same set-up, same QML), waits for its first frame,
// then acts like a user who takes N ms (default 800) to read each screen: clicks the triad
// card, then the start button. Prints the milliseconds from that click to the moment the
// first sounding sample reached the recorder (an upper bound: it includes parec's latency),
// then the same for a second round in the same process, whose sound needs nothing loaded or
// connected any more: the floor that the first can at best reach.
// Needs PULSE_SERVER naming a server with the sink (default harkwell_null); run it through
// scripts/bench-first-sound, which starts a private server and takes the median of fresh
// launches.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "AppSetup.hpp"
#include "MonitorRecorder.hpp"
#include "Warmup.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

namespace {

using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void idle(int ms) {
    waitFor([] { return false; }, ms);
}

// Delegates have no QObject parent, only a parent item: walk the item tree.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* shownItem(QQuickWindow& window, const char* name) {
    auto* item = findItem(window.contentItem(), QString::fromLatin1(name));
    return item && item->isVisible() && item->isEnabled() && item->width() > 0 ? item : nullptr;
}

// Scrolls the item into the window if needed and returns the point a user would click.
QPoint clickPoint(QQuickWindow& window, QQuickItem& item) {
    QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    if (centre.y() > window.height() - 4) {
        if (auto* scroller = findItem(window.contentItem(), QStringLiteral("root-scroll"))) {
            const qreal contentY = scroller->property("contentY").toReal();
            scroller->setProperty("contentY", contentY + centre.y() - window.height() / 2);
            idle(50);
            centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
        }
    }
    return centre.toPoint();
}

// Clicks the item and returns the milliseconds until the first sounding sample reached the
// recorder, or nothing when none came within 10 s.
std::optional<double> clickUntilHeard(QQuickWindow& window, QQuickItem& item,
                                      harkwell::testing::MonitorRecorder& recorder) {
    const QPoint at = clickPoint(window, item);
    // Let the last sound's tail pass first.
    idle(200);
    std::size_t scanned = recorder.sampleCount();
    const auto clicked = Clock::now();
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
    std::optional<std::size_t> first;
    waitFor(
        [&] {
            const auto samples = recorder.samples();
            for (; scanned < samples.size(); ++scanned) {
                if (std::fabs(samples[scanned]) > 1e-3f) {
                    first = scanned;
                    return true;
                }
            }
            return false;
        },
        10000);
    if (!first) return std::nullopt;
    return std::chrono::duration<double, std::milli>(recorder.arrivalOf(*first) - clicked).count();
}

int fail(const char* what) {
    std::fprintf(stderr, "harkwell_first_sound: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    int thinkMs = 800;
    std::string sink = "harkwell_null";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--think-ms") thinkMs = std::atoi(argv[i + 1]);
        else if (option == "--sink") sink = argv[i + 1];
    }
    const char* server = std::getenv("PULSE_SERVER");
    if (!server) return fail("PULSE_SERVER is not set (run it through scripts/bench-first-sound)");

    // Recording before the program starts, so that its first sound cannot be missed.
    harkwell::testing::MonitorRecorder recorder(server, sink);

    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();
    // The stored language stays the user's own.
    QStandardPaths::setTestModeEnabled(true);

    QQmlApplicationEngine engine;
    harkwell::prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/Main.qml")));
    if (engine.rootObjects().isEmpty()) return fail("the window did not load");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return fail("the root object is no window");
    harkwell::warmUpAfterFirstFrame(engine);

    bool shown = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app, [&shown] { shown = true; }, Qt::QueuedConnection);
    if (!waitFor([&] { return shown; }, 10000)) return fail("no frame was shown");

    idle(thinkMs);
    QQuickItem* card = nullptr;
    if (!waitFor([&] { return (card = shownItem(*window, "category-triad")) != nullptr; }, 5000)) {
        return fail("no triad card");
    }
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, clickPoint(*window, *card));

    QQuickItem* start = nullptr;
    if (!waitFor([&] { return (start = shownItem(*window, "start-round")) != nullptr; }, 5000)) {
        return fail("no start button");
    }
    idle(thinkMs);
    const auto first = clickUntilHeard(*window, *start, recorder);
    if (!first) return fail("nothing was heard within 10 s of the first click");

    // The same again in the same process, for comparison: a later round's first sound.
    auto* model =
        findItem(window->contentItem(), QStringLiteral("root-view"))->property("model").value<QObject*>();
    QMetaObject::invokeMethod(model, "goHome");
    idle(thinkMs);
    QMetaObject::invokeMethod(model, "openCategory", Q_ARG(QString, QStringLiteral("triad")));
    if (!waitFor([&] { return (start = shownItem(*window, "start-round")) != nullptr; }, 5000)) {
        return fail("no start button the second time");
    }
    idle(thinkMs);
    const auto later = clickUntilHeard(*window, *start, recorder);
    if (!later) return fail("nothing was heard within 10 s of the second click");
    recorder.stop();
    std::printf("%.1f %.1f\n", *first, *later);
    return 0;
}

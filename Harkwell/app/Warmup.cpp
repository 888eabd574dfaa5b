// SPDX-License-Identifier: MIT
#include "Warmup.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTimer>

#include "RenderPool.hpp"

namespace harkwell {

namespace {

// The pixel sizes and weights of the interface's text styles (AppPalette and the screens'
// own), in the order the session screen first needs them.
constexpr int textSizes[] = {13, 12, 14, 11, 10, 15, 17, 19, 23, 28, 30, 44};
constexpr QFont::Weight textWeights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold};

}  // namespace

void warmUpFonts() {
    // Chinese, Latin, digits and the symbols the screens show: laying them out opens the font
    // engine of each size and weight, and of the fallback fonts that hold what the interface
    // font lacks. Qt keeps them in its font cache, so the screens' texts find them there.
    const QString sample = QStringLiteral("你听到了什么？正在播放参照 Reference 1 / 10 ✓ ✗ → ↻ ♯ ♭ 100%");
    const QFont base = QGuiApplication::font();
    for (const QFont::Weight weight : textWeights) {
        for (const int size : textSizes) {
            QFont font(base);
            font.setPixelSize(size);
            font.setWeight(weight);
            QTextLayout layout(sample, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
        }
    }
}

void warmUpAfterFirstFrame(QQmlApplicationEngine& engine) {
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
    if (!window) return;
    // After the first frame, not before: the window must not wait for the disk. The frame may
    // be swapped on a render thread; the work is started from the main thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
        [] {
            loadPianoSamplesInBackground();
            // Fonts can only be opened on the main thread: once it has nothing else to do.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { warmUpFonts(); });
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace harkwell

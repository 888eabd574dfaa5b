// SPDX-License-Identifier: MIT
#include "Warmup.hpp"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "RenderPool.hpp"

namespace harkwell {

void warmUpAfterFirstFrame(QQmlApplicationEngine& engine) {
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
    if (!window) return;
    // After the first frame, not before: the window must not wait for the disk. The frame may
    // be swapped on a render thread; the load is started from the main thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
        [] { loadPianoSamplesInBackground(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace harkwell

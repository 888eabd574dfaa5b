// SPDX-License-Identifier: MIT
// Ctrl+Q in the program's window ends the program; Ctrl+W closes the window, which ends it too.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "AppSetup.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

class QuitShortcutTests : public QObject {
    Q_OBJECT

private slots:
    void controlQQuits() {
        QQmlApplicationEngine engine;
        harkwell::prepareEngine(engine);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QSignalSpy quit(&engine, &QQmlEngine::quit);

        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
        QVERIFY(window->isVisible());

        // Closing is left to the window: with the last window gone, the event loop ends.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(quit.count(), 1);
    }
};

int main(int argc, char* argv[]) {
    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();
    QuitShortcutTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "QuitShortcutTests.moc"

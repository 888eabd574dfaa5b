// Harkwell: starts the Qt application and opens its one window.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include "AppSetup.hpp"
#include "RenderPool.hpp"
#include "SignalQuit.hpp"
#include "Warmup.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

int main(int argc, char* argv[]) {
    harkwell::catchTerminationSignals();
    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();
    harkwell::quitOnTerminationSignals();

    QQmlApplicationEngine engine;
    harkwell::prepareEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    harkwell::warmUpAfterFirstFrame(engine);
    const int status = QGuiApplication::exec();
    // Renders still running must end before main() returns and the statics they read go.
    harkwell::waitForBackgroundWork();
    return status;
}

// Harkwell: starts the Qt application and opens its one window.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include "AppSetup.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

int main(int argc, char* argv[]) {
    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();

    QQmlApplicationEngine engine;
    harkwell::prepareEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return QGuiApplication::exec();
}

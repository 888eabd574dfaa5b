// SPDX-License-Identifier: MIT
// Qt Quick Test runner for the view tests (tst_*.qml here): each engine gets our QML modules
// and `rig`, which builds models on the fake audio output.
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "AppSetup.hpp"
#include "ViewRig.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

class ViewTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        harkwell::configureApplication();
        QSettings().remove(QStringLiteral("trainingLanguage"));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        harkwell::prepareEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), &rig_);
    }
    void cleanupTestCase() { QSettings().remove(QStringLiteral("trainingLanguage")); }

private:
    harkwell::ViewRig rig_;
};

QUICK_TEST_MAIN_WITH_SETUP(harkwell_views, ViewTestSetup)

#include "ViewTests.moc"

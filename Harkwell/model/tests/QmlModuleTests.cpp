// SPDX-License-Identifier: MIT
// The model as QML sees it: the module imports, AppModel is creatable, Localization is the
// one shared instance and bindings that read its language follow a change at once.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

#include "AppModel.hpp"
#include "Localization.hpp"
#include "ModelTestSupport.hpp"

// Links the statically built model plugin into the test binary, so `import Harkwell.Model` can
// resolve once the engine is given the qrc import path.
Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)

using namespace harkwell;

class QmlModuleTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::useTestSettings("QmlModuleTests"); }
    // Removes the language key after each case, so the English chosen in one case does not carry
    // into the next case or the next run.
    void cleanup() { QSettings().remove(QString::fromLatin1(languageSettingsKey)); }

    void moduleServesModelAndLanguage() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The title binds to a comma expression that reads Localization.language before calling
        // localized(), so the binding depends on the language property and is re-evaluated when it
        // changes, even though localized() is a plain call.
        component.setData(R"(
            import QtQml
            import Harkwell.Model
            QtObject {
                property AppModel model: AppModel {}
                property QtObject language: Localization
                property string title: (Localization.language, Localization.localized("设置"))
                property bool english: Localization.english
                property int screen: model.screen
                property int phase: model.flow.phase
                property bool onHome: model.screen === Training.AppScreen.Home
                property bool roundAtHome: model.flow.phase === Training.SessionPhase.Home
                function choose(id) { model.openCategory(id) }
            }
        )",
                          QUrl());
        // The engine is declared before the root, so the root is deleted first, while the engine
        // that created it still exists.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        // Comparing pointers shows that QML's Localization is the very C++ instance and not a
        // second object.
        QCOMPARE(root->property("language").value<QObject*>(), Localization::instance());
        QCOMPARE(root->property("title").toString(), QStringLiteral("设置"));
        QCOMPARE(root->property("english").toBool(), false);
        QCOMPARE(root->property("screen").toInt(), static_cast<int>(Training::AppScreen::Home));
        QCOMPARE(root->property("phase").toInt(), static_cast<int>(Training::SessionPhase::Home));
        QVERIFY(root->property("onHome").toBool());
        QVERIFY(root->property("roundAtHome").toBool());

        // The checks right after this call show the bindings re-evaluate as soon as the language
        // changes, with no event loop in between.
        Localization::instance()->setLanguage(QStringLiteral("en"));
        QCOMPARE(root->property("title").toString(), QStringLiteral("Settings"));
        QCOMPARE(root->property("english").toBool(), true);

        // The QML function's untyped parameter arrives as a QVariant, so the argument must be
        // passed as one; opening "eq" moves the model to the configuration screen.
        QMetaObject::invokeMethod(root.get(), "choose", Q_ARG(QVariant, QStringLiteral("eq")));
        QCOMPARE(root->property("screen").toInt(), static_cast<int>(Training::AppScreen::Configuration));
        QVERIFY(!root->property("onHome").toBool());
        // Reading the property back as AppModel* shows that the object created in QML is the C++
        // type.
        auto* model = root->property("model").value<AppModel*>();
        QVERIFY(model);
        QCOMPARE(model->category(), QStringLiteral("eq"));
    }
};

QTEST_GUILESS_MAIN(QmlModuleTests)
#include "QmlModuleTests.moc"

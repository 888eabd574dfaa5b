// SPDX-License-Identifier: MIT
// The window as a screen reader meets it, through Qt's accessibility interface: the Press
// action works on every kind of control, names carry no decorative arrows, choices read as
// radio buttons with their state, and controls that appear later are reported to readers
// that cache the tree.
#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "AppModel.hpp"
#include "AppSetup.hpp"
#include "RoundState.hpp"
#include "ScreenReader.hpp"
#include "TrainingEnums.hpp"
#include "ViewRig.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

namespace {

struct Recorded {
    QPointer<QObject> object;
    QAccessible::Event type;
};
std::vector<Recorded> recorded;

void record(QAccessibleEvent& event) { recorded.push_back({event.object(), event.type()}); }

bool recordedFor(QObject* object, QAccessible::Event type) {
    for (const auto& entry : recorded) {
        if (entry.object == object && entry.type == type) return true;
    }
    return false;
}

const QString decoration = QStringLiteral("←→↻↗");

bool pressable(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::RadioButton:
    case QAccessible::CheckBox:
    case QAccessible::Link:
    case QAccessible::ComboBox: return true;
    default: return false;
    }
}

}  // namespace

using namespace harkwell;

class AccessibilityTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pressActivatesCardsChipsAndButtons();
    void pressActivatesTheSettingsControls();
    void everyControlOffersPressAndAPlainName_data();
    void everyControlOffersPressAndAPlainName();
    void chipsAndSegmentsReadAsRadioButtons();
    void filterMenuOpensByPress();
    void controlsThatAppearAreReported();
    void sessionExposesProgressAnswersAndAnnouncements();
    void announcementsReachTheReader();

private:
    QQuickItem* find(const QString& name) const;
    QAccessibleInterface* accessible(const QString& name) const;
    void press(const QString& name);
    harkwell::Training::AppScreen screen() const { return model_->screen(); }
    bool reaches(harkwell::Training::SessionPhase phase);
    void walk(QAccessibleInterface* iface, QStringList* problems, int depth = 0) const;

    harkwell::ViewRig rig_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> root_;
    QPointer<harkwell::AppModel> model_;
};

// Finishes each sound as it starts until the round is in `phase`.
bool AccessibilityTests::reaches(Training::SessionPhase phase) {
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (model_->flow()->phase() == phase) return true;
        rig_.finishSound();
        QTest::qWait(10);
    }
    return model_->flow()->phase() == phase;
}

void AccessibilityTests::initTestCase() {
    harkwell::configureApplication();
    // Offscreen there is no accessibility bridge, so Qt never counts as active and sends no
    // events: the reports of ScreenReader are caught on their way out instead.
    harkwell::ScreenReader::redirect(record);
    // Before any control exists: controls set their roles when accessibility is switched on.
    QAccessible::setActive(true);
}

void AccessibilityTests::init() {
    rig_.storeLanguage(QString());
    engine_ = std::make_unique<QQmlEngine>();
    harkwell::prepareEngine(*engine_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(815, 665);

    QQmlComponent component(engine_.get());
    component.setData(R"(
        import QtQuick
        import Harkwell.UI
        TrainingRootView {
            function watchWindow(item) { ScreenReader.watch(item) }
        })",
                      QUrl());
    model_ = rig_.makeModel(QStringLiteral("shipped"), window_.get());
    QVERIFY(model_);
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model_.data())}});
    QVERIFY2(created, qPrintable(component.errorString()));
    root_ = qobject_cast<QQuickItem*>(created);
    root_->setParent(window_.get());
    root_->setParentItem(window_->contentItem());
    root_->setSize(QSizeF(815, 665));
    QMetaObject::invokeMethod(root_, "watchWindow",
                              Q_ARG(QVariant, QVariant::fromValue(window_->contentItem())));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    recorded.clear();
}

void AccessibilityTests::cleanup() {
    delete root_.data();
    window_.reset();
    engine_.reset();
    rig_.storeLanguage(QString());
}

QQuickItem* AccessibilityTests::find(const QString& name) const {
    // Through child items as well as child objects: a repeater's items have no object parent.
    // From the window's content item, so that popups in its overlay are found too.
    QSet<QObject*> seen;
    std::function<QQuickItem*(QObject*)> search = [&](QObject* node) -> QQuickItem* {
        if (!node || seen.contains(node)) return nullptr;
        seen.insert(node);
        auto* item = qobject_cast<QQuickItem*>(node);
        if (item && node->objectName() == name) return item;
        for (QObject* child : node->children()) {
            if (QQuickItem* found = search(child)) return found;
        }
        if (item) {
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = search(child)) return found;
            }
        }
        return nullptr;
    };
    return search(window_->contentItem());
}

QAccessibleInterface* AccessibilityTests::accessible(const QString& name) const {
    QQuickItem* item = find(name);
    if (!item) return nullptr;
    return QAccessible::queryAccessibleInterface(item);
}

// Presses and leaves the calling test when that failed.
#define PRESS(name)                             \
    do {                                        \
        press(QStringLiteral(name));            \
        if (QTest::currentTestFailed()) return; \
    } while (false)

void AccessibilityTests::press(const QString& name) {
    // Let positioners and repeaters settle, as they would before a reader reads the screen.
    QTest::qWait(20);
    QAccessibleInterface* iface = accessible(name);
    QVERIFY2(iface, qPrintable("no accessible element named " + name));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY2(actions, qPrintable(name + " has no actions"));
    QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             qPrintable(name + " offers " + actions->actionNames().join(", ")));
    actions->doAction(QAccessibleActionInterface::pressAction());
}

void AccessibilityTests::pressActivatesCardsChipsAndButtons() {
    PRESS("category-triad");
    QCOMPARE(screen(), Training::AppScreen::Configuration);
    PRESS("filter-augmented-diminished");
    QCOMPARE(model_->property("filterID").toString(), QStringLiteral("augmented-diminished"));
    PRESS("mode-training");
    QCOMPARE(model_->mode(), Training::TrainingMode::Training);
    PRESS("navigation-back");
    QCOMPARE(screen(), Training::AppScreen::Home);

    PRESS("category-frequency");
    QCOMPARE(screen(), Training::AppScreen::FrequencyModes);
    PRESS("frequency-mode-eq");
    QCOMPARE(screen(), Training::AppScreen::Configuration);
    QCOMPARE(model_->property("category").toString(), QStringLiteral("eq"));

    PRESS("start-round");
    QCOMPARE(screen(), Training::AppScreen::Session);
    harkwell::RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    PRESS("listen-again");
    QVERIFY(reaches(Training::SessionPhase::Answering));
    const QString answer = flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString();
    press(QStringLiteral("answer-") + answer);
    if (QTest::currentTestFailed()) return;
    QVERIFY(flow->hasResult());
    QCOMPARE(flow->selectedOption(), answer);
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    PRESS("replay");
    QVERIFY(flow->isPlaying());
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    const int index = flow->index();
    PRESS("next-question");
    QCOMPARE(flow->index(), index + 1);
}

void AccessibilityTests::pressActivatesTheSettingsControls() {
    PRESS("settings-button");
    QVERIFY(root_->property("settingsShown").toBool());
    QTRY_VERIFY(find(QStringLiteral("settings-panel")) &&
                find(QStringLiteral("settings-panel"))->isVisible());

    QAccessibleInterface* panel = accessible(QStringLiteral("settings-panel"));
    QVERIFY(panel);
    QCOMPARE(panel->role(), QAccessible::Dialog);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("设置"));

    PRESS("language-en");
    QCOMPARE(QSettings().value(QStringLiteral("trainingLanguage")).toString(), QStringLiteral("en"));
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Settings"));
    PRESS("language-zh");
    QCOMPARE(QSettings().value(QStringLiteral("trainingLanguage")).toString(), QStringLiteral("zh"));
    PRESS("done-button");
    QVERIFY(!root_->property("settingsShown").toBool());
}

void AccessibilityTests::everyControlOffersPressAndAPlainName_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("english");
    for (bool english : {false, true}) {
        const char* language = english ? "en" : "zh";
        QTest::addRow("home %s", language) << QStringList{} << english;
        QTest::addRow("configuration %s", language) << QStringList{"category-triad"} << english;
        QTest::addRow("menu configuration %s", language) << QStringList{"category-single"} << english;
        QTest::addRow("frequency modes %s", language) << QStringList{"category-frequency"} << english;
        QTest::addRow("settings %s", language) << QStringList{"settings-button"} << english;
        QTest::addRow("session %s", language) << QStringList{"category-triad", "mode-training", "start-round",
                                                             "*answering",     "*answer",       "*revealed"}
                                              << english;
        QTest::addRow("end of round %s", language)
            << QStringList{"category-triad", "start-round", "*end"} << english;
    }
}

void AccessibilityTests::everyControlOffersPressAndAPlainName() {
    QFETCH(QStringList, steps);
    QFETCH(bool, english);
    if (english) rig_.storeLanguage(QStringLiteral("en"));
    harkwell::RoundState* flow = model_->flow();
    for (const QString& step : steps) {
        if (step == QStringLiteral("*answering")) {
            QVERIFY(reaches(Training::SessionPhase::Answering));
        } else if (step == QStringLiteral("*answer")) {
            model_->answer(flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString());
        } else if (step == QStringLiteral("*revealed")) {
            QVERIFY(reaches(Training::SessionPhase::Revealed));
        } else if (step == QStringLiteral("*end")) {
            while (flow->phase() != Training::SessionPhase::Ended) {
                QVERIFY(reaches(Training::SessionPhase::Answering));
                model_->answer(flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString());
                QVERIFY(reaches(Training::SessionPhase::Revealed));
                model_->nextQuestion();
            }
        } else {
            press(step);
            if (QTest::currentTestFailed()) return;
        }
    }
    QTest::qWait(50);

    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(window_.get()), &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    // In English a screen reader says no Chinese either, apart from the texts that stay Chinese
    // on purpose: the language's own name and the end-of-round caption.
    if (!english) return;
    const QRegularExpression chinese(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    std::function<void(QAccessibleInterface*, int)> listen = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 60 || node->state().invisible) return;
        const QString name = node->object() ? node->object()->objectName() : QString();
        if (name != QLatin1String("language-zh") && name != QLatin1String("end-caption")) {
            for (const auto role : {QAccessible::Name, QAccessible::Description}) {
                const QString said = node->text(role);
                if (said.contains(chinese) && said != QStringLiteral("？"))
                    problems << name + QStringLiteral(": ") + said;
            }
        }
        for (int i = 0; i < node->childCount(); ++i) listen(node->child(i), depth + 1);
    };
    listen(QAccessible::queryAccessibleInterface(window_.get()), 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void AccessibilityTests::walk(QAccessibleInterface* iface, QStringList* problems, int depth) const {
    if (!iface || depth > 60) return;
    const QAccessible::State state = iface->state();
    if (state.invisible) return;
    const QString name = iface->text(QAccessible::Name);
    const QString label =
        QStringLiteral("%1 \"%2\"").arg(iface->object() ? iface->object()->objectName() : QString(), name);
    for (const QChar c : decoration) {
        if (name.contains(c)) problems->append(label + " reads a decorative symbol");
    }
    if (pressable(iface->role()) && !state.disabled) {
        if (name.trimmed().isEmpty()) problems->append(label + " has no name");
        QAccessibleActionInterface* actions = iface->actionInterface();
        if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
            problems->append(label + " cannot be pressed");
    }
    for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), problems, depth + 1);
}

void AccessibilityTests::chipsAndSegmentsReadAsRadioButtons() {
    PRESS("settings-button");
    QTRY_VERIFY(accessible(QStringLiteral("language-zh")));
    QAccessibleInterface* chinese = accessible(QStringLiteral("language-zh"));
    QAccessibleInterface* english = accessible(QStringLiteral("language-en"));
    QCOMPARE(chinese->role(), QAccessible::RadioButton);
    QVERIFY(chinese->state().checkable);
    QVERIFY(chinese->state().checked);
    QVERIFY(!english->state().checked);
    PRESS("language-en");
    QVERIFY(english->state().checked);
    QVERIFY(!chinese->state().checked);
    PRESS("done-button");

    PRESS("category-triad");
    QAccessibleInterface* mixed = accessible(QStringLiteral("filter-mixed"));
    QAccessibleInterface* majorMinor = accessible(QStringLiteral("filter-major-minor"));
    QVERIFY(mixed && majorMinor);
    QCOMPARE(mixed->role(), QAccessible::RadioButton);
    QVERIFY(mixed->state().checkable);
    QVERIFY(mixed->state().checked);
    QVERIFY(!majorMinor->state().checked);
    PRESS("filter-major-minor");
    QVERIFY(!mixed->state().checked);
    QVERIFY(majorMinor->state().checked);

    QAccessibleInterface* normal = accessible(QStringLiteral("mode-normal"));
    QVERIFY(normal);
    QCOMPARE(normal->role(), QAccessible::RadioButton);
    QVERIFY(normal->state().checked);
}

void AccessibilityTests::filterMenuOpensByPress() {
    PRESS("category-single");
    QAccessibleInterface* menu = accessible(QStringLiteral("content-filter"));
    QVERIFY(menu);
    QCOMPARE(menu->role(), QAccessible::ComboBox);
    QCOMPARE(menu->text(QAccessible::Name), QStringLiteral("训练内容"));
    PRESS("content-filter");
    auto* popup = find(QStringLiteral("content-filter"))->property("popup").value<QObject*>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
}

void AccessibilityTests::controlsThatAppearAreReported() {
    PRESS("category-triad");
    PRESS("mode-training");
    recorded.clear();
    PRESS("start-round");
    harkwell::RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    QTest::qWait(20);
    // The session screen is new: its controls are announced as children of the window.
    QVERIFY(recordedFor(find(QStringLiteral("listen-again")), QAccessible::ObjectCreated));
    // The answers were there all along, hidden from readers until the question had sounded.
    const QVariantList options = flow->currentQuestion().toMap().value(QStringLiteral("options")).toList();
    QVERIFY(!options.isEmpty());
    for (const QVariant& option : options) {
        const QString name =
            QStringLiteral("answer-") + option.toMap().value(QStringLiteral("id")).toString();
        QVERIFY2(recordedFor(find(name), QAccessible::ObjectCreated), qPrintable(name));
    }

    recorded.clear();
    model_->answer(flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString());
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    QTest::qWait(20);
    for (const char* name : {"replay", "next-question"}) {
        QQuickItem* item = find(QString::fromLatin1(name));
        QVERIFY(item && item->isVisible());
        QVERIFY2(recordedFor(item, QAccessible::ObjectCreated), name);
        QVERIFY2(recordedFor(item, QAccessible::ObjectShow), name);
    }
}

void AccessibilityTests::sessionExposesProgressAnswersAndAnnouncements() {
    PRESS("category-triad");
    recorded.clear();
    PRESS("start-round");
    RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    QTest::qWait(20);

    QAccessibleInterface* progress = accessible(QStringLiteral("round-progress"));
    QVERIFY(progress);
    QCOMPARE(progress->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = progress->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toDouble(), 1.0);
    QCOMPARE(value->minimumValue().toDouble(), 0.0);
    QCOMPARE(value->maximumValue().toDouble(), 10.0);

    // Each phase was spoken as it came, in the words of the heading.
    QQuickItem* phase = find(QStringLiteral("phase-announcement"));
    QVERIFY(phase);
    QVERIFY(recordedFor(phase, QAccessible::NameChanged));
    QCOMPARE(QAccessible::queryAccessibleInterface(phase)->text(QAccessible::Name),
             QStringLiteral("你听到了什么？"));

    const QVariantMap question = flow->currentQuestion().toMap();
    const QString correct = question.value(QStringLiteral("answer")).toString();
    QString wrong;
    for (const QVariant& option : question.value(QStringLiteral("options")).toList()) {
        if (option.toMap().value(QStringLiteral("id")).toString() != correct)
            wrong = option.toMap().value(QStringLiteral("id")).toString();
    }
    QAccessibleInterface* right = accessible(QStringLiteral("answer-") + correct);
    QAccessibleInterface* chosen = accessible(QStringLiteral("answer-") + wrong);
    QVERIFY(right && chosen);
    QVERIFY(right->text(QAccessible::Description).isEmpty());
    QVERIFY(!chosen->state().selected);

    recorded.clear();
    press(QStringLiteral("answer-") + wrong);
    if (QTest::currentTestFailed()) return;
    QTest::qWait(20);
    QCOMPARE(right->text(QAccessible::Description), QStringLiteral("正确答案"));
    QVERIFY(!right->state().selected);
    QVERIFY(chosen->state().selected);
    QVERIFY(chosen->text(QAccessible::Description).isEmpty());

    QQuickItem* verdict = find(QStringLiteral("verdict-announcement"));
    QVERIFY(verdict);
    QVERIFY(recordedFor(verdict, QAccessible::NameChanged));
    QVERIFY(recordedFor(verdict, QAccessible::Alert));
    QCOMPARE(QAccessible::queryAccessibleInterface(verdict)->text(QAccessible::Name), model_->verdict());

    // The pause message comes with the phase that it explains.
    recorded.clear();
    model_->pauseForInterruption();
    QTRY_VERIFY(recordedFor(phase, QAccessible::NameChanged));
    const QString spoken = QAccessible::queryAccessibleInterface(phase)->text(QAccessible::Name);
    QVERIFY2(spoken.startsWith(QStringLiteral("声音暂时没有播放成功")), qPrintable(spoken));
    QVERIFY2(spoken.contains(flow->errorMessage()), qPrintable(spoken));
}

void AccessibilityTests::announcementsReachTheReader() {
    QQmlComponent component(engine_.get());
    component.setData(R"(
        import QtQuick
        import Harkwell.UI
        LiveRegion {})",
                      QUrl());
    std::unique_ptr<QObject> created(component.create());
    QVERIFY2(created, qPrintable(component.errorString()));
    auto* region = qobject_cast<QQuickItem*>(created.get());
    region->setParentItem(window_->contentItem());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(region);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);

    recorded.clear();
    region->setProperty("message", QStringLiteral("时间到了"));
    QTRY_VERIFY(recordedFor(region, QAccessible::NameChanged));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("时间到了"));
    QVERIFY(recordedFor(region, QAccessible::Alert));
    QVERIFY(recordedFor(region, QAccessible::ObjectShow));

    // The same message again is not news.
    recorded.clear();
    region->setProperty("message", QStringLiteral("时间到了"));
    QTest::qWait(20);
    QVERIFY(!recordedFor(region, QAccessible::NameChanged));
}

QTEST_MAIN(AccessibilityTests)

#include "AccessibilityTests.moc"

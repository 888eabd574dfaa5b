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
#include "Localization.hpp"
#include "RoundState.hpp"
#include "ScreenReader.hpp"
#include "TrainingEnums.hpp"
#include "ViewRig.hpp"

// The two plugins are linked statically. Importing them here registers their QML types, so "import
// Harkwell.UI" in the inline components below resolves.
Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

namespace {

// One caught report. The object is a QPointer, so entries for deleted items turn null and
// presented() skips them. The name is read when the report is made, because a notification's name
// can change before the test looks at it.
struct Recorded {
    QPointer<QObject> object;
    QAccessible::Event type;
    bool duringSound;
    QString name;
};
// Global because the sink is a plain function. init clears it once the window is shown, and tests
// clear it again before the steps they check.
std::vector<Recorded> recorded;
// Set in init to the current model's flow. As a QPointer it turns null after the model is gone,
// and from then on every report counts as not during a sound.
QPointer<harkwell::RoundState> soundingFlow;

// The sink given to ScreenReader::redirect. It records each report, with whether the flow was
// playing at that moment, and sends nothing on.
void record(QAccessibleEvent& event) {
    QAccessibleInterface* iface = event.accessibleInterface();
    recorded.push_back({event.object(), event.type(), soundingFlow && soundingFlow->isPlaying(),
                        iface ? iface->text(QAccessible::Name) : QString()});
}

// What the window's reader was asked to speak: the names of notifications as they showed.
QStringList presented() {
    // Only ObjectShow reports count, and only for objects still alive whose interface has the
    // Notification role. Each gives the name it had when it showed, so three says give three
    // messages even when the words repeat.
    QStringList messages;
    for (const auto& entry : recorded) {
        if (entry.type != QAccessible::ObjectShow || !entry.object) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(entry.object);
        if (iface && iface->role() == QAccessible::Notification) messages << entry.name;
    }
    return messages;
}

// True for any report of that type for the object since recorded was last cleared.
bool recordedFor(QObject* object, QAccessible::Event type) {
    for (const auto& entry : recorded) {
        if (entry.object == object && entry.type == type) return true;
    }
    return false;
}

// Arrows and a circular arrow that belong on screen only. walk flags any visible name that holds
// one of them.
const QString decoration = QStringLiteral("←→↻↗");

// Makes `item` an Accessible attached object of its own, as Qt Quick Controls do when accessibility
// is on before the control exists: the same type under another key, so QML never sees it.
QQmlAttachedPropertiesFunc qmlAccessibleAttached = nullptr;
// Forwards to the attached-properties function found in the test. As a distinct function it is a
// different cache key in qmlAttachedPropertiesObject, which therefore makes a second object of the
// same attached type. It must not be called before qmlAccessibleAttached is set.
QObject* controlsOwnAccessibleAttached(QObject* object) { return qmlAccessibleAttached(object); }

// The roles a reader offers to activate. walk requires a name and the Press action from each of
// them unless it is disabled, and the shortcut test requires the focused control to have one of
// them.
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

// Every test runs on a fresh engine, window and model, built by init and torn down by cleanup;
// only rig_ and the globals above last across tests.
class AccessibilityTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pressActivatesCardsChipsAndButtons();
    void pressActivatesTheSettingsControls();
    void pressReachesQmlThoughControlsHoldAnAttachedObjectOfTheirOwn();
    void everyControlOffersPressAndAPlainName_data();
    void everyControlOffersPressAndAPlainName();
    void chipsAndSegmentsReadAsRadioButtons();
    void filterMenuOpensByPress();
    void controlsThatAppearAreReported();
    void sessionExposesProgressAnswersAndResults();
    void announcementsReachTheReader();
    void aRoundIsSpokenOnceAndNeverOverItsSound_data();
    void aRoundIsSpokenOnceAndNeverOverItsSound();
    void theCorrectAnswerIsHiddenUntilTheReveal();
    void revealedAnswersStayInTheTabOrder();
    void disabledControlsReportThemselvesDisabled();
    void settingsShortcutFocusesTheSheetsFirstControl();
    void filterMenuTellsItsValueAndMarksTheChosenRow();

private:
    QQuickItem* find(const QString& name) const;
    QAccessibleInterface* accessible(const QString& name) const;
    void press(const QString& name);
    harkwell::Training::AppScreen screen() const { return model_->screen(); }
    bool reaches(harkwell::Training::SessionPhase phase);
    void walk(QAccessibleInterface* iface, QStringList* problems, int depth = 0) const;

    // Declared before the engine and window, so it is destroyed after them and its temporary
    // folders outlive the window's model.
    harkwell::ViewRig rig_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> root_;
    QPointer<harkwell::AppModel> model_;
};

// Finishes each sound as it starts until the round is in `phase`.
bool AccessibilityTests::reaches(Training::SessionPhase phase) {
    // Five seconds in all. Each pass ends whatever sound is playing and waits 10 ms so the flow
    // can move to its next phase. finishSound's false while a part is still rendering is ignored,
    // and the loop simply tries again.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (model_->flow()->phase() == phase) return true;
        rig_.finishSound();
        QTest::qWait(10);
    }
    return model_->flow()->phase() == phase;
}

// The order matters. The application is configured first, and reports are redirected before any
// can be sent. The interfaces are installed before any control exists, as Qt keeps the first
// interface an item gets.
void AccessibilityTests::initTestCase() {
    harkwell::configureApplication();
    // Offscreen there is no accessibility bridge, so Qt never counts as active and sends no
    // events: the reports of ScreenReader are caught on their way out instead.
    harkwell::ScreenReader::redirect(record);
    harkwell::ScreenReader::installInterfaces();
    // Before any control exists: controls set their roles when accessibility is switched on.
    QAccessible::setActive(true);
}

// The stored language is removed first, so every test starts in Chinese, which the expected names
// below assume.
void AccessibilityTests::init() {
    rig_.storeLanguage(QString());
    engine_ = std::make_unique<QQmlEngine>();
    harkwell::prepareEngine(*engine_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(815, 665);

    QQmlComponent component(engine_.get());
    // A root view with a small function of its own, because ScreenReader is a QML singleton and is
    // reached through the engine that holds it.
    component.setData(R"(
        import QtQuick
        import Harkwell.UI
        TrainingRootView {
            function watchWindow(item) { ScreenReader.watch(item) }
        })",
                      QUrl());
    // The window owns the model, so the model goes when cleanup resets the window.
    model_ = rig_.makeModel(QStringLiteral("shipped"), window_.get());
    QVERIFY(model_);
    soundingFlow = model_->flow();
    // The model is given as an initial property, so it is set before the view's bindings first
    // run.
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model_.data())}});
    QVERIFY2(created, qPrintable(component.errorString()));
    root_ = qobject_cast<QQuickItem*>(created);
    // The object parent is for ownership. The parent item puts the view into the scene, at the
    // window's size.
    root_->setParent(window_.get());
    root_->setParentItem(window_->contentItem());
    root_->setSize(QSizeF(815, 665));
    // Watched from the content item, so popups in its overlay are followed too. The argument is a
    // QVariant because the QML function's parameter is untyped.
    QMetaObject::invokeMethod(root_, "watchWindow",
                              Q_ARG(QVariant, QVariant::fromValue(window_->contentItem())));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Reports from building and showing the window are dropped, so each test sees only its own.
    recorded.clear();
}

// Localization outlives the test, so its language goes back to Chinese even if a test switched it
// directly. The view is deleted before the window that holds it, and the engine goes last, after
// the objects it created. The stored preference is then removed again, since setLanguage may have
// written it.
void AccessibilityTests::cleanup() {
    Localization::instance()->setLanguage(QStringLiteral("zh"));
    delete root_.data();
    window_.reset();
    engine_.reset();
    rig_.storeLanguage(QString());
}

// Searches depth-first, object children before child items, and the first item with that
// objectName wins. The seen set stops an item reached both ways from being searched twice.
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

// A failed QVERIFY here only leaves this function. That is why tests call it through PRESS or
// check QTest::currentTestFailed afterwards.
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

// One path through the app by the Press action alone: a triad configuration and back, the
// frequency modes, then a round up to the next question.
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
    // Starting a round plays the question first; answers are taken only once it has sounded.
    QVERIFY(reaches(Training::SessionPhase::Answering));
    PRESS("listen-again");
    QVERIFY(reaches(Training::SessionPhase::Answering));
    const QString answer = flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString();
    // Called directly, not through PRESS, because the macro needs a literal for QStringLiteral and
    // this name is built at run time.
    press(QStringLiteral("answer-") + answer);
    if (QTest::currentTestFailed()) return;
    QVERIFY(flow->hasResult());
    QCOMPARE(flow->selectedOption(), answer);
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    PRESS("replay");
    // A replay starts a sound at once, before reaches lets it end.
    QVERIFY(flow->isPlaying());
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    const int index = flow->index();
    PRESS("next-question");
    // Next question moves the index by exactly one.
    QCOMPARE(flow->index(), index + 1);
}

// A control may carry a second Accessible attached object that holds none of what QML set
// (Qt Quick Controls make one when accessibility is on from the start). Put before QML's own
// among the control's children, as it is then, it must not take the reader's Press.
void AccessibilityTests::pressReachesQmlThoughControlsHoldAnAttachedObjectOfTheirOwn() {
    PRESS("category-triad");
    // Lets the configuration screen's chips be built before they are searched.
    QTest::qWait(20);
    QQuickItem* chip = find(QStringLiteral("mode-training"));
    QVERIFY(chip);
    QObject* qmlOwn = nullptr;
    // The QML-made attached object is found by its class name among the chip's children.
    for (QObject* child : chip->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) qmlOwn = child;
    }
    QVERIFY(qmlOwn);
    // The attached-properties function of that type, so the test can make a second object of it.
    qmlAccessibleAttached = qmlAttachedPropertiesFunction(chip, qmlOwn->metaObject());
    QVERIFY(qmlAccessibleAttached);
    // With create set to true and a different key, this yields a new object, not QML's.
    QObject* second = qmlAttachedPropertiesObject(chip, controlsOwnAccessibleAttached, true);
    QVERIFY(second && second != qmlOwn);
    // QML's own moves behind it, and the reader's interface is made anew.
    qmlOwn->setParent(nullptr);
    qmlOwn->setParent(chip);
    QVERIFY(chip->children().indexOf(second) < chip->children().indexOf(qmlOwn));
    // The cached interface is deleted, so the next query builds one from the children in their new
    // order.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(chip)));

    // Normal is the mode before the press, so the press below must be what changes it.
    QCOMPARE(model_->mode(), Training::TrainingMode::Normal);
    PRESS("mode-training");
    QCOMPARE(model_->mode(), Training::TrainingMode::Training);
}

void AccessibilityTests::pressActivatesTheSettingsControls() {
    PRESS("settings-button");
    QVERIFY(root_->property("settingsShown").toBool());
    // The panel may show only after the flag changes, so it is polled.
    QTRY_VERIFY(find(QStringLiteral("settings-panel")) &&
                find(QStringLiteral("settings-panel"))->isVisible());

    QAccessibleInterface* panel = accessible(QStringLiteral("settings-panel"));
    QVERIFY(panel);
    QCOMPARE(panel->role(), QAccessible::Dialog);
    // The name is Chinese because init removed any stored language.
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("设置"));

    PRESS("language-en");
    // The press writes the choice under the "trainingLanguage" key. The panel's name follows at
    // once, through the same interface.
    QCOMPARE(QSettings().value(QStringLiteral("trainingLanguage")).toString(), QStringLiteral("en"));
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Settings"));
    PRESS("language-zh");
    QCOMPARE(QSettings().value(QStringLiteral("trainingLanguage")).toString(), QStringLiteral("zh"));
    PRESS("done-button");
    QVERIFY(!root_->property("settingsShown").toBool());
}

// Seven screens in each language, fourteen rows. Steps beginning with "*" are actions of the test,
// not presses: reach Answering, answer correctly, reach Revealed, or answer correctly until the
// round ends.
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
    // Stored before any step, so the whole row runs in English.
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
            // Each pass answers one question correctly and moves on. A failed QVERIFY inside the
            // loop leaves the test function.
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
    // Gives reports and layouts time to settle before the tree is read.
    QTest::qWait(50);

    QStringList problems;
    // The first walk checks names and the Press action, from the window down.
    walk(QAccessible::queryAccessibleInterface(window_.get()), &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    // In English a screen reader says no Chinese either, apart from the texts that stay Chinese
    // on purpose: the language's own name and the end-of-round caption.
    if (!english) return;
    // The ranges cover CJK symbols and punctuation, CJK ideographs from extension A through the
    // unified block, and full-width forms.
    const QRegularExpression chinese(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    std::function<void(QAccessibleInterface*, int)> listen = [&](QAccessibleInterface* node, int depth) {
        // A hidden node and everything under it are skipped, and so is anything deeper than 60
        // levels.
        if (!node || depth > 60 || node->state().invisible) return;
        const QString name = node->object() ? node->object()->objectName() : QString();
        if (name != QLatin1String("language-zh") && name != QLatin1String("end-caption")) {
            for (const auto role : {QAccessible::Name, QAccessible::Description}) {
                const QString said = node->text(role);
                // A name that is only a full-width question mark is let through.
                if (said.contains(chinese) && said != QStringLiteral("？"))
                    problems << name + QStringLiteral(": ") + said;
            }
        }
        for (int i = 0; i < node->childCount(); ++i) listen(node->child(i), depth + 1);
    };
    listen(QAccessible::queryAccessibleInterface(window_.get()), 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

// A hidden node ends the walk down its branch. Decorative symbols are checked on every visible
// node. Names and Press are checked only on pressable roles that are not disabled, since a
// disabled control may lack both.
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
    // The settings panel's controls exist only once it is shown, so this polls.
    QTRY_VERIFY(accessible(QStringLiteral("language-zh")));
    QAccessibleInterface* chinese = accessible(QStringLiteral("language-zh"));
    QAccessibleInterface* english = accessible(QStringLiteral("language-en"));
    QCOMPARE(chinese->role(), QAccessible::RadioButton);
    QVERIFY(chinese->state().checkable);
    QVERIFY(chinese->state().checked);
    QVERIFY(!english->state().checked);
    PRESS("language-en");
    // The interfaces taken before the press report the new states.
    QVERIFY(english->state().checked);
    QVERIFY(!chinese->state().checked);
    PRESS("done-button");

    PRESS("category-triad");
    // After the triad card come its filter chips, with mixed chosen at first.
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

    // Mode segments read the same way, with Normal chosen at first.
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
    // The combo box's name is its label, in Chinese.
    QCOMPARE(menu->text(QAccessible::Name), QStringLiteral("训练内容"));
    PRESS("content-filter");
    // The popup is a property of the control found by name. It may open after an animation, so
    // this polls.
    auto* popup = find(QStringLiteral("content-filter"))->property("popup").value<QObject*>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
}

void AccessibilityTests::controlsThatAppearAreReported() {
    PRESS("category-triad");
    PRESS("mode-training");
    // Cleared before the start, so only reports of the session screen count.
    recorded.clear();
    PRESS("start-round");
    harkwell::RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    // ScreenReader reports on a later turn of the event loop; the wait lets that turn come.
    QTest::qWait(20);
    // The session screen is new: its controls are announced as children of the window.
    QVERIFY(recordedFor(find(QStringLiteral("listen-again")), QAccessible::ObjectCreated));
    // The answers were there all along, hidden from readers until the question had sounded.
    const QVariantList options = flow->currentQuestion().toMap().value(QStringLiteral("options")).toList();
    QVERIFY(!options.isEmpty());
    // Every option of the current question must have been reported as created.
    for (const QVariant& option : options) {
        const QString name =
            QStringLiteral("answer-") + option.toMap().value(QStringLiteral("id")).toString();
        QVERIFY2(recordedFor(find(name), QAccessible::ObjectCreated), qPrintable(name));
    }

    // Cleared again, so the reveal's reports are checked on their own.
    recorded.clear();
    model_->answer(flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString());
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    QTest::qWait(20);
    for (const char* name : {"replay", "next-question"}) {
        QQuickItem* item = find(QString::fromLatin1(name));
        QVERIFY(item && item->isVisible());
        // Both reports are required: created, for a reader that caches the tree, and shown, for
        // its visibility.
        QVERIFY2(recordedFor(item, QAccessible::ObjectCreated), name);
        QVERIFY2(recordedFor(item, QAccessible::ObjectShow), name);
    }
}

void AccessibilityTests::sessionExposesProgressAnswersAndResults() {
    PRESS("category-triad");
    recorded.clear();
    PRESS("start-round");
    RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    QTest::qWait(20);

    // Progress counts from one to ten, so it is 1 at the first question of a ten-question round.
    QAccessibleInterface* progress = accessible(QStringLiteral("round-progress"));
    QVERIFY(progress);
    QCOMPARE(progress->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = progress->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toDouble(), 1.0);
    QCOMPARE(value->minimumValue().toDouble(), 0.0);
    QCOMPARE(value->maximumValue().toDouble(), 10.0);

    const QVariantMap question = flow->currentQuestion().toMap();
    const QString correct = question.value(QStringLiteral("answer")).toString();
    QString wrong;
    // The last option that is not the correct one becomes the wrong answer.
    for (const QVariant& option : question.value(QStringLiteral("options")).toList()) {
        if (option.toMap().value(QStringLiteral("id")).toString() != correct)
            wrong = option.toMap().value(QStringLiteral("id")).toString();
    }
    QAccessibleInterface* right = accessible(QStringLiteral("answer-") + correct);
    QAccessibleInterface* chosen = accessible(QStringLiteral("answer-") + wrong);
    QVERIFY(right && chosen);
    // Before an answer no button says which one is right, and none is selected.
    QVERIFY(right->text(QAccessible::Description).isEmpty());
    QVERIFY(!chosen->state().selected);

    press(QStringLiteral("answer-") + wrong);
    if (QTest::currentTestFailed()) return;
    QTest::qWait(20);
    // After a wrong answer, the right button is described as the correct answer, and only the
    // chosen one is selected.
    QCOMPARE(right->text(QAccessible::Description), QStringLiteral("正确答案"));
    QVERIFY(!right->state().selected);
    QVERIFY(chosen->state().selected);
    QVERIFY(chosen->text(QAccessible::Description).isEmpty());

    // The progress a reader hears moves once the next question's sound has ended, not while
    // it plays.
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    model_->nextQuestion();
    QCOMPARE(flow->index(), 1);
    QVERIFY(flow->isPlaying());
    // The value is still 1 while the second question plays; it becomes 2 only once the flow
    // reaches Answering.
    QCOMPARE(value->currentValue().toDouble(), 1.0);
    QQuickItem* bar = find(QStringLiteral("round-progress"));
    // The visual bar may move meanwhile; the test checks only that its position can be read.
    QVERIFY(bar->property("visualPosition").toDouble() >= 0.0);
    QVERIFY(reaches(Training::SessionPhase::Answering));
    QCOMPARE(value->currentValue().toDouble(), 2.0);
}

void AccessibilityTests::announcementsReachTheReader() {
    QQmlComponent component(engine_.get());
    component.setData(R"(
        import QtQuick
        import Harkwell.UI
        LiveRegion {})",
                      QUrl());
    // The region belongs to this test and is deleted when the test ends, before cleanup.
    std::unique_ptr<QObject> created(component.create());
    QVERIFY2(created, qPrintable(component.errorString()));
    auto* region = qobject_cast<QQuickItem*>(created.get());
    region->setParentItem(window_->contentItem());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(region);
    QVERIFY(bar);
    // Orca speaks a notification that shows, and inside a status bar without its role name.
    QCOMPARE(bar->role(), QAccessible::StatusBar);
    // There is more than one Notification child, all silent at first, so each message can go to
    // one of them.
    QVERIFY(bar->childCount() > 1);
    for (int i = 0; i < bar->childCount(); ++i) {
        QCOMPARE(bar->child(i)->role(), QAccessible::Notification);
        QVERIFY(bar->child(i)->text(QAccessible::Name).isEmpty());
    }
    QAccessibleInterface* notice = bar->child(0);

    recorded.clear();
    // The first message goes to the first notification, after a NameChanged, and is presented
    // once.
    QMetaObject::invokeMethod(region, "say", Q_ARG(QString, QStringLiteral("时间到了")));
    QCOMPARE(notice->text(QAccessible::Name), QStringLiteral("时间到了"));
    QCOMPARE(presented(), QStringList{QStringLiteral("时间到了")});
    QVERIFY(recordedFor(notice->object(), QAccessible::NameChanged));

    // The next message comes from another notification: a reader that reads the first one's
    // name late still hears the first message.
    QMetaObject::invokeMethod(region, "say", Q_ARG(QString, QStringLiteral("听对了")));
    QCOMPARE(presented(), (QStringList{QStringLiteral("时间到了"), QStringLiteral("听对了")}));
    QCOMPARE(notice->text(QAccessible::Name), QStringLiteral("时间到了"));
    // The same words again are spoken again: a message is news each time it is given.
    QMetaObject::invokeMethod(region, "say", Q_ARG(QString, QStringLiteral("听对了")));
    // Three messages, because the repeat counts.
    QCOMPARE(presented().size(), 3);
    // Nothing is not a message.
    QMetaObject::invokeMethod(region, "say", Q_ARG(QString, QString()));
    // An empty message produces no report.
    QCOMPARE(presented().size(), 3);
}

void AccessibilityTests::aRoundIsSpokenOnceAndNeverOverItsSound_data() {
    QTest::addColumn<bool>("english");
    QTest::addRow("zh") << false;
    QTest::addRow("en") << true;
}

// A whole timed round as a reader hears it: the configuration, each question's number once it
// has sounded, each verdict with the correct answer (right, wrong, timed out), a pause, and the
// end with the score; every message once, and none while a sound plays.
void AccessibilityTests::aRoundIsSpokenOnceAndNeverOverItsSound() {
    // expected counts presented messages: 1 for the configuration, then a number and a verdict for
    // each of the 10 questions, 1 for the pause and 1 for the end, 23 in all.
    QFETCH(bool, english);
    // Set through Localization directly, which cleanup undoes.
    if (english) Localization::instance()->setLanguage(QStringLiteral("en"));
    RoundState* flow = model_->flow();
    recorded.clear();
    PRESS("category-triad");
    // Polled, as messages are spoken on a later turn of the event loop.
    QTRY_COMPARE(presented().size(), 1);
    const QString configuration = presented().constLast();
    QVERIFY2(configuration.contains(english ? QStringLiteral("10 this round") : QStringLiteral("本轮 10 题")),
             qPrintable(configuration));
    QVERIFY2(configuration.contains(english ? QStringLiteral("10 seconds") : QStringLiteral("10 秒")),
             qPrintable(configuration));

    PRESS("start-round");
    const QString correctWords = english ? QStringLiteral("Correct Answer") : QStringLiteral("正确答案");
    int expected = 1;
    for (int index = 0; index < 10; ++index) {
        // The third question is left to time out, after its number has been said.
        flow->setAnswerSeconds(index == 2 ? 1.0 : 10.0);
        QVERIFY(reaches(Training::SessionPhase::Answering));
        // Spoken after the target, once the screen has settled.
        ++expected;
        QTRY_COMPARE(presented().size(), expected);
        const QString number = english ? QStringLiteral("Question %1 of 10").arg(index + 1)
                                       : QStringLiteral("第 %1 题，共 10 题").arg(index + 1);
        // Only the start of the message is fixed; the words after the number may vary.
        QVERIFY2(presented().constLast().startsWith(number), qPrintable(presented().constLast()));

        const QVariantMap question = flow->currentQuestion().toMap();
        const QString correct = question.value(QStringLiteral("answer")).toString();
        QString wrong;
        for (const QVariant& option : question.value(QStringLiteral("options")).toList()) {
            if (option.toMap().value(QStringLiteral("id")).toString() != correct)
                wrong = option.toMap().value(QStringLiteral("id")).toString();
        }
        if (index == 1) {
            // The window leaves the foreground: the pause is said, and after the resume the
            // question is not announced again.
            model_->pauseForInterruption();
            // The pause adds one message. Resuming adds none, so the count stays at expected until
            // the verdict.
            ++expected;
            QTRY_COMPARE(presented().size(), expected);
            QVERIFY2(presented().constLast().contains(harkwell::localized(flow->errorMessage())),
                     qPrintable(presented().constLast()));
            // Resumes the question; reaching Answering again must add no message.
            model_->playCurrent();
            QVERIFY(reaches(Training::SessionPhase::Answering));
        }
        if (index == 2) {
            QTRY_VERIFY_WITH_TIMEOUT(flow->hasResult(), 3000);  // timed out
        } else {
            // Odd questions (1, 3, 5, 7, 9) get a wrong answer and even ones a right answer,
            // except the third, which times out.
            model_->answer(index % 2 ? wrong : correct);
        }
        ++expected;
        QTRY_COMPARE(presented().size(), expected);
        const QString verdict = presented().constLast();
        // Every verdict names the correct answer; its first words tell which kind of verdict it
        // is.
        QVERIFY2(verdict.contains(correctWords), qPrintable(verdict));
        if (index == 2)
            QVERIFY2(verdict.startsWith(english ? QStringLiteral("Time’s Up") : QStringLiteral("时间到了")),
                     qPrintable(verdict));
        else if (index % 2)
            QVERIFY2(verdict.contains(english ? QStringLiteral("Your answer") : QStringLiteral("你的答案")),
                     qPrintable(verdict));
        else
            QVERIFY2(verdict.startsWith(english ? QStringLiteral("Correct") : QStringLiteral("听对了")),
                     qPrintable(verdict));
        // A replay after the reveal says nothing new.
        if (index == 0) {
            // Review replays the sound. After half a second the count must still be unchanged.
            model_->play(Training::PlaybackPurpose::Review);
            QVERIFY(reaches(Training::SessionPhase::Revealed));
            QTest::qWait(500);
            QCOMPARE(presented().size(), expected);
        }
        QVERIFY(reaches(Training::SessionPhase::Revealed));
        model_->nextQuestion();
    }
    QCOMPARE(flow->phase(), Training::SessionPhase::Ended);
    ++expected;
    // The end adds the last message, which holds the score.
    QTRY_COMPARE(presented().size(), expected);
    const QString end = presented().constLast();
    QVERIFY2(end.contains(english ? QStringLiteral("Round Complete") : QStringLiteral("让耳朵休息一下")),
             qPrintable(end));
    QVERIFY2(end.contains(english ? QStringLiteral("of 10 correct") : QStringLiteral("/ 10 题")),
             qPrintable(end));
    // Half a second more must pass with no new message.
    QTest::qWait(500);
    QCOMPARE(presented().size(), expected);

    const QStringList messages = presented();
    // Every notification shown during the round is held to two rules: none while a sound played,
    // and no middle dot.
    for (const auto& entry : recorded) {
        if (entry.type != QAccessible::ObjectShow || !entry.object) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(entry.object);
        if (!iface || iface->role() != QAccessible::Notification) continue;
        QVERIFY2(!entry.duringSound, qPrintable("spoken over a sound: " + entry.name));
        // Spoken as words: the separators that only space out a line are not read out.
        QVERIFY2(!entry.name.contains(QChar(0xB7)), qPrintable(entry.name));
    }
    // Two questions may end in the same words, but never one message twice in a row.
    for (qsizetype i = 1; i < messages.size(); ++i)
        QVERIFY2(messages[i] != messages[i - 1], qPrintable(messages[i]));
}

// While the question is open no accessible element tells which option is right; only the
// answer buttons name the options.
void AccessibilityTests::theCorrectAnswerIsHiddenUntilTheReveal() {
    // Runs in Chinese, as init left it.
    PRESS("category-triad");
    PRESS("start-round");
    RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    QTest::qWait(50);
    const QVariantMap question = flow->currentQuestion().toMap();
    const QString correct = question.value(QStringLiteral("answer")).toString();
    QString label;
    for (const QVariant& option : question.value(QStringLiteral("options")).toList()) {
        if (option.toMap().value(QStringLiteral("id")).toString() == correct)
            label = option.toMap().value(QStringLiteral("label")).toString();
    }
    QVERIFY(!label.isEmpty());

    QStringList leaks;
    // Unlike walk, this visits hidden nodes too. The correct option's label may appear only in the
    // name of an answer button, never in a description, and the correct-answer words must appear
    // nowhere.
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* iface, int depth) {
        if (!iface || depth > 60) return;
        const QString name = iface->text(QAccessible::Name);
        const QString description = iface->text(QAccessible::Description);
        const bool answerButton =
            iface->object() && iface->object()->objectName().startsWith(QStringLiteral("answer-"));
        if ((!answerButton && name.contains(label)) || description.contains(label) ||
            name.contains(QStringLiteral("正确答案")) || description.contains(QStringLiteral("正确答案")))
            leaks << (iface->object() ? iface->object()->objectName() : QString()) + ": " + name + " / " +
                         description;
        for (int i = 0; i < iface->childCount(); ++i) visit(iface->child(i), depth + 1);
    };
    // Hidden elements too: a client may read what is not shown.
    visit(QAccessible::queryAccessibleInterface(window_.get()), 0);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
}

// After the reveal the answers stay reachable by Tab, and the correct one says so.
void AccessibilityTests::revealedAnswersStayInTheTabOrder() {
    PRESS("category-triad");
    PRESS("start-round");
    RoundState* flow = model_->flow();
    QVERIFY(reaches(Training::SessionPhase::Answering));
    const QString correct = flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString();
    model_->answer(correct);
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    QTest::qWait(50);
    // The window must be active for key clicks to reach its focus items.
    window_->requestActivate();
    QStringList reached;
    bool heardCorrect = false;
    // Up to twelve Tabs, stopping as soon as the correct answer is focused and described.
    for (int step = 0; step < 12 && !heardCorrect; ++step) {
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QQuickItem* focused = window_->activeFocusItem();
        const QString name = focused ? focused->objectName() : QString();
        reached << name;
        if (name == QStringLiteral("answer-") + correct) {
            // Read from the focused item itself, as a reader would hear it on arrival.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focused);
            heardCorrect = iface->text(QAccessible::Description) == QStringLiteral("正确答案");
        }
    }
    QVERIFY2(heardCorrect, qPrintable(reached.join(", ")));
    // Pressing it now changes nothing.
    QCOMPARE(flow->phase(), Training::SessionPhase::Revealed);
    const int index = flow->index();
    // Space on the focused correct answer after the reveal must leave the index, the phase and the
    // chosen option as they were.
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QCOMPARE(flow->index(), index);
    QCOMPARE(flow->phase(), Training::SessionPhase::Revealed);
    QCOMPARE(flow->selectedOption(), correct);
}

void AccessibilityTests::disabledControlsReportThemselvesDisabled() {
    PRESS("category-triad");
    PRESS("mode-training");
    PRESS("start-round");
    RoundState* flow = model_->flow();
    QTest::qWait(20);
    // Checked 20 ms after the start, while the question's first sound still plays.
    QVERIFY(flow->isPlaying());
    QAccessibleInterface* listenAgain = accessible(QStringLiteral("listen-again"));
    QVERIFY(listenAgain);
    // Disabled while the question sounds, enabled once the answers are open.
    QVERIFY(listenAgain->state().disabled);
    QVERIFY(reaches(Training::SessionPhase::Answering));
    QVERIFY(!listenAgain->state().disabled);

    model_->answer(flow->currentQuestion().toMap().value(QStringLiteral("answer")).toString());
    QVERIFY(reaches(Training::SessionPhase::Revealed));
    QTest::qWait(20);
    QAccessibleInterface* replay = accessible(QStringLiteral("replay"));
    QAccessibleInterface* next = accessible(QStringLiteral("next-question"));
    QVERIFY(replay && next);
    QVERIFY(!replay->state().disabled);
    QVERIFY(!next->state().disabled);
    // A review replay disables both replay and next until it ends.
    model_->play(Training::PlaybackPurpose::Review);
    QVERIFY(flow->isPlaying());
    QVERIFY(replay->state().disabled);
    QVERIFY(next->state().disabled);
}

// Ctrl+, puts focus on the sheet's first control, inside the named dialog.
void AccessibilityTests::settingsShortcutFocusesTheSheetsFirstControl() {
    window_->requestActivate();
    QTest::qWait(50);
    // Ctrl+Comma opens the settings sheet.
    QTest::keyClick(window_.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(root_->property("settingsShown").toBool());
    QQuickItem* panel = find(QStringLiteral("settings-panel"));
    QVERIFY(panel);
    // Polled until focus rests on a visible control, not on the panel itself.
    QTRY_VERIFY(window_->activeFocusItem() && window_->activeFocusItem()->isVisible() &&
                window_->activeFocusItem() != panel);
    QQuickItem* focused = window_->activeFocusItem();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focused);
    QVERIFY2(iface && !iface->text(QAccessible::Name).isEmpty() && pressable(iface->role()),
             qPrintable(focused->objectName()));
    QCOMPARE(focused->objectName(), QStringLiteral("done-button"));
    bool inDialog = false;
    // Climbs the interface parents until it finds a dialog with the Chinese settings name.
    for (QAccessibleInterface* up = iface->parent(); up && !inDialog; up = up->parent())
        inDialog = up->role() == QAccessible::Dialog && up->text(QAccessible::Name) == QStringLiteral("设置");
    QVERIFY(inDialog);
}

void AccessibilityTests::filterMenuTellsItsValueAndMarksTheChosenRow() {
    PRESS("category-single");
    QAccessibleInterface* menu = accessible(QStringLiteral("content-filter"));
    QVERIFY(menu);
    const QString chosen = model_->property("filterID").toString();
    QString label;
    for (const QVariant& filter : model_->contentFilters()) {
        if (filter.toMap().value(QStringLiteral("id")).toString() == chosen)
            label = filter.toMap().value(QStringLiteral("label")).toString();
    }
    QVERIFY(!label.isEmpty());
    QCOMPARE(menu->text(QAccessible::Name), QStringLiteral("训练内容"));
    // The chosen filter's label is given both as the value and as the whole text of the text
    // interface.
    QCOMPARE(menu->text(QAccessible::Value), label);
    QAccessibleTextInterface* text = menu->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), label);

    PRESS("content-filter");
    QQuickItem* row = nullptr;
    // The popup's rows may be built after the press, so the search is repeated until the row for
    // the chosen filter exists.
    QTRY_VERIFY((row = find(QStringLiteral("filter-item-") + chosen)) != nullptr);
    QAccessibleInterface* rowIface = QAccessible::queryAccessibleInterface(row);
    QVERIFY(rowIface->state().checkable);
    QVERIFY(rowIface->state().checked);
    // The chosen row is checkable, checked and selected.
    QVERIFY(rowIface->state().selected);
}

// QTEST_MAIN makes the application object and runs the private slots in declaration order, each
// between init and cleanup.
QTEST_MAIN(AccessibilityTests)

#include "AccessibilityTests.moc"

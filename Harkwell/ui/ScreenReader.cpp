// SPDX-License-Identifier: MIT
#include "ScreenReader.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqml.h>

#include <functional>

namespace harkwell {

namespace {

// Passes on the `ignoredChanged` of an item's Accessible attached object, whose class is
// private to Qt Quick.
class IgnoredRelay : public QObject {
    Q_OBJECT
public:
    IgnoredRelay(QObject* attached, std::function<void()> onChange)
        : QObject(attached), onChange_(std::move(onChange)) {}
public slots:
    void changed() { onChange_(); }

private:
    std::function<void()> onChange_;
};

// The item's Accessible attached object as QML sees it: the one `Accessible.name` and the like
// write to, and whose `onPressAction` handlers QML connects. With accessibility on from the
// start, Qt Quick Controls create another one of their own for a control (keyed by another
// address of the same function), which holds none of that: a reader's Press sent to it was lost.
QObject* accessibleAttached(QQuickItem* item) {
    QObject* any = nullptr;
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
            any = child;
            break;
        }
    }
    if (!any) return nullptr;
    if (const QQmlAttachedPropertiesFunc qmlOwn = qmlAttachedPropertiesFunction(item, any->metaObject())) {
        if (QObject* attached = qmlAttachedPropertiesObject(item, qmlOwn, false)) return attached;
    }
    return any;
}

bool isAccessibleElement(QQuickItem* item) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    return iface && iface->object() == item;
}

ScreenReader::Sink& sink() {
    static ScreenReader::Sink redirected;
    return redirected;
}

bool reporting() { return sink() || QAccessible::isActive(); }

void send(QQuickItem* item, QAccessible::Event type) {
    QAccessibleEvent event(item, type);
    if (sink()) sink()(event);
    else QAccessible::updateAccessibility(&event);
}

// A progress bar as readers expect it, with its value and range. Qt 6.4 offers the value
// interface only to sliders, spin boxes, dials and scroll bars, so a progress bar in Qt Quick
// reads as a bare name.
class ProgressBarAccessible : public QAccessibleObject, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(QQuickItem* item) : QAccessibleObject(item) {}

    QAccessibleInterface* parent() const override {
        for (QQuickItem* ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (isAccessibleElement(ancestor)) return QAccessible::queryAccessibleInterface(ancestor);
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        QObject* attached = accessibleAttached(item());
        if (!attached) return {};
        if (kind == QAccessible::Name) return attached->property("name").toString();
        if (kind == QAccessible::Description) return attached->property("description").toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!item()->window()) return {};
        const QPointF topLeft = item()->mapToGlobal(QPointF(0, 0));
        return QRect(topLeft.toPoint(), item()->size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        if (!item()->window() || !item()->isVisible() || qFuzzyIsNull(item()->opacity()))
            state.invisible = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QVariant currentValue() const override { return item()->property("value"); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return item()->property("to"); }
    QVariant minimumValue() const override { return item()->property("from"); }
    QVariant minimumStepSize() const override { return 1; }

private:
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
};

// Buttons, choices, links and menus as readers need them. Qt 6.4 reports a disabled control as
// enabled (its state ignores the item's `enabled`), and gives a combo box no text, so readers
// cannot say which entry it shows. Everything else is read from the control's Accessible
// attached properties, as Qt's own interface does.
class ControlAccessible : public QAccessibleObject,
                          public QAccessibleActionInterface,
                          public QAccessibleTextInterface {
public:
    ControlAccessible(QQuickItem* item, QObject* attached) : QAccessibleObject(item), attached_(attached) {}

    QWindow* window() const override { return item()->window(); }
    QAccessibleInterface* parent() const override {
        for (QQuickItem* ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (isAccessibleElement(ancestor)) return QAccessible::queryAccessibleInterface(ancestor);
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*> items = elements();
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index))
                                                  : nullptr;
    }
    int childCount() const override { return int(elements().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(elements().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
    }
    QString text(QAccessible::Text kind) const override {
        if (!attached_) return {};
        switch (kind) {
        case QAccessible::Name: {
            // Until its binding has run, the name is the control's text, as in Qt's own interface.
            const QString name = attached_->property("name").toString();
            return name.isEmpty() ? item()->property("text").toString() : name;
        }
        case QAccessible::Description: return attached_->property("description").toString();
        case QAccessible::Value: return role() == QAccessible::ComboBox ? shownText() : QString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!item()->window()) return {};
        const QPointF topLeft = item()->mapToGlobal(QPointF(0, 0));
        return QRect(topLeft.toPoint(), item()->size().toSize());
    }
    // The role set in QML, else the one the control's type implies (as Qt Quick Controls do).
    QAccessible::Role role() const override {
        const auto chosen =
            attached_ ? QAccessible::Role(attached_->property("role").toInt()) : QAccessible::NoRole;
        if (chosen != QAccessible::NoRole) return chosen;
        const QQuickItem* control = item();
        if (control->inherits("QQuickRadioButton") || control->inherits("QQuickRadioDelegate"))
            return QAccessible::RadioButton;
        if (control->inherits("QQuickCheckBox") || control->inherits("QQuickSwitch") ||
            control->inherits("QQuickCheckDelegate"))
            return QAccessible::CheckBox;
        if (control->inherits("QQuickComboBox")) return QAccessible::ComboBox;
        if (control->inherits("QQuickMenuItem")) return QAccessible::MenuItem;
        if (control->inherits("QQuickItemDelegate")) return QAccessible::ListItem;
        return QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (attached_) {
            // A button that checks itself keeps the state on the control, not on the attached.
            state.checkable =
                attached_->property("checkable").toBool() || item()->property("checkable").toBool();
            state.checked = attached_->property("checked").toBool() || item()->property("checked").toBool();
            state.selected = attached_->property("selected").toBool();
            state.selectable = attached_->property("selectable").toBool();
            state.pressed = attached_->property("pressed").toBool();
            state.defaultButton = attached_->property("defaultButton").toBool();
            state.focusable = attached_->property("focusable").toBool();
        }
        if (!item()->window() || !item()->window()->isVisible() || !item()->isVisible() ||
            qFuzzyIsNull(item()->opacity()))
            state.invisible = true;
        if (item()->activeFocusOnTab()) state.focusable = true;
        // A menu's highlighted row is where the keys act while the menu is open, though
        // keyboard focus stays on the menu's field.
        if (item()->hasActiveFocus() ||
            (role() == QAccessible::ListItem && item()->property("highlighted").toBool()))
            state.focused = true;
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (role() == QAccessible::ComboBox) state.hasPopup = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TextInterface && role() == QAccessible::ComboBox)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Press as the control's Accessible.onPressAction handles it; focus as Tab gives it.
    QStringList actionNames() const override {
        QStringList names;
        if (item()->isEnabled()) names << pressAction();
        if (state().focusable) names << setFocusAction();
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && item()->isEnabled() && attached_)
            QMetaObject::invokeMethod(attached_, "pressAction");
        else if (action == setFocusAction()) item()->forceActiveFocus(Qt::TabFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The text a combo box shows: what readers say as its value.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shownText().mid(start, end - start); }
    int characterCount() const override { return int(shownText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    QString shownText() const { return item()->property("displayText").toString(); }

    // The accessible elements inside, in item order, through items that are not elements.
    QList<QQuickItem*> elements() const {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* node) {
            for (QQuickItem* child : node->childItems()) {
                QObject* attached = accessibleAttached(child);
                if (attached && !attached->property("ignored").toBool() && isAccessibleElement(child))
                    found.append(child);
                else if (!attached || !attached->property("ignored").toBool()) collect(child);
            }
        };
        collect(item());
        return found;
    }

    QPointer<QObject> attached_;
};

// The frame Qt Quick puts around a popup's content reads as a dialog without a name, so a reader
// entering the settings sheet said "dialog" before the sheet's own "Settings, dialog". It is a
// plain pane here; the content names itself.
class PopupFrameAccessible : public ControlAccessible {
public:
    using ControlAccessible::ControlAccessible;
    using ControlAccessible::text;
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QString text(QAccessible::Text) const override { return {}; }
    QStringList actionNames() const override { return {}; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface || type == QAccessible::TextInterface
                   ? nullptr
                   : ControlAccessible::interface_cast(type);
    }
};

bool isControl(QObject* object) {
    return object->inherits("QQuickAbstractButton") || object->inherits("QQuickComboBox");
}

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item && object->inherits("QQuickPopupItem"))
        return new PopupFrameAccessible(item, accessibleAttached(item));
    if (!item || !isControl(object)) return nullptr;
    QObject* attached = accessibleAttached(item);
    if (!attached) return nullptr;
    return new ControlAccessible(item, attached);
}

QAccessibleInterface* progressBarFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item && object->inherits("QQuickProgressBar") && accessibleAttached(item))
        return new ProgressBarAccessible(item);
    return nullptr;
}

}  // namespace

ScreenReader::ScreenReader(QObject* parent) : QObject(parent) { installInterfaces(); }

void ScreenReader::installInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(progressBarFactory);
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ScreenReader::redirect(Sink replacement) { sink() = std::move(replacement); }

void ScreenReader::watch(QQuickItem* root) {
    if (root) track(root);
}

void ScreenReader::track(QQuickItem* item) {
    if (tracked_.contains(item)) return;
    tracked_.insert(item, connect(item, &QObject::destroyed, this, [this, item] { tracked_.remove(item); }));

    connect(item, &QQuickItem::childrenChanged, this, [this, item] {
        for (QQuickItem* child : item->childItems()) {
            if (!tracked_.contains(child)) {
                track(child);
                queue(child);
            }
        }
    });
    connect(item, &QQuickItem::visibleChanged, this, [this, item] { queue(item); });
    if (QObject* attached = accessibleAttached(item)) {
        auto* relay = new IgnoredRelay(attached, [this, item] { queue(item); });
        const QMetaObject* meta = attached->metaObject();
        const int signal = meta->indexOfSignal("ignoredChanged()");
        if (signal >= 0) {
            connect(attached, meta->method(signal), relay,
                    relay->metaObject()->method(relay->metaObject()->indexOfSlot("changed()")));
        }
    }
    for (QQuickItem* child : item->childItems()) track(child);
}

void ScreenReader::queue(QQuickItem* item) {
    pending_.append(item);
    if (!flushQueued_) {
        flushQueued_ = true;
        // After the bindings of this change have settled: a new item is parented and sized,
        // and the visibility of its neighbours is final.
        QTimer::singleShot(0, this, &ScreenReader::flush);
    }
}

void ScreenReader::flush() {
    flushQueued_ = false;
    QList<QPointer<QQuickItem>> batch;
    batch.swap(pending_);
    if (!reporting()) return;

    QList<QQuickItem*> items;
    for (const auto& item : batch) {
        if (item && item->isVisible() && item->window() && !items.contains(item.data()))
            items.append(item.data());
    }
    // One report for the outermost item that changed: its new elements come with it.
    for (QQuickItem* item : items) {
        bool inside = false;
        for (QQuickItem* ancestor = item->parentItem(); ancestor && !inside;
             ancestor = ancestor->parentItem())
            inside = items.contains(ancestor);
        if (!inside) report(item);
    }
}

void ScreenReader::report(QQuickItem* item) {
    if (!item->isVisible()) return;
    if (isAccessibleElement(item)) {
        send(item, QAccessible::ObjectCreated);
        // A notification that shows is spoken: it shows only when it has news (announce).
        if (QAccessible::queryAccessibleInterface(item)->role() != QAccessible::Notification)
            send(item, QAccessible::ObjectShow);
        return;
    }
    for (QQuickItem* child : item->childItems()) report(child);
}

void ScreenReader::focusMoved(QQuickItem* item) {
    if (item && reporting() && isAccessibleElement(item)) send(item, QAccessible::Focus);
}

void ScreenReader::announce(QQuickItem* item) {
    if (!item || !reporting() || !isAccessibleElement(item)) return;
    send(item, QAccessible::NameChanged);
    send(item, QAccessible::ObjectShow);
}

}  // namespace harkwell

#include "ScreenReader.moc"

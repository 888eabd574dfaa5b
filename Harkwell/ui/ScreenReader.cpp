// SPDX-License-Identifier: MIT
#include "ScreenReader.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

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

QObject* accessibleAttached(QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    }
    return nullptr;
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

QAccessibleInterface* progressBarFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item && object->inherits("QQuickProgressBar") && accessibleAttached(item))
        return new ProgressBarAccessible(item);
    return nullptr;
}

}  // namespace

ScreenReader::ScreenReader(QObject* parent) : QObject(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(progressBarFactory);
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
        send(item, QAccessible::ObjectShow);
        return;
    }
    for (QQuickItem* child : item->childItems()) report(child);
}

void ScreenReader::announce(QQuickItem* item) {
    if (!item || !reporting() || !isAccessibleElement(item)) return;
    send(item, QAccessible::NameChanged);
    send(item, QAccessible::ObjectShow);
    send(item, QAccessible::Alert);
}

}  // namespace harkwell

#include "ScreenReader.moc"

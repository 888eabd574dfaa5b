#include "ScreenReader.hpp"

#include <QAccessible>
#include <QMetaMethod>
#include <QQuickItem>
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
    if (sink())
        sink()(event);
    else
        QAccessible::updateAccessibility(&event);
}

}  // namespace

ScreenReader::ScreenReader(QObject* parent) : QObject(parent) {}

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
        for (QQuickItem* ancestor = item->parentItem(); ancestor && !inside; ancestor = ancestor->parentItem())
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

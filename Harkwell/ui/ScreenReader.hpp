// SPDX-License-Identifier: MIT
// What a screen reader that keeps its own copy of the window's tree (as Orca does) needs to be
// told: controls that appear after it read the tree, and messages to speak when they change.
#pragma once

#include <QAccessibleEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace harkwell {

class ScreenReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ScreenReader(QObject* parent = nullptr);

    // Follows every item under `root` from now on. Whenever items are added, become visible
    // or stop being ignored, the accessible elements among them are reported as new children
    // of their accessible parent (ObjectCreated, which the AT-SPI bridge turns into
    // children-changed:add) and as showing (ObjectShow). Qt 6.4 reports neither for items
    // that a Repeater creates or that turn visible, so a reader that does not re-read the
    // tree would never learn of them.
    Q_INVOKABLE void watch(QQuickItem* root);

    // Speaks `item`'s accessible name, which has just changed: NameChanged, then ObjectShow
    // (state-changed:showing, on which Orca speaks an item of the Notification role). Qt 6.4
    // has no announcement event of its own, and Orca passes over alerts that are renamed.
    Q_INVOKABLE void announce(QQuickItem* item);

    // Tells readers that what the keys act on is now `item`, though Qt's keyboard focus stays
    // elsewhere (the highlighted row of an open menu).
    Q_INVOKABLE void focusMoved(QQuickItem* item);

    // Reports now what is waiting for the next turn of the event loop.
    Q_INVOKABLE void flush();

    // Gives progress bars and controls the accessibility interfaces readers need (their value,
    // their disabled state, a combo box's text). Call before the window's controls exist, as
    // Qt keeps the interface an item got first; constructing a ScreenReader also does it.
    static void installInterfaces();

    // Sends every report to `sink` instead of Qt's accessibility layer, whether or not a
    // reader is active (offscreen there never is one); an empty sink restores the default.
    using Sink = std::function<void(QAccessibleEvent&)>;
    static void redirect(Sink sink);

private:
    void track(QQuickItem* item);
    void queue(QQuickItem* item);
    void report(QQuickItem* item);

    QHash<QQuickItem*, QMetaObject::Connection> tracked_;
    QList<QPointer<QQuickItem>> pending_;
    bool flushQueued_ = false;
};

}  // namespace harkwell

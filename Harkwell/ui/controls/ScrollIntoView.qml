// SPDX-License-Identifier: MIT
// Scrolling of the window's scroll area: smoothly to a place, by the page, or as little as
// possible so that given items lie in view.
import QtQuick

Item {
    id: scrolling

    required property Flickable flickable
    // How much room is left around what is brought into view.
    property real margin: 12

    readonly property bool running: animation.running
    // Where the view is going, or where it is when it is not moving.
    readonly property real destination: animation.running ? animation.to : flickable.contentY

    function isInside(item: Item, ancestor: Item): bool {
        for (let node = item; node; node = node.parent) {
            if (node === ancestor)
                return true
        }
        return false
    }

    function scrollTo(position: real, animated: bool): void {
        const target = Math.max(0, Math.min(position, flickable.contentHeight - flickable.height))
        animation.stop()
        if (animated && Math.abs(target - flickable.contentY) > 0.5) {
            animation.from = flickable.contentY
            animation.to = target
            animation.start()
        } else {
            flickable.contentY = target
        }
    }

    // Pages overlap a little, so the eye finds its place again.
    function scrollByPages(pages: real): void {
        scrollTo(destination + pages * flickable.height * 0.9, true)
    }

    // Scrolls as little as possible so that the items lie in view: as many of them, in order,
    // as fit together.
    function bringIntoView(items: list<Item>, animated: bool): void {
        const content = flickable.contentItem
        let top = Infinity
        let bottom = -Infinity
        for (const item of items) {
            if (!item || !content || !isInside(item, content))
                continue
            const place = item.mapToItem(content, 0, 0)
            const newTop = Math.min(top, place.y)
            const newBottom = Math.max(bottom, place.y + item.height)
            if (top !== Infinity && newBottom - newTop + 2 * margin > flickable.height)
                break
            top = newTop
            bottom = newBottom
        }
        if (top === Infinity)
            return
        const current = destination
        let target = current
        if (bottom - top + 2 * margin > flickable.height || top - margin < current)
            target = top - margin
        else if (bottom + margin > current + flickable.height)
            target = bottom + margin - flickable.height
        scrollTo(target, animated)
    }

    NumberAnimation {
        id: animation
        target: scrolling.flickable
        property: "contentY"
        duration: 180
        easing.type: Easing.OutCubic
    }
}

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

    // Scrolls as little as possible so that the items lie in view: the first always, then as
    // many of the others, in order, as fit with it. Where the window's top edge would cut one of
    // `whole` in half, the view moves on to that item's edge, as long as the first item stays in
    // view.
    function bringIntoView(items: var, animated: bool, whole: var): void {
        const content = flickable.contentItem
        let top = Infinity
        let bottom = -Infinity
        let first = null
        for (const item of items) {
            if (!item || !content || !isInside(item, content))
                continue
            const place = item.mapToItem(content, 0, 0)
            const newTop = Math.min(top, place.y)
            const newBottom = Math.max(bottom, place.y + item.height)
            if (top !== Infinity && newBottom - newTop + 2 * margin > flickable.height)
                continue
            if (!first)
                first = { top: place.y, bottom: place.y + item.height }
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
        if (whole && whole.length > 0)
            target = uncut(target, [{ top: top, bottom: bottom }, first], whole)
        scrollTo(target, animated)
    }

    // The position nearest to `position` whose top edge cuts none of `whole`, keeping the first
    // span of `spans` (content coordinates) that can be kept in view; `position` itself where
    // there is none.
    function uncut(position: real, kept: var, whole: var): real {
        const content = flickable.contentItem
        const most = Math.max(0, flickable.contentHeight - flickable.height)
        const spans = whole.filter(item => item && item.visible && isInside(item, content))
            .map(item => {
                const place = item.mapToItem(content, 0, 0)
                return { top: place.y, bottom: place.y + item.height }
            })
        const cuts = y => spans.some(span => span.top < y - 0.5 && span.bottom > y + 0.5)
        const clamped = Math.max(0, Math.min(position, most))
        if (!cuts(clamped))
            return position
        // Each edge of a whole item, less the margin above, is a place the top may rest.
        const places = [0]
        for (const span of spans)
            places.push(span.top - margin, span.bottom, span.top)
        const candidates = places.map(y => Math.max(0, Math.min(y, most))).filter(y => !cuts(y))
            .sort((a, b) => Math.abs(a - clamped) - Math.abs(b - clamped))
        for (const span of kept) {
            const fit = candidates.find(y => !span || (span.top >= y - 0.5 && span.bottom <= y + flickable.height + 0.5))
            if (fit !== undefined)
                return fit
        }
        return position
    }

    NumberAnimation {
        id: animation
        target: scrolling.flickable
        property: "contentY"
        duration: 180
        easing.type: Easing.OutCubic
    }
}

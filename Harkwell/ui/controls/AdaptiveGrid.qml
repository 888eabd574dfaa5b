// SPDX-License-Identifier: MIT
// A vertical grid of equal columns: as many as fit at `minimumColumnWidth` (or exactly
// `columns` when set), the width shared equally. Every cell of a row takes the height of
// the row's tallest cell (or `rowHeight` when set). The arrow keys move focus from cell to cell.
import QtQuick

Item {
    id: grid

    property real minimumColumnWidth: 100
    property int columns: 0
    property real columnSpacing: 0
    property real rowSpacing: 0
    property real rowHeight: 0
    property alias model: repeater.model
    property alias delegate: repeater.delegate
    readonly property alias count: repeater.count

    readonly property int columnCount: columns > 0
        ? columns
        : Math.max(1, Math.floor((width + columnSpacing) / (minimumColumnWidth + columnSpacing)))
    readonly property real cellWidth: Math.max(0, (width - (columnCount - 1) * columnSpacing) / columnCount)

    function itemAt(index: int): Item {
        return repeater.itemAt(index)
    }

    property bool arranging: false

    function arrange(): void {
        if (arranging)
            return
        arranging = true
        const n = repeater.count
        for (let i = 0; i < n; ++i) {
            const item = repeater.itemAt(i)
            if (item)
                item.width = cellWidth
        }
        // Heights are read after every width is set, so wrapped text has its final size.
        let y = 0
        for (let start = 0; start < n; start += columnCount) {
            const end = Math.min(n, start + columnCount)
            let tallest = rowHeight
            if (tallest <= 0) {
                for (let i = start; i < end; ++i) {
                    const item = repeater.itemAt(i)
                    if (item)
                        tallest = Math.max(tallest, item.implicitHeight)
                }
            }
            for (let i = start; i < end; ++i) {
                const item = repeater.itemAt(i)
                if (!item)
                    continue
                item.x = (i - start) * (cellWidth + columnSpacing)
                item.y = y
                item.height = tallest
            }
            y += tallest + (end < n ? rowSpacing : 0)
        }
        implicitHeight = y
        arranging = false
    }

    // Left and right go through the cells in reading order, up and down by whole rows; cells
    // that cannot take focus are passed over.
    Keys.onPressed: event => {
        const steps = {
            [Qt.Key_Left]: -1,
            [Qt.Key_Right]: 1,
            [Qt.Key_Up]: -grid.columnCount,
            [Qt.Key_Down]: grid.columnCount
        }
        const step = steps[event.key]
        if (!step || (event.modifiers & ~Qt.KeypadModifier))
            return
        event.accepted = grid.moveFocus(step)
    }

    function moveFocus(step: int): bool {
        const n = repeater.count
        let from = -1
        for (let i = 0; i < n; ++i) {
            const item = repeater.itemAt(i)
            if (item && item.activeFocus)
                from = i
        }
        if (from < 0)
            return false
        for (let i = from + step; i >= 0 && i < n; i += step) {
            const item = repeater.itemAt(i)
            if (item && item.visible && item.enabled && item.opacity > 0 && item.activeFocusOnTab) {
                item.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
        }
        return true
    }

    onCellWidthChanged: arrange()
    onColumnCountChanged: arrange()
    onRowHeightChanged: arrange()
    onRowSpacingChanged: arrange()

    Repeater {
        id: repeater
        onItemAdded: (index, item) => {
            item.implicitHeightChanged.connect(grid.arrange)
            grid.arrange()
        }
        onItemRemoved: grid.arrange()
    }
}

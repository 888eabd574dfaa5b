// SPDX-License-Identifier: MIT
// The content-filter menu: the chosen filter on a chip-like field, and a list that opens below
// it, groups the key filters under major and minor headings and scrolls within part of the
// window. The list never covers the field or its label: the page scrolls up to make room
// below, and the list is cut to the room there is, with a fade and an arrow where more follows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Harkwell.UI

T.ComboBox {
    id: menu

    // [{ id, label }] in list order, and the id of the chosen one.
    property var filters: []
    property string chosenID
    signal chosen(string filterID)

    // The field's label, kept in sight above the open list.
    property Item label: null
    // The list asks for no more of the window than this share, so the screen behind stays in
    // sight; it gets less where the window is short.
    readonly property real windowShare: 0.6
    // Room below the field for the list, measured as it opens.
    property real room: 0
    // Between the field and the list below it.
    readonly property real gap: 4

    // The scroll area the field lies in, if any.
    function pageOf(): Item {
        for (let node = menu.parent; node; node = node.parent) {
            if (node.contentY !== undefined && node.flickableDirection !== undefined)
                return node
        }
        return null
    }

    // Scrolls the page so that the list fits below the field, as far as the label above the
    // field stays in the window, then measures the room left.
    function makeRoom(): void {
        const window = menu.Window.window
        if (!window)
            return
        const margin = popup.bottomMargin
        const wanted = Math.min(popup.contentItem.contentHeight + popup.topPadding + popup.bottomPadding,
                                window.height * windowShare)
        const below = () => window.height - menu.mapToItem(null, 0, menu.height + gap).y - margin
        const page = pageOf()
        if (page && below() < wanted) {
            const top = (label ? label : menu).mapToItem(null, 0, 0).y
            const most = Math.max(0, page.contentHeight - page.height)
            const shift = Math.min(wanted - below(), top - margin, most - page.contentY)
            if (shift > 0)
                page.contentY += shift
        }
        room = Math.max(0, below())
    }

    // "major" or "minor" for a filter of one or all keys of that kind, "" for the rest.
    function groupOf(filterID: string): string {
        if (filterID.endsWith("-major"))
            return "major"
        if (filterID.endsWith("-minor"))
            return "minor"
        return ""
    }

    // The headings reuse the table's key words, so they follow the language like the labels.
    function headingOf(group: string): string {
        if (group === "major")
            return Tr.t(" 大调").trim()
        if (group === "minor")
            return Tr.t(" 自然小调").trim()
        return ""
    }

    // The filters of no group first, then each group together, in list order within each.
    readonly property var ordered: filters.filter(filter => groupOf(filter.id) === "")
        .concat(filters.filter(filter => groupOf(filter.id) === "major"))
        .concat(filters.filter(filter => groupOf(filter.id) === "minor"))

    model: ordered
    valueRole: "id"
    textRole: "label"
    // Bound to the id rather than kept by index: the list is rebuilt on a language switch,
    // and the field must go on showing what the model holds.
    currentIndex: ordered.findIndex(filter => filter.id === chosenID)
    displayText: {
        const filter = filters.find(entry => entry.id === chosenID)
        return filter ? Tr.t(filter.label) : ""
    }
    onActivated: index => chosen(ordered[index].id)

    font.pixelSize: AppPalette.subheadline
    font.weight: Font.DemiBold
    leftPadding: 12
    rightPadding: 12 + indicator.width + 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: 200
    implicitHeight: Math.max(34, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        text: menu.displayText
        font: menu.font
        color: AppPalette.accent
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    indicator: Shape {
        x: menu.width - width - 12
        y: (menu.height - height) / 2
        width: 10
        height: 6
        ShapePath {
            strokeColor: AppPalette.accent
            strokeWidth: 1.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 0
            startY: menu.popup.visible ? 6 : 0
            PathLine { x: 5; y: menu.popup.visible ? 0 : 6 }
            PathLine { x: 10; y: menu.popup.visible ? 6 : 0 }
        }
    }

    background: Rectangle {
        radius: 8
        color: AppPalette.withOpacity(AppPalette.ink, menu.down ? 0.8 : 0.5)
        border.width: 1
        border.color: AppPalette.withOpacity(AppPalette.accent, menu.hovered ? 0.35 : 0.2)
        FocusRing {
            shown: menu.visualFocus
        }
    }

    delegate: FilterMenuRow {
        group: menu.groupOf(modelData.id)
        // The first filter of a group carries the group's heading above it.
        opensGroup: group !== ""
            && (index === 0 || !menu.ordered[index - 1] || menu.groupOf(menu.ordered[index - 1].id) !== group)
        heading: menu.headingOf(group)
        chosen: menu.currentIndex === index
        highlighted: menu.highlightedIndex === index
        hoverEnabled: menu.hoverEnabled
    }

    popup: T.Popup {
        objectName: "filter-popup"
        y: menu.height + menu.gap
        width: menu.width
        topMargin: 12
        bottomMargin: 12
        padding: 6
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                                 menu.Window.height * menu.windowShare, Math.max(menu.room, 120))
        height: implicitHeight
        onAboutToShow: menu.makeRoom()

        contentItem: ListView {
            objectName: "filter-list"
            clip: true
            implicitHeight: contentHeight
            model: menu.delegateModel
            currentIndex: menu.highlightedIndex
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            // Opens on the chosen filter, wherever it is in the list.
            onVisibleChanged: {
                if (visible)
                    positionViewAtIndex(Math.max(0, menu.currentIndex), ListView.Center)
            }

            // Drawn whenever the list overflows, so the user sees there is more.
            T.ScrollIndicator.vertical: T.ScrollIndicator {
                objectName: "filter-scroll-indicator"
                visible: size < 1
                contentItem: Rectangle {
                    implicitWidth: 4
                    radius: 2
                    color: AppPalette.withOpacity(AppPalette.accent, 0.7)
                }

                // Over the last rows, across the list, while more follow below them: a fade
                // and an arrow. Declared here, as the popup cannot make components of its own,
                // and laid over the list itself.
                Item {
                    objectName: "filter-more"
                    readonly property ListView list: menu.popup.contentItem as ListView
                    parent: list
                    z: 2
                    y: list ? list.height - height : 0
                    width: list ? list.width : 0
                    height: 30
                    visible: list ? list.contentHeight > list.height && !list.atYEnd : false
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: AppPalette.withOpacity(AppPalette.card, 0) }
                            GradientStop { position: 0.7; color: AppPalette.card }
                        }
                    }
                    Shape {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        width: 12
                        height: 6
                        ShapePath {
                            strokeColor: AppPalette.accent
                            strokeWidth: 1.5
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            joinStyle: ShapePath.RoundJoin
                            startX: 0
                            startY: 0
                            PathLine { x: 6; y: 6 }
                            PathLine { x: 12; y: 0 }
                        }
                    }
                }
            }
        }

        background: Rectangle {
            radius: 12
            color: AppPalette.card
            border.width: 1
            border.color: AppPalette.withOpacity(AppPalette.accent, 0.2)
        }
    }

    Accessible.role: Accessible.ComboBox
    Accessible.onPressAction: popup.open()
}

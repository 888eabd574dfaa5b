// Outline around a control's background while it has keyboard focus.
import QtQuick

Rectangle {
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -3
    radius: parent.radius + 3
    color: "transparent"
    border.width: 2
    border.color: AppPalette.accent
    visible: shown
}

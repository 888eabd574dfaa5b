// SPDX-License-Identifier: MIT
// Outline around a control's background while it has keyboard focus.
import QtQuick
import Harkwell.UI

Rectangle {
    property bool shown: false
    // The control's background it sits in; the ring follows its corners.
    readonly property Rectangle surface: parent as Rectangle
    anchors.fill: parent
    anchors.margins: -3
    radius: surface ? surface.radius + 3 : 3
    color: "transparent"
    border.width: 2
    border.color: AppPalette.accent
    visible: shown
}

// SPDX-License-Identifier: MIT
// A row of mutually exclusive segments bound to one string value.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Harkwell.UI

Rectangle {
    id: picker

    // [{ value, text, objectName }]
    property var segments: []
    property string value
    signal picked(string value)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 30
    radius: 7
    color: Qt.rgba(1, 1, 1, 0.08)

    Row {
        id: row
        x: 2
        y: 2
        height: parent.height - 4
        spacing: 2
        Repeater {
            model: picker.segments
            // Radio buttons, so a reader hears one choice of two (Qt 6.4 takes a template
            // control's role from its type); they never check themselves.
            delegate: T.RadioButton {
                id: segment
                required property var modelData
                objectName: modelData.objectName
                text: modelData.text
                checkable: false
                autoExclusive: false
                indicator: null
                hoverEnabled: true
                checked: picker.value === modelData.value
                // Checking makes it checkable, and a click would then check it by itself.
                onToggled: checked = Qt.binding(() => picker.value === modelData.value)
                height: row.height
                leftPadding: 14
                rightPadding: 14
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                font.pixelSize: AppPalette.subheadline
                contentItem: Text {
                    text: segment.text
                    font.pixelSize: segment.font.pixelSize
                    font.weight: segment.checked ? Font.DemiBold : Font.Normal
                    color: segment.checked ? AppPalette.ink : AppPalette.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
                background: Rectangle {
                    radius: 5
                    color: segment.checked ? AppPalette.accent
                                           : Qt.rgba(1, 1, 1, segment.down ? 0.12 : (segment.hovered ? 0.06 : 0))
                    FocusRing {
                        shown: segment.visualFocus
                    }
                }
                onClicked: picker.picked(modelData.value)
                Accessible.onPressAction: segment.clicked()
                Accessible.name: text
                Accessible.checkable: true
            }
        }
    }
}

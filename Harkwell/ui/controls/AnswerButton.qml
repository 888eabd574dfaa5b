// SPDX-License-Identifier: MIT
// One answer option of the current question.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Harkwell.UI

T.AbstractButton {
    id: answer

    required property string optionID
    required property string label
    // What a reader says instead of the label, when the label is symbols ("2 kHz ↑").
    property string spoken: ""
    property bool compact: false
    // Once a result exists the correct option is marked, whichever was chosen.
    property bool marked: false
    // The option the user picked, once a result exists.
    property bool chosen: false
    // Position in the grid, reading order, from 1; its key chooses this answer (up to 9).
    property int number: 0

    objectName: "answer-" + optionID
    text: Tr.t(label)
    padding: 12

    hoverEnabled: true
    ToolTip.text: Tr.shortcutTip(String(number))
    // Gone with the button: a hidden or disabled answer keeps no hover.
    ToolTip.visible: hovered && enabled && visible && opacity > 0 && number > 0 && number <= 9
    ToolTip.delay: 600

    contentItem: RowLayout {
        spacing: 8
        Text {
            objectName: "answer-number"
            visible: answer.number > 0 && answer.number <= 9
            Layout.alignment: Qt.AlignVCenter
            text: answer.number
            color: AppPalette.muted
            font.pixelSize: answer.compact ? 11 : 12
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: answer.text
            color: AppPalette.text
            font.pixelSize: answer.compact ? 13 : 15
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.floor(font.pixelSize * 0.8)
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        SymbolIcon {
            objectName: "answer-checkmark"
            Layout.alignment: Qt.AlignVCenter
            visible: answer.marked
            symbol: "checkmark"
            size: 15
        }
    }

    background: Rectangle {
        radius: 12
        readonly property bool lit: answer.hovered && answer.enabled
        color: answer.marked ? AppPalette.withOpacity(AppPalette.accent, 0.14) : Qt.rgba(1, 1, 1, lit ? 0.08 : 0.035)
        border.width: 1
        border.color: answer.marked ? AppPalette.accent
                                    : (lit ? AppPalette.withOpacity(AppPalette.accent, 0.45) : Qt.rgba(1, 1, 1, 0.12))
        opacity: answer.down ? 0.8 : 1
        FocusRing {
            shown: answer.visualFocus
        }
    }

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: answer.clicked()
    Accessible.name: spoken !== "" ? Tr.t(spoken) : text
    // After a reveal a reader hears which option was right and which one was picked.
    Accessible.description: marked ? Tr.t("正确答案") : ""
    Accessible.selected: chosen
}

// SPDX-License-Identifier: MIT
// One question of the finished round: its number, the right answer, the user's answer and
// whether it was right. The whole row is the control that plays the question again.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Harkwell.UI

T.AbstractButton {
    id: row

    required property int number
    required property string correctLabel
    // Empty for a time-out.
    required property string answerLabel
    required property bool timedOut
    required property bool correct
    // Partial credit out of ten ("" when the question has none), and how far off the answer
    // was, already in the interface language.
    property string points: ""
    property string off: ""
    property bool playing: false
    property bool compact: false
    // ↑ and ↓ ask for the row above or below (-1 or 1).
    signal stepped(int delta)

    objectName: "review-row-" + number
    padding: 10
    leftPadding: 12
    rightPadding: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Keys.onUpPressed: stepped(-1)
    Keys.onDownPressed: stepped(1)
    // R plays the focused row, as it replays the question during the round.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_R && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
            row.clicked()
            event.accepted = true
        }
    }
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(52, implicitContentHeight + topPadding + bottomPadding)

    // The user's answer as the row shows it.
    readonly property string answerText: timedOut ? Tr.t("时间到了") : Tr.t("你的答案：") + Tr.t(answerLabel)

    // What a screen reader says.
    readonly property string spokenName: Tr.format("第 %1 题，%2，%3，%4", [
        number, Tr.t(correctLabel),
        timedOut ? Tr.t("时间到了") : Tr.format("你的答案 %1", [Tr.t(answerLabel)]),
        Tr.t(correct ? "答对" : "答错")])
        + (off !== "" ? Tr.t("，") + off : "")
        + (points !== "" ? Tr.t("，") + Tr.format("%1 分", [points]) : "")

    contentItem: RowLayout {
        spacing: row.compact ? 8 : 12

        Text {
            objectName: "review-number"
            Layout.preferredWidth: 22
            Layout.alignment: Qt.AlignVCenter
            text: row.number
            color: AppPalette.muted
            font.pixelSize: AppPalette.subheadline
            horizontalAlignment: Text.AlignRight
            Accessible.ignored: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "review-correct"
                Layout.fillWidth: true
                text: Tr.t(row.correctLabel)
                color: AppPalette.text
                font.pixelSize: row.compact ? 13 : AppPalette.body
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            Text {
                objectName: "review-answer"
                Layout.fillWidth: true
                text: row.answerText
                color: row.correct ? AppPalette.muted : AppPalette.orange
                font.pixelSize: AppPalette.caption
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            // How far off a wrong answer was, on a line of its own.
            Text {
                objectName: "review-off"
                visible: row.off !== ""
                Layout.fillWidth: true
                text: row.off
                color: AppPalette.orange
                font.pixelSize: AppPalette.caption
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }

        Text {
            objectName: "review-points"
            visible: row.points !== ""
            Layout.alignment: Qt.AlignVCenter
            text: Tr.format("%1 分", [row.points])
            color: row.correct ? AppPalette.accent : AppPalette.orange
            font.pixelSize: AppPalette.subheadline
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }

        // Right or wrong told by shape as well as colour.
        SymbolIcon {
            objectName: "review-mark"
            Layout.alignment: Qt.AlignVCenter
            symbol: row.correct ? "checkmark" : "xmark"
            color: row.correct ? AppPalette.accent : AppPalette.orange
            size: 16
        }

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 32
            implicitHeight: 32
            radius: 16
            color: row.playing ? AppPalette.accent : AppPalette.withOpacity(AppPalette.accent, 0.14)
            SymbolIcon {
                objectName: "review-play"
                anchors.centerIn: parent
                symbol: row.playing ? "waveform" : "play.fill"
                color: row.playing ? AppPalette.ink : AppPalette.accent
                size: 14
            }
        }
    }

    background: Rectangle {
        radius: 12
        color: Qt.rgba(1, 1, 1, row.down ? 0.08 : (row.hovered ? 0.05 : 0.03))
        border.width: 1
        border.color: row.playing ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.1)
        FocusRing {
            shown: row.visualFocus
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: spokenName
    Accessible.onPressAction: row.clicked()
}

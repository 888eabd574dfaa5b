// SPDX-License-Identifier: MIT
// Below a round's summary: while the practice history is off, one quiet line that offers it,
// gone for good once answered either way; and what went wrong with the history, if anything.
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: offer

    required property PracticeHistory practiceHistory

    spacing: 8

    StyledText {
        id: faultNote
        objectName: "history-fault-note"
        width: parent.width
        visible: offer.practiceHistory.fault !== ""
        horizontalAlignment: Text.AlignHCenter
        text: Tr.t(offer.practiceHistory.fault)
        color: AppPalette.orange
        font.pixelSize: AppPalette.subheadline
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        onVisibleChanged: if (visible) ScreenReader.announce(faultNote)
    }

    // One line where it fits; in a narrow window the buttons go under the sentence.
    Grid {
        id: line
        objectName: "history-offer"
        readonly property bool fits: offerText.implicitWidth + spacing + answers.implicitWidth <= offer.width
        visible: !offer.practiceHistory.enabled && !offer.practiceHistory.offerAnswered
        anchors.horizontalCenter: parent.horizontalCenter
        columns: fits ? 2 : 1
        spacing: 10
        horizontalItemAlignment: Grid.AlignHCenter
        verticalItemAlignment: Grid.AlignVCenter

        StyledText {
            id: offerText
            objectName: "history-offer-text"
            width: Math.min(implicitWidth, offer.width)
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("要记录练习历史，看看哪些题常答错吗？")
            color: AppPalette.muted
            font.pixelSize: AppPalette.subheadline
            wrapMode: Text.Wrap
        }
        Row {
            id: answers
            spacing: 10
            QuietButton {
                objectName: "history-offer-accept"
                text: Tr.t("开始记录")
                onClicked: offer.practiceHistory.acceptOffer()
            }
            QuietButton {
                objectName: "history-offer-decline"
                text: Tr.t("不用了")
                onClicked: offer.practiceHistory.declineOffer()
            }
        }
    }
}

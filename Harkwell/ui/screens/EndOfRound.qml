// Shown instead of the round once it has ended.
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: summary
    required property AppModel appModel
    spacing: 24

    StyledText {
        objectName: "end-caption"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        // Shown as built, in both languages.
        text: "本轮练习完成 · " + summary.appModel.roundTitle
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 2
        color: AppPalette.accent
    }

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "checkmark.circle"
        size: 65
    }

    StyledText {
        objectName: "end-title"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Tr.t("让耳朵休息一下。")
        font.pixelSize: AppPalette.largeTitle
        Accessible.role: Accessible.Heading
    }

    PrimaryButton {
        objectName: "start-another-round"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("再听一轮 ↗")
        onClicked: summary.appModel.startRound()
    }

    QuietButton {
        objectName: "back-to-categories"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("返回类别")
        onClicked: summary.appModel.goHome()
    }
}

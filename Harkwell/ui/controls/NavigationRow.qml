// SPDX-License-Identifier: MIT
// The back-and-status row above the frequency-mode, configuration and session screens.
import QtQuick
import QtQuick.Layouts
import Harkwell.Model
import Harkwell.UI

RowLayout {
    id: row
    required property AppModel appModel
    property string status: ""
    // The key that also goes back, named in the back button's tooltip.
    property string backShortcut: ""

    PlainButton {
        objectName: "navigation-back"
        Layout.alignment: Qt.AlignVCenter
        text: Tr.t("← 返回类别")
        shortcut: row.backShortcut
        onClicked: row.appModel.goHome()
    }

    StyledText {
        objectName: "navigation-status"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: Tr.t(row.status)
        font.pixelSize: AppPalette.caption
        color: AppPalette.muted
        horizontalAlignment: Text.AlignRight
    }
}

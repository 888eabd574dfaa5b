// SPDX-License-Identifier: MIT
// Above every screen: the symbol, the titles and, where asked, the toolbar with the settings
// button (its full form when it fits, else the gear alone).
import QtQuick
import Harkwell.UI

Item {
    id: header
    objectName: "header"

    property bool showsToolbar: true
    signal settingsRequested()

    implicitHeight: headerRow.implicitHeight + 14

    Row {
        id: headerRow
        width: parent.width
        spacing: 12

        SymbolIcon {
            id: appSymbol
            anchors.verticalCenter: parent.verticalCenter
            symbol: "circle.lefthalf.filled"
            size: 32
        }
        Column {
            id: titles
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            StyledText {
                objectName: "header-title"
                text: Tr.t("闻澜")
                wrapMode: Text.NoWrap
                font.pixelSize: AppPalette.title2
                font.weight: Font.DemiBold
            }
            StyledText {
                objectName: "header-subtitle"
                text: Tr.t("音乐听力训练")
                wrapMode: Text.NoWrap
                font.pixelSize: AppPalette.caption
                color: AppPalette.muted
            }
        }
        FirstThatFits {
            objectName: "toolbar"
            anchors.verticalCenter: parent.verticalCenter
            width: headerRow.width - appSymbol.width - titles.width - 2 * headerRow.spacing
            visible: header.showsToolbar

            SettingsButton {
                objectName: "settings-button"
                onClicked: header.settingsRequested()
            }
            SettingsButton {
                objectName: "settings-button-compact"
                iconOnly: true
                onClicked: header.settingsRequested()
            }
        }
    }
    Divider {
        anchors.bottom: parent.bottom
        width: parent.width
        strength: 0.3
    }
}

// SPDX-License-Identifier: MIT
// What sounds, or sounded: reference or answer, as the round describes it, between two rules.
import QtQuick
import Harkwell.Model
import Harkwell.UI

Item {
    id: identity
    objectName: "sound-identity"

    required property RoundState flow
    property bool compact: false

    height: 132

    Divider {
        anchors.top: parent.top
        width: parent.width
        strength: 0.2
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 10
        StyledText {
            id: identityTitle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t(identity.flow.statusTitle)
            font.pixelSize: AppPalette.caption2
            font.letterSpacing: 2
            color: AppPalette.muted
            Accessible.ignored: true
        }
        StyledText {
            id: identityText
            width: parent.width
            height: 132 - 10 - identityTitle.implicitHeight - 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: Tr.t(identity.flow.displayText)
            font.pixelSize: identity.compact ? 30 : 44
            font.weight: Font.Medium
            color: AppPalette.accent
            maximumLineCount: 2
            elide: Text.ElideRight
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.floor(font.pixelSize * 0.6)
            Accessible.ignored: true
        }
    }
    Divider {
        anchors.bottom: parent.bottom
        width: parent.width
        strength: 0.2
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: identityTitle.text + " " + identityText.text
}

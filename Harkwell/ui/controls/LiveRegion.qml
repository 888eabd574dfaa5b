// SPDX-License-Identifier: MIT
// A message that a screen reader speaks each time it changes; draws nothing.
import QtQuick
import Harkwell.UI

Item {
    id: region

    property string message

    implicitWidth: 1
    implicitHeight: 1
    onMessageChanged: {
        if (message !== "")
            announcement.restart()
    }

    // Once the name below carries the new message.
    Timer {
        id: announcement
        interval: 0
        onTriggered: ScreenReader.announce(region)
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
}

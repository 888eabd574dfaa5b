// SPDX-License-Identifier: MIT
// Where a screen reader hears the window's messages: a status bar holding one notification
// that is presented anew for each message. Orca speaks a notification when it is shown (inside
// a status bar without its role name); an alert that appears or is renamed it passes over.
// The last message stays readable in the status bar. Draws nothing.
import QtQuick
import Harkwell.UI

Item {
    id: region

    // The message presented last.
    readonly property string message: notice.message

    // Presents `text` to the reader once, now.
    function say(text: string): void {
        if (text === "")
            return
        notice.message = text
        ScreenReader.announce(notice)
    }

    implicitWidth: 1
    implicitHeight: 1
    Accessible.role: Accessible.StatusBar

    Item {
        id: notice
        objectName: "spoken-message"
        property string message
        width: 1
        height: 1
        Accessible.role: Accessible.Notification
        Accessible.name: message
    }
}

// SPDX-License-Identifier: MIT
// Where a screen reader hears the window's messages: a status bar holding notifications, one
// presented anew for each message. Orca speaks a notification when it is shown (inside a status
// bar without its role name); an alert that appears or is renamed it passes over. Orca reads
// the name when it gets to the event, which on a busy machine can be seconds later, so each
// message takes the next of a few notifications instead of renaming the one just shown. The
// last messages stay readable in the status bar. Draws nothing.
import QtQuick
import Harkwell.UI

Item {
    id: region

    // The message presented last.
    property string message: ""
    property int next: 0

    // Presents `text` to the reader once, now.
    function say(text: string): void {
        if (text === "")
            return
        const notice = notices.itemAt(next)
        next = (next + 1) % notices.count
        notice.message = text
        message = text
        ScreenReader.announce(notice)
    }

    implicitWidth: 1
    implicitHeight: 1
    Accessible.role: Accessible.StatusBar

    Repeater {
        id: notices
        model: 4
        Item {
            property string message
            objectName: "spoken-message"
            width: 1
            height: 1
            Accessible.role: Accessible.Notification
            Accessible.name: message
        }
    }
}

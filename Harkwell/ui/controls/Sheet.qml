// SPDX-License-Identifier: MIT
// A modal panel over the window, centred, closed by Escape; the owner decides when it is
// presented and hears every dismissal through `dismissed`.
import QtQuick
import QtQuick.Templates as T

T.Popup {
    id: sheet

    property bool presented: false
    signal dismissed()

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 3)) : 0
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight

    onPresentedChanged: presented ? open() : close()
    onClosed: {
        if (presented)
            dismissed()
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }
}

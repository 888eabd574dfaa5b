// A button without chrome of its own: just its text, dimmed while pressed.
import QtQuick
import QtQuick.Templates as T
import Harkwell.UI

T.Button {
    id: control

    font.pixelSize: AppPalette.body
    padding: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? (down ? 0.6 : 1) : 0.45

    contentItem: Text {
        text: control.text
        font: control.font
        color: AppPalette.text
        Accessible.ignored: true
    }

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: control.clicked()
    Accessible.name: Tr.spoken(text)
}

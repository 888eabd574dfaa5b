// Text in the root's default colour that wraps and reads itself to a screen reader.
import QtQuick
import Harkwell.UI

Text {
    color: Palette.text
    font.pixelSize: Palette.body
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

// SPDX-License-Identifier: MIT
// Text in the root's default colour that wraps and reads itself to a screen reader.
import QtQuick
import Harkwell.UI

Text {
    color: AppPalette.text
    font.pixelSize: AppPalette.body
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

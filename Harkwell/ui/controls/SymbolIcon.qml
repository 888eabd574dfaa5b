// SPDX-License-Identifier: MIT
// One of our own symbol images, tinted.
import QtQuick
import QtQuick.Controls.impl
import Harkwell.UI

IconImage {
    property string symbol
    property real size: 16
    source: symbol === "" ? "" : Qt.resolvedUrl("../icons/" + symbol + ".svg")
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    width: size
    height: size
    color: AppPalette.accent
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}

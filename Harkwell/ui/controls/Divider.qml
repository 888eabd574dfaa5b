// SPDX-License-Identifier: MIT
// A one-pixel hairline across its parent's width.
import QtQuick
import Harkwell.UI

Rectangle {
    property real strength: 1
    implicitHeight: 1
    height: 1
    color: AppPalette.withOpacity(AppPalette.separator, strength)
}

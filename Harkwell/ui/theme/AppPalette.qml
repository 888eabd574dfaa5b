// SPDX-License-Identifier: MIT
// The program's colours and the point sizes behind the text styles the screens name.
// Called AppPalette because QtQuick already has a type named Palette.
pragma Singleton
import QtQuick

QtObject {
    readonly property color ink: Qt.rgba(0.063, 0.09, 0.086, 1)
    readonly property color card: Qt.rgba(0.12, 0.17, 0.14, 1)
    readonly property color accent: Qt.rgba(0.776, 0.914, 0.655, 1)
    readonly property color muted: Qt.rgba(0.64, 0.71, 0.65, 1)

    // Only the root uses these two.
    readonly property color text: Qt.rgba(0.91, 0.94, 0.90, 1)
    readonly property color backgroundEnd: Qt.rgba(0.09, 0.14, 0.11, 1)

    // Dark-appearance system red and orange.
    readonly property color red: Qt.rgba(1.0, 0.271, 0.227, 1)
    readonly property color orange: Qt.rgba(1.0, 0.624, 0.039, 1)

    // Hairlines (dividers) before their own opacity is applied.
    readonly property color separator: Qt.rgba(1, 1, 1, 0.5)

    // Text styles, in logical pixels.
    readonly property int largeTitle: 28
    readonly property int title: 24
    readonly property int title2: 19
    readonly property int title3: 17
    readonly property int body: 14
    readonly property int subheadline: 13
    readonly property int caption: 12
    readonly property int caption2: 11

    function withOpacity(c: color, opacity: real): color {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }
}

// SPDX-License-Identifier: MIT
// The window's background: a diagonal gradient from the ink colour at the bottom left to the
// background's end colour at the top right.
import QtQuick
import QtQuick.Shapes
import Harkwell.UI

Shape {
    id: background
    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            x1: 0
            y1: background.height
            x2: background.width
            y2: 0
            GradientStop { position: 0; color: AppPalette.ink }
            GradientStop { position: 1; color: AppPalette.backgroundEnd }
        }
        startX: 0
        startY: 0
        PathLine { x: background.width; y: 0 }
        PathLine { x: background.width; y: background.height }
        PathLine { x: 0; y: background.height }
        PathLine { x: 0; y: 0 }
    }
}

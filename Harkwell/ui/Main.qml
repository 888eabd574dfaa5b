// SPDX-License-Identifier: MIT
// The application's one window.
import QtQuick
import QtQuick.Controls
import Harkwell.Model
import Harkwell.UI

ApplicationWindow {
    id: harkwellApp
    objectName: "HarkwellApp"

    width: 815
    height: 665
    minimumWidth: 470
    minimumHeight: 525
    visible: true
    title: Tr.t("闻澜 · 音乐听力训练")
    color: AppPalette.ink
    // Through a Binding: qmllint has no type for `locale` and would flag a plain binding.
    Binding {
        target: harkwellApp
        property: "locale"
        value: Qt.locale(Localization.language)
    }

    // Ends the program the way closing the window does.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: harkwellApp.close()
    }

    // Controls that appear later reach screen readers that cache the tree. Started once the
    // window is up: while it is being created, a reader's queries must not meet half a tree.
    Timer {
        running: true
        interval: 0
        onTriggered: {
            ScreenReader.watch(harkwellApp.contentItem)
            ScreenReader.watch(harkwellApp.Overlay.overlay)
        }
    }

    TrainingRootView {
        objectName: "root-view"
        anchors.fill: parent
        focus: true
    }
}

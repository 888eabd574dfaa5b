// The window's content: background, scroll area, header with the settings button, the screen
// the model asks for and the settings sheet. Owns the model unless one is handed in (tests do),
// and reports to it when the window leaves the foreground.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Harkwell.Model

Item {
    id: root

    property AppModel model: null
    // Whether the settings panel is presented.
    property bool settingsShown: false

    // Dark appearance with the accent as tint, for the few standard controls used.
    palette {
        window: AppPalette.ink
        windowText: AppPalette.text
        base: AppPalette.card
        alternateBase: AppPalette.ink
        text: AppPalette.text
        button: AppPalette.card
        buttonText: AppPalette.text
        brightText: AppPalette.text
        highlight: AppPalette.accent
        highlightedText: AppPalette.ink
        link: AppPalette.accent
        toolTipBase: AppPalette.card
        toolTipText: AppPalette.text
        light: Qt.lighter(AppPalette.card, 1.4)
        midlight: Qt.lighter(AppPalette.card, 1.2)
        mid: Qt.darker(AppPalette.card, 1.2)
        dark: Qt.darker(AppPalette.card, 1.6)
        shadow: "black"
    }

    readonly property bool compact: width < 600
    readonly property real outerPadding: compact ? 16 : 24
    readonly property var question: model ? model.flow.currentQuestion : null
    readonly property int answerColumns:
        compact ? 2 : (question && question.options.length > 5 ? 3 : 2)

    Component {
        id: ownModel
        AppModel {}
    }

    Component.onCompleted: {
        if (!model)
            model = ownModel.createObject(root)
    }
    // Leaving the view stops the sound and forgets the round.
    Component.onDestruction: {
        if (model)
            model.goHome()
    }

    // Leaving the foreground pauses a round; coming back does nothing.
    Connections {
        target: Application
        function onStateChanged(): void {
            if (Application.state !== Qt.ApplicationActive && root.model)
                root.model.pauseForInterruption()
        }
    }
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onVisibilityChanged(visibility: int): void {
            if ((visibility === Window.Hidden || visibility === Window.Minimized) && root.model)
                root.model.pauseForInterruption()
        }
    }

    AppBackground {
        anchors.fill: parent
    }

    Flickable {
        id: scroller
        objectName: "root-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.implicitHeight + 2 * root.outerPadding
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        Column {
            id: stack
            objectName: "root-stack"
            y: root.outerPadding
            x: Math.round((scroller.width - width) / 2)
            width: Math.min(1140, scroller.width - 2 * root.outerPadding)
            spacing: 20

            AppHeader {
                width: parent.width
                showsToolbar: root.model !== null && root.model.screen !== Training.AppScreen.Session
                onSettingsRequested: root.settingsShown = true
            }

            ScreenSwitcher {
                width: parent.width
                model: root.model
                compact: root.compact
                answerColumns: root.answerColumns
            }
        }
    }

    Sheet {
        id: settingsSheet
        objectName: "settings-sheet"
        palette: root.palette
        presented: root.settingsShown
        onDismissed: root.settingsShown = false
        contentItem: SettingsPanel {
            objectName: "settings-panel"
            onDone: root.settingsShown = false
        }
    }
}

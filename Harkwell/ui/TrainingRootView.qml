// SPDX-License-Identifier: MIT
// The window's content: background, scroll area, header with the settings button, the screen
// the model asks for and the settings sheet. Owns the model unless one is handed in (tests do),
// and reports to it when the window leaves the foreground. The window's keys, its scrolling and
// where focus goes after each change are parts of their own, set up below.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Harkwell.Model

FocusScope {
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

    // True until a change of screen or phase has been followed by focus and scrolling, and while
    // the view scrolls to what the change brought.
    readonly property bool scrollingIntoView: focusPlacement.busy

    readonly property int shownScreen: model ? model.shownScreen : Training.ShownScreen.Home
    readonly property bool inRound: shownScreen === Training.ShownScreen.Session

    function usable(item: Item): bool {
        return focusPlacement.usable(item)
    }

    ScrollIntoView {
        id: scrollControl
        flickable: scroller
    }

    FocusPlacement {
        id: focusPlacement
        scope: root
        content: stack
        scrolling: scrollControl
        model: root.model
        suspended: root.settingsShown
    }

    Narration {
        model: root.model
        content: stack
    }

    RoundKeys {
        id: roundKeys
        scrolling: scrollControl
        placement: focusPlacement
        model: root.model
    }

    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        event.accepted = roundKeys.handle(event.key)
    }

    // Settings are offered where the header shows their button.
    Shortcut {
        sequence: "Ctrl+,"
        enabled: !root.inRound && root.shownScreen !== Training.ShownScreen.EndOfRound
        onActivated: root.settingsShown = true
    }

    Component {
        id: ownModel
        AppModel {}
    }

    Component.onCompleted: {
        if (!model)
            model = ownModel.createObject(root)
        focusPlacement.schedule()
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
        // Shown whenever there is more to see, not only while scrolling.
        // The stock handle hardly shows on the dark background: drawn in the accent.
        ScrollBar.vertical: ScrollBar {
            id: indicator
            objectName: "scroll-indicator"
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: AppPalette.withOpacity(AppPalette.accent, indicator.pressed || indicator.hovered ? 0.6 : 0.35)
            }
            background: Item {}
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
                viewHeight: scroller.height
                onSettingsRequested: root.settingsShown = true
            }
        }
    }

    Sheet {
        id: settingsSheet
        objectName: "settings-sheet"
        palette: root.palette
        presented: root.settingsShown
        onDismissed: root.settingsShown = false
        // Into the sheet: a reader says the dialog's name as focus enters it.
        onOpened: {
            const first = focusPlacement.named(settingsSheet.contentItem, "done-button")
            if (first)
                first.forceActiveFocus(Qt.TabFocusReason)
        }
        // Back to the button that opened it.
        onClosed: {
            const button = [focusPlacement.named(stack, "settings-button"), focusPlacement.named(stack, "settings-button-compact")]
                .find(item => root.usable(item))
            if (button)
                button.forceActiveFocus(Qt.TabFocusReason)
            else
                focusPlacement.schedule()
        }
        contentItem: SettingsPanel {
            objectName: "settings-panel"
            appModel: root.model
            onDone: root.settingsShown = false
        }
    }
}

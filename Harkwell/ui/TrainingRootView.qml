// The window's content: background, scroll area, header with the settings button, the screen
// the model asks for and the settings sheet. Owns the model unless one is handed in (tests do),
// and reports to it when the window leaves the foreground. Also the window's keyboard: the
// round's keys, scrolling, and where focus and the view go after each change of screen or phase.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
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
    readonly property bool scrollingIntoView: settlePending || scrollAnimation.running
    property bool settlePending: false
    property bool settling: false

    readonly property int shownScreen: model ? model.shownScreen : Training.ShownScreen.Home
    readonly property bool inRound: shownScreen === Training.ShownScreen.Session

    // Layout is finished only when the next frame is prepared, so focus and scrolling wait
    // for it.
    function scheduleSettle(): void {
        settlePending = true
        const window = root.Window.window
        if (window)
            window.update()
    }

    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onAfterAnimating(): void {
            if (!root.settlePending)
                return
            root.settlePending = false
            root.settle()
        }
        function onActiveFocusItemChanged(): void {
            const window = root.Window.window
            if (!root.settling && window && window.activeFocusItem)
                root.bringIntoView([window.activeFocusItem], true)
        }
    }
    Connections {
        target: root.model
        function onShownScreenChanged(): void {
            root.scheduleSettle()
        }
    }
    Connections {
        target: root.model ? root.model.flow : null
        function onPhaseChanged(): void {
            root.scheduleSettle()
        }
        function onQuestionChanged(): void {
            root.scheduleSettle()
        }
    }

    function named(node: Item, name: string): Item {
        if (!node)
            return null
        if (node.objectName === name)
            return node
        const children = node.children
        for (let i = 0; i < children.length; ++i) {
            const found = named(children[i], name)
            if (found)
                return found
        }
        return null
    }

    function usable(item: Item): bool {
        if (!item || !item.enabled || item.opacity === 0)
            return false
        for (let node = item; node && node !== root; node = node.parent) {
            if (!node.visible)
                return false
        }
        return true
    }

    // The control a keyboard user starts from on what is shown now; null where the moment
    // offers none (the question is still sounding).
    function focusTarget(): Item {
        if (!model)
            return null
        const flow = model.flow
        const question = flow.currentQuestion
        let names = []
        switch (shownScreen) {
        case Training.ShownScreen.Home:
            names = model.categories.length > 0 ? ["category-" + model.categories[0].id] : []
            break
        case Training.ShownScreen.FrequencyModes:
            names = ["frequency-mode-frequency"]
            break
        case Training.ShownScreen.Configuration:
            names = ["start-round", "navigation-back"]
            break
        case Training.ShownScreen.EndOfRound:
            names = ["start-another-round"]
            break
        case Training.ShownScreen.Session:
            if (flow.phase === Training.SessionPhase.Answering && question && question.options.length > 0)
                names = ["answer-" + question.options[0].id]
            else if (flow.phase === Training.SessionPhase.Revealed)
                names = ["next-question"]
            else if (flow.phase === Training.SessionPhase.Failed)
                names = ["resume-playback"]
            break
        case Training.ShownScreen.LoadingError:
            names = ["settings-button", "settings-button-compact"]
            break
        }
        for (const name of names) {
            const item = named(stack, name)
            if (usable(item))
                return item
        }
        return null
    }

    // The parts of the screen the moment is about, most important first.
    function viewTargets(): list<Item> {
        if (!model || !inRound)
            return []
        const names = {
            [Training.SessionPhase.Answering]: ["answer-grid", "status-line", "action-row"],
            [Training.SessionPhase.Revealed]: ["result-block", "action-row", "answer-grid"],
            [Training.SessionPhase.Failed]: ["error-line", "action-row"]
        }[model.flow.phase] || []
        return names.map(name => named(stack, name)).filter(item => item !== null && item.visible)
    }

    // Qt hands the focus of a control that is disabled or hidden to the next one in the chain;
    // such a control is not what the user chose, and Return would activate it.
    function placeFocus(): void {
        if (settingsShown)
            return
        const window = root.Window.window
        const current = window ? window.activeFocusItem : null
        const target = focusTarget()
        if (target) {
            // Given anew so that the reason, and with it the focus ring, is the keyboard's.
            if (target.activeFocus)
                target.focus = false
            target.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const control = current as T.Control
        if (!usable(current) || (control && control.focusReason === Qt.OtherFocusReason)) {
            if (current && current !== root && isInside(current, root))
                current.focus = false
            root.forceActiveFocus()
        }
    }

    function settle(): void {
        settling = true
        placeFocus()
        settling = false
        const targets = viewTargets()
        if (targets.length > 0)
            bringIntoView(targets, true)
    }

    // Scrolls as little as possible so that the items lie in view: as many of them, in order,
    // as fit together.
    function bringIntoView(items: list<Item>, animated: bool): void {
        const content = scroller.contentItem
        const margin = 12
        let top = Infinity
        let bottom = -Infinity
        for (const item of items) {
            if (!item || !content || !isInside(item, content))
                continue
            const place = item.mapToItem(content, 0, 0)
            const newTop = Math.min(top, place.y)
            const newBottom = Math.max(bottom, place.y + item.height)
            if (top !== Infinity && newBottom - newTop + 2 * margin > scroller.height)
                break
            top = newTop
            bottom = newBottom
        }
        if (top === Infinity)
            return
        const current = scrollAnimation.running ? scrollAnimation.to : scroller.contentY
        let target = current
        if (bottom - top + 2 * margin > scroller.height || top - margin < current)
            target = top - margin
        else if (bottom + margin > current + scroller.height)
            target = bottom + margin - scroller.height
        scrollTo(target, animated)
    }

    function isInside(item: Item, ancestor: Item): bool {
        for (let node = item; node; node = node.parent) {
            if (node === ancestor)
                return true
        }
        return false
    }

    function scrollTo(position: real, animated: bool): void {
        const target = Math.max(0, Math.min(position, scroller.contentHeight - scroller.height))
        scrollAnimation.stop()
        if (animated && Math.abs(target - scroller.contentY) > 0.5) {
            scrollAnimation.from = scroller.contentY
            scrollAnimation.to = target
            scrollAnimation.start()
        } else {
            scroller.contentY = target
        }
    }

    // The round's keys act on the model with the buttons' own enabling rules; everything else
    // is left to the focused control.
    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        event.accepted = root.handleKey(event.key)
    }

    function handleKey(key: int): bool {
        if (!model)
            return false
        const flow = model.flow
        const phase = flow.phase
        switch (key) {
        case Qt.Key_PageUp:
            scrollTo((scrollAnimation.running ? scrollAnimation.to : scroller.contentY) - scroller.height * 0.9, true)
            return true
        case Qt.Key_PageDown:
            scrollTo((scrollAnimation.running ? scrollAnimation.to : scroller.contentY) + scroller.height * 0.9, true)
            return true
        case Qt.Key_Home:
            scrollTo(0, true)
            return true
        case Qt.Key_End:
            scrollTo(scroller.contentHeight, true)
            return true
        case Qt.Key_Escape:
            if (shownScreen === Training.ShownScreen.Configuration || inRound
                    || shownScreen === Training.ShownScreen.EndOfRound) {
                model.goHome()
                return true
            }
            return false
        case Qt.Key_R:
            if (!inRound)
                return false
            if (phase === Training.SessionPhase.Failed)
                model.playCurrent()
            else if (!flow.hasResult && flow.mode === Training.TrainingMode.Training
                     && phase === Training.SessionPhase.Answering)
                model.play(Training.PlaybackPurpose.Practice)
            else if (flow.hasResult && !flow.isPlaying)
                model.play(Training.PlaybackPurpose.Review)
            return true
        case Qt.Key_Return:
        case Qt.Key_Enter: {
            if (inRound && phase === Training.SessionPhase.Revealed) {
                model.nextQuestion()
                return true
            }
            const window = root.Window.window
            const button = (window ? window.activeFocusItem : null) as T.AbstractButton
            if (button && usable(button)) {
                button.clicked()
                return true
            }
            return false
        }
        }
        if (key >= Qt.Key_1 && key <= Qt.Key_9 && inRound && phase === Training.SessionPhase.Answering) {
            const options = flow.currentQuestion ? flow.currentQuestion.options : []
            const position = key - Qt.Key_1
            if (position < options.length)
                model.answer(options[position].id)
            return true
        }
        return false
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
        scheduleSettle()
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

        NumberAnimation {
            id: scrollAnimation
            target: scroller
            property: "contentY"
            duration: 180
            easing.type: Easing.OutCubic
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
        // Back to the button that opened it.
        onClosed: {
            const button = [root.named(stack, "settings-button"), root.named(stack, "settings-button-compact")]
                .find(item => root.usable(item))
            if (button)
                button.forceActiveFocus(Qt.TabFocusReason)
            else
                root.scheduleSettle()
        }
        contentItem: SettingsPanel {
            objectName: "settings-panel"
            onDone: root.settingsShown = false
        }
    }
}

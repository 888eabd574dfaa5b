// SPDX-License-Identifier: MIT
// Where focus and the view go after each change of screen or phase: a new screen starts at its
// top, the control a keyboard user starts from gets focus, and the part of the screen the
// moment is about is scrolled into view with it. Whatever has focus stays in view: when focus
// moves, and when the window changes size.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Harkwell.Model
import Harkwell.UI

Item {
    id: placement

    // The focus scope that takes focus when no control should hold it.
    required property Item scope
    // Where the screens' controls are looked up by name.
    required property Item content
    required property ScrollIntoView scrolling
    property AppModel model: null
    // While something above the screens (the settings) holds focus, it is left alone.
    property bool suspended: false

    // True until a change has been followed by focus and scrolling, and while the view
    // scrolls to what the change brought.
    readonly property bool busy: pending || scrolling.running
    property bool pending: false
    property bool settling: false
    // The screen the view was last placed for: another one starts at its top.
    property int placedScreen: -1
    // The round's control the user last gave focus to, while its question lasts: a replay
    // takes the controls away for a while, and focus returns to it afterwards.
    property string remembered: ""
    // Set when the window's size changed: the focused control is brought back into view once
    // the layout has followed.
    property bool resized: false

    readonly property int shownScreen: model ? model.shownScreen : Training.ShownScreen.Home
    readonly property bool inRound: shownScreen === Training.ShownScreen.Session

    // Layout is finished only when the next frame is prepared, so focus and scrolling wait
    // for it.
    function schedule(): void {
        pending = true
        const window = placement.Window.window
        if (window)
            window.update()
    }

    Connections {
        target: placement.Window.window
        ignoreUnknownSignals: true
        function onAfterAnimating(): void {
            if (placement.pending) {
                placement.pending = false
                placement.resized = false
                placement.settle()
            } else if (placement.resized) {
                placement.resized = false
                placement.keepFocusInView(false)
            }
        }
        function onActiveFocusItemChanged(): void {
            const window = placement.Window.window
            const focusItem = window ? window.activeFocusItem : null
            // Only the user's own choice, made while it can be used: not where Qt hands focus
            // on from a control that a replay has just disabled.
            if (focusItem && placement.comesBackTo(focusItem.objectName) && placement.openPhase()
                    && placement.usable(focusItem) && placement.scrolling.isInside(focusItem, placement.content))
                placement.remembered = focusItem.objectName
            if (!placement.settling && focusItem)
                placement.scrolling.bringIntoView([focusItem], true, [])
        }
    }
    Connections {
        target: placement.model
        function onShownScreenChanged(): void {
            placement.remembered = ""
            placement.schedule()
        }
    }
    Connections {
        target: placement.model ? placement.model.flow : null
        function onPhaseChanged(): void {
            placement.schedule()
        }
        function onQuestionChanged(): void {
            placement.remembered = ""
            placement.schedule()
        }
    }
    Connections {
        target: placement.scrolling.flickable
        function onHeightChanged(): void {
            placement.noteResize()
        }
        function onWidthChanged(): void {
            placement.noteResize()
        }
    }

    function noteResize(): void {
        resized = true
        const window = placement.Window.window
        if (window)
            window.update()
    }

    // The round's controls that focus comes back to after a replay: the answers while the
    // question is open, the replay and next buttons after the reveal.
    function comesBackTo(name: string): bool {
        return name.startsWith("answer-") || name === "replay" || name === "next-question"
            || name === "listen-again"
    }

    function answeringControl(name: string): bool {
        return name.startsWith("answer-") || name === "listen-again"
    }

    // Whether the round waits for the user: an answer, or the next step after the reveal.
    function openPhase(): bool {
        const phase = model ? model.flow.phase : -1
        return phase === Training.SessionPhase.Answering || phase === Training.SessionPhase.Revealed
    }

    function keepFocusInView(animated: bool): void {
        const window = placement.Window.window
        const focusItem = window ? window.activeFocusItem : null
        if (focusItem && focusItem !== scope && scrolling.isInside(focusItem, content))
            scrolling.bringIntoView([focusItem], animated, [])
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
        for (let node = item; node && node !== scope; node = node.parent) {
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
            // A graded exercise starts from its chosen level, so the list shows where one stands.
            names = ["level-" + model.filterID, "start-round", "navigation-back"]
            break
        case Training.ShownScreen.EndOfRound:
            // The first row lies just under the title and the score, so all three show at once.
            names = ["review-row-1", "start-another-round"]
            break
        case Training.ShownScreen.Session:
            // A replay keeps the user's place: focus returns where it was before it.
            // The answers' place is kept only until they are answered, the reveal's until it ends.
            if (flow.phase === Training.SessionPhase.Answering && question && question.options.length > 0)
                names = [answeringControl(remembered) ? remembered : "", "answer-" + question.options[0].id]
            else if (flow.phase === Training.SessionPhase.Revealed)
                names = [answeringControl(remembered) ? "" : remembered, "next-question"]
            else if (flow.phase === Training.SessionPhase.Failed)
                names = ["resume-playback"]
            break
        case Training.ShownScreen.Progress:
            names = ["progress-back"]
            break
        case Training.ShownScreen.LoadingError:
            names = ["settings-button", "settings-button-compact"]
            break
        }
        for (const name of names) {
            if (name === "")
                continue
            const item = named(content, name)
            if (usable(item))
                return item
        }
        return null
    }

    // The parts of the screen the moment is about, most important first, after the focused
    // control, which is always in view. Where they do not fit together, the phase title above
    // the actions keeps them in context.
    function viewTargets(): var {
        if (!model || !inRound)
            return []
        const names = {
            [Training.SessionPhase.Answering]: ["answer-grid", "status-line", "action-row"],
            [Training.SessionPhase.Revealed]: ["verdict-line", "action-row", "phase-title", "answer-grid"],
            [Training.SessionPhase.Failed]: ["error-line", "action-row", "phase-title"]
        }[model.flow.phase] || []
        return names.map(name => named(content, name)).filter(item => item !== null && item.visible)
    }

    // What the window's top edge should never cut in half: the header, titles and the round's
    // rows of text and controls.
    function wholeItems(): var {
        const names = ["header", "navigation-status", "round-progress", "phase-title", "question-hint",
                       "action-row", "sound-identity", "status-line", "verdict-line", "question-label",
                       "error-line", "end-caption", "end-title", "end-score"]
        const items = []
        for (const name of names) {
            const found = named(content, name)
            if (found)
                items.push(found)
        }
        const grid = named(content, "answer-grid")
        if (grid) {
            for (let i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].objectName.startsWith("answer-"))
                    items.push(grid.children[i])
            }
        }
        return items
    }

    // Qt hands the focus of a control that is disabled or hidden to the next one in the chain;
    // such a control is not what the user chose, and Return would activate it.
    function placeFocus(): void {
        if (suspended)
            return
        const window = placement.Window.window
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
            if (current && current !== scope && scrolling.isInside(current, scope))
                current.focus = false
            scope.forceActiveFocus()
        }
    }

    function settle(): void {
        // A new screen starts at its top; a rule below may move it from there.
        if (shownScreen !== placedScreen) {
            placedScreen = shownScreen
            scrolling.scrollTo(0, false)
        }
        settling = true
        placeFocus()
        settling = false
        const window = placement.Window.window
        const focusItem = window ? window.activeFocusItem : null
        const focused = focusItem && focusItem !== scope && scrolling.isInside(focusItem, content) ? [focusItem] : []
        const targets = focused.concat(viewTargets())
        if (targets.length > 0)
            scrolling.bringIntoView(targets, true, wholeItems())
    }
}

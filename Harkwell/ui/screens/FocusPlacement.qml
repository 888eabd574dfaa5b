// SPDX-License-Identifier: MIT
// Where focus and the view go after each change of screen or phase: the control a keyboard
// user starts from gets focus, and the part of the screen the moment is about is scrolled
// into view. Whatever gets focus otherwise is scrolled into view too.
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
            if (!placement.pending)
                return
            placement.pending = false
            placement.settle()
        }
        function onActiveFocusItemChanged(): void {
            const window = placement.Window.window
            if (!placement.settling && window && window.activeFocusItem)
                placement.scrolling.bringIntoView([window.activeFocusItem], true)
        }
    }
    Connections {
        target: placement.model
        function onShownScreenChanged(): void {
            placement.schedule()
        }
    }
    Connections {
        target: placement.model ? placement.model.flow : null
        function onPhaseChanged(): void {
            placement.schedule()
        }
        function onQuestionChanged(): void {
            placement.schedule()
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
            const item = named(content, name)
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
        return names.map(name => named(content, name)).filter(item => item !== null && item.visible)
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
        settling = true
        placeFocus()
        settling = false
        const targets = viewTargets()
        if (targets.length > 0)
            scrolling.bringIntoView(targets, true)
    }
}

// SPDX-License-Identifier: MIT
// Sizes that follow the window: the compact layout below 600 points, the adaptive card grid,
// the answer columns, the toolbar's two variants and the countdown's digits.
import QtQuick
import QtQuick.Controls
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "Layout"

    TextMetrics {
        id: metrics
    }

    function distinctColumns(items) {
        return new Set(items.map(entry => Math.round(entry.x))).size
    }

    function startFrequencyQuestion(root) {
        const model = root.model
        model.chooseCategory("frequency")
        model.startRound()
        playToAnswering(model)
        waitForRendering(root, 200)
        return answerButtons(root, model)
    }

    function test_compactBelow600_data() {
        return [
            { tag: "599", width: 599, padding: 16, inset: 20, columns: 2 },
            { tag: "600", width: 600, padding: 24, inset: 36, columns: 3 }
        ]
    }

    function test_compactBelow600(data) {
        const root = makeRoot("shipped", data.width, 900)
        compare(root.compact, data.width < 600)
        const stack = item(root, "root-stack")
        compare(stack.y, data.padding)
        compare(stack.width, data.width - 2 * data.padding)

        // Frequency questions have six options: three columns only in the wide layout.
        const answers = startFrequencyQuestion(root)
        verify(answers.length > 5)
        compare(distinctColumns(answers), data.columns)
        const panel = item(root, "session-panel")
        const screen = panel.children[0]
        compare(screen.x, data.inset)
        compare(screen.width, panel.width - 2 * data.inset)
        for (const answer of answers)
            compare(answer.height, 64)
    }

    function test_fewAnswersUseTwoColumns() {
        const root = makeRoot("shipped", 815, 900)
        const model = root.model
        model.openCategory("triad")
        model.startRound()
        playToAnswering(model)
        waitForRendering(root, 200)
        const answers = answerButtons(root, model)
        verify(answers.length <= 5)
        compare(distinctColumns(answers), 2)
    }

    function test_homeGridColumns_data() {
        return [
            { tag: "815 points: three columns", width: 815, columns: 3 },
            { tag: "470 points: one column", width: 470, columns: 1 }
        ]
    }

    function test_homeGridColumns(data) {
        const root = makeRoot("shipped", data.width, 665)
        const grid = item(root, "category-grid")
        compare(grid.columnCount, data.columns)
        const cards = []
        for (let i = 0; i < grid.count; ++i)
            cards.push(grid.itemAt(i))
        compare(distinctColumns(cards), data.columns)
        const expectedWidth = (grid.width - (data.columns - 1) * 18) / data.columns
        for (const card of cards) {
            compare(card.width, expectedWidth)
            verify(card.height >= 156)
        }
    }

    function test_sessionHidesTheToolbarButKeepsTheTitles() {
        const root = makeRoot("shipped", 815, 665)
        verify(item(root, "toolbar").visible)
        root.model.openCategory("triad")
        press(root, "start-round")
        verify(!item(root, "toolbar").visible)
        verify(item(root, "header-title").visible)
        verify(item(root, "header-subtitle").visible)
    }

    function test_toolbarFallsBackToTheGearAlone() {
        const root = makeRoot("shipped", 815, 665)
        const full = item(root, "settings-button")
        const compact = item(root, "settings-button-compact")
        verify(full.visible)
        verify(!compact.visible)
        verify(compact.implicitWidth < full.implicitWidth)

        const toolbar = item(root, "toolbar")
        toolbar.width = full.implicitWidth - 1
        verify(!full.visible)
        verify(compact.visible)
        compare(compact.tip, "设置")
        compare(compact.text, "设置")
        rig.storeLanguage("en")
        compare(compact.tip, "Settings")
        mouseClick(compact)
        verify(root.settingsShown)
    }

    // Every digit of the countdown takes the same width in the status line's font, so the
    // number does not wobble as it counts down. The interface font's default figures are
    // tabular; a font without them fails here.
    function test_countdownDigitsHaveEqualWidths() {
        const root = makeRoot("shipped", 815, 900)
        const model = root.model
        model.openCategory("triad")
        model.mode = Training.TrainingMode.Normal
        model.startRound()
        playToAnswering(model)
        const line = item(root, "status-line")
        verify(/^还剩 \d+ 秒$/.test(line.text), line.text)
        metrics.font = line.font
        metrics.text = "0"
        const digitWidth = metrics.advanceWidth
        verify(digitWidth > 0)
        for (let digit = 1; digit <= 9; ++digit) {
            metrics.text = String(digit)
            compare(metrics.advanceWidth, digitWidth, "width of " + digit)
        }
    }

    function test_keyboardReachesAndPressesACard() {
        const root = makeRoot("shipped", 815, 665)
        const card = item(root, "category-triad")
        root.forceActiveFocus()
        for (let i = 0; i < 10 && !card.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(card.activeFocus, "Tab reaches the triad card")
        verify(card.visualFocus)
        keyClick(Qt.Key_Space)
        compare(root.model.screen, Training.AppScreen.Configuration)
        compare(root.model.category, "triad")
    }

    // Every clickable surface answers the pointer: its fill or outline changes under it.
    function lookOf(control) {
        const background = control.background
        return background.color.toString() + " " + (background.border ? background.border.color.toString() : "")
    }

    function verifyHoverFeedback(root, name) {
        const control = item(root, name)
        reveal(root, control)
        mouseMove(root, 1, 1)
        tryVerify(() => !control.hovered, 1000, name + " not hovered")
        const before = lookOf(control)
        mouseMove(control)
        tryVerify(() => control.hovered, 1000, name + " hovered")
        verify(lookOf(control) !== before, name + " shows the pointer over it")
        mouseMove(root, 1, 1)
    }

    function test_hoverFeedback() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        waitForRendering(root, 200)
        verifyHoverFeedback(root, "category-triad")
        verifyHoverFeedback(root, "settings-button")
        press(root, "category-triad")
        verifyHoverFeedback(root, "mode-" + model.modes[0].id)
        verifyHoverFeedback(root, "filter-mixed")
        verifyHoverFeedback(root, "start-round")
        verifyHoverFeedback(root, "navigation-back")
        press(root, "start-round")
        playToAnswering(model)
        verifyHoverFeedback(root, answerButtons(root, model)[0].objectName)
        press(root, "answer-" + correctOption(model))
        verifyHoverFeedback(root, "next-question")
    }

    // A tooltip goes with its button: when the answer it names is taken, when the next button
    // disappears with the question, when the screen it is on goes, and under the settings sheet.
    function test_tooltipsGoWhenTheirButtonHides() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        model.openCategory("triad")
        model.mode = Training.TrainingMode.Training
        model.startRound()
        playToAnswering(model)
        waitForRendering(root, 200)
        const answer = answerButtons(root, model)[0]
        reveal(root, answer)
        mouseMove(answer)
        tryVerify(() => answer.ToolTip.toolTip.visible, 3000, "the answer's tooltip shows")
        keyClick(Qt.Key_1)
        tryVerify(() => !answer.ToolTip.toolTip.visible, 3000, "the tooltip goes once the answer is taken")

        const next = item(root, "next-question")
        reveal(root, next)
        mouseMove(next)
        tryVerify(() => next.ToolTip.toolTip.visible, 3000, "the next button's tooltip shows")
        keyClick(Qt.Key_Return)
        tryCompare(model.flow, "index", 1)
        tryVerify(() => !root.ToolTip.toolTip.visible, 3000, "the tooltip goes with the next button")

        // And when the screen it is on goes.
        const back = item(root, "navigation-back")
        reveal(root, back)
        mouseMove(back)
        tryVerify(() => back.ToolTip.toolTip.visible, 3000, "the back button's tooltip shows")
        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        tryVerify(() => !root.ToolTip.toolTip.visible, 3000, "the tooltip goes with the screen")

        // And when the settings sheet covers it.
        const settings = item(root, "settings-button")
        tryVerify(() => root.usable(settings) && !root.scrollingIntoView, 3000, "the settings button is shown")
        waitForRendering(root, 200)
        mouseMove(root, 1, 1)
        tryVerify(() => !settings.hovered, 1000, "the pointer away from the settings button")
        mouseMove(settings)
        tryVerify(() => settings.hovered, 1000, "the pointer over the settings button")
        tryVerify(() => settings.ToolTip.toolTip.visible, 3000, "the settings button tooltip shows")
        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        tryVerify(() => item(root, "settings-sheet").opened, 2000, "Ctrl+, opens the settings")
        tryVerify(() => !root.ToolTip.toolTip.visible, 3000, "the tooltip goes under the sheet")
    }
}

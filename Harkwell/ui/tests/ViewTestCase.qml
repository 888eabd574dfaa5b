// SPDX-License-Identifier: MIT
// What every view test shares: a root view on a rig-made model, finding and pressing
// controls the way a user would (scrolling them into view first), and playing sounds out.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

TestCase {
    id: testCase
    when: windowShown
    visible: true
    width: 1000
    height: 1000

    property Component rootViewComponent: Component {
        TrainingRootView {}
    }

    function makeRoot(bank, width, height) {
        const model = rig.makeModel(bank, testCase)
        verify(model, "model for " + bank)
        const root = createTemporaryObject(rootViewComponent, testCase,
                                           { model: model, width: width, height: height })
        verify(root, "root view")
        return root
    }

    function item(root, name) {
        const found = findChild(root, name)
        verify(found, "no item named " + name)
        return found
    }

    function reveal(root, target) {
        // The view may still be scrolling to what the last change brought.
        tryVerify(() => !root.scrollingIntoView, 3000, "the view settles")
        const scroller = findChild(root, "root-scroll")
        const top = target.mapToItem(scroller.contentItem, 0, 0).y
        if (top < scroller.contentY || top + target.height > scroller.contentY + scroller.height) {
            const most = Math.max(0, scroller.contentHeight - scroller.height)
            scroller.contentY = Math.min(most, Math.max(0, top - 20))
            wait(0)
        }
    }

    // Clicks the named control like a user; fails when it cannot be used.
    function press(root, name) {
        // A user sees the screen before pressing: let positioners finish their layout.
        waitForRendering(root, 200)
        const target = item(root, name)
        verify(target.visible, name + " is visible")
        verify(target.enabled, name + " is enabled")
        verify(target.opacity > 0, name + " is not transparent")
        reveal(root, target)
        mouseClick(target)
    }

    function textOf(root, name) {
        return item(root, name).text
    }

    // Finishes each sound as it starts until the answer time has begun.
    function playToAnswering(model) {
        tryVerify(() => { rig.finishSound(); return model.flow.phase === Training.SessionPhase.Answering }, 5000,
                  "the question reaches its answer time")
    }

    function playToRevealed(model) {
        tryVerify(() => { rig.finishSound(); return model.flow.phase === Training.SessionPhase.Revealed }, 5000,
                  "the replay ends in the reveal, not in " + model.flow.phase)
    }

    function answerButtons(root, model) {
        const options = model.flow.currentQuestion.options
        return options.map(option => item(root, "answer-" + option.id))
    }

    function correctOption(model) {
        return model.flow.currentQuestion.answer
    }

    function wrongOption(model) {
        const question = model.flow.currentQuestion
        return question.options.find(option => option.id !== question.answer).id
    }

    function labelOf(model, optionID) {
        return model.flow.currentQuestion.options.find(option => option.id === optionID).label
    }

    // Every text the user can see under `root` (visible, not transparent).
    function visibleTexts(root) {
        const texts = []
        function walk(node, shown) {
            if (!node || !node.visible || node.opacity === 0)
                return
            if (typeof node.text === "string" && node.contentWidth !== undefined
                    && node.font !== undefined && node.text !== "" && shown)
                texts.push(node.text)
            for (let i = 0; i < node.children.length; ++i)
                walk(node.children[i], shown)
        }
        walk(root, true)
        return texts
    }

    // Opens the triad exercise and chooses the way of practising.
    function openTriads(root, mode) {
        press(root, "category-triad")
        compare(root.model.screen, Training.AppScreen.Configuration)
        compare(textOf(root, "configuration-title"), "三和弦听辨")
        press(root, "mode-" + root.model.modes.find(entry => entry.mode === mode).id)
        compare(root.model.mode, mode)
    }

    function hasHan(text) {
        return /[\u3400-\u9fff]/.test(text)
    }

    function init() {
        rig.storeLanguage("")
    }

    function cleanup() {
        rig.storeLanguage("")
    }
}

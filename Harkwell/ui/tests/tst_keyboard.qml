// SPDX-License-Identifier: MIT
// Whole rounds played with the keyboard alone, and where focus goes as the round and the
// screens change.
import QtQuick
import QtQuick.Controls
import QtTest
import Harkwell.Model

KeyboardTestCase {
    name: "Keyboard"

    function test_roundByKeyboard_data() {
        return [
            { tag: "practice", mode: Training.TrainingMode.Training },
            { tag: "timed", mode: Training.TrainingMode.Normal }
        ]
    }

    function test_roundByKeyboard(data) {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        const training = data.mode === Training.TrainingMode.Training

        // Home: the first card has focus; the arrows walk the cards, Return opens one.
        waitForFocus(root, "category-" + model.categories[0].id)
        keyClick(Qt.Key_Right)
        waitForFocus(root, "category-" + model.categories[1].id)
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Down)
        verify(focused(root).objectName !== "category-" + model.categories[0].id, "down leaves the first row")
        keyClick(Qt.Key_Up)
        waitForFocus(root, "category-" + model.categories[0].id)
        keyClick(Qt.Key_Right)
        waitForFocus(root, "category-triad")
        keyClick(Qt.Key_Return)
        compare(model.screen, Training.AppScreen.Configuration)

        // Configuration: focus on the start button; the way of practising is chosen among the
        // chips with the arrows and Space.
        waitForFocus(root, "start-round")
        const chip = "mode-" + model.modes.find(entry => entry.mode === data.mode).id
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(focused(root).objectName.startsWith("mode-"), "Shift+Tab reaches the mode chips")
        for (let i = 0; i < model.modes.length && focused(root).objectName !== chip; ++i)
            keyClick(Qt.Key_Left)
        waitForFocus(root, chip)
        keyClick(Qt.Key_Space)
        compare(model.mode, data.mode)
        tabTo(root, "start-round", false)
        keyClick(Qt.Key_Return)
        compare(model.screen, Training.AppScreen.Session)

        const count = model.flow.questionCount
        verify(count > 1)
        for (let question = 1; question <= count; ++question) {
            compare(model.flow.index, question - 1)
            if (question === 2) {
                // A pause: the message and its resume button come into view, R resumes.
                tryVerify(() => rig.soundPlaying(), 5000, "the question sounds")
                rig.changeAudioDevice()
                tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
                verifyInView(root, ["error-line", "resume-playback"], "paused")
                waitForFocus(root, "resume-playback")
                keyClick(Qt.Key_R)
                verify(model.flow.phase !== Training.SessionPhase.Failed, "R resumes")
            }
            playToAnswering(model)
            verifyInView(root, answerNames(model), "answering")
            waitForFocus(root, answerNames(model)[0])
            compare(findChild(item(root, answerNames(model)[0]), "answer-number").text, "1")

            if (question === 1 && training) {
                keyClick(Qt.Key_R)
                tryCompare(model.flow, "phase", Training.SessionPhase.PracticeReplay)
                playToAnswering(model)
                waitForFocus(root, answerNames(model)[0])
            }
            // Keys beyond the answers choose nothing.
            keyClick(Qt.Key_1 + answerNames(model).length)
            compare(model.flow.phase, Training.SessionPhase.Answering)

            const correct = correctOption(model)
            keyClick(correctKey(model))
            compare(model.flow.phase, Training.SessionPhase.Revealed)
            verify(findChild(item(root, "answer-" + correct), "answer-checkmark").visible,
                   "the key chose the answer at its position")
            compare(textOf(root, "verdict-line").indexOf("听对了"), 0)
            verifyInView(root, ["verdict-line", "next-question"], "revealed")
            waitForFocus(root, "next-question")

            if (question === 1) {
                keyClick(Qt.Key_R)
                verify(model.flow.isPlaying, "R replays reference and answer")
                playToRevealed(model)
                waitForFocus(root, "next-question")
            }
            keyClick(Qt.Key_Return)
        }

        // End of the round, then back to the exercises with Escape.
        compare(model.flow.phase, Training.SessionPhase.Ended)
        waitForFocus(root, "review-row-1")
        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        waitForFocus(root, "category-" + model.categories[0].id)
        verify(!rig.soundPlaying())
    }

    // When the timed round moves on by itself, focus leaves the next button as it disappears,
    // and returns to the answers once they can be chosen.
    function test_focusFollowsTheTimedRound() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        openTriads(root, Training.TrainingMode.Normal)
        press(root, "start-round")
        playToAnswering(model)
        waitForFocus(root, answerNames(model)[0])
        model.flow.revealSeconds = 0.3
        keyClick(correctKey(model))
        waitForFocus(root, "next-question")
        tryCompare(model.flow, "index", 1, 5000)
        tryVerify(() => !root.scrollingIntoView, 3000)
        const holder = focused(root)
        verify(holder === root || root.usable(holder), "focus on a usable control, not on " + holder.objectName)
        keyClick(Qt.Key_Return)
        compare(model.flow.index, 1, "Return activates nothing while the question sounds")
        compare(model.screen, Training.AppScreen.Session)
        playToAnswering(model)
        waitForFocus(root, answerNames(model)[0])
    }

    // The two frequency exercises: focus on the first, the arrows reach the second.
    function test_frequencyModesByKeyboard() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        waitForFocus(root, "category-" + model.categories[0].id)
        for (let i = 0; i < model.categories.length && focused(root).objectName !== "category-frequency"; ++i)
            keyClick(Qt.Key_Right)
        waitForFocus(root, "category-frequency")
        keyClick(Qt.Key_Return)
        waitForFocus(root, "frequency-mode-frequency")
        keyClick(Qt.Key_Right)
        waitForFocus(root, "frequency-mode-eq")
        keyClick(Qt.Key_Space)
        compare(model.category, "eq")
        waitForFocus(root, "start-round")
    }

    // Escape leaves the configuration and the frequency exercises, but stays with the settings
    // panel while it is open.
    function test_escapeAndSettingsKeys() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        waitForFocus(root, "category-" + model.categories[0].id)
        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        tryVerify(() => item(root, "settings-sheet").opened, 2000, "Ctrl+, opens the settings")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !item(root, "settings-sheet").visible, 2000, "Escape closes the settings")
        compare(model.screen, Training.AppScreen.Home)
        waitForFocus(root, "settings-button")

        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        press(root, "category-triad")
        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        press(root, "category-frequency")
        compare(model.screen, Training.AppScreen.FrequencyModes)
        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        waitForFocus(root, "category-" + model.categories[0].id)
    }
}

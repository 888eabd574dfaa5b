// Whole rounds played with the keyboard alone, and what the view keeps in sight: at each
// moment that asks something of the user, its controls lie inside the window.
import QtQuick
import QtQuick.Controls
import QtTest
import Harkwell.Model

ViewTestCase {
    name: "Keyboard"

    function focused(root) {
        return root.Window.window.activeFocusItem
    }

    function waitForFocus(root, name) {
        tryVerify(() => { const item = focused(root); return item && item.objectName === name }, 3000,
                  "focus on " + name + ", not on " + (focused(root) ? focused(root).objectName : "nothing"))
        verify(focused(root).visualFocus, name + " draws its focus ring " + focused(root).focusReason)
    }

    function inView(root, target) {
        const place = target.mapToItem(root, 0, 0)
        return target.visible && place.x >= 0 && place.y >= 0
            && place.x + target.width <= root.width + 0.5 && place.y + target.height <= root.height + 0.5
    }

    // Waits for the view to settle, then checks that every named item is in full view.
    function verifyInView(root, names, moment) {
        const targets = names.map(name => item(root, name))
        tryVerify(() => !root.scrollingIntoView && targets.every(target => inView(root, target)), 3000,
                  moment + ": " + names.filter((name, i) => !inView(root, targets[i])).join(", ")
                  + " out of view at " + root.width + "×" + root.height)
    }

    function answerNames(model) {
        return model.flow.currentQuestion.options.map(option => "answer-" + option.id)
    }

    function correctKey(model) {
        const correct = correctOption(model)
        return Qt.Key_1 + model.flow.currentQuestion.options.findIndex(option => option.id === correct)
    }

    // Tab or Shift+Tab until the named control has focus.
    function tabTo(root, name, backwards) {
        for (let i = 0; i < 20 && !(focused(root) && focused(root).objectName === name); ++i)
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
        waitForFocus(root, name)
    }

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
        waitForFocus(root, "start-another-round")
        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        waitForFocus(root, "category-" + model.categories[0].id)
        verify(!rig.soundPlaying())
    }

    // The smallest window, in both kinds of round: with four answers everything the moment
    // asks for fits; with seven, the reveal and the pause span more than the window's height,
    // so the verdict and the message come first.
    function test_inViewInTheSmallestWindow_data() {
        return [
            { tag: "triads practice", category: "triad", mode: Training.TrainingMode.Training,
              revealed: ["verdict-line", "next-question"], paused: ["error-line", "resume-playback"] },
            { tag: "triads timed", category: "triad", mode: Training.TrainingMode.Normal,
              revealed: ["verdict-line", "next-question"], paused: ["error-line", "resume-playback"] },
            { tag: "single notes practice", category: "single", mode: Training.TrainingMode.Training,
              revealed: ["verdict-line"], paused: ["error-line"] },
            { tag: "single notes timed", category: "single", mode: Training.TrainingMode.Normal,
              revealed: ["verdict-line"], paused: ["error-line"] }
        ]
    }

    function test_inViewInTheSmallestWindow(data) {
        const root = makeRoot("shipped", 470, 525)
        const model = root.model
        press(root, "category-" + data.category)
        press(root, "mode-" + model.modes.find(entry => entry.mode === data.mode).id)
        press(root, "start-round")

        // Paused before the answer: the answers are laid out, though not shown.
        tryVerify(() => rig.soundPlaying(), 5000, "the question sounds")
        rig.changeAudioDevice()
        tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
        verifyInView(root, data.paused, "paused")
        keyClick(Qt.Key_R)

        playToAnswering(model)
        verifyInView(root, answerNames(model), "answering")

        // The scroll keys move the view and back.
        const scroller = item(root, "root-scroll")
        verify(scroller.contentHeight > scroller.height)
        // The indicator shows that there is more, at rest too.
        const indicator = scroller.ScrollBar.vertical
        verify(indicator.visible && indicator.contentItem.opacity > 0 && indicator.size < 1,
               "the scroll indicator is shown")
        keyClick(Qt.Key_Home)
        tryCompare(scroller, "contentY", 0)
        keyClick(Qt.Key_End)
        tryCompare(scroller, "contentY", scroller.contentHeight - scroller.height)
        keyClick(Qt.Key_PageUp)
        tryVerify(() => !root.scrollingIntoView && scroller.contentY < scroller.contentHeight - scroller.height)

        keyClick(correctKey(model))
        verifyInView(root, data.revealed, "revealed")

        // Paused after the answer.
        keyClick(Qt.Key_R)
        tryVerify(() => rig.soundPlaying(), 5000, "the replay sounds")
        rig.changeAudioDevice()
        tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
        verifyInView(root, data.paused, "paused")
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

    // Escape leaves the configuration but stays with the settings panel while it is open.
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
    }
}

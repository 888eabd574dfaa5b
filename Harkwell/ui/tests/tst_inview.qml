// SPDX-License-Identifier: MIT
// What the view keeps in sight: at each moment that asks something of the user, its controls
// lie inside the window, and the scroll keys move the view.
import QtQuick
import QtQuick.Controls
import QtTest
import Harkwell.Model

KeyboardTestCase {
    name: "InView"

    // The smallest window, in both kinds of round: with four answers everything the moment
    // asks for fits; with seven, the pause spans more than the window's height, so the focused
    // button comes first, under the phase title that says what happened. The reveal shows its
    // verdict beside the focused button whatever the number of answers.
    function test_inViewInTheSmallestWindow_data() {
        return [
            { tag: "triads practice", category: "triad", mode: Training.TrainingMode.Training,
              revealed: ["verdict-line", "next-question"], paused: ["error-line", "resume-playback"] },
            { tag: "triads timed", category: "triad", mode: Training.TrainingMode.Normal,
              revealed: ["verdict-line", "next-question"], paused: ["error-line", "resume-playback"] },
            { tag: "single notes practice", category: "single", mode: Training.TrainingMode.Training,
              revealed: ["verdict-line", "next-question"], paused: ["phase-title", "resume-playback"] },
            { tag: "single notes timed", category: "single", mode: Training.TrainingMode.Normal,
              revealed: ["verdict-line", "next-question"], paused: ["phase-title", "resume-playback"] }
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
        waitForFocus(root, "resume-playback")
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
        waitForFocus(root, "next-question")
        verifyFocusInView(root, "revealed")

        // Paused after the answer.
        keyClick(Qt.Key_R)
        tryVerify(() => rig.soundPlaying(), 5000, "the replay sounds")
        rig.changeAudioDevice()
        tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
        verifyInView(root, data.paused, "paused")
        verifyFocusInView(root, "paused")
    }

    // Every moment of a round, its end and the screens around it, at the smallest, the default
    // and a large window, in both languages: each screen opens at its top unless focus asks
    // otherwise, and whatever has focus lies in view.
    function test_everyMomentInView_data() {
        const rows = []
        for (const size of [[470, 525], [815, 665], [1400, 900]]) {
            for (const language of ["zh", "en"])
                rows.push({ tag: size[0] + "x" + size[1] + " " + language, width: size[0], height: size[1],
                            language: language })
        }
        return rows
    }

    function test_everyMomentInView(data) {
        rig.storeLanguage(data.language)
        const root = makeRoot("shipped", data.width, data.height)
        const model = root.model
        const scroller = item(root, "root-scroll")
        const atTop = moment => tryVerify(() => !root.scrollingIntoView && scroller.contentY === 0, 3000,
                                          moment + " opens at its top, not at " + scroller.contentY)

        // Home, when the window opens.
        waitForFocus(root, "category-" + model.categories[0].id)
        atTop("home")
        verifyFocusInView(root, "home")

        // The configuration: focus on the start button, in view.
        press(root, "category-triad")
        press(root, "mode-" + model.modes.find(entry => entry.mode === Training.TrainingMode.Training).id)
        item(root, "start-round").forceActiveFocus(Qt.TabFocusReason)
        verifyFocusInView(root, "configuration")

        // A new round opens at its top, with its status line.
        keyClick(Qt.Key_Return)
        compare(model.screen, Training.AppScreen.Session)
        atTop("a new round")
        verifyInView(root, ["navigation-status", "phase-title"], "a new round")

        // Answering: the answers in view; the user moves to the second answer, and R keeps
        // focus there through the replay.
        playToAnswering(model)
        const answers = answerNames(model)
        verifyInView(root, answers, "answering")
        waitForFocus(root, answers[0])
        keyClick(Qt.Key_Tab)
        waitForFocus(root, answers[1])
        keyClick(Qt.Key_R)
        tryCompare(model.flow, "phase", Training.SessionPhase.PracticeReplay)
        playToAnswering(model)
        waitForFocus(root, answers[1])
        verifyFocusInView(root, "after R")

        // Revealed: the verdict and the focused next button together, the window's top edge
        // cutting no title in half; R replays and focus stays on the next button.
        const wholes = ["header", "navigation-status", "phase-title", "question-hint", "action-row",
                        "sound-identity", "status-line", "verdict-line"].concat(answers)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        waitForFocus(root, answers[0])
        keyClick(correctKey(model))
        waitForFocus(root, "next-question")
        verifyInView(root, ["verdict-line", "next-question"], "revealed")
        verifyNothingCut(root, wholes, "revealed")
        keyClick(Qt.Key_R)
        verify(model.flow.isPlaying, "R replays")
        playToRevealed(model)
        waitForFocus(root, "next-question")
        verifyInView(root, ["verdict-line", "next-question"], "revealed after R")

        // The rest of the round by keys, some answers wrong.
        keyClick(Qt.Key_Return)
        while (model.flow.phase !== Training.SessionPhase.Ended) {
            playToAnswering(model)
            verifyFocusInView(root, "answering question " + (model.flow.index + 1))
            keyClick(model.flow.index % 3 === 0
                     ? Qt.Key_1 + answerNames(model).indexOf("answer-" + wrongOption(model))
                     : correctKey(model))
            waitForFocus(root, "next-question")
            verifyInView(root, ["verdict-line", "next-question"], "revealed question " + (model.flow.index + 1))
            keyClick(Qt.Key_Return)
        }

        // The end of the round: its title and score first, focus on the first row below them.
        waitForFocus(root, "review-row-1")
        atTop("the end of the round")
        verifyInView(root, ["end-title", "end-score", "review-row-1"], "the end of the round")

        // The rows by ↑ and ↓, R playing the focused one, which shows that it sounds.
        const count = model.flow.questionCount
        for (let number = 2; number <= count; ++number) {
            keyClick(Qt.Key_Down)
            waitForFocus(root, "review-row-" + number)
            verifyFocusInView(root, "row " + number)
        }
        // A window made shorter keeps the focused row in view.
        root.height = data.height - 120
        verifyFocusInView(root, "a shorter window")
        root.height = data.height
        keyClick(Qt.Key_Up)
        waitForFocus(root, "review-row-" + (count - 1))
        keyClick(Qt.Key_R)
        compare(model.review.playingRow, count - 2)
        const sounding = item(root, "review-row-" + (count - 1))
        verify(sounding.playing)
        compare(findChild(sounding, "review-play").symbol, "waveform")
        tryVerify(() => rig.soundPlaying(), 5000, "the row sounds")
        verifyFocusInView(root, "after R on a row")
        verify(!item(root, "review-row-1").playing)

        // Another round from the end of this one opens at its top.
        tabTo(root, "start-another-round", false)
        verifyFocusInView(root, "start another round")
        keyClick(Qt.Key_Return)
        compare(model.flow.phase !== Training.SessionPhase.Ended, true)
        atTop("another round")
        verifyInView(root, ["navigation-status"], "another round")
        playToAnswering(model)
        verifyFocusInView(root, "answering in another round")

        // Leaving the round: the exercises at their top, the first card focused.
        keyClick(Qt.Key_Escape)
        compare(model.screen, Training.AppScreen.Home)
        waitForFocus(root, "category-" + model.categories[0].id)
        atTop("home after a round")
        verifyFocusInView(root, "home after a round")
    }

    // Seven answers, the most a question offers: once revealed, the verdict (the long one of a
    // wrong answer, and the short one of a right answer) shows with the focused next button at
    // every size and in both languages, the window's top edge cutting nothing in half.
    function test_verdictInViewWithSevenAnswers_data() {
        return test_everyMomentInView_data()
    }

    function test_verdictInViewWithSevenAnswers(data) {
        rig.storeLanguage(data.language)
        const root = makeRoot("shipped", data.width, data.height)
        const model = root.model
        press(root, "category-single")
        press(root, "mode-" + model.modes.find(entry => entry.mode === Training.TrainingMode.Training).id)
        press(root, "start-round")
        for (const right of [false, true]) {
            const moment = (right ? "a right" : "a wrong") + " answer revealed"
            playToAnswering(model)
            const answers = answerNames(model)
            compare(answers.length, 7, "seven answers")
            keyClick(right ? correctKey(model) : Qt.Key_1 + answers.indexOf("answer-" + wrongOption(model)))
            waitForFocus(root, "next-question")
            verifyInView(root, ["verdict-line", "next-question"], moment)
            verifyNothingCut(root, ["header", "navigation-status", "phase-title", "question-hint", "action-row",
                                    "sound-identity", "status-line", "verdict-line", "question-label"]
                             .concat(answers), moment)
            keyClick(Qt.Key_Return)
        }
    }

    // The progress screen at the smallest, the default and a large window, in both languages:
    // it opens at its top with focus on the way back, and every control Tab reaches lies in
    // view; so does the way to the settings while there is no history.
    function test_progressInView_data() {
        return test_everyMomentInView_data()
    }

    function test_progressInView(data) {
        rig.removeHistory()
        rig.recordPractice("triad", 5, 3, 0)
        rig.recordPractice("eq", 6, 4, 2)
        rig.storeLanguage(data.language)
        const root = makeRoot("shipped", data.width, data.height)
        const model = root.model
        const scroller = item(root, "root-scroll")
        tryVerify(() => model.progress.hasHistory, 5000, "the history is read at start")
        waitForFocus(root, "category-" + model.categories[0].id)
        tabTo(root, "show-progress", true)
        verifyFocusInView(root, "the progress button")
        keyClick(Qt.Key_Return)
        compare(model.shownScreen, Training.ShownScreen.Progress)
        tryVerify(() => !model.progress.loading, 5000, "the history is read")
        waitForFocus(root, "progress-back")
        tryVerify(() => !root.scrollingIntoView && scroller.contentY === 0, 3000, "the progress screen opens at its top")
        verifyFocusInView(root, "the progress screen")

        const reached = []
        for (let i = 0; i < 40 && focused(root).objectName !== "practise-weak-spots-all"; ++i) {
            keyClick(Qt.Key_Tab)
            verifyFocusInView(root, "Tab " + (i + 1) + " on " + focused(root).objectName)
            reached.push(focused(root).objectName)
        }
        for (const name of ["progress-exercise-builtin/triad", "progress-exercise-builtin/eq", "weak-item-0",
                            "practise-weak-spots-all"])
            verify(reached.indexOf(name) >= 0, name + " is reached by Tab: " + reached.join(", "))

        keyClick(Qt.Key_Escape)
        compare(model.shownScreen, Training.ShownScreen.Home)
        waitForFocus(root, "category-" + model.categories[0].id)

        // No history: the way to the settings.
        rig.removeHistory()
        tabTo(root, "show-progress", true)
        keyClick(Qt.Key_Return)
        tryVerify(() => !model.progress.loading && !model.progress.hasHistory, 5000, "the empty history is read")
        tabTo(root, "progress-open-settings", false)
        verifyFocusInView(root, "the way to the settings")
        keyClick(Qt.Key_Escape)
    }
}

// SPDX-License-Identifier: MIT
// The end of a round looked back on: the score and one row per question, replaying rows by
// mouse, keyboard and screen reader, and the round of the questions missed.
import QtQuick
import QtTest
import Harkwell.Model

ViewTestCase {
    name: "Review"

    function startTriads(root, mode) {
        press(root, "category-triad")
        press(root, "mode-" + root.model.modes.find(entry => entry.mode === mode).id)
        press(root, "start-round")
        compare(root.model.screen, Training.AppScreen.Session)
    }

    // Plays the round to its end. `plan` maps a question number (from 1) to "wrong" or
    // "timeout"; every other question is answered right. Returns what each row should say.
    function playRound(root, plan) {
        const model = root.model
        const rows = []
        const count = model.flow.questionCount
        for (let number = 1; number <= count; ++number) {
            const outcome = plan[number] || "right"
            model.flow.answerSeconds = outcome === "timeout" ? 0.2 : 60
            playToAnswering(model)
            const correct = correctOption(model)
            const row = { correct: labelOf(model, correct), answer: "", timedOut: false, right: false }
            if (outcome === "timeout") {
                tryCompare(model.flow, "phase", Training.SessionPhase.Revealed, 5000)
                row.timedOut = true
            } else if (outcome === "wrong") {
                const wrong = wrongOption(model)
                press(root, "answer-" + wrong)
                row.answer = labelOf(model, wrong)
            } else {
                press(root, "answer-" + correct)
                row.answer = row.correct
                row.right = true
            }
            rows.push(row)
            press(root, "next-question")
        }
        compare(model.flow.phase, Training.SessionPhase.Ended)
        return rows
    }

    function reviewRow(root, number) {
        return item(root, "review-row-" + number)
    }

    function checkRows(root, rows, english) {
        const t = text => english ? Localization.localized(text) : text
        for (let i = 0; i < rows.length; ++i) {
            const want = rows[i]
            const row = reviewRow(root, i + 1)
            verify(row.visible)
            compare(findChild(row, "review-number").text, String(i + 1))
            compare(findChild(row, "review-correct").text, t(want.correct))
            compare(findChild(row, "review-answer").text,
                    want.timedOut ? t("时间到了") : t("你的答案：") + t(want.answer))
            const mark = findChild(row, "review-mark")
            compare(mark.symbol, want.right ? "checkmark" : "xmark")
            // The mark is drawn, not just named: its image is among the program's resources.
            tryCompare(mark, "status", Image.Ready)
        }
        verify(!findChild(root, "review-row-" + (rows.length + 1)))
    }

    function spokenName(number, want, english) {
        if (english)
            return "Question " + number + ", " + Localization.localized(want.correct) + ", "
                + (want.timedOut ? "Time\u2019s Up" : "your answer " + Localization.localized(want.answer))
                + ", " + (want.right ? "right" : "wrong")
        return "第 " + number + " 题，" + want.correct + "，"
            + (want.timedOut ? "时间到了" : "你的答案 " + want.answer) + "，" + (want.right ? "答对" : "答错")
    }

    function test_summaryReplayAndMissedRound() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        startTriads(root, Training.TrainingMode.Training)
        const rows = playRound(root, { 1: "wrong", 4: "wrong", 7: "wrong" })

        // The card's own parts stay, with the score and the rows under the title.
        compare(textOf(root, "end-title"), "让耳朵休息一下。")
        compare(textOf(root, "end-score"), "答对 7 / 10 题")
        checkRows(root, rows, false)
        compare(textOf(root, "practise-missed"), "练习答错的题")
        verify(item(root, "practise-missed").visible)
        verify(item(root, "start-another-round").visible)
        verify(item(root, "back-to-categories").visible)
        verify(!item(root, "review-error").visible)

        // Every row is in the accessibility tree at once, named in full.
        const names = rig.accessibleButtonNames(root)
        for (let i = 0; i < rows.length; ++i)
            verify(names.indexOf(spokenName(i + 1, rows[i], false)) >= 0, "row " + (i + 1) + " in " + names)

        // A row plays its question: reference, then target, each heard to its end.
        press(root, "review-row-4")
        compare(model.review.playingRow, 3)
        verify(reviewRow(root, 4).playing)
        tryVerify(() => rig.soundPlaying(), 5000, "the reference sounds")
        verify(rig.finishSound())
        tryVerify(() => rig.soundPlaying(), 5000, "the target sounds")
        compare(model.review.playingRow, 3)
        verify(rig.finishSound())
        tryCompare(model.review, "playingRow", -1, 5000)
        verify(!reviewRow(root, 4).playing)
        compare(model.flow.phase, Training.SessionPhase.Ended)

        // Another row stops the one sounding.
        press(root, "review-row-1")
        tryVerify(() => rig.soundPlaying(), 5000, "row 1 sounds")
        press(root, "review-row-2")
        compare(model.review.playingRow, 1)
        verify(!reviewRow(root, 1).playing)
        tryVerify(() => rig.soundPlaying(), 5000, "row 2 sounds")

        // By keyboard: Tab moves from row to row, Space plays the focused one.
        reviewRow(root, 5).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(reviewRow(root, 6).activeFocus)
        keyClick(Qt.Key_Space)
        compare(model.review.playingRow, 5)

        // And by a screen reader's Press action.
        verify(rig.pressAccessibly(reviewRow(root, 7)))
        compare(model.review.playingRow, 6)

        // The missed questions make the next round, in the mode just used.
        press(root, "practise-missed")
        compare(model.screen, Training.AppScreen.Session)
        compare(model.flow.mode, Training.TrainingMode.Training)
        compare(model.flow.questionCount, 3)
        compare(model.review.playingRow, -1)
        compare(textOf(root, "navigation-status"), "三和弦听辨 · 1 / 3 · 训练")
        const again = playRound(root, {})
        const missedLabels = [rows[0].correct, rows[3].correct, rows[6].correct].sort()
        compare(again.map(row => row.correct).sort(), missedLabels)
        compare(textOf(root, "end-score"), "答对 3 / 3 题")
        verify(!item(root, "practise-missed").visible)
        checkRows(root, again, false)

        // Going home forgets the round.
        press(root, "back-to-categories")
        compare(model.review.questionCount, 0)
        compare(model.review.rows.length, 0)
    }

    function test_timedSummaryInEnglish() {
        rig.storeLanguage("en")
        const root = makeRoot("shipped", 470, 525)
        const model = root.model
        startTriads(root, Training.TrainingMode.Normal)
        model.flow.revealSeconds = 60
        const rows = playRound(root, { 2: "timeout", 9: "wrong" })

        compare(textOf(root, "end-title"), "Round Complete")
        compare(textOf(root, "end-score"), "8 of 10 correct")
        checkRows(root, rows, true)
        compare(findChild(reviewRow(root, 2), "review-answer").text, "Time\u2019s Up")
        compare(reviewRow(root, 2).Accessible.name, spokenName(2, rows[1], true))
        compare(reviewRow(root, 9).Accessible.name, spokenName(9, rows[8], true))
        verify(/^Question 9, .+, your answer .+, wrong$/.test(reviewRow(root, 9).Accessible.name))
        compare(textOf(root, "practise-missed"), "Practise the Missed Questions")
        for (const text of visibleTexts(item(root, "end-of-round")).slice(1))
            verify(!hasHan(text), "untranslated: " + text)

        press(root, "practise-missed")
        compare(model.flow.mode, Training.TrainingMode.Normal)
        compare(model.flow.questionCount, 2)
    }

    // A replay that cannot finish says so under the rows; Resume plays the row again.
    function test_replayInterruptedAndResumed() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        startTriads(root, Training.TrainingMode.Training)
        playRound(root, { 3: "wrong" })
        press(root, "review-row-3")
        tryVerify(() => rig.soundPlaying(), 5000, "the reference sounds")
        rig.changeAudioDevice()
        tryCompare(model.review, "errorMessage", "播放已暂停。返回后点按继续，将从本题参照重新开始。")
        verify(!rig.soundPlaying())
        compare(textOf(root, "review-error"), "播放已暂停。返回后点按继续，将从本题参照重新开始。")
        compare(model.flow.phase, Training.SessionPhase.Ended)

        press(root, "review-resume")
        compare(model.review.playingRow, 2)
        verify(!item(root, "review-error").visible)
        verify(!item(root, "review-resume").visible)
        tryVerify(() => rig.soundPlaying(), 5000, "the row sounds again")
    }
}

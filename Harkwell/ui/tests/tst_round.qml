// SPDX-License-Identifier: MIT
// Whole rounds played through the screens, as a user would: in the practice mode and in the
// timed mode, with wrong and right answers, replays, a time-out and the end of the round.
import QtQuick
import QtTest
import Harkwell.Model

ViewTestCase {
    name: "Round"

    function test_practiceRound() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        openTriads(root, Training.TrainingMode.Training)

        press(root, "filter-major-minor")
        compare(model.filterID, "major-minor")
        verify(item(root, "filter-major-minor").selected)
        verify(!item(root, "filter-mixed").selected)
        const bank = model.distinctQuestionCount
        verify(bank > 10)
        compare(textOf(root, "question-count"), "本轮 10 题 · 题库 " + bank + " 题")
        compare(textOf(root, "mode-description"), "可反复重听。作答后手动进入下一题。")

        press(root, "start-round")
        compare(model.screen, Training.AppScreen.Session)
        compare(model.flow.mode, Training.TrainingMode.Training)
        compare(textOf(root, "navigation-status"), "三和弦听辨 · 1 / 10 · 训练")

        // While the question sounds the answers are laid out but cannot be seen or pressed.
        verify(model.flow.phase !== Training.SessionPhase.Answering)
        let answers = answerButtons(root, model)
        verify(answers.length >= 2)
        for (const answer of answers) {
            compare(answer.opacity, 0)
            verify(!answer.enabled)
        }
        verify(item(root, "listen-again").visible)
        verify(!item(root, "listen-again").enabled)
        verify(!item(root, "replay").visible)
        compare(textOf(root, "status-line"), "听完后选择答案")

        playToAnswering(model)
        compare(textOf(root, "phase-title"), "你听到了什么？")
        compare(textOf(root, "status-line"), "不限时 · 可反复聆听")
        for (const answer of answers) {
            compare(answer.opacity, 1)
            verify(answer.enabled)
        }

        // A practice replay hides the answers again until it has sounded.
        press(root, "listen-again")
        tryCompare(model.flow, "phase", Training.SessionPhase.PracticeReplay)
        compare(textOf(root, "phase-title"), "再听一次，慢慢辨认")
        verify(!item(root, "listen-again").enabled)
        compare(answers[0].opacity, 0)
        playToAnswering(model)

        // A wrong answer: only the correct option is marked.
        const wrong = wrongOption(model)
        const correct = correctOption(model)
        press(root, "answer-" + wrong)
        compare(model.flow.phase, Training.SessionPhase.Revealed)
        compare(textOf(root, "verdict-line"),
                "再听一次，感受区别 · 正确答案 " + labelOf(model, correct))
        compare(textOf(root, "question-label"), model.flow.currentQuestion.label)
        verify(findChild(item(root, "answer-" + correct), "answer-checkmark").visible)
        verify(!findChild(item(root, "answer-" + wrong), "answer-checkmark").visible)
        for (const answer of answerButtons(root, model)) {
            compare(answer.opacity, 1)
            // Still in the Tab order, so that a reader reaches the marked answer.
            verify(answer.enabled && answer.activeFocusOnTab)
        }
        // Pressing one now changes nothing.
        press(root, "answer-" + correct)
        compare(model.flow.phase, Training.SessionPhase.Revealed)
        compare(model.flow.selectedOption, wrong)
        verify(!item(root, "listen-again").visible)
        compare(textOf(root, "replay"), "↻ 重听参照与答案")
        compare(textOf(root, "next-question"), "下一题 →")
        compare(textOf(root, "status-line"), "答案已揭晓 · 重听后继续")

        // Replaying the reference and the answer blocks both buttons until it has sounded.
        press(root, "replay")
        verify(model.flow.isPlaying)
        verify(!item(root, "replay").enabled)
        verify(!item(root, "next-question").enabled)
        playToRevealed(model)
        verify(item(root, "next-question").enabled)

        press(root, "next-question")
        compare(model.flow.index, 1)
        compare(textOf(root, "navigation-status"), "三和弦听辨 · 2 / 10 · 训练")
        verify(!item(root, "verdict-line").visible)
        answers = answerButtons(root, model)
        compare(answers[0].opacity, 0)

        // The rest of the round, answered right.
        for (let question = 2; question <= 10; ++question) {
            playToAnswering(model)
            press(root, "answer-" + correctOption(model))
            compare(textOf(root, "verdict-line"),
                    "听对了 · 正确答案 " + labelOf(model, correctOption(model)))
            compare(textOf(root, "next-question"), question === 10 ? "结束练习" : "下一题 →")
            press(root, "next-question")
        }

        compare(model.flow.phase, Training.SessionPhase.Ended)
        compare(textOf(root, "end-caption"), "本轮练习完成 · 三和弦听辨")
        compare(textOf(root, "end-title"), "让耳朵休息一下。")
        tryVerify(() => !findChild(root, "session-container"), 1000, "the round's panel is gone")

        press(root, "start-another-round")
        compare(model.screen, Training.AppScreen.Session)
        compare(model.flow.index, 0)
        verify(model.flow.phase !== Training.SessionPhase.Ended)
        compare(model.filterID, "major-minor")

        // On the session screen the header keeps its titles but has no toolbar.
        verify(!item(root, "toolbar").visible)
        compare(textOf(root, "header-title"), "闻澜")

        press(root, "navigation-back")
        compare(model.screen, Training.AppScreen.Home)
        verify(item(root, "toolbar").visible)
        verify(!rig.soundPlaying())
    }

    function test_timedRoundTimeOutAndAdvance() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        openTriads(root, Training.TrainingMode.Normal)
        compare(textOf(root, "mode-description"),
                "题目播完后有 10 秒作答，揭晓后有 8 秒重听。随后自动播放下一题。")
        press(root, "start-round")
        compare(textOf(root, "navigation-status"), "三和弦听辨 · 1 / 10 · 普通")

        // No buttons in the action row of a timed round before the answer.
        verify(!item(root, "listen-again").visible)
        verify(!item(root, "replay").visible)
        verify(!item(root, "resume-playback").visible)

        playToAnswering(model)
        tryVerify(() => /^还剩 (10|9) 秒$/.test(textOf(root, "status-line")), 2000,
                  "the countdown starts at ten seconds")
        compare(textOf(root, "session-footer"), "揭晓后留八秒再自动继续；重听时会等声音播放完。")
        // Short deadlines: the reveal pause moves on by itself, and a missed answer times out.
        model.flow.revealSeconds = 0.3
        press(root, "answer-" + correctOption(model))
        compare(textOf(root, "verdict-line").indexOf("听对了 · 正确答案 "), 0)
        model.flow.answerSeconds = 0.3
        tryCompare(model.flow, "index", 1, 5000)
        playToAnswering(model)
        const correct = correctOption(model)
        tryCompare(model.flow, "phase", Training.SessionPhase.Revealed, 5000)
        compare(textOf(root, "verdict-line"), "时间到了 · 正确答案 " + labelOf(model, correct))
        verify(findChild(item(root, "answer-" + correct), "answer-checkmark").visible)
        compare(textOf(root, "status-line"), "答案已揭晓 · 重听后继续")
    }
}

// SPDX-License-Identifier: MIT
// Every screen in English, every exercise, every moment of a question: no Chinese character
// (nor full-width punctuation) is left in any visible text, apart from the two texts that
// stay Chinese on purpose, the language segment and the end-of-round caption, and the
// sound's placeholder "？", a symbol shown alike in both languages.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "English"

    function cjk(text) {
        return /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/.test(text)
    }

    // Visible texts under `node`, except those of the named items.
    function chineseTexts(node, exempt) {
        const found = []
        function walk(item) {
            if (!item || !item.visible || item.opacity === 0)
                return
            if (exempt.indexOf(item.objectName) >= 0)
                return
            if (typeof item.text === "string" && item.font !== undefined && item.text !== "？"
                    && cjk(item.text))
                found.push((item.objectName || item.toString()) + ": " + escape(item.text))
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(node)
        return found
    }

    function expectEnglish(root, moment) {
        waitForRendering(root, 200)
        const left = chineseTexts(root, ["end-caption"])
        compare(left, [], moment)
    }

    function test_everyScreenInEnglish() {
        const root = makeRoot("shipped", 815, 665)
        rig.storeLanguage("en")
        const model = root.model
        expectEnglish(root, "home")

        press(root, "settings-button")
        const sheet = item(root, "settings-sheet")
        tryCompare(sheet, "opened", true)
        waitForRendering(sheet.contentItem, 200)
        compare(chineseTexts(sheet.contentItem, ["language-zh"]), [], "settings")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)

        press(root, "category-frequency")
        expectEnglish(root, "frequency modes")
        press(root, "navigation-back")

        const exercises = [
            { card: "category-single" }, { card: "category-triad" }, { card: "category-seventh" },
            { card: "category-extended" }, { card: "category-progression" },
            { card: "category-frequency", mode: "frequency-mode-frequency" },
            { card: "category-frequency", mode: "frequency-mode-eq" }
        ]
        for (let i = 0; i < exercises.length; ++i) {
            const exercise = exercises[i]
            const moment = exercise.mode || exercise.card
            press(root, exercise.card)
            if (exercise.mode)
                press(root, exercise.mode)
            expectEnglish(root, moment + ": configuration")
            const menu = findChild(root, "content-filter")
            if (menu && menu.visible) {
                press(root, "content-filter")
                tryCompare(menu.popup, "opened", true)
                waitForRendering(menu.popup.contentItem, 200)
                compare(chineseTexts(menu.popup.contentItem, []), [], moment + ": filter menu")
                keyClick(Qt.Key_Escape)
                tryCompare(menu.popup, "visible", false)
            }
            // Timed and practice rounds alternate, so both status lines and action rows show.
            press(root, i % 2 === 0 ? "mode-normal" : "mode-training")
            press(root, "start-round")
            tryVerify(() => model.flow.phase === Training.SessionPhase.Reference, 5000)
            expectEnglish(root, moment + ": reference")
            tryVerify(() => { rig.finishSound(); return model.flow.phase === Training.SessionPhase.Playing }, 5000)
            expectEnglish(root, moment + ": question")
            playToAnswering(model)
            expectEnglish(root, moment + ": answering")
            model.answer(wrongOption(model))
            expectEnglish(root, moment + ": wrong answer")
            playToRevealed(model)
            expectEnglish(root, moment + ": revealed")
            model.pauseForInterruption()
            compare(model.flow.phase, Training.SessionPhase.Failed)
            expectEnglish(root, moment + ": paused")
            press(root, "navigation-back")
        }

        // A time-out and the end of a round.
        press(root, "category-triad")
        press(root, "mode-normal")
        press(root, "start-round")
        model.flow.answerSeconds = 0.05
        playToAnswering(model)
        tryVerify(() => model.flow.hasResult, 5000, "the answer time runs out")
        expectEnglish(root, "time-out")
        while (model.flow.phase !== Training.SessionPhase.Ended) {
            if (model.flow.phase === Training.SessionPhase.Revealed)
                model.nextQuestion()
            else if (model.flow.phase === Training.SessionPhase.Answering)
                model.answer(correctOption(model))
            else
                rig.finishSound()
            wait(1)
        }
        tryVerify(() => findChild(root, "end-title") !== null, 1000)
        expectEnglish(root, "end of round")
        verify(cjk(textOf(root, "end-caption")), "the caption stays as built")
    }

    function test_statusLineTranslatesTheTitlePartByPart_data() {
        return [
            { tag: "triads", cards: ["category-triad"], english: "Triads · 1 / 10 · Timed",
              chinese: "三和弦听辨 · 1 / 10 · 普通" },
            { tag: "eq", cards: ["category-frequency", "frequency-mode-eq"],
              english: "Frequency / EQ · EQ Band Recognition · 1 / 10 · Timed",
              chinese: "频率 / EQ · EQ 频段识别 · 1 / 10 · 普通" }
        ]
    }

    function test_statusLineTranslatesTheTitlePartByPart(data) {
        const root = makeRoot("shipped", 815, 665)
        for (let i = 0; i < data.cards.length; ++i)
            press(root, data.cards[i])
        press(root, "start-round")
        compare(textOf(root, "navigation-status"), data.chinese)
        rig.storeLanguage("en")
        compare(textOf(root, "navigation-status"), data.english)
        rig.storeLanguage("zh")
        compare(textOf(root, "navigation-status"), data.chinese)
    }
}

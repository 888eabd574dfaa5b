// SPDX-License-Identifier: MIT
// Question banks on screen: the shipped intervals bank as a card after the catalog's, played
// through the session screen; the word on a bank that could not be loaded and its details, by
// mouse, keyboard and screen reader, in both languages.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "Banks"

    readonly property string intervalsCard: "category-harkwell.intervals/intervals"
    readonly property string eqLevelsCard: "category-harkwell.eq-levels/eq-levels"

    function init() {
        rig.storeLanguage("")
        rig.useBanks(true)
    }

    function cleanup() {
        rig.useBanks(false)
        rig.storeLanguage("")
    }

    function rootWithBanks(language) {
        rig.storeLanguage(language)
        const root = makeRoot("shipped", 815, 665)
        tryVerify(() => root.model.banksLoaded, 5000, "the banks are read")
        return root
    }

    function test_intervalsCardFollowsTheCatalogAndPlays_data() {
        return [
            { tag: "zh", language: "zh", title: "音程听辨", option: "纯五度", replay: "↻ 再听一次题目" },
            { tag: "en", language: "en", title: "Intervals", option: "Perfect 5th", replay: "↻ Replay Question" }
        ]
    }

    function test_intervalsCardFollowsTheCatalogAndPlays(data) {
        const root = rootWithBanks(data.language)
        const grid = item(root, "category-grid")
        // The catalog's six, then the shipped banks' (intervals and EQ levels), in file order.
        tryCompare(grid, "count", 8)
        compare(grid.itemAt(5).objectName, "category-frequency")
        compare(grid.itemAt(6).objectName, "category-harkwell.eq-levels/eq-levels")
        const card = grid.itemAt(7)
        compare(card.objectName, intervalsCard)
        compare(card.text, data.title)
        compare(card.Accessible.name, data.title)

        press(root, intervalsCard)
        compare(root.model.screen, Training.AppScreen.Configuration)
        compare(textOf(root, "configuration-title"), data.title)
        press(root, "start-round")
        playToAnswering(root.model)
        const labels = answerButtons(root, root.model).map(button => button.text)
        verify(labels.indexOf(data.option) >= 0, labels.join(", "))
        press(root, "answer-" + correctOption(root.model))
        compare(root.model.flow.phase, Training.SessionPhase.Revealed)
        // An interval has no reference: its replay names the question, not a reference.
        compare(item(root, "replay").text, data.replay)
    }

    function test_eqLevelsAreListedInOrderAndSpoken_data() {
        return [
            { tag: "zh", language: "zh", heading: "级别", first: "第 1 级 · 倍频程 · +12 dB",
              asks: "5 个倍频程频段，31.5 Hz 至 500 Hz（低半段）；只有提升 12 dB；说出频段和方向。",
              spoken: /^[0-9.]+ k?Hz 提升$/ },
            { tag: "en", language: "en", heading: "Levels", first: "Level 1 · Octave · +12 dB",
              asks: "5 octave bands, 31.5 Hz to 500 Hz (low half); boosts of 12 dB only; name the band and the direction.",
              spoken: /^[0-9.]+ (kilo)?hertz boost$/ }
        ]
    }

    // The levels are a list on the card's screen, in order, each with what it asks; the
    // keyboard moves along it and chooses; a reader hears each answer as band and direction.
    function test_eqLevelsAreListedInOrderAndSpoken(data) {
        const root = rootWithBanks(data.language)
        press(root, eqLevelsCard)
        const list = item(root, "level-list")
        verify(list.visible)
        verify(!item(root, "content-filter").visible)
        verify(!item(root, "filter-chips").visible)
        const first = item(root, "level-level-01")
        compare(first.Accessible.name, data.first)
        compare(first.Accessible.description, data.asks)
        verify(first.checked)
        verify(item(root, "level-level-21").visible)

        // The screen starts from the chosen level.
        tryVerify(() => first.activeFocus, 3000, "the focus starts on the chosen level")
        keyClick(Qt.Key_Down)
        const second = item(root, "level-level-02")
        tryVerify(() => second.activeFocus, 2000, "↓ moves to the next level, not to "
                  + (root.Window.window.activeFocusItem ? root.Window.window.activeFocusItem.objectName : "nothing"))
        keyClick(Qt.Key_Space)
        compare(root.model.filterID, "level-02")
        verify(second.checked && !first.checked)
        verify(item(root, "material-section").visible)

        press(root, "start-round")
        playToAnswering(root.model)
        const names = answerButtons(root, root.model).map(button => button.Accessible.name)
        compare(names.length, 5)
        for (const name of names)
            verify(data.spoken.test(name), name)
    }

    function test_failuresAreCountedAndTheirDetailsOpen_data() {
        return [
            { tag: "zh", language: "zh", count: "题库未能读取：1 个", title: "未能读取的题库" },
            { tag: "en", language: "en", count: "Banks not loaded: 1", title: "Banks Not Loaded" }
        ]
    }

    function test_failuresAreCountedAndTheirDetailsOpen(data) {
        const root = rootWithBanks(data.language)
        tryCompare(item(root, "bank-failures-notice"), "visible", true)
        compare(textOf(root, "bank-failures-count"), data.count)
        // Everything else still works: the catalog's cards and the good bank's.
        compare(item(root, "category-grid").count, 8)

        press(root, "bank-failures-button")
        const sheet = item(root, "home-screen").failuresSheet
        tryCompare(sheet, "opened", true)
        const panel = findChild(sheet.contentItem, "bank-failures-panel") || sheet.contentItem
        compare(panel.Accessible.name, data.title)
        compare(findChild(panel, "bank-failures-title").text, data.title)
        compare(findChild(panel, "bank-failure-0").text,
                "broken-bank.json: /exercises/0/questions/0/answer: \"p9\" is not the id of any option")
        // The keyboard is in the sheet, and Escape closes it with focus back on the button.
        tryVerify(() => findChild(panel, "bank-failures-done").activeFocus, 2000, "focus on Done")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "opened", false)
        tryVerify(() => item(root, "bank-failures-button").activeFocus, 2000, "focus back on the button")

        // A screen reader's Press opens it too.
        verify(rig.pressAccessibly(item(root, "bank-failures-button")))
        tryCompare(sheet, "opened", true)
        mouseClick(findChild(panel, "bank-failures-done"))
        tryCompare(sheet, "opened", false)
    }

    function test_theEndOfARoundSaysWhetherItReachedThePassMark_data() {
        return [
            { tag: "zh, passed", language: "zh", right: true, line: "已达到及格线 100%" },
            { tag: "en, failed", language: "en", right: false, line: "Below the pass mark of 100%" }
        ]
    }

    function test_theEndOfARoundSaysWhetherItReachedThePassMark(data) {
        rig.useBanks(true, 100)
        const root = rootWithBanks(data.language)
        press(root, "category-teacher.quiz/quiz")
        press(root, "start-round")
        playToAnswering(root.model)
        press(root, "answer-" + (data.right ? correctOption(root.model) : wrongOption(root.model)))
        press(root, "next-question")
        compare(root.model.flow.phase, Training.SessionPhase.Ended)
        compare(textOf(root, "end-pass-mark"), data.line)
        verify(item(root, "end-pass-mark").visible)

        // Not for the catalog's exercises, which set no pass mark.
        root.model.goHome()
        press(root, "category-triad")
        compare(root.model.passMark, -1)
    }

    function test_noNoticeWithoutFailures() {
        rig.useBanks(false)
        const root = makeRoot("shipped", 815, 665)
        tryVerify(() => root.model.banksLoaded, 5000, "the banks are read")
        verify(!item(root, "bank-failures-notice").visible)
        compare(item(root, "category-grid").count, 6)
    }
}

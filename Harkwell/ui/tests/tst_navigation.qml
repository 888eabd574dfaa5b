// SPDX-License-Identifier: MIT
// From the home screen to a configuration and back: the cards, the frequency choice, the
// filter chips and menu, the question count, the start button, and the loading error.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "Navigation"

    function test_homeShowsOneCardPerCategoryWithItsSymbol() {
        const root = makeRoot("shipped", 815, 665)
        compare(textOf(root, "home-title"), "选择训练")
        const expected = [
            ["single", "music.note", "单音听辨"],
            ["triad", "music.note.list", "三和弦听辨"],
            ["seventh", "pianokeys", "七和弦听辨"],
            ["extended", "number", "扩展和弦与转位"],
            ["progression", "waveform.path", "和弦进行"],
            ["frequency", "waveform", "频率 / EQ"]
        ]
        const grid = item(root, "category-grid")
        compare(grid.count, expected.length)
        for (let i = 0; i < expected.length; ++i) {
            const card = grid.itemAt(i)
            compare(card.objectName, "category-" + expected[i][0])
            compare(findChild(card, "category-icon").symbol, expected[i][1])
            compare(card.text, expected[i][2])
        }
    }

    function test_frequencyCardLeadsToBothFrequencyExercises() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        press(root, "category-frequency")
        compare(model.screen, Training.AppScreen.FrequencyModes)
        compare(model.category, "triad")
        compare(textOf(root, "navigation-status"), "频率 / EQ")
        compare(textOf(root, "frequency-mode-frequency"), "频率识别")
        compare(textOf(root, "frequency-mode-eq"), "EQ 频段识别")

        press(root, "frequency-mode-eq")
        compare(model.screen, Training.AppScreen.Configuration)
        compare(model.category, "eq")
        compare(textOf(root, "configuration-title"), "频率 / EQ · EQ 频段识别")
        compare(textOf(root, "navigation-status"), "")

        press(root, "navigation-back")
        compare(model.screen, Training.AppScreen.Home)
        press(root, "category-frequency")
        press(root, "frequency-mode-frequency")
        compare(model.category, "frequency")
        compare(textOf(root, "configuration-title"), "频率 / EQ · 频率识别")
    }

    function test_eqRoundUsesEqWording() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        model.openCategory("eq")
        press(root, "mode-training")
        press(root, "start-round")
        tryVerify(() => rig.soundPlaying(), 5000, "the original sounds")
        compare(model.flow.phase, Training.SessionPhase.Reference)
        compare(textOf(root, "phase-title"), "正在播放原始素材")
        rig.finishSound()
        tryCompare(model.flow, "phase", Training.SessionPhase.Playing)
        compare(textOf(root, "phase-title"), "正在播放 EQ 处理")
        playToAnswering(model)
        compare(textOf(root, "phase-title"), "哪个频段发生了变化？")
        press(root, "answer-" + correctOption(model))
        compare(textOf(root, "replay"), "↻ 重听原始 / EQ 对照")
    }

    function test_choosingACategoryResetsTheFilterAndKeepsTheMode() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        press(root, "category-triad")
        verify(item(root, "filter-mixed").selected)
        press(root, "filter-augmented-diminished")
        press(root, "mode-training")
        compare(textOf(root, "mode-description"), "可反复重听。作答后手动进入下一题。")
        press(root, "mode-normal")
        compare(textOf(root, "mode-description"),
                "题目播完后有 10 秒作答，揭晓后有 8 秒重听。随后自动播放下一题。")
        press(root, "mode-training")
        press(root, "navigation-back")
        press(root, "category-triad")
        compare(model.filterID, "mixed")
        verify(item(root, "filter-mixed").selected)
        verify(!item(root, "filter-augmented-diminished").selected)
        verify(item(root, "mode-training").selected)
    }

    function test_emptyPoolDisablesStart() {
        const root = makeRoot("no-triads", 815, 665)
        const model = root.model
        press(root, "category-triad")
        compare(textOf(root, "question-count"), "本轮 0 题 · 题库 0 题")
        const start = item(root, "start-round")
        verify(!start.enabled)
        mouseClick(start)
        compare(model.screen, Training.AppScreen.Configuration)

        rig.storeLanguage("en")
        compare(textOf(root, "question-count"), "0 this round · 0 in bank")
    }

    function test_questionCountIsCappedAtTen() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        press(root, "category-triad")
        const bank = model.distinctQuestionCount
        verify(bank > 10)
        compare(textOf(root, "question-count"), "本轮 10 题 · 题库 " + bank + " 题")
        rig.storeLanguage("en")
        compare(textOf(root, "question-count"), "10 this round · " + bank + " in bank")
    }

    function test_sixFiltersAreChipsSevenAreAMenu_data() {
        return [
            { tag: "six", bank: "single-6-filters", menu: false },
            { tag: "seven", bank: "single-7-filters", menu: true }
        ]
    }

    function test_sixFiltersAreChipsSevenAreAMenu(data) {
        const root = makeRoot(data.bank, 815, 665)
        const model = root.model
        press(root, "category-single")
        const menu = item(root, "content-filter")
        const chips = item(root, "filter-chips")
        compare(menu.visible, data.menu)
        compare(chips.visible, !data.menu)
        const filters = model.contentFilters
        if (!data.menu) {
            compare(chips.count, 6)
            // At 520 points a row holds three chips of at least 114 points.
            compare(chips.columnCount, 3)
            return
        }
        compare(menu.count, 7)
        compare(menu.currentIndex, 0)
        compare(menu.displayText, "随机混合")
        menu.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(model.filterID, filters[1].id)
        compare(menu.displayText, filters[1].label)
        compare(textOf(root, "question-count").indexOf("本轮 "), 0)
    }

    function test_unreadableBankShowsOnlyTheError() {
        const root = makeRoot("unreadable", 815, 665)
        compare(textOf(root, "loading-error"), "离线题库读取失败，请重新安装此版本。")
        compare(item(root, "loading-error").color.toString(), AppPalette.red.toString())
        verify(!findChild(root, "home-title"))
        root.model.openCategory("triad")
        verify(!findChild(root, "configuration-title"))
        verify(item(root, "settings-button").visible)
        rig.storeLanguage("en")
        compare(textOf(root, "loading-error"), "Could not load the question bank. Please reinstall Harkwell.")
    }
}

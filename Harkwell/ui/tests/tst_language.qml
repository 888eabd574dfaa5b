// SPDX-License-Identifier: MIT
// The settings sheet: language switch, version, links, closing by Done and Escape, and
// every visible text of the window following the language at once.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "Language"

    function openSettings(root) {
        press(root, "settings-button")
        verify(root.settingsShown)
        const sheet = item(root, "settings-sheet")
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function sheetItem(sheet, name) {
        const found = findChild(sheet.contentItem, name)
        verify(found, "no item named " + name + " in the sheet")
        return found
    }

    function pressInSheet(sheet, name) {
        waitForRendering(sheet.contentItem, 200)
        const target = sheetItem(sheet, name)
        verify(target.visible && target.enabled, name + " can be pressed")
        mouseClick(target)
    }

    // Han characters left over in English, apart from the texts that stay Chinese on purpose.
    function untranslated(texts) {
        return texts.filter(text => hasHan(text) && text !== "简体中文")
    }

    function cleanup() {
        rig.makeSettingsUnwritable(false)
        rig.storeLanguage("")
    }

    function test_settingsInChineseByDefault() {
        const root = makeRoot("shipped", 815, 665)
        compare(textOf(root, "header-title"), "闻澜")
        compare(textOf(root, "header-subtitle"), "音乐听力训练")
        const sheet = openSettings(root)
        compare(sheetItem(sheet, "settings-title").text, "设置")
        compare(sheetItem(sheet, "done-button").text, "完成")
        verify(sheetItem(sheet, "language-zh").checked)
        verify(!sheetItem(sheet, "language-en").checked)
        // The version that --version prints, set when the program names itself.
        compare(sheetItem(sheet, "version-value").text, Qt.application.version)
        verify(/^\d+\.\d+\.\d+$/.test(Qt.application.version), Qt.application.version)
        compare(sheetItem(sheet, "link-website").text, "闻澜官网")
        compare(sheetItem(sheet, "link-support").text, "技术支持")
        compare(sheetItem(sheet, "link-contact").text, "联系我们")
        compare(sheetItem(sheet, "link-credits").text, "钢琴采样来源")
        const support = sheetItem(sheet, "link-support").address
        verify(/\/support\.html\?lang=zh$/.test(support), support)
        verify(/\/contact\.html\?lang=zh$/.test(sheetItem(sheet, "link-contact").address))
        verify(/^https?:\/\/[^/]+\/\?lang=zh$/.test(sheetItem(sheet, "link-website").address),
               sheetItem(sheet, "link-website").address)
        verify(sheetItem(sheet, "link-credits").address.indexOf("lang=") < 0)

        pressInSheet(sheet, "done-button")
        verify(!root.settingsShown)
        tryCompare(sheet, "visible", false)
    }

    function test_choosingEnglishSwitchesEveryText() {
        const root = makeRoot("shipped", 815, 665)
        const sheet = openSettings(root)
        pressInSheet(sheet, "language-en")
        compare(Localization.language, "en")
        verify(sheetItem(sheet, "language-en").checked)
        compare(sheetItem(sheet, "settings-title").text, "Settings")
        compare(sheetItem(sheet, "done-button").text, "Done")
        compare(sheetItem(sheet, "link-support").text, "Technical Support")
        compare(sheetItem(sheet, "link-contact").text, "Contact Us")
        compare(sheetItem(sheet, "link-credits").text, "Piano Sample Credits")
        verify(/\/support\.html\?lang=en$/.test(sheetItem(sheet, "link-support").address))
        compare(untranslated(visibleTexts(sheet.contentItem)), [])
        verify(visibleTexts(sheet.contentItem).indexOf("Language") >= 0)
        verify(visibleTexts(sheet.contentItem).indexOf("Version") >= 0)

        // The window behind has switched too, without a restart.
        compare(textOf(root, "header-title"), "Harkwell")
        compare(textOf(root, "header-subtitle"), "Ear Training")
        compare(untranslated(visibleTexts(root)), [])

        // Escape closes the sheet and keeps the language.
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        verify(!root.settingsShown)
        compare(Localization.language, "en")

        // Configuration, a question, a reveal and the end of a round, all in English.
        const model = root.model
        press(root, "category-triad")
        compare(textOf(root, "configuration-title"), "Triads")
        compare(textOf(root, "filter-mixed"), "Mixed")
        compare(textOf(root, "mode-training"), "Practice · Unlimited Replay")
        compare(untranslated(visibleTexts(root)), [])
        press(root, "mode-training")
        press(root, "start-round")
        playToAnswering(model)
        compare(textOf(root, "phase-title"), "What did you hear?")
        compare(textOf(root, "status-line"), "Untimed · Unlimited Replay")
        compare(textOf(root, "listen-again"), "↻ Replay Question")
        // The round status translates the catalog title part by part, as the configuration does.
        compare(textOf(root, "navigation-status"), "Triads · 1 / 10 · Practice")
        compare(untranslated(visibleTexts(root)), [])

        press(root, "answer-" + wrongOption(model))
        verify(/^Listen again and compare · Correct Answer (Major|Minor|Augmented|Diminished) Triad$/
               .test(textOf(root, "verdict-line")), textOf(root, "verdict-line"))
        compare(textOf(root, "replay"), "↻ Replay Reference & Answer")
        compare(textOf(root, "next-question"), "Next Question →")
        compare(textOf(root, "status-line"), "Answer revealed · Replay before continuing")

        while (model.flow.phase !== Training.SessionPhase.Ended) {
            if (model.flow.phase === Training.SessionPhase.Revealed) {
                model.nextQuestion()
            } else {
                playToAnswering(model)
                model.answer(correctOption(model))
            }
        }
        tryVerify(() => findChild(root, "end-title") !== null, 1000)
        compare(textOf(root, "end-title"), "Round Complete")
        compare(textOf(root, "end-caption"), "本轮练习完成 · 三和弦听辨")
        compare(textOf(root, "start-another-round"), "Start Another Round ↗")
        compare(textOf(root, "back-to-categories"), "All Exercises")

        // And back to Chinese through the sheet.
        press(root, "back-to-categories")
        const again = openSettings(root)
        pressInSheet(again, "language-zh")
        compare(Localization.language, "zh")
        compare(textOf(root, "home-title"), "选择训练")
        compare(sheetItem(again, "settings-title").text, "设置")
    }

    function test_languageThatCannotBeSavedStillSwitches() {
        rig.makeSettingsUnwritable(true)
        const root = makeRoot("shipped", 815, 665)
        const sheet = openSettings(root)
        const note = sheetItem(sheet, "language-not-saved")
        verify(!note.visible)

        pressInSheet(sheet, "language-en")
        compare(Localization.language, "en")
        compare(textOf(root, "header-title"), "Harkwell")
        compare(sheetItem(sheet, "settings-title").text, "Settings")
        verify(note.visible)
        compare(note.text,
                "The language could not be saved; Harkwell will start in the previous language next time.")
        compare(untranslated(visibleTexts(sheet.contentItem)), [])

        // Said once: a second failure shows the same note, not another one.
        pressInSheet(sheet, "language-zh")
        verify(!note.visible, "Chinese is what the settings hold, so nothing is unsaved")
        compare(sheetItem(sheet, "settings-title").text, "设置")
        pressInSheet(sheet, "language-en")
        verify(note.visible)
        compare(visibleTexts(sheet.contentItem).filter(text => text === note.text).length, 1)

    }

    function test_unknownStoredLanguageReadsAsChinese() {
        rig.storeLanguage("fr")
        const root = makeRoot("shipped", 815, 665)
        compare(textOf(root, "header-title"), "闻澜")
        const sheet = openSettings(root)
        verify(!sheetItem(sheet, "language-zh").checked)
        verify(!sheetItem(sheet, "language-en").checked)
        compare(sheetItem(sheet, "link-support").text, "技术支持")
        verify(/\?lang=zh$/.test(sheetItem(sheet, "link-support").address))
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(Localization.language, "fr")
    }

    Component {
        id: windowComponent
        Main {}
    }

    function test_windowTitleSizesAndLocale() {
        const window = createTemporaryObject(windowComponent, null)
        verify(window)
        compare(window.title, "闻澜 · 音乐听力训练")
        compare(window.width, 815)
        compare(window.height, 665)
        compare(window.minimumWidth, 470)
        compare(window.minimumHeight, 525)
        compare(window.locale.name.split("_")[0], "zh")
        rig.storeLanguage("en")
        compare(window.title, "Harkwell · Ear Training")
        compare(window.locale.name.split("_")[0], "en")
        window.close()
    }
}

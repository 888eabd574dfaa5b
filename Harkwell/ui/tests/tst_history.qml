// SPDX-License-Identifier: MIT
// The practice history in the window: the quiet offer at the end of a round, and the settings
// section with its switch, export and deletion, by mouse, keyboard and screen reader, in both
// languages.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "History"

    function init() {
        rig.storeLanguage("")
        rig.forgetHistoryChoices()
    }

    function cleanup() {
        rig.storeLanguage("")
        rig.forgetHistoryChoices()
    }

    // A practice round of triads played to its end, every question answered right.
    function playTriadRound(root) {
        press(root, "category-triad")
        press(root, "mode-" + root.model.modes.find(entry => entry.mode === Training.TrainingMode.Training).id)
        press(root, "start-round")
        const model = root.model
        for (let number = 1; number <= model.flow.questionCount; ++number) {
            playToAnswering(model)
            press(root, "answer-" + correctOption(model))
            press(root, "next-question")
        }
        compare(model.flow.phase, Training.SessionPhase.Ended)
    }

    function openSettings(root) {
        press(root, "settings-button")
        const sheet = item(root, "settings-sheet")
        tryCompare(sheet, "opened", true)
        waitForRendering(sheet.contentItem, 200)
        return sheet
    }

    function sheetItem(sheet, name) {
        const found = findChild(sheet.contentItem, name)
        verify(found, "no item named " + name + " in the sheet")
        return found
    }

    function test_offerAnsweredEitherWayIsGone_data() {
        return [{ tag: "declined", button: "history-offer-decline", enabled: false },
                { tag: "accepted", button: "history-offer-accept", enabled: true }]
    }
    function test_offerAnsweredEitherWayIsGone(data) {
        const root = makeRoot("shipped", 815, 665)
        const history = root.model.history
        verify(!history.enabled)
        playTriadRound(root)
        const offer = item(root, "history-offer")
        verify(offer.visible)
        compare(textOf(root, "history-offer-text"), "要记录练习历史，看看哪些题常答错吗？")
        // Offered beside the round's own buttons, which it does not stand in for.
        verify(item(root, "start-another-round").visible)
        const names = rig.accessibleButtonNames(root)
        verify(names.indexOf("开始记录") >= 0 && names.indexOf("不用了") >= 0, names)

        press(root, data.button)
        verify(!offer.visible)
        compare(history.offerAnswered, true)
        compare(history.enabled, data.enabled)

        // Not made again, by this window or by the next.
        press(root, "start-another-round")
        const model = root.model
        for (let number = 1; number <= model.flow.questionCount; ++number) {
            playToAnswering(model)
            press(root, "answer-" + correctOption(model))
            press(root, "next-question")
        }
        verify(!item(root, "history-offer").visible)
        const next = makeRoot("shipped", 470, 525)
        compare(next.model.history.offerAnswered, true)
        compare(next.model.history.enabled, data.enabled)
        next.model.history.enabled = false
    }

    function test_offerInEnglishAtTheSmallSize() {
        rig.storeLanguage("en")
        const root = makeRoot("shipped", 470, 525)
        playTriadRound(root)
        compare(textOf(root, "history-offer-text"), "Keep a practice history, to see which questions you often miss?")
        compare(textOf(root, "history-offer-accept"), "Keep It")
        compare(textOf(root, "history-offer-decline"), "No, Thanks")
        // The line fits the narrow window.
        const offer = item(root, "history-offer")
        verify(offer.width <= root.width, offer.width)
    }

    function test_switchByKeyboardAndScreenReader() {
        const root = makeRoot("shipped", 815, 665)
        const history = root.model.history
        const sheet = openSettings(root)
        const toggle = sheetItem(sheet, "history-switch")
        compare(toggle.text, "记录练习历史")
        verify(!toggle.checked)
        toggle.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        verify(history.enabled)
        verify(toggle.checked)
        keyClick(Qt.Key_Space)
        verify(!history.enabled)
        verify(rig.pressAccessibly(toggle))
        verify(history.enabled)
        verify(rig.pressAccessibly(toggle))
        verify(!history.enabled)

        rig.storeLanguage("en")
        compare(toggle.text, "Keep a practice history")
        compare(sheetItem(sheet, "history-export").text, "Export…")
        compare(sheetItem(sheet, "history-delete").text, "Delete all history")
    }

    function test_exportThroughTheFileDialog() {
        const root = makeRoot("shipped", 815, 665)
        const history = root.model.history
        const sheet = openSettings(root)
        const dialog = findChild(sheet.contentItem, "history-export-dialog")
        verify(dialog, "the export's file dialog")
        mouseClick(sheetItem(sheet, "history-export"))
        tryCompare(dialog, "visible", true)
        compare(dialog.title, "导出练习历史")
        dialog.reject()
        tryCompare(dialog, "visible", false)
        compare(history.outcome, "")

        mouseClick(sheetItem(sheet, "history-export"))
        tryCompare(dialog, "visible", true)
        dialog.selectedFile = rig.scratchFile("history.csv")
        dialog.accept()
        tryCompare(history, "busy", false, 5000)
        compare(history.outcome, "练习历史已导出。")
    }

    function test_deleteAsksOnce() {
        const root = makeRoot("shipped", 815, 665)
        const history = root.model.history
        const sheet = openSettings(root)
        const question = sheetItem(sheet, "history-delete-question")
        verify(!question.visible)

        mouseClick(sheetItem(sheet, "history-delete"))
        verify(question.visible)
        verify(!sheetItem(sheet, "history-delete").visible)
        // The confirmation takes the focus, so Enter or Space answers it.
        tryVerify(() => sheetItem(sheet, "history-delete-confirm").activeFocus)
        mouseClick(sheetItem(sheet, "history-delete-cancel"))
        verify(!question.visible)
        compare(history.outcome, "")

        mouseClick(sheetItem(sheet, "history-delete"))
        keyClick(Qt.Key_Space)
        verify(!question.visible)
        tryCompare(history, "busy", false, 5000)
        compare(history.outcome, "练习历史已全部删除。")
        tryCompare(sheetItem(sheet, "history-outcome"), "text", "练习历史已全部删除。")
    }
}

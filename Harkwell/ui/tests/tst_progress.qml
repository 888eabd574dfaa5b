// SPDX-License-Identifier: MIT
// The progress screen in the window: how to start a history when there is none, the figures
// of a history in both languages, a weak item played, the way back by Esc to where the screen
// was opened from, and the weak-spot rounds offered once there is a history.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

KeyboardTestCase {
    name: "Progress"

    function init() {
        rig.storeLanguage("")
        rig.removeHistory()
    }

    function openProgress(root) {
        press(root, "show-progress")
        compare(root.model.shownScreen, Training.ShownScreen.Progress)
        tryVerify(() => !root.model.progress.loading, 5000, "the history is read")
        waitForFocus(root, "progress-back")
    }

    function test_emptyHistoryShowsHowToStartOne() {
        const root = makeRoot("shipped", 815, 665)
        verify(!item(root, "home-weak-spots").visible, "no weak spots without a history")
        openProgress(root)
        verify(item(root, "progress-empty").visible)
        // A reader hears where it is and that there is nothing yet.
        tryVerify(() => item(root, "announcements").message === "练习进度。还没有练习历史。", 3000,
                  "announced: " + item(root, "announcements").message)
        verify(!item(root, "progress-content").visible, "no empty chart")
        compare(textOf(root, "progress-empty-text").indexOf("记录练习历史") >= 0, true)
        // The way to the switch.
        press(root, "progress-open-settings")
        tryCompare(root, "settingsShown", true)
        root.settingsShown = false
        keyClick(Qt.Key_Escape)
        compare(root.model.shownScreen, Training.ShownScreen.Home)

        rig.storeLanguage("en")
        openProgress(root)
        compare(textOf(root, "progress-empty-title"), "No Practice History Yet")
        verify(textOf(root, "progress-empty-text").indexOf("Keep a practice history") >= 0)
    }

    function test_damagedHistoryShowsAMessage() {
        rig.damageHistory()
        const root = makeRoot("shipped", 815, 665)
        openProgress(root)
        verify(item(root, "progress-error").visible)
        verify(!item(root, "progress-empty").visible)
        verify(!item(root, "progress-content").visible)
    }

    function test_figuresOfAHistory_data() {
        return [
            { tag: "zh", language: "zh", today: "4 题", confusion: "大三和弦 被答成 小三和弦，3 次",
              missed: "答错 3 / 5 次" },
            { tag: "en", language: "en", today: "4 questions", confusion: "Major Triad called Minor Triad 3 times",
              missed: "missed 3 of 5" }
        ]
    }

    function test_figuresOfAHistory(data) {
        // Today: one right, three wrong; four days ago: four right.
        rig.recordPractice("triad", 1, 3, 0)
        rig.recordPractice("triad", 4, 0, 4)
        rig.storeLanguage(data.language)
        const root = makeRoot("shipped", 815, 665)
        tryVerify(() => root.model.progress.hasHistory, 5000, "the history is read at start")
        verify(item(root, "home-weak-spots").visible)
        openProgress(root)
        verify(item(root, "progress-content").visible)
        verify(!item(root, "progress-empty").visible)
        verify(item(root, "progress-exercise-builtin/triad").selected)

        compare(textOf(root, "progress-percent-session"), "—")
        compare(textOf(root, "progress-percent-today"), "25 %")
        compare(textOf(root, "progress-count-today"), data.today)
        compare(textOf(root, "progress-percent-week"), "63 %")
        compare(textOf(root, "progress-percent-allTime"), "63 %")

        // The chart has the two days; the table the one confusion.
        const trend = root.model.progress.trend
        compare(trend.length, 30)
        compare(trend[29].asked, 4)
        compare(trend[25].asked, 4)
        verify(item(root, "progress-chart").visible)
        compare(textOf(root, "confusion-0"), data.confusion)
        verify(!findChild(root, "confusion-1"), "one confusion only")

        // The first question, missed three times of five, comes first, and plays.
        compare(textOf(root, "weak-item-missed-0"), data.missed)
        tabTo(root, "weak-item-0", false)
        verifyFocusInView(root, "the weakest item")
        keyClick(Qt.Key_Return)
        tryVerify(() => rig.soundPlaying(), 5000, "the item sounds")
        compare(root.model.progress.playingItem, 0)
        tryVerify(() => { rig.finishSound(); return root.model.progress.playingItem === -1 }, 5000,
                  "the item is heard to its end")
        compare(root.model.progress.playbackError, "")

        // A weak-spot round of every exercise from here.
        press(root, "practise-weak-spots-all")
        tryCompare(root.model, "shownScreen", Training.ShownScreen.Session)
        verify(root.model.weakSpotRound)
    }

    // Opened from the end of a round, Esc goes back there; the configuration offers the weak
    // spots of its exercise once there is a history.
    function test_fromTheEndOfARoundAndBack() {
        rig.recordPractice("triad", 2, 2, 1)
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        tryVerify(() => model.progress.hasHistory, 5000, "the history is read at start")
        openTriads(root, Training.TrainingMode.Training)
        verify(item(root, "practise-weak-spots").visible)
        press(root, "start-round")
        while (model.flow.phase !== Training.SessionPhase.Ended) {
            playToAnswering(model)
            model.answer(correctOption(model))
            model.nextQuestion()
        }
        press(root, "end-show-progress")
        compare(model.shownScreen, Training.ShownScreen.Progress)
        waitForFocus(root, "progress-back")
        keyClick(Qt.Key_Escape)
        compare(model.shownScreen, Training.ShownScreen.EndOfRound)

        press(root, "practise-weak-spots-again")
        tryCompare(model, "shownScreen", Training.ShownScreen.Session)
        verify(model.weakSpotRound)
        compare(model.category, "triad")
    }

    // Every exercise's figures, confusions and weak items in English, none left in Chinese.
    function test_everyExerciseInEnglish() {
        const categories = ["single", "triad", "seventh", "extended", "progression", "frequency", "eq"]
        for (const category of categories)
            rig.recordPractice(category, 3, 2, 1)
        rig.storeLanguage("en")
        const root = makeRoot("shipped", 815, 665)
        tryVerify(() => root.model.progress.hasHistory, 5000, "the history is read at start")
        openProgress(root)
        compare(root.model.progress.exercises.length, categories.length)
        for (const category of categories) {
            press(root, "progress-exercise-builtin/" + category)
            compare(root.model.progress.exercise, "builtin/" + category)
            verify(findChild(root, "confusion-0"), category + " lists its confusion")
            waitForRendering(root, 100)
            const left = visibleTexts(item(root, "progress-screen")).filter(text => hasHan(text))
            compare(left, [], category)
        }
    }
}

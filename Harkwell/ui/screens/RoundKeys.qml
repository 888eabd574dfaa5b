// SPDX-License-Identifier: MIT
// The window's keys: the round's (answer by number, replay or resume, go on), scrolling by
// the page and to either end, and Escape back to the exercises. They act on the model when the
// round allows what the matching button offers; everything else is left to the focused control.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Harkwell.Model
import Harkwell.UI

Item {
    id: keys

    required property ScrollIntoView scrolling
    required property FocusPlacement placement
    property AppModel model: null

    readonly property int shownScreen: model ? model.shownScreen : Training.ShownScreen.Home
    readonly property bool inRound: shownScreen === Training.ShownScreen.Session

    // Whether the key was taken.
    function handle(key: int): bool {
        if (!model)
            return false
        const flow = model.flow
        switch (key) {
        case Qt.Key_PageUp:
            scrolling.scrollByPages(-1)
            return true
        case Qt.Key_PageDown:
            scrolling.scrollByPages(1)
            return true
        case Qt.Key_Home:
            scrolling.scrollTo(0, true)
            return true
        case Qt.Key_End:
            scrolling.scrollTo(scrolling.flickable.contentHeight, true)
            return true
        case Qt.Key_Escape:
            if (shownScreen === Training.ShownScreen.FrequencyModes
                    || shownScreen === Training.ShownScreen.Configuration || inRound
                    || shownScreen === Training.ShownScreen.EndOfRound) {
                model.goHome()
                return true
            }
            if (shownScreen === Training.ShownScreen.Progress) {
                model.closeProgress()
                return true
            }
            return false
        case Qt.Key_R:
            if (!inRound)
                return false
            if (flow.canResume)
                model.playCurrent()
            else if (flow.canListenAgain)
                model.play(Training.PlaybackPurpose.Practice)
            else if (flow.canReplay)
                model.play(Training.PlaybackPurpose.Review)
            return true
        case Qt.Key_Return:
        case Qt.Key_Enter: {
            if (inRound && flow.canGoNext) {
                model.nextQuestion()
                return true
            }
            const window = keys.Window.window
            const button = (window ? window.activeFocusItem : null) as T.AbstractButton
            if (button && placement.usable(button)) {
                button.clicked()
                return true
            }
            return false
        }
        }
        if (key >= Qt.Key_1 && key <= Qt.Key_9 && inRound && flow.canAnswer) {
            const options = flow.currentQuestion ? flow.currentQuestion.options : []
            const position = key - Qt.Key_1
            if (position < options.length)
                model.answer(options[position].id)
            return true
        }
        return false
    }
}

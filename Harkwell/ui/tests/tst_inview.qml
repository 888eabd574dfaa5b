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
    // asks for fits; with seven, the reveal and the pause span more than the window's height,
    // so the verdict and the message come first.
    function test_inViewInTheSmallestWindow_data() {
        return [
            { tag: "triads practice", category: "triad", mode: Training.TrainingMode.Training,
              revealed: ["verdict-line", "next-question"], paused: ["error-line", "resume-playback"] },
            { tag: "triads timed", category: "triad", mode: Training.TrainingMode.Normal,
              revealed: ["verdict-line", "next-question"], paused: ["error-line", "resume-playback"] },
            { tag: "single notes practice", category: "single", mode: Training.TrainingMode.Training,
              revealed: ["verdict-line"], paused: ["error-line"] },
            { tag: "single notes timed", category: "single", mode: Training.TrainingMode.Normal,
              revealed: ["verdict-line"], paused: ["error-line"] }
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

        // Paused after the answer.
        keyClick(Qt.Key_R)
        tryVerify(() => rig.soundPlaying(), 5000, "the replay sounds")
        rig.changeAudioDevice()
        tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
        verifyInView(root, data.paused, "paused")
    }
}

// SPDX-License-Identifier: MIT
// Rounds stopped from outside, as a user would meet it: an audio device change, the window
// leaving the foreground, and the view closing in the middle of a round.
import QtQuick
import QtQuick.Window
import QtTest
import Harkwell.Model

ViewTestCase {
    name: "Interruption"

    function test_interruptionAndResume() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        openTriads(root, Training.TrainingMode.Training)
        press(root, "start-round")
        tryVerify(() => rig.soundPlaying(), 5000, "the reference sounds")

        rig.changeAudioDevice()
        tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
        compare(textOf(root, "phase-title"), "声音暂时没有播放成功")
        compare(textOf(root, "error-line"), "播放已暂停。返回后点按继续，将从本题参照重新开始。")
        verify(!item(root, "verdict-line").visible)
        verify(!item(root, "listen-again").visible)
        compare(answerButtons(root, model)[0].opacity, 0)

        press(root, "resume-playback")
        verify(model.flow.phase !== Training.SessionPhase.Failed)
        verify(!item(root, "error-line").visible)
        playToAnswering(model)
    }

    // The window leaving the foreground pauses the round like an audio device change;
    // coming back leaves it paused until the user resumes.
    function test_leavingTheForegroundPauses_data() {
        return [
            { tag: "hidden", leave: window => window.hide() },
            { tag: "minimized", leave: window => window.showMinimized() }
        ]
    }

    function test_leavingTheForegroundPauses(data) {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        const window = root.Window.window
        openTriads(root, Training.TrainingMode.Normal)
        press(root, "start-round")
        tryVerify(() => rig.soundPlaying(), 5000, "the reference sounds")

        data.leave(window)
        tryCompare(model.flow, "phase", Training.SessionPhase.Failed)
        compare(model.flow.errorMessage, "播放已暂停。返回后点按继续，将从本题参照重新开始。")
        verify(!rig.soundPlaying())

        window.showNormal()
        window.requestActivate()
        tryVerify(() => window.visibility === Window.Windowed, 2000, "the window is back")
        waitForRendering(root, 200)
        compare(model.flow.phase, Training.SessionPhase.Failed)
        verify(!rig.soundPlaying())
        compare(textOf(root, "phase-title"), "声音暂时没有播放成功")
        compare(textOf(root, "error-line"), "播放已暂停。返回后点按继续，将从本题参照重新开始。")
        verify(item(root, "resume-playback").visible)

        press(root, "resume-playback")
        tryVerify(() => rig.soundPlaying(), 5000, "the question sounds again from its reference")
        compare(model.flow.phase, Training.SessionPhase.Reference)
    }

    function test_closingTheViewStopsTheRound() {
        const root = makeRoot("shipped", 815, 665)
        const model = root.model
        openTriads(root, Training.TrainingMode.Normal)
        press(root, "start-round")
        tryVerify(() => rig.soundPlaying(), 5000, "the reference sounds")
        root.destroy()
        tryCompare(model, "screen", Training.AppScreen.Home)
        compare(model.flow.phase, Training.SessionPhase.Home)
        verify(!rig.soundPlaying())
    }
}

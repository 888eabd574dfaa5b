// SPDX-License-Identifier: MIT
// Keyboard view tests share these: where focus is, and whether controls lie inside the window.
import QtQuick
import QtQuick.Controls
import QtTest
import Harkwell.Model

ViewTestCase {
    function focused(root) {
        return root.Window.window.activeFocusItem
    }

    function waitForFocus(root, name) {
        tryVerify(() => { const item = focused(root); return item && item.objectName === name }, 3000,
                  "focus on " + name + ", not on " + (focused(root) ? focused(root).objectName : "nothing"))
        verify(focused(root).visualFocus, name + " draws its focus ring " + focused(root).focusReason)
    }

    function inView(root, target) {
        const place = target.mapToItem(root, 0, 0)
        return target.visible && place.x >= 0 && place.y >= 0
            && place.x + target.width <= root.width + 0.5 && place.y + target.height <= root.height + 0.5
    }

    // Waits for the view to settle, then checks that every named item is in full view.
    function verifyInView(root, names, moment) {
        const targets = names.map(name => item(root, name))
        tryVerify(() => !root.scrollingIntoView && targets.every(target => inView(root, target)), 3000,
                  moment + ": " + names.filter((name, i) => !inView(root, targets[i])).join(", ")
                  + " out of view at " + root.width + "×" + root.height)
    }

    // Waits for the view to settle, then checks that the focused control lies in full view.
    function verifyFocusInView(root, moment) {
        tryVerify(() => !root.scrollingIntoView && focused(root) && focused(root) !== root
                  && inView(root, focused(root)), 3000,
                  moment + ": focus on " + (focused(root) ? focused(root).objectName : "nothing")
                  + " out of view at " + root.width + "×" + root.height)
    }

    // The window's top edge cuts none of the named items (those shown) in half.
    function verifyNothingCut(root, names, moment) {
        tryVerify(() => !root.scrollingIntoView, 3000, moment + ": the view settles")
        for (const name of names) {
            const found = findChild(root, name)
            if (!found || !found.visible)
                continue
            const top = found.mapToItem(root, 0, 0).y
            verify(!(top < -0.5 && top + found.height > 0.5),
                   moment + ": " + name + " cut by the window's top edge (" + top + ", " + found.height + ")")
        }
    }

    function answerNames(model) {
        return model.flow.currentQuestion.options.map(option => "answer-" + option.id)
    }

    function correctKey(model) {
        const correct = correctOption(model)
        return Qt.Key_1 + model.flow.currentQuestion.options.findIndex(option => option.id === correct)
    }

    // Tab or Shift+Tab until the named control has focus.
    function tabTo(root, name, backwards) {
        for (let i = 0; i < 20 && !(focused(root) && focused(root).objectName === name); ++i)
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
        waitForFocus(root, name)
    }
}

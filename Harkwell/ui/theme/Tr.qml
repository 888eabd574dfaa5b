// SPDX-License-Identifier: MIT
// The one way a view shows a text: written in Chinese, passed through the translation table
// (Localization). t() chooses the text by reading `english`, so every binding that calls it
// depends on the language and switches the moment it changes.
pragma Singleton
import QtQuick
import Harkwell.Model
import Harkwell.UI

QtObject {
    readonly property string language: Localization.language
    readonly property bool english: Localization.english

    function t(text: string): string {
        return english ? Localization.inEnglish(text) : text
    }

    // A text with places for numbers or other texts ("还剩 %1 秒"): the pattern is
    // translated whole, then each %n takes the n-th value. Values that are texts are
    // translated by the caller.
    function format(pattern: string, values: var): string {
        return Localization.fillIn(t(pattern), values.map(value => String(value)))
    }

    // A label as a screen reader should say it: without the arrows that only decorate it
    // ("← All Exercises", "↻ Replay Question", "Next Question →").
    function spoken(text: string): string {
        return text.replace(/^[\s←→↻↗]+|[\s←→↻↗]+$/g, "")
    }

    // A tooltip naming a key.
    function shortcutTip(key: string): string {
        return format("快捷键：%1", [key])
    }
}

// SPDX-License-Identifier: MIT
// Translation for bindings: t() chooses the text by reading `english`, so every binding that
// calls it depends on the language and switches the moment it changes.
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

    // A label as a screen reader should say it: without the arrows that only decorate it
    // ("← All Exercises", "↻ Replay Question", "Next Question →").
    function spoken(text: string): string {
        return text.replace(/^[\s←→↻↗]+|[\s←→↻↗]+$/g, "")
    }

    // A tooltip naming a key; built directly in the chosen language.
    function shortcutTip(key: string): string {
        return english ? "Shortcut: " + key : "快捷键：" + key
    }
}

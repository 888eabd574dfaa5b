// Translation for bindings: reading the language here makes every binding that calls t()
// depend on it, so all displayed texts switch the moment the language changes.
pragma Singleton
import QtQuick
import Harkwell.Model
import Harkwell.UI

QtObject {
    readonly property string language: Localization.language
    readonly property bool english: Localization.language === "en"

    function t(text) {
        void language  // the dependency; localized() reads the stored value itself
        return Localization.localized(text)
    }

    // A label as a screen reader should say it: without the arrows that only decorate it
    // ("← All Exercises", "↻ Replay Question", "Next Question →").
    function spoken(text: string): string {
        return text.replace(/^[\s←→↻↗]+|[\s←→↻↗]+$/g, "")
    }
}

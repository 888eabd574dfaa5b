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
}

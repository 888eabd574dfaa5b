// The application's one window.
import QtQuick
import QtQuick.Controls
import Harkwell.Model
import Harkwell.UI

ApplicationWindow {
    id: harkwellApp
    objectName: "HarkwellApp"

    width: 815
    height: 665
    minimumWidth: 470
    minimumHeight: 525
    visible: true
    title: Tr.t("闻澜 · 音乐听力训练")
    color: Palette.ink
    locale: Qt.locale(Localization.language)

    // Dark appearance with the accent as tint, for the few standard controls we use.
    palette {
        window: Palette.ink
        windowText: Palette.text
        base: Palette.card
        alternateBase: Palette.ink
        text: Palette.text
        button: Palette.card
        buttonText: Palette.text
        brightText: Palette.text
        highlight: Palette.accent
        highlightedText: Palette.ink
        link: Palette.accent
        toolTipBase: Palette.card
        toolTipText: Palette.text
        placeholderText: Palette.muted
        light: Qt.lighter(Palette.card, 1.4)
        midlight: Qt.lighter(Palette.card, 1.2)
        mid: Qt.darker(Palette.card, 1.2)
        dark: Qt.darker(Palette.card, 1.6)
        shadow: "black"
    }

    TrainingRootView {
        objectName: "root-view"
        anchors.fill: parent
    }
}

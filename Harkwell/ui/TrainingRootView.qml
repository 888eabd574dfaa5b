// The window's content: background, scroll area, header with the settings button, and the
// screen the model asks for. Owns the model unless one is handed in (tests do).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import QtQuick.Window
import Harkwell.Model

Item {
    id: root

    property AppModel model: null
    // Whether the settings panel is presented.
    property bool settingsShown: false

    // Dark appearance with the accent as tint, for the few standard controls used.
    palette {
        window: AppPalette.ink
        windowText: AppPalette.text
        base: AppPalette.card
        alternateBase: AppPalette.ink
        text: AppPalette.text
        button: AppPalette.card
        buttonText: AppPalette.text
        brightText: AppPalette.text
        highlight: AppPalette.accent
        highlightedText: AppPalette.ink
        link: AppPalette.accent
        toolTipBase: AppPalette.card
        toolTipText: AppPalette.text
        light: Qt.lighter(AppPalette.card, 1.4)
        midlight: Qt.lighter(AppPalette.card, 1.2)
        mid: Qt.darker(AppPalette.card, 1.2)
        dark: Qt.darker(AppPalette.card, 1.6)
        shadow: "black"
    }

    readonly property bool compact: width < 600
    readonly property real outerPadding: compact ? 16 : 24
    readonly property var question: model ? model.flow.currentQuestion : null
    readonly property int answerColumns:
        compact ? 2 : (question && question.options.length > 5 ? 3 : 2)

    Component {
        id: ownModel
        AppModel {}
    }

    Component.onCompleted: {
        if (!model)
            model = ownModel.createObject(root)
    }
    // Leaving the view stops the sound and forgets the round.
    Component.onDestruction: {
        if (model)
            model.goHome()
    }

    // Leaving the foreground pauses a round; coming back does nothing.
    Connections {
        target: Application
        function onStateChanged(): void {
            if (Application.state !== Qt.ApplicationActive && root.model)
                root.model.pauseForInterruption()
        }
    }
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onVisibilityChanged(visibility: int): void {
            if ((visibility === Window.Hidden || visibility === Window.Minimized) && root.model)
                root.model.pauseForInterruption()
        }
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0
                y1: root.height
                x2: root.width
                y2: 0
                GradientStop { position: 0; color: AppPalette.ink }
                GradientStop { position: 1; color: AppPalette.backgroundEnd }
            }
            startX: 0
            startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Flickable {
        id: scroller
        objectName: "root-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.implicitHeight + 2 * root.outerPadding
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        Column {
            id: stack
            objectName: "root-stack"
            y: root.outerPadding
            x: Math.round((scroller.width - width) / 2)
            width: Math.min(1140, scroller.width - 2 * root.outerPadding)
            spacing: 20

            // Header: symbol, titles and (off the session screen) the toolbar.
            Item {
                objectName: "header"
                width: parent.width
                implicitHeight: headerRow.implicitHeight + 14

                Row {
                    id: headerRow
                    width: parent.width
                    spacing: 12

                    SymbolIcon {
                        id: appSymbol
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "circle.lefthalf.filled"
                        size: 32
                    }
                    Column {
                        id: titles
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        StyledText {
                            objectName: "header-title"
                            text: Tr.t("闻澜")
                            wrapMode: Text.NoWrap
                            font.pixelSize: AppPalette.title2
                            font.weight: Font.DemiBold
                        }
                        StyledText {
                            objectName: "header-subtitle"
                            text: Tr.t("音乐听力训练")
                            wrapMode: Text.NoWrap
                            font.pixelSize: AppPalette.caption
                            color: AppPalette.muted
                        }
                    }
                    FirstThatFits {
                        objectName: "toolbar"
                        anchors.verticalCenter: parent.verticalCenter
                        width: headerRow.width - appSymbol.width - titles.width - 2 * headerRow.spacing
                        visible: root.model !== null && root.model.screen !== Training.AppScreen.Session

                        SettingsButton {
                            objectName: "settings-button"
                            onClicked: root.settingsShown = true
                        }
                        SettingsButton {
                            objectName: "settings-button-compact"
                            iconOnly: true
                            onClicked: root.settingsShown = true
                        }
                    }
                }
                Divider {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    strength: 0.3
                }
            }

            // One screen at a time, each in a repeater of zero or one item: Qt 6.4's Loader
            // cannot create components bound to this file's scope.
            Repeater {
                model: root.model && root.model.shownScreen === Training.ShownScreen.LoadingError ? 1 : 0
                Item {
                    width: stack.width
                    implicitHeight: errorText.implicitHeight + 32
                    StyledText {
                        id: errorText
                        objectName: "loading-error"
                        x: 16
                        y: 16
                        width: parent.width - 32
                        text: Tr.t(root.model.loadingError)
                        color: AppPalette.red
                    }
                }
            }

            Repeater {
                model: root.model && root.model.shownScreen === Training.ShownScreen.Home ? 1 : 0
                HomeScreen {
                    width: stack.width
                    appModel: root.model
                }
            }

            Repeater {
                model: root.model && root.model.shownScreen === Training.ShownScreen.FrequencyModes ? 1 : 0
                Item {
                    width: stack.width
                    implicitHeight: frequencyModes.implicitHeight
                    FrequencyModesScreen {
                        id: frequencyModes
                        appModel: root.model
                        width: Math.min(620, parent.width)
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            }

            Repeater {
                model: root.model && root.model.shownScreen === Training.ShownScreen.Configuration ? 1 : 0
                Item {
                    width: stack.width
                    implicitHeight: configuration.implicitHeight
                    ConfigurationScreen {
                        id: configuration
                        appModel: root.model
                        width: Math.min(520, parent.width)
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            }

            Repeater {
                model: root.model && root.model.shownScreen === Training.ShownScreen.EndOfRound ? 1 : 0
                Item {
                    width: stack.width
                    implicitHeight: endedCard.height
                    Rectangle {
                        id: endedCard
                        objectName: "end-of-round"
                        width: Math.min(500, parent.width)
                        height: summary.implicitHeight + 80
                        anchors.horizontalCenter: parent.horizontalCenter
                        radius: 24
                        color: AppPalette.card
                        EndOfRound {
                            id: summary
                            appModel: root.model
                            x: 40
                            y: 40
                            width: parent.width - 80
                        }
                    }
                }
            }

            Repeater {
                model: root.model && root.model.shownScreen === Training.ShownScreen.Session ? 1 : 0
                Item {
                    width: stack.width
                    implicitHeight: container.visible ? container.implicitHeight : 0
                    Column {
                        id: container
                        objectName: "session-container"
                        visible: !!root.question
                        width: Math.min(980, parent.width)
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 20

                        NavigationRow {
                            width: parent.width
                            appModel: root.model
                            status: root.model.roundStatus
                        }

                        Rectangle {
                            objectName: "session-panel"
                            readonly property real inset: root.compact ? 20 : 36
                            width: parent.width
                            implicitHeight: sessionScreen.implicitHeight + 2 * inset
                            radius: 24
                            color: AppPalette.card
                            SessionScreen {
                                id: sessionScreen
                                x: parent.inset
                                y: parent.inset
                                width: parent.width - 2 * parent.inset
                                appModel: root.model
                                compact: root.compact
                                answerColumns: root.answerColumns
                            }
                        }
                    }
                }
            }
        }
    }

    Sheet {
        id: settingsSheet
        objectName: "settings-sheet"
        palette: root.palette
        presented: root.settingsShown
        onDismissed: root.settingsShown = false
        contentItem: SettingsPanel {
            objectName: "settings-panel"
            onDone: root.settingsShown = false
        }
    }
}

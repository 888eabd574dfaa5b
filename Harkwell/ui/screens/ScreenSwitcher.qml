// SPDX-License-Identifier: MIT
// The screen the model shows below the header, one at a time, each in a repeater of zero or
// one item: Qt 6.4's Loader cannot create components bound to this file's scope.
pragma ComponentBehavior: Bound
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: switcher

    property AppModel model: null
    property bool compact: false
    property int answerColumns: 2
    // The height of the view the screens scroll in.
    property real viewHeight: Infinity
    // A screen asks for the settings panel.
    signal settingsRequested()

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.LoadingError ? 1 : 0
        Item {
            width: switcher.width
            implicitHeight: errorText.implicitHeight + 32
            StyledText {
                id: errorText
                objectName: "loading-error"
                x: 16
                y: 16
                width: parent.width - 32
                text: Tr.t(switcher.model.loadingError)
                color: AppPalette.red
            }
        }
    }

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.Home ? 1 : 0
        HomeScreen {
            width: switcher.width
            appModel: switcher.model
        }
    }

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.FrequencyModes ? 1 : 0
        Item {
            width: switcher.width
            implicitHeight: frequencyModes.implicitHeight
            FrequencyModesScreen {
                id: frequencyModes
                appModel: switcher.model
                width: Math.min(620, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }
    }

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.Configuration ? 1 : 0
        Item {
            width: switcher.width
            implicitHeight: configuration.implicitHeight
            ConfigurationScreen {
                id: configuration
                appModel: switcher.model
                width: Math.min(520, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }
    }

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.EndOfRound ? 1 : 0
        Item {
            width: switcher.width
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
                    appModel: switcher.model
                    x: 40
                    y: 40
                    width: parent.width - 80
                }
            }
        }
    }

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.Progress ? 1 : 0
        Item {
            width: switcher.width
            implicitHeight: progressScreen.implicitHeight
            ProgressScreen {
                id: progressScreen
                appModel: switcher.model
                width: Math.min(720, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                onSettingsRequested: switcher.settingsRequested()
            }
        }
    }

    Repeater {
        model: switcher.model && switcher.model.shownScreen === Training.ShownScreen.Session ? 1 : 0
        SessionFrame {
            width: switcher.width
            appModel: switcher.model
            compact: switcher.compact
            answerColumns: switcher.answerColumns
            viewHeight: switcher.viewHeight
        }
    }
}

// SPDX-License-Identifier: MIT
// The round configuration: exercise title, question count, content filter, way of practising
// and the start button.
pragma ComponentBehavior: Bound
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: screen
    required property AppModel appModel
    spacing: 14

    // More filters than this are offered in a pop-up menu instead of chips.
    readonly property int chipLimit: 6
    readonly property var filters: appModel.contentFilters
    readonly property int bankCount: appModel.distinctQuestionCount
    readonly property int roundCount: Math.min(bankCount, 10)

    readonly property var modes: appModel.modes
    readonly property var titleParts: appModel.roundTitleParts

    NavigationRow {
        width: parent.width
        appModel: screen.appModel
        status: ""
        backShortcut: "Esc"
    }

    Rectangle {
        objectName: "configuration-panel"
        width: parent.width
        implicitHeight: panel.implicitHeight + 44
        radius: 20
        color: AppPalette.card

        Column {
            id: panel
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 18

            Column {
                width: parent.width
                spacing: 5
                StyledText {
                    objectName: "configuration-title"
                    width: parent.width
                    text: screen.titleParts.map(part => Tr.t(part)).join(" · ")
                    font.pixelSize: AppPalette.title
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                }
                StyledText {
                    objectName: "question-count"
                    width: parent.width
                    text: Tr.format("本轮 %1 题 · 题库 %2 题", [screen.roundCount, screen.bankCount])
                    font.pixelSize: AppPalette.subheadline
                    color: AppPalette.muted
                }
            }

            Column {
                width: parent.width
                spacing: 8
                StyledText {
                    id: filterHeading
                    width: parent.width
                    text: Tr.t("训练内容")
                    font.pixelSize: AppPalette.subheadline
                    font.weight: Font.DemiBold
                }
                FilterMenu {
                    objectName: "content-filter"
                    visible: screen.filters.length > screen.chipLimit
                    width: parent.width
                    filters: screen.filters.length > screen.chipLimit ? screen.filters : []
                    label: filterHeading
                    chosenID: screen.appModel.filterID
                    onChosen: filterID => screen.appModel.filterID = filterID
                    Accessible.name: Tr.t("训练内容")
                }
                AdaptiveGrid {
                    objectName: "filter-chips"
                    visible: screen.filters.length <= screen.chipLimit
                    width: parent.width
                    minimumColumnWidth: 114
                    columnSpacing: 7
                    rowSpacing: 7
                    model: screen.filters.length <= screen.chipLimit ? screen.filters : []
                    delegate: Chip {
                        required property var modelData
                        objectName: "filter-" + modelData.id
                        text: Tr.t(modelData.label)
                        selected: screen.appModel.filterID === modelData.id
                        onClicked: screen.appModel.filterID = modelData.id
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                StyledText {
                    width: parent.width
                    text: Tr.t("练习方式")
                    font.pixelSize: AppPalette.subheadline
                    font.weight: Font.DemiBold
                }
                AdaptiveGrid {
                    objectName: "mode-chips"
                    width: parent.width
                    minimumColumnWidth: 144
                    columnSpacing: 7
                    rowSpacing: 7
                    model: screen.modes
                    delegate: Chip {
                        required property var modelData
                        objectName: "mode-" + modelData.id
                        text: Tr.t(modelData.label)
                        selected: screen.appModel.mode === modelData.mode
                        onClicked: screen.appModel.mode = modelData.mode
                    }
                }
                StyledText {
                    objectName: "mode-description"
                    width: parent.width
                    text: {
                        const chosen = screen.modes.find(entry => entry.mode === screen.appModel.mode)
                        return chosen ? Tr.t(chosen.description) : ""
                    }
                    font.pixelSize: AppPalette.caption
                    color: AppPalette.muted
                }
            }

            PrimaryButton {
                objectName: "start-round"
                text: Tr.t("开始聆听")
                symbol: "play.fill"
                enabled: screen.bankCount > 0
                onClicked: screen.appModel.startRound()
            }

            // Offered once there is a history to draw from.
            QuietButton {
                objectName: "practise-weak-spots"
                visible: screen.appModel.progress.hasHistory
                enabled: screen.bankCount > 0
                text: Tr.t("练习薄弱项")
                onClicked: screen.appModel.practiseWeakSpots(false)
            }
        }
    }
}

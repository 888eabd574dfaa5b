// SPDX-License-Identifier: MIT
// The round configuration: exercise title, question count, content filter, way of practising
// and the start button.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Harkwell.Model
import Harkwell.UI

Column {
    id: screen
    required property AppModel appModel
    spacing: 14

    // More filters than this are offered in a pop-up menu instead of chips.
    readonly property int chipLimit: 6
    readonly property var filters: appModel.contentFilters
    // A graded exercise, whose filters all say what they ask, lists them in order as levels.
    readonly property bool levels: filters.length > 0 && filters.every(filter => !!filter.description)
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
                    text: Tr.t(screen.levels ? "级别" : "训练内容")
                    font.pixelSize: AppPalette.subheadline
                    font.weight: Font.DemiBold
                }
                Column {
                    id: levelList
                    objectName: "level-list"
                    visible: screen.levels
                    width: parent.width
                    spacing: 6
                    Accessible.role: Accessible.List
                    Accessible.name: Tr.t("级别")
                    Repeater {
                        id: levelRows
                        model: screen.levels ? screen.filters : []
                        LevelRow {
                            id: levelRow
                            required property var modelData
                            required property int index
                            objectName: "level-" + modelData.id
                            width: levelList.width
                            text: Tr.t(modelData.label)
                            description: Tr.t(modelData.description)
                            compact: levelList.width < 400
                            selected: screen.appModel.filterID === modelData.id
                            onClicked: screen.appModel.filterID = modelData.id
                            onStepped: delta => {
                                const next = levelRows.itemAt(levelRow.index + delta)
                                if (next)
                                    next.forceActiveFocus(Qt.TabFocusReason)
                            }
                        }
                    }
                }
                FilterMenu {
                    objectName: "content-filter"
                    visible: !screen.levels && screen.filters.length > screen.chipLimit
                    width: parent.width
                    filters: !screen.levels && screen.filters.length > screen.chipLimit ? screen.filters : []
                    label: filterHeading
                    chosenID: screen.appModel.filterID
                    onChosen: filterID => screen.appModel.filterID = filterID
                    Accessible.name: Tr.t("训练内容")
                }
                AdaptiveGrid {
                    objectName: "filter-chips"
                    visible: !screen.levels && screen.filters.length <= screen.chipLimit
                    width: parent.width
                    minimumColumnWidth: 114
                    columnSpacing: 7
                    rowSpacing: 7
                    model: !screen.levels && screen.filters.length <= screen.chipLimit ? screen.filters : []
                    delegate: Chip {
                        required property var modelData
                        objectName: "filter-" + modelData.id
                        text: Tr.t(modelData.label)
                        selected: screen.appModel.filterID === modelData.id
                        onClicked: screen.appModel.filterID = modelData.id
                    }
                }
            }

            // What questions that name bands are played on: built in, or the user's music.
            Column {
                id: materialSection
                objectName: "material-section"
                readonly property EQMaterialChoice material: screen.appModel.material
                visible: screen.appModel.offersMaterial
                width: parent.width
                spacing: 8
                StyledText {
                    width: parent.width
                    text: Tr.t("声音素材")
                    font.pixelSize: AppPalette.subheadline
                    font.weight: Font.DemiBold
                }
                AdaptiveGrid {
                    objectName: "material-chips"
                    width: parent.width
                    minimumColumnWidth: 114
                    columnSpacing: 7
                    rowSpacing: 7
                    model: [{id: "texture", label: "乐器纹理"}, {id: "pinkNoise", label: "粉红噪声"},
                            {id: "music", label: "我的音乐"}]
                    delegate: Chip {
                        required property var modelData
                        objectName: "material-" + modelData.id
                        text: Tr.t(modelData.label)
                        selected: materialSection.material.kind === modelData.id
                        onClicked: materialSection.material.kind = modelData.id
                    }
                }
                StyledText {
                    objectName: "material-path"
                    visible: materialSection.material.kind === "music"
                    width: parent.width
                    text: materialSection.material.path !== "" ? materialSection.material.path : Tr.t("尚未选择音乐")
                    font.pixelSize: AppPalette.caption
                    color: AppPalette.muted
                    wrapMode: Text.WrapAnywhere
                }
                Row {
                    visible: materialSection.material.kind === "music"
                    spacing: 8
                    QuietButton {
                        objectName: "choose-music-folder"
                        text: Tr.t("选择文件夹…")
                        onClicked: folderDialog.open()
                    }
                    QuietButton {
                        objectName: "choose-music-file"
                        text: Tr.t("选择文件…")
                        onClicked: fileDialog.open()
                    }
                }
                StyledText {
                    objectName: "material-status"
                    visible: materialSection.material.kind === "music" && text !== ""
                    width: parent.width
                    text: {
                        const material = materialSection.material
                        const parts = []
                        if (material.status !== "")
                            parts.push(Tr.t(material.status))
                        if (material.skippedFiles.length > 0)
                            parts.push(Tr.format("无法读取，已跳过：%1", [material.skippedFiles.join(Tr.t("、"))]))
                        return parts.join(" ")
                    }
                    font.pixelSize: AppPalette.caption
                    color: materialSection.material.skippedFiles.length > 0 ? AppPalette.orange : AppPalette.muted
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                FolderDialog {
                    id: folderDialog
                    title: Tr.t("选择文件夹…")
                    onAccepted: materialSection.material.choose(selectedFolder)
                }
                FileDialog {
                    id: fileDialog
                    title: Tr.t("选择文件…")
                    nameFilters: [Tr.t("音乐文件") + " (*.wav *.flac *.ogg *.oga *.mp3)"]
                    onAccepted: materialSection.material.choose(selectedFile)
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

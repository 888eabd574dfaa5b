// SPDX-License-Identifier: MIT
// What the practice history says: per exercise the accuracy of this session, today, the last
// 7 days and all time, the last 30 days as a chart, the answers given in place of the right
// ones and the weakest items, each of which plays. Without a history, how to start one.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
import Harkwell.Model
import Harkwell.UI

Column {
    id: screen
    objectName: "progress-screen"
    required property AppModel appModel
    readonly property ProgressModel progress: appModel.progress
    readonly property bool compact: width < 500
    // As script arrays, to search and cut.
    readonly property var exerciseList: progress.exercises
    readonly property var confusionList: progress.confusions
    // Asks for the settings, where the history is turned on.
    signal settingsRequested()
    spacing: 20

    RowLayout {
        width: parent.width
        PlainButton {
            objectName: "progress-back"
            Layout.alignment: Qt.AlignVCenter
            text: Tr.t("← 返回")
            shortcut: "Esc"
            onClicked: screen.appModel.closeProgress()
        }
        Item {
            Layout.fillWidth: true
        }
    }

    StyledText {
        objectName: "progress-title"
        width: parent.width
        text: Tr.t("练习进度")
        font.pixelSize: AppPalette.largeTitle
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
    }

    StyledText {
        objectName: "progress-loading"
        visible: screen.progress.loading && !screen.progress.hasHistory
        width: parent.width
        text: Tr.t("正在读取练习历史…")
        color: AppPalette.muted
    }

    StyledText {
        objectName: "progress-error"
        visible: screen.progress.errorMessage !== ""
        width: parent.width
        text: Tr.t(screen.progress.errorMessage)
        color: AppPalette.orange
    }

    // No history yet: how to start one, not an empty chart.
    Rectangle {
        objectName: "progress-empty"
        visible: !screen.progress.loading && !screen.progress.hasHistory && screen.progress.errorMessage === ""
        width: parent.width
        height: emptyColumn.implicitHeight + 48
        radius: 20
        color: AppPalette.card
        Column {
            id: emptyColumn
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            StyledText {
                objectName: "progress-empty-title"
                width: parent.width
                text: Tr.t("还没有练习历史")
                font.pixelSize: AppPalette.title2
                Accessible.role: Accessible.Heading
            }
            StyledText {
                objectName: "progress-empty-text"
                width: parent.width
                text: Tr.t("在设置中打开“记录练习历史”，之后每一轮的答题都会记在这台电脑上，这里会显示你的正确率、常见混淆和最需要练习的内容。")
                color: AppPalette.muted
            }
            QuietButton {
                objectName: "progress-open-settings"
                text: Tr.t("打开设置")
                onClicked: screen.settingsRequested()
            }
        }
    }

    // The history, one exercise at a time.
    Column {
        objectName: "progress-content"
        visible: screen.progress.hasHistory
        width: parent.width
        spacing: 20

        AdaptiveGrid {
            objectName: "progress-exercises"
            width: parent.width
            minimumColumnWidth: 150
            columnSpacing: 7
            rowSpacing: 7
            model: screen.progress.exercises
            delegate: Chip {
                required property var modelData
                objectName: "progress-exercise-" + modelData.key
                text: Tr.t(modelData.title)
                selected: screen.progress !== null && screen.progress.exercise === modelData.key
                onClicked: screen.progress.exercise = modelData.key
            }
        }

        // Accuracy and count in the four windows.
        GridLayout {
            id: windows
            objectName: "progress-windows"
            width: parent.width
            columns: screen.compact ? 2 : 4
            columnSpacing: 10
            rowSpacing: 10
            readonly property var chosen: screen.exerciseList.find(entry => entry.key === screen.progress.exercise)

            Repeater {
                model: [
                    { id: "session", title: "本次" },
                    { id: "today", title: "今天" },
                    { id: "week", title: "最近 7 天" },
                    { id: "allTime", title: "全部" }
                ]
                Rectangle {
                    id: cell
                    required property var modelData
                    readonly property var tally: windows.chosen ? windows.chosen[modelData.id] : null
                    readonly property string percentText: tally && tally.percent >= 0 ? tally.percent + " %" : "—"
                    readonly property string countText: Tr.format("%1 题", [tally ? tally.asked : 0])
                    objectName: "progress-window-" + modelData.id
                    Layout.fillWidth: true
                    Layout.preferredWidth: 100
                    implicitHeight: cellColumn.implicitHeight + 24
                    radius: 14
                    color: AppPalette.card
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tally && tally.percent >= 0
                        ? Tr.format("%1：正确率 %2 %，共 %3 题", [Tr.t(modelData.title), tally.percent, tally.asked])
                        : Tr.format("%1：还没有答题", [Tr.t(modelData.title)])
                    Column {
                        id: cellColumn
                        x: 14
                        y: 12
                        width: parent.width - 28
                        spacing: 2
                        Text {
                            width: parent.width
                            text: Tr.t(cell.modelData.title)
                            color: AppPalette.muted
                            font.pixelSize: AppPalette.caption
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "progress-percent-" + cell.modelData.id
                            width: parent.width
                            text: cell.percentText
                            color: AppPalette.accent
                            font.pixelSize: AppPalette.title
                            font.weight: Font.DemiBold
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "progress-count-" + cell.modelData.id
                            width: parent.width
                            text: cell.countText
                            color: AppPalette.muted
                            font.pixelSize: AppPalette.caption
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        // The last 30 days: accuracy as a line, each day's count as a bar beneath it.
        Rectangle {
            id: chartCard
            objectName: "progress-trend"
            width: parent.width
            height: chartColumn.implicitHeight + 32
            radius: 20
            color: AppPalette.card
            readonly property var days: screen.progress.trend
            readonly property int practisedDays: days.filter(day => day.asked > 0).length
            readonly property int askedTotal: days.reduce((sum, day) => sum + day.asked, 0)
            readonly property int rightTotal: days.reduce((sum, day) => sum + day.right, 0)
            readonly property int mostAsked: days.reduce((most, day) => Math.max(most, day.asked), 1)
            Accessible.role: Accessible.Graphic
            Accessible.name: practisedDays > 0
                ? Tr.format("最近 30 天：练习了 %1 天，共 %2 题，正确率 %3 %",
                            [practisedDays, askedTotal, Math.round(100 * rightTotal / Math.max(1, askedTotal))])
                : Tr.t("最近 30 天没有练习")

            Column {
                id: chartColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8

                StyledText {
                    width: parent.width
                    text: Tr.t("最近 30 天的正确率")
                    font.pixelSize: AppPalette.subheadline
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }

                Item {
                    id: plot
                    objectName: "progress-chart"
                    width: parent.width
                    height: screen.compact ? 120 : 150
                    readonly property real axisWidth: 40
                    readonly property real plotWidth: width - axisWidth
                    readonly property int count: Math.max(1, chartCard.days.length)
                    function xOf(index: int): real {
                        return axisWidth + (index + 0.5) * plotWidth / count
                    }
                    function yOf(accuracy: real): real {
                        return 6 + (1 - accuracy) * (height - 12)
                    }

                    // 0, 50 and 100 %.
                    Repeater {
                        model: [0, 0.5, 1]
                        Item {
                            required property real modelData
                            width: plot.width
                            Rectangle {
                                x: plot.axisWidth
                                y: plot.yOf(parent.modelData)
                                width: plot.plotWidth
                                height: 1
                                color: AppPalette.withOpacity(AppPalette.muted, 0.25)
                            }
                            Text {
                                width: plot.axisWidth - 6
                                y: plot.yOf(parent.modelData) - height / 2
                                horizontalAlignment: Text.AlignRight
                                text: Math.round(parent.modelData * 100) + " %"
                                color: AppPalette.muted
                                font.pixelSize: AppPalette.caption2
                                Accessible.ignored: true
                            }
                        }
                    }

                    // How many questions each day, against the busiest day.
                    Repeater {
                        model: chartCard.days
                        Rectangle {
                            required property var modelData
                            required property int index
                            readonly property real slot: plot.plotWidth / plot.count
                            x: plot.xOf(index) - width / 2
                            width: Math.max(2, slot * 0.6)
                            height: (plot.height - 12) * 0.35 * modelData.asked / chartCard.mostAsked
                            y: plot.height - 6 - height
                            radius: 2
                            color: AppPalette.withOpacity(AppPalette.accent, 0.18)
                        }
                    }

                    Shape {
                        anchors.fill: parent
                        ShapePath {
                            strokeColor: AppPalette.accent
                            strokeWidth: 2
                            fillColor: "transparent"
                            joinStyle: ShapePath.RoundJoin
                            capStyle: ShapePath.RoundCap
                            PathPolyline {
                                path: {
                                    const points = []
                                    const days = chartCard.days
                                    for (let i = 0; i < days.length; ++i) {
                                        if (days[i].accuracy >= 0)
                                            points.push(Qt.point(plot.xOf(i), plot.yOf(days[i].accuracy)))
                                    }
                                    return points
                                }
                            }
                        }
                    }

                    // A dot for each day practised, so that a lone day shows too.
                    Repeater {
                        model: chartCard.days
                        Rectangle {
                            required property var modelData
                            required property int index
                            visible: modelData.accuracy >= 0
                            width: 6
                            height: 6
                            radius: 3
                            x: plot.xOf(index) - 3
                            y: plot.yOf(Math.max(0, modelData.accuracy)) - 3
                            color: AppPalette.accent
                        }
                    }
                }

                RowLayout {
                    width: parent.width
                    Text {
                        Layout.leftMargin: plot.axisWidth
                        text: chartCard.days.length > 0 ? chartCard.days[0].day : ""
                        color: AppPalette.muted
                        font.pixelSize: AppPalette.caption2
                        Accessible.ignored: true
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        text: Tr.t("今天")
                        color: AppPalette.muted
                        font.pixelSize: AppPalette.caption2
                        Accessible.ignored: true
                    }
                }
            }
        }

        // Which answer was given for which.
        Column {
            id: confusionColumn
            objectName: "progress-confusions"
            width: parent.width
            spacing: 6

            StyledText {
                width: parent.width
                text: Tr.t("常见混淆")
                font.pixelSize: AppPalette.title3
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            StyledText {
                objectName: "progress-no-confusions"
                visible: screen.progress.confusions.length === 0
                width: parent.width
                text: Tr.t("这个练习还没有答错过。")
                color: AppPalette.muted
            }
            Repeater {
                model: screen.confusionList.slice(0, 8)
                StyledText {
                    required property var modelData
                    required property int index
                    objectName: "confusion-" + index
                    width: confusionColumn.width
                    // English says "once" where Chinese says 1 次.
                    text: modelData.timedOut
                          ? (modelData.times === 1
                             ? Tr.format("%1 超时未答 1 次", [Tr.t(modelData.answerLabel)])
                             : Tr.format("%1 超时未答 %2 次", [Tr.t(modelData.answerLabel), modelData.times]))
                          : (modelData.times === 1
                             ? Tr.format("%1 被答成 %2，1 次", [Tr.t(modelData.answerLabel), Tr.t(modelData.chosenLabel)])
                             : Tr.format("%1 被答成 %2，%3 次",
                                         [Tr.t(modelData.answerLabel), Tr.t(modelData.chosenLabel), modelData.times]))
                    leftPadding: 12
                    Rectangle {
                        width: 4
                        height: parent.height - 6
                        y: 3
                        radius: 2
                        color: AppPalette.withOpacity(AppPalette.orange, 0.7)
                    }
                }
            }
        }

        // The items that need practice most, each played on a press.
        Column {
            id: weakBlock
            objectName: "progress-weak-items"
            width: parent.width
            spacing: 8

            StyledText {
                width: parent.width
                text: Tr.t("最需要练习")
                font.pixelSize: AppPalette.title3
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }

            Repeater {
                id: weakRows
                model: screen.progress.weakItems
                T.AbstractButton {
                    id: weakRow
                    required property var modelData
                    required property int index
                    readonly property bool playing: screen.progress.playingItem === index
                    objectName: "weak-item-" + index
                    width: weakBlock.width
                    enabled: modelData.playable
                    padding: 10
                    leftPadding: 14
                    rightPadding: 12
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
                    onClicked: screen.progress.play(index)
                    Keys.onUpPressed: {
                        const next = weakRows.itemAt(index - 1)
                        if (next)
                            next.forceActiveFocus(Qt.TabFocusReason)
                    }
                    Keys.onDownPressed: {
                        const next = weakRows.itemAt(index + 1)
                        if (next)
                            next.forceActiveFocus(Qt.TabFocusReason)
                    }

                    contentItem: RowLayout {
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "weak-item-label-" + weakRow.index
                                Layout.fillWidth: true
                                text: Tr.t(weakRow.modelData.label)
                                color: AppPalette.text
                                font.pixelSize: AppPalette.body
                                font.weight: Font.Medium
                                wrapMode: Text.Wrap
                                Accessible.ignored: true
                            }
                            Text {
                                objectName: "weak-item-missed-" + weakRow.index
                                Layout.fillWidth: true
                                text: Tr.format("答错 %1 / %2 次", [weakRow.modelData.missed, weakRow.modelData.asked])
                                color: AppPalette.orange
                                font.pixelSize: AppPalette.caption
                                wrapMode: Text.Wrap
                                Accessible.ignored: true
                            }
                        }
                        Rectangle {
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: 32
                            implicitHeight: 32
                            radius: 16
                            visible: weakRow.enabled
                            color: weakRow.playing ? AppPalette.accent : AppPalette.withOpacity(AppPalette.accent, 0.14)
                            SymbolIcon {
                                objectName: "weak-item-play"
                                anchors.centerIn: parent
                                symbol: weakRow.playing ? "waveform" : "play.fill"
                                color: weakRow.playing ? AppPalette.ink : AppPalette.accent
                                size: 14
                            }
                        }
                    }
                    background: Rectangle {
                        radius: 12
                        color: Qt.rgba(1, 1, 1, weakRow.down ? 0.08 : (weakRow.hovered ? 0.05 : 0.03))
                        border.width: 1
                        border.color: weakRow.playing ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.1)
                        FocusRing {
                            shown: weakRow.visualFocus
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: Tr.format("%1，答错 %2 / %3 次，播放",
                                               [Tr.t(modelData.label), modelData.missed, modelData.asked])
                    Accessible.onPressAction: weakRow.clicked()
                }
            }

            StyledText {
                objectName: "weak-item-error"
                visible: screen.progress.playbackError !== ""
                width: parent.width
                text: Tr.t(screen.progress.playbackError)
                font.pixelSize: AppPalette.subheadline
                color: AppPalette.orange
            }
        }

        PrimaryButton {
            objectName: "practise-weak-spots-all"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t("练习薄弱项 · 全部练习")
            symbol: "play.fill"
            onClicked: screen.appModel.practiseWeakSpots(true)
        }
    }
}

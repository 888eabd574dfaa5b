// SPDX-License-Identifier: MIT
// The practice history in the settings panel: the switch that keeps it, its export as CSV and
// its deletion, which asks once before it removes anything.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Harkwell.Model
import Harkwell.UI

Rectangle {
    id: section

    // Null until the window has its model.
    property PracticeHistory practiceHistory: null
    readonly property bool keeping: practiceHistory ? practiceHistory.enabled : false
    readonly property bool busy: practiceHistory ? practiceHistory.busy : false
    readonly property string fault: practiceHistory ? practiceHistory.fault : ""
    readonly property string outcome: practiceHistory ? practiceHistory.outcome : ""
    // Whether "Delete all history" waits for the user's confirmation.
    property bool confirmingDelete: false

    implicitHeight: column.implicitHeight + 30
    radius: 14
    color: AppPalette.card

    ColumnLayout {
        id: column
        x: 15
        y: 15
        width: parent.width - 30
        spacing: 10

        T.Switch {
            id: keepSwitch
            objectName: "history-switch"
            Layout.fillWidth: true
            text: Tr.t("记录练习历史")
            checked: section.keeping
            hoverEnabled: true
            // The model holds the choice; the switch shows it.
            onToggled: {
                section.practiceHistory.enabled = checked
                checked = Qt.binding(() => section.keeping)
            }
            implicitHeight: Math.max(34, implicitContentHeight)
            font.pixelSize: AppPalette.body

            indicator: Rectangle {
                x: keepSwitch.width - width
                y: (keepSwitch.height - height) / 2
                implicitWidth: 44
                implicitHeight: 24
                radius: 12
                color: keepSwitch.checked ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.16)
                Rectangle {
                    x: keepSwitch.checked ? parent.width - width - 3 : 3
                    y: 3
                    width: 18
                    height: 18
                    radius: 9
                    color: keepSwitch.checked ? AppPalette.ink : AppPalette.text
                }
                FocusRing {
                    shown: keepSwitch.visualFocus
                }
            }
            contentItem: Text {
                rightPadding: keepSwitch.indicator.width + 12
                text: keepSwitch.text
                font: keepSwitch.font
                color: AppPalette.text
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.checkable: true
            Accessible.checked: checked
            // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
            Accessible.onPressAction: section.practiceHistory.enabled = !section.keeping
            Accessible.onToggleAction: section.practiceHistory.enabled = !section.keeping
        }

        StyledText {
            objectName: "history-explanation"
            Layout.fillWidth: true
            text: Tr.t("开启后，每道题的作答会保存在这台电脑上，只供你自己查看。")
            color: AppPalette.muted
            font.pixelSize: AppPalette.subheadline
            wrapMode: Text.Wrap
        }

        StyledText {
            id: faultNote
            objectName: "history-fault"
            Layout.fillWidth: true
            visible: section.fault !== ""
            text: Tr.t(section.fault)
            color: AppPalette.orange
            font.pixelSize: AppPalette.subheadline
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            onVisibleChanged: if (visible) ScreenReader.announce(faultNote)
        }

        Flow {
            Layout.fillWidth: true
            spacing: 10
            visible: !section.confirmingDelete

            QuietButton {
                objectName: "history-export"
                text: Tr.t("导出…")
                enabled: !section.busy
                // Set on each opening: the dialog's own view reads the folder as it opens.
                onClicked: {
                    exportDialog.currentFolder = section.practiceHistory.exportFolder
                    exportDialog.selectedFile = section.practiceHistory.exportFolder + "/harkwell-history.csv"
                    exportDialog.open()
                }
            }
            QuietButton {
                objectName: "history-delete"
                text: Tr.t("删除全部历史")
                enabled: !section.busy
                onClicked: {
                    section.confirmingDelete = true
                    confirmDelete.forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }

        // Asked once, in place: nothing is removed until the user confirms.
        ColumnLayout {
            objectName: "history-delete-question"
            Layout.fillWidth: true
            visible: section.confirmingDelete
            spacing: 8

            StyledText {
                id: question
                Layout.fillWidth: true
                text: Tr.t("删除全部练习历史？删除后无法恢复。")
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
            }
            Flow {
                Layout.fillWidth: true
                spacing: 10
                QuietButton {
                    id: confirmDelete
                    objectName: "history-delete-confirm"
                    text: Tr.t("删除")
                    onClicked: {
                        section.confirmingDelete = false
                        section.practiceHistory.deleteAll()
                    }
                }
                QuietButton {
                    objectName: "history-delete-cancel"
                    text: Tr.t("取消")
                    onClicked: section.confirmingDelete = false
                }
            }
        }

        StyledText {
            id: outcomeNote
            objectName: "history-outcome"
            Layout.fillWidth: true
            visible: text !== ""
            text: section.busy ? Tr.t("请稍候…") : Tr.t(section.outcome)
            color: AppPalette.muted
            font.pixelSize: AppPalette.subheadline
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            onTextChanged: if (visible && !section.busy) ScreenReader.announce(outcomeNote)
        }
    }

    FileDialog {
        id: exportDialog
        objectName: "history-export-dialog"
        title: Tr.t("导出练习历史")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: [Tr.t("CSV 表格 (*.csv)")]
        acceptLabel: Tr.t("导出")
        rejectLabel: Tr.t("取消")

        onAccepted: section.practiceHistory.exportTo(selectedFile)
    }
}

// SPDX-License-Identifier: MIT
// The question banks that could not be loaded: each file with its first fault, as a JSON
// Pointer into it and a sentence, and the folder it lies in.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Harkwell.UI

Rectangle {
    id: panel

    // Each {file, folder, pointer, sentence, text} of AppModel.bankFailures.
    required property var failures
    // Asked to close (the Done button); the sheet around it handles Escape.
    signal done()

    implicitWidth: 560
    width: 560
    implicitHeight: content.implicitHeight + 40
    color: AppPalette.ink
    radius: 12
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)

    Accessible.role: Accessible.Dialog
    Accessible.name: Tr.t("未能读取的题库")

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            StyledText {
                objectName: "bank-failures-title"
                Layout.fillWidth: true
                text: Tr.t("未能读取的题库")
                font.pixelSize: AppPalette.title
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
            }
            QuietButton {
                objectName: "bank-failures-done"
                text: Tr.t("完成")
                focus: true
                onClicked: panel.done()
            }
        }
        StyledText {
            Layout.fillWidth: true
            text: Tr.t("这些文件已被跳过，其他题库和内置练习照常可用。")
            color: AppPalette.muted
        }
        Divider {
            Layout.fillWidth: true
            strength: 0.3
        }
        Repeater {
            model: panel.failures
            delegate: ColumnLayout {
                id: row
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 4
                // The line names the file, the place in it and the fault, as a checker prints it.
                StyledText {
                    objectName: "bank-failure-" + row.index
                    Layout.fillWidth: true
                    text: row.modelData.text
                    wrapMode: Text.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: AppPalette.caption
                }
                StyledText {
                    Layout.fillWidth: true
                    text: Tr.format("位于 %1", [row.modelData.folder])
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 11
                    color: AppPalette.muted
                }
            }
        }
    }
}

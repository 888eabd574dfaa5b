// SPDX-License-Identifier: MIT
// Language, version, the practice history and the links to the website and the piano
// samples' credits.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Harkwell.Model
import Harkwell.UI

Rectangle {
    id: panel

    // Asked to close (the Done button); the sheet around it handles Escape.
    signal done()

    // The model whose practice history the panel controls; none, no history section.
    property AppModel appModel: null

    readonly property string language: Localization.language

    implicitWidth: 460
    width: 460
    implicitHeight: content.implicitHeight + 40
    color: AppPalette.ink
    radius: 12
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)

    Accessible.role: Accessible.Dialog
    Accessible.name: Tr.t("设置")

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            StyledText {
                objectName: "settings-title"
                Layout.fillWidth: true
                text: Tr.t("设置")
                font.pixelSize: AppPalette.title
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
            }
            T.Button {
                id: doneButton
                objectName: "done-button"
                text: Tr.t("完成")
                font.pixelSize: AppPalette.subheadline
                font.weight: Font.DemiBold
                leftPadding: 14
                rightPadding: 14
                implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(34, implicitContentHeight + topPadding + bottomPadding)
                hoverEnabled: true
                onClicked: panel.done()

                contentItem: Text {
                    text: doneButton.text
                    font: doneButton.font
                    color: AppPalette.accent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
                background: Rectangle {
                    radius: 8
                    color: doneButton.down ? Qt.lighter(AppPalette.card, 1.25) : AppPalette.card
                    border.width: 1
                    border.color: AppPalette.withOpacity(AppPalette.accent, doneButton.hovered ? 0.35 : 0.2)
                    FocusRing {
                        shown: doneButton.visualFocus
                    }
                }
                Accessible.role: Accessible.Button
                Accessible.onPressAction: doneButton.clicked()
                Accessible.name: text
            }
        }

        Divider {
            Layout.fillWidth: true
            strength: 0.3
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignLeft
                implicitWidth: general.implicitWidth + 30
                implicitHeight: general.implicitHeight + 30
                radius: 14
                color: AppPalette.card

                GridLayout {
                    id: general
                    x: 15
                    y: 15
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 12

                    StyledText {
                        text: Tr.t("界面语言")
                        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                    }
                    SegmentedPicker {
                        objectName: "language-picker"
                        value: panel.language
                        segments: [
                            { value: "zh", text: "简体中文", objectName: "language-zh" },
                            { value: "en", text: "English", objectName: "language-en" }
                        ]
                        onPicked: value => Localization.language = value
                        Accessible.role: Accessible.Grouping
                        Accessible.name: Tr.t("界面语言")
                    }
                    StyledText {
                        text: Tr.t("版本")
                        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                    }
                    StyledText {
                        objectName: "version-value"
                        text: AppInfo.version
                        color: AppPalette.muted
                    }
                }
            }

            // The screen has switched all the same; the note says the choice lasts only until
            // the program quits (a read-only home or settings file).
            StyledText {
                id: notSaved
                objectName: "language-not-saved"
                Layout.fillWidth: true
                visible: Localization.saveFailed
                text: Tr.t("界面语言未能保存，下次启动时将恢复为之前的语言。")
                color: AppPalette.orange
                font.pixelSize: AppPalette.subheadline
                Accessible.role: Accessible.AlertMessage
                onVisibleChanged: if (visible) ScreenReader.announce(notSaved)
            }

            HistorySettings {
                objectName: "history-settings"
                Layout.fillWidth: true
                visible: panel.appModel !== null
                practiceHistory: panel.appModel ? panel.appModel.history : null
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: links.implicitHeight + 30
                radius: 14
                color: AppPalette.card

                ColumnLayout {
                    id: links
                    x: 15
                    y: 15
                    width: parent.width - 30
                    spacing: 10

                    LinkButton {
                        objectName: "link-website"
                        text: Tr.t("闻澜官网")
                        address: AppInfo.pageAddress("/", panel.language)
                    }
                    LinkButton {
                        objectName: "link-support"
                        text: Tr.t("技术支持")
                        address: AppInfo.pageAddress("support.html", panel.language)
                    }
                    LinkButton {
                        objectName: "link-contact"
                        text: Tr.t("联系我们")
                        address: AppInfo.pageAddress("contact.html", panel.language)
                    }
                    LinkButton {
                        objectName: "link-credits"
                        text: Tr.t("钢琴采样来源")
                        address: AppInfo.sampleCreditsAddress
                    }
                }
            }
        }
    }
}

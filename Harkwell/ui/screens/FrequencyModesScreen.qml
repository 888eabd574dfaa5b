// SPDX-License-Identifier: MIT
// The choice between the two exercises behind the home screen's frequency card.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Harkwell.Model
import Harkwell.UI

Column {
    id: screen
    required property AppModel appModel
    spacing: 24

    readonly property var exercises: [
        { category: "frequency", title: "频率识别",
          description: "从 100 Hz 到 12 kHz，建立频段的听觉记忆。" },
        { category: "eq", title: "EQ 频段识别",
          description: "同一段乐器素材，听出哪个频段被改变。" }
    ]

    NavigationRow {
        width: parent.width
        appModel: screen.appModel
        status: "频率 / EQ"
        backShortcut: "Esc"
    }

    StyledText {
        width: parent.width
        text: Tr.t("从哪个频段开始？")
        font.pixelSize: AppPalette.largeTitle
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
    }

    StyledText {
        width: parent.width
        text: Tr.t("每道题先听参照，再听目标。揭晓后可以反复对照。")
        color: AppPalette.muted
    }

    AdaptiveGrid {
        width: parent.width
        minimumColumnWidth: 295
        columnSpacing: 18
        rowSpacing: 18
        model: screen.exercises
        delegate: T.AbstractButton {
            id: exerciseCard
            required property var modelData
            objectName: "frequency-mode-" + modelData.category
            text: Tr.t(modelData.title)
            padding: 26
            // Centred vertically when its grid row is taller than its content.
            topPadding: Math.max(padding, (height - implicitContentHeight) / 2)
            bottomPadding: topPadding
            implicitWidth: 295
            implicitHeight: Math.max(140, implicitContentHeight + 2 * padding)
            opacity: down ? 0.85 : 1
            hoverEnabled: true
            onClicked: screen.appModel.chooseCategory(modelData.category)

            contentItem: Column {
                spacing: 14
                StyledText {
                    width: parent.width
                    text: exerciseCard.text
                    font.pixelSize: AppPalette.title2
                }
                StyledText {
                    width: parent.width
                    text: Tr.t(exerciseCard.modelData.description)
                    color: AppPalette.muted
                }
            }
            background: Rectangle {
                radius: 20
                color: exerciseCard.hovered ? Qt.lighter(AppPalette.card, 1.18) : AppPalette.card
                border.width: exerciseCard.hovered ? 1 : 0
                border.color: AppPalette.withOpacity(AppPalette.accent, 0.4)
                FocusRing {
                    shown: exerciseCard.visualFocus
                }
            }
            Accessible.role: Accessible.Button
            Accessible.onPressAction: exerciseCard.clicked()
            Accessible.name: text
            Accessible.description: Tr.t(modelData.description)
        }
    }
}

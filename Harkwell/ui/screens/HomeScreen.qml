// SPDX-License-Identifier: MIT
// The category list: a title block, one card per entry of the question bank and per exercise
// of the banks that were loaded, and a word on the banks that could not be.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Harkwell.Model
import Harkwell.UI

Column {
    id: home
    objectName: "home-screen"
    required property AppModel appModel
    // The sheet naming the banks that could not be loaded.
    readonly property alias failuresSheet: failuresSheet
    spacing: 24

    Column {
        width: parent.width
        spacing: 10
        topPadding: 4
        bottomPadding: 4

        StyledText {
            objectName: "home-title"
            width: parent.width
            text: Tr.t("选择训练")
            font.pixelSize: 34
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }
        StyledText {
            width: parent.width
            text: Tr.t("先聆听，再选择。每轮最多 10 题。")
            color: AppPalette.muted
        }
    }

    // The practice history: the progress screen, and a round of what the user misses most.
    Flow {
        objectName: "home-progress-row"
        width: parent.width
        spacing: 10
        QuietButton {
            objectName: "show-progress"
            text: Tr.t("练习进度")
            onClicked: home.appModel.showProgress()
        }
        QuietButton {
            objectName: "home-weak-spots"
            visible: home.appModel.progress.hasHistory
            text: Tr.t("练习薄弱项 · 全部练习")
            onClicked: home.appModel.practiseWeakSpots(true)
        }
    }

    // Banks that could not be loaded are named in a sheet; the rest works as before.
    RowLayout {
        objectName: "bank-failures-notice"
        width: parent.width
        visible: home.appModel.bankFailureCount > 0
        spacing: 12
        StyledText {
            objectName: "bank-failures-count"
            Layout.fillWidth: true
            text: Tr.format("题库未能读取：%1 个", [home.appModel.bankFailureCount])
            color: AppPalette.muted
        }
        QuietButton {
            id: failuresButton
            objectName: "bank-failures-button"
            text: Tr.t("查看详情")
            Accessible.description: Tr.t("未能读取的题库")
            onClicked: failuresSheet.presented = true
        }
    }

    // The cards as last taken from the model. The banks' cards arrive a moment after the
    // window shows, and the grid then makes all its cards anew: the focused one keeps focus.
    property var cards: []
    Component.onCompleted: cards = Array.from(appModel.categories)
    Connections {
        target: home.appModel
        function onBanksChanged(): void {
            // Banks only ever add cards after the catalog's.
            if (home.appModel.categories.length === grid.count)
                return
            let focusedID = ""
            let reason = Qt.OtherFocusReason
            for (let i = 0; i < grid.count; ++i) {
                const card = grid.itemAt(i) as CategoryCard
                if (card && card.activeFocus) {
                    focusedID = card.categoryID
                    reason = card.focusReason
                }
            }
            home.cards = Array.from(home.appModel.categories)
            for (let i = 0; focusedID !== "" && i < grid.count; ++i) {
                const card = grid.itemAt(i) as CategoryCard
                if (card && card.categoryID === focusedID)
                    card.forceActiveFocus(reason)
            }
        }
    }

    AdaptiveGrid {
        id: grid
        objectName: "category-grid"
        width: parent.width
        minimumColumnWidth: 218
        columnSpacing: 18
        rowSpacing: 14
        model: home.cards
        delegate: CategoryCard {
            required property var modelData
            categoryID: modelData.id
            title: modelData.title
            description: modelData.description
            meta: modelData.meta
            onClicked: home.appModel.openCategory(categoryID)
        }
    }

    Sheet {
        id: failuresSheet
        objectName: "bank-failures-sheet"
        onDismissed: presented = false
        // Back to the button that opened it.
        onClosed: {
            if (failuresButton.visible)
                failuresButton.forceActiveFocus(Qt.TabFocusReason)
        }
        contentItem: BankFailuresPanel {
            objectName: "bank-failures-panel"
            failures: home.appModel.bankFailures
            onDone: failuresSheet.presented = false
        }
    }
}

// SPDX-License-Identifier: MIT
// The category list: a title block and one card per entry of the question bank.
pragma ComponentBehavior: Bound
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: home
    required property AppModel appModel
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

    AdaptiveGrid {
        objectName: "category-grid"
        width: parent.width
        minimumColumnWidth: 218
        columnSpacing: 18
        rowSpacing: 14
        model: home.appModel.categories
        delegate: CategoryCard {
            required property var modelData
            categoryID: modelData.id
            title: modelData.title
            description: modelData.description
            meta: modelData.meta
            onClicked: home.appModel.openCategory(categoryID)
        }
    }
}

// SPDX-License-Identifier: MIT
// The content-filter menu of the single-note exercise: what it shows after a language
// switch, its major and minor groups, and a list that scrolls inside part of the window.
import QtQuick
import QtTest
import Harkwell.Model
import Harkwell.UI

ViewTestCase {
    name: "FilterMenu"

    function openMenu(root) {
        press(root, "category-single")
        const menu = item(root, "content-filter")
        press(root, "content-filter")
        tryCompare(menu.popup, "opened", true)
        return menu
    }

    function listItem(menu, filterID) {
        const list = findChild(menu.popup.contentItem.parent, "filter-list")
        verify(list, "the menu's list")
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const row = list.contentItem.children[i]
            if (row.objectName === "filter-item-" + filterID)
                return row
        }
        return null
    }

    function chooseFromList(root, menu, filterID) {
        const list = findChild(menu.popup.contentItem.parent, "filter-list")
        const index = menu.ordered.findIndex(filter => filter.id === filterID)
        list.positionViewAtIndex(index, ListView.Center)
        waitForRendering(list, 200)
        const row = listItem(menu, filterID)
        verify(row, "a row for " + filterID)
        mouseClick(row, row.width / 2, row.height - 8)
        tryCompare(menu.popup, "visible", false)
    }

    function test_choiceSurvivesALanguageSwitch_data() {
        return [
            { tag: "a major key", filter: "fs-major", chinese: "F♯ 大调", english: "F♯ Major" },
            { tag: "a minor key", filter: "bb-minor", chinese: "B♭ 自然小调", english: "B♭ Natural Minor" },
            { tag: "all major keys", filter: "all-major", chinese: "全部大调", english: "All Major Keys" }
        ]
    }

    function test_choiceSurvivesALanguageSwitch(data) {
        const root = makeRoot("shipped", 815, 665)
        const menu = openMenu(root)
        chooseFromList(root, menu, data.filter)
        compare(root.model.filterID, data.filter)
        compare(menu.displayText, data.chinese)

        rig.storeLanguage("en")
        compare(root.model.filterID, data.filter)
        compare(menu.displayText, data.english)
        compare(menu.currentIndex, menu.ordered.findIndex(filter => filter.id === data.filter))
        rig.storeLanguage("zh")
        compare(menu.displayText, data.chinese)
    }

    function test_keysAreGroupedUnderMajorAndMinor() {
        const root = makeRoot("shipped", 815, 665)
        const menu = openMenu(root)
        const list = findChild(menu.popup.contentItem.parent, "filter-list")
        const headings = {}
        // Grouped: the mixed filter, every major one, then every minor one.
        const filters = menu.ordered
        compare(filters.length, root.model.contentFilters.length)
        const kinds = filters.map(filter => filter.id === "mixed" ? "" : (filter.id.endsWith("-major") ? "major" : "minor"))
        compare(kinds.join(","), [""].concat(Array(13).fill("major"), Array(13).fill("minor")).join(","))
        for (let i = 0; i < filters.length; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const row = listItem(menu, filters[i].id)
            verify(row, "a row for " + filters[i].id)
            const heading = findChild(row, "filter-heading-major") || findChild(row, "filter-heading-minor")
            if (heading && heading.visible)
                headings[filters[i].id] = heading.text
        }
        // One heading over the first filter of each kind, none over the mixed one.
        compare(JSON.stringify(headings), JSON.stringify({ "all-major": "大调", "all-natural-minor": "自然小调" }))

        rig.storeLanguage("en")
        list.positionViewAtIndex(1, ListView.Contain)
        compare(findChild(listItem(menu, "all-major"), "filter-heading-major").text, "Major")
    }

    function test_listScrollsInsideTheWindow_data() {
        return [
            { tag: "default", width: 815, height: 665 },
            { tag: "smallest", width: 470, height: 525 }
        ]
    }

    function test_listScrollsInsideTheWindow(data) {
        // The window itself at the size, so that the list has only the room a user's has.
        const window = Window.window
        const size = { width: window.width, height: window.height }
        window.width = data.width
        window.height = data.height
        tryCompare(window, "height", data.height)
        const root = makeRoot("shipped", data.width, data.height)
        const menu = openMenu(root)
        const popup = menu.popup
        const list = findChild(popup.contentItem.parent, "filter-list")
        verify(popup.height <= menu.Window.height * 0.6 + 1, popup.height + " of " + menu.Window.height)
        verify(list.contentHeight > list.height, "the list scrolls")
        const topLeft = popup.contentItem.mapToItem(null, 0, 0)
        verify(topLeft.y >= 0 && topLeft.y + list.height <= menu.Window.height,
               "inside the window: " + topLeft.y + " + " + list.height)
        // It opens below the field, which stays in sight with its label above it.
        const field = menu.mapToItem(null, 0, 0)
        const label = menu.label.mapToItem(null, 0, 0)
        verify(label.y >= 0, "the label stays in the window: " + label.y)
        verify(topLeft.y >= field.y + menu.height, "the list opens below the field: " + topLeft.y + " " + field.y)
        // It shows that more follows, until the end is reached.
        const more = findChild(list, "filter-more")
        verify(more && more.visible, "a hint of more filters below")

        // The last filter can be reached by the keyboard and chosen.
        const filters = menu.ordered
        for (let i = menu.highlightedIndex; i < filters.length - 1; ++i)
            keyClick(Qt.Key_Down)
        tryVerify(() => list.atYEnd, 2000, "the list scrolled to its end")
        verify(!more.visible, "no hint of more at the end")
        keyClick(Qt.Key_Return)
        tryCompare(popup, "visible", false)
        compare(root.model.filterID, filters[filters.length - 1].id)
        window.width = size.width
        window.height = size.height
    }

    function test_doneButtonAndMenuUseTheProgramsColours() {
        const root = makeRoot("shipped", 815, 665)
        const menu = openMenu(root)
        compare(menu.popup.background.color.toString(), AppPalette.card.toString())
        compare(menu.contentItem.color.toString(), AppPalette.accent.toString())
        keyClick(Qt.Key_Escape)
        tryCompare(menu.popup, "visible", false)

        press(root, "navigation-back")
        press(root, "settings-button")
        const sheet = item(root, "settings-sheet")
        tryCompare(sheet, "opened", true)
        const done = findChild(sheet.contentItem, "done-button")
        compare(done.background.color.toString(), AppPalette.card.toString())
        compare(done.background.radius, 8)
        compare(done.contentItem.color.toString(), AppPalette.accent.toString())
    }
}

// SPDX-License-Identifier: MIT
// The session screen in its frame: the back-and-status row above a card holding the round.
// Nothing is shown until the round has a question.
import QtQuick
import Harkwell.Model
import Harkwell.UI

Item {
    id: frame

    required property AppModel appModel
    property bool compact: false
    property int answerColumns: 2
    property real viewHeight: Infinity

    implicitHeight: container.visible ? container.implicitHeight : 0
    Column {
        id: container
        objectName: "session-container"
        visible: !!frame.appModel.flow.currentQuestion
        width: Math.min(980, parent.width)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        NavigationRow {
            width: parent.width
            appModel: frame.appModel
            status: frame.appModel.roundStatus
            backShortcut: "Esc"
        }

        Rectangle {
            objectName: "session-panel"
            readonly property real inset: frame.compact ? 20 : 36
            width: parent.width
            implicitHeight: sessionScreen.implicitHeight + 2 * inset
            radius: 24
            color: AppPalette.card
            SessionScreen {
                id: sessionScreen
                x: parent.inset
                y: parent.inset
                width: parent.width - 2 * parent.inset
                appModel: frame.appModel
                compact: frame.compact
                answerColumns: frame.answerColumns
                viewHeight: frame.viewHeight
            }
        }
    }
}

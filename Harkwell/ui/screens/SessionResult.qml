// SPDX-License-Identifier: MIT
// Below the answers (above them where the view is too short for both): the verdict and the
// question's label once revealed, and any playback problem.
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: result
    objectName: "result-block"

    required property AppModel appModel
    readonly property RoundState flow: appModel.flow

    visible: flow.hasResult || flow.errorMessage !== ""
    spacing: 4

    StyledText {
        objectName: "verdict-line"
        visible: result.flow.hasResult
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        // Empty until the reveal: a hidden text is still read by accessibility clients.
        text: result.flow.hasResult ? result.appModel.verdict : ""
        font.pixelSize: AppPalette.subheadline
        font.weight: Font.DemiBold
    }
    StyledText {
        objectName: "question-label"
        visible: result.flow.hasResult
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: result.flow.hasResult && result.flow.currentQuestion ? Tr.t(result.flow.currentQuestion.label) : ""
        font.pixelSize: AppPalette.caption
        color: AppPalette.muted
    }
    StyledText {
        objectName: "error-line"
        visible: result.flow.errorMessage !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Tr.t(result.flow.errorMessage)
        font.pixelSize: AppPalette.subheadline
        color: AppPalette.orange
    }
}

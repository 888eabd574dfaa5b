// SPDX-License-Identifier: MIT
// Shown instead of the round once it has ended.
pragma ComponentBehavior: Bound
import QtQuick
import Harkwell.Model
import Harkwell.UI

Column {
    id: summary
    required property AppModel appModel
    spacing: 24

    StyledText {
        objectName: "end-caption"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        // Shown as built, in both languages.
        text: "本轮练习完成 · " + summary.appModel.roundTitle
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 2
        color: AppPalette.accent
    }

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "checkmark.circle"
        size: 65
    }

    StyledText {
        objectName: "end-title"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Tr.t("让耳朵休息一下。")
        font.pixelSize: AppPalette.largeTitle
        Accessible.role: Accessible.Heading
    }

    // The round looked back on: the score, every question with its answers (each row plays
    // that question again) and the round of the questions missed.
    Column {
        id: reviewBlock
        objectName: "round-review"
        readonly property RoundReview review: summary.appModel.review
        width: parent.width
        spacing: 8

        StyledText {
            objectName: "end-score"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.format("答对 %1 / %2 题",
                            [reviewBlock.review.correctCount, reviewBlock.review.questionCount])
            font.pixelSize: AppPalette.title3
            font.weight: Font.DemiBold
            color: AppPalette.accent
            bottomPadding: reviewBlock.review.hasPoints ? 0 : 8
        }

        StyledText {
            objectName: "end-points"
            visible: reviewBlock.review.hasPoints
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.format("得分 %1 / %2", [reviewBlock.review.pointsTotal, reviewBlock.review.pointsPossible])
            font.pixelSize: AppPalette.subheadline
            color: AppPalette.muted
            bottomPadding: 8
        }

        // Whether the round reached the pass mark its bank sets, where it sets one.
        StyledText {
            objectName: "end-pass-mark"
            readonly property int mark: summary.appModel.passMark
            readonly property bool passed: reviewBlock.review.correctCount * 100
                                           >= mark * reviewBlock.review.questionCount
            visible: mark >= 0 && reviewBlock.review.questionCount > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: visible ? Tr.format(passed ? "已达到及格线 %1%" : "未达到及格线 %1%", [mark]) : ""
            font.pixelSize: AppPalette.subheadline
            font.weight: Font.DemiBold
            color: passed ? AppPalette.accent : AppPalette.orange
            bottomPadding: 8
        }

        // Every row at once (a round has at most ten), so all are in the accessibility tree.
        Repeater {
            id: rows
            model: reviewBlock.review.rows
            ReviewRow {
                id: reviewRow
                required property var modelData
                required property int index
                width: reviewBlock.width
                number: modelData.number
                correctLabel: modelData.correctLabel
                answerLabel: modelData.answerLabel
                timedOut: modelData.timedOut
                correct: modelData.correct
                points: modelData.points
                off: modelData.off
                compact: reviewBlock.width < 400
                playing: reviewBlock.review.playingRow === index
                onClicked: reviewBlock.review.replay(index)
                // Past either end of the list, on to the control before or after it.
                onStepped: delta => {
                    const next = rows.itemAt(index + delta)
                    if (next)
                        next.forceActiveFocus(Qt.TabFocusReason)
                    else
                        reviewRow.nextItemInFocusChain(delta > 0).forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }

        StyledText {
            objectName: "review-error"
            visible: reviewBlock.review.errorMessage !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t(reviewBlock.review.errorMessage)
            font.pixelSize: AppPalette.subheadline
            color: AppPalette.orange
        }

        QuietButton {
            objectName: "review-resume"
            visible: reviewBlock.review.errorMessage !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t("继续播放")
            onClicked: reviewBlock.review.replay(reviewBlock.review.failedRow)
        }
    }

    QuietButton {
        objectName: "practise-missed"
        visible: summary.appModel.review.missedCount > 0
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("练习答错的题")
        onClicked: summary.appModel.practiseMissed()
    }

    HistoryOffer {
        width: parent.width
        practiceHistory: summary.appModel.history
    }

    QuietButton {
        objectName: "practise-weak-spots-again"
        visible: summary.appModel.progress.hasHistory
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("练习薄弱项")
        onClicked: summary.appModel.practiseWeakSpots(false)
    }

    PrimaryButton {
        objectName: "start-another-round"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("再听一轮 ↗")
        onClicked: summary.appModel.startRound()
    }

    QuietButton {
        objectName: "end-show-progress"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("练习进度")
        onClicked: summary.appModel.showProgress()
    }

    QuietButton {
        objectName: "back-to-categories"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("返回类别")
        onClicked: summary.appModel.goHome()
    }
}

// SPDX-License-Identifier: MIT
// The actions of the moment in a round: resume after a failure, replay before answering (in
// the practice mode), replay after the reveal and go on. Each calls one operation of the model
// and is enabled by what the round says the user may do.
import QtQuick
import Harkwell.Model
import Harkwell.UI

Row {
    id: actions
    objectName: "action-row"

    required property AppModel appModel
    readonly property RoundState flow: appModel.flow
    readonly property bool hasResult: flow.hasResult
    readonly property bool training: flow.mode === Training.TrainingMode.Training
    readonly property bool lastQuestion: flow.index + 1 === flow.questionCount
    readonly property bool eqQuestion: !!flow.currentQuestion && flow.currentQuestion.isEQ
    // An interval sounds without a reference: its replay is the question again.
    readonly property bool withReference: !flow.currentQuestion || flow.currentQuestion.hasReference

    spacing: 12

    PrimaryButton {
        objectName: "resume-playback"
        visible: actions.flow.canResume
        text: Tr.t("继续播放")
        shortcut: "R"
        onClicked: actions.appModel.playCurrent()
    }
    QuietButton {
        objectName: "listen-again"
        visible: !actions.flow.canResume && !actions.hasResult && actions.training
        enabled: actions.flow.canListenAgain
        text: Tr.t("↻ 再听一次题目")
        shortcut: "R"
        onClicked: actions.appModel.play(Training.PlaybackPurpose.Practice)
    }
    QuietButton {
        objectName: "replay"
        visible: !actions.flow.canResume && actions.hasResult
        enabled: actions.flow.canReplay
        text: actions.eqQuestion ? Tr.t("↻ 重听原始 / EQ 对照")
                                 : actions.withReference ? Tr.t("↻ 重听参照与答案") : Tr.t("↻ 再听一次题目")
        shortcut: "R"
        onClicked: actions.appModel.play(Training.PlaybackPurpose.Review)
    }
    QuietButton {
        objectName: "next-question"
        visible: !actions.flow.canResume && actions.hasResult
        enabled: actions.flow.canGoNext
        text: actions.lastQuestion ? Tr.t("结束练习") : Tr.t("下一题 →")
        shortcut: "Enter"
        onClicked: actions.appModel.nextQuestion()
    }
}

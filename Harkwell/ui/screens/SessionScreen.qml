// SPDX-License-Identifier: MIT
// The running round: progress, phase title, hint, actions, the sound heard, status line,
// answers, result and footer. Every control calls one operation of the model.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Harkwell.Model
import Harkwell.UI

Column {
    id: session

    required property AppModel appModel
    property bool compact: false
    property int answerColumns: 2
    // The height of the view the screen scrolls in.
    property real viewHeight: Infinity

    readonly property RoundState flow: appModel.flow
    readonly property int phase: flow.phase
    readonly property var question: flow.currentQuestion
    readonly property var options: question ? question.options : []
    readonly property bool hasResult: flow.hasResult
    readonly property bool training: flow.mode === Training.TrainingMode.Training

    readonly property string statusLine: {
        if (phase === Training.SessionPhase.Answering && training)
            return Tr.t("不限时 · 可反复聆听")
        if (phase === Training.SessionPhase.Answering) {
            const seconds = flow.secondsLeft(appModel.now)
            return Tr.format("还剩 %1 秒", [seconds])
        }
        return hasResult ? Tr.t("答案已揭晓 · 重听后继续") : Tr.t("听完后选择答案")
    }

    // After the reveal the verdict must show beside the actions, where focus is. Under the
    // answers it is too far from them when the answers are many and the view short: it then
    // moves above the answers. The span compared is the one from the actions to the verdict
    // with the verdict below, which the move does not change.
    readonly property bool resultShown: flow.hasResult || flow.errorMessage !== ""
    readonly property bool verdictAboveAnswers: {
        const span = actionRow.height + soundIdentity.height + statusLine.height + answerGrid.height
            + result.height + 4 * spacing
        return span + 2 * 12 > viewHeight
    }

    spacing: 16

    // 1. Progress through the round.
    T.ProgressBar {
        id: progress
        objectName: "round-progress"
        width: parent.width
        implicitHeight: 6
        from: 0
        to: Math.max(1, session.flow.questionCount)
        // Readers speak a new value at once ("20 percent"); it reaches them once the question
        // has sounded, while the bar itself moves with the question.
        property int heardIndex: -1
        value: heardIndex + 1
        Connections {
            target: session.flow
            function onPhaseChanged(): void {
                const phase = session.flow.phase
                if (phase === Training.SessionPhase.Answering || phase === Training.SessionPhase.Failed)
                    progress.heardIndex = session.flow.index
            }
        }
        background: Rectangle {
            radius: 3
            color: Qt.rgba(1, 1, 1, 0.1)
        }
        contentItem: Item {
            Rectangle {
                width: Math.min(1, (session.flow.index + 1) / progress.to) * parent.width
                height: parent.height
                radius: 3
                color: AppPalette.accent
            }
        }
        Accessible.role: Accessible.ProgressBar
    }

    // 2. Caption, the same in both languages.
    StyledText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "LISTEN & RECOGNIZE"
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 2
        color: AppPalette.accent
    }

    // 3. What is happening now.
    StyledText {
        objectName: "phase-title"
        width: parent.width
        height: 64
        text: Tr.t(session.appModel.phaseTitle)
        font.pixelSize: session.compact ? 23 : 28
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.Fit
        minimumPixelSize: 14
        Accessible.role: Accessible.Heading
    }

    // 4. How to listen to this question.
    StyledText {
        objectName: "question-hint"
        width: parent.width
        height: 72
        text: session.question ? Tr.t(session.question.hint) : ""
        font.pixelSize: AppPalette.subheadline
        color: AppPalette.muted
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.Fit
        minimumPixelSize: Math.floor(AppPalette.subheadline * 0.8)
    }

    // 5. Actions of the moment.
    SessionActions {
        id: actionRow
        anchors.horizontalCenter: parent.horizontalCenter
        appModel: session.appModel
    }

    // 6. What sounds: reference or answer, as the model describes it.
    SoundIdentity {
        id: soundIdentity
        width: parent.width
        flow: session.flow
        compact: session.compact
    }

    // 7. Countdown or what to do next. The interface font's figures are tabular, so every
    // digit of the countdown takes the same width (Qt 6.4 cannot ask for them otherwise).
    StyledText {
        id: statusLine
        objectName: "status-line"
        width: parent.width
        height: 28
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: session.statusLine
        font.pixelSize: AppPalette.subheadline
        color: AppPalette.accent
    }

    // 9, where the view is short: see verdictAboveAnswers.
    Item {
        id: resultAbove
        width: parent.width
        height: result.height
        visible: session.verdictAboveAnswers && session.resultShown
    }

    // 8. The answers; laid out (but invisible) while the question sounds.
    AdaptiveGrid {
        id: answerGrid
        objectName: "answer-grid"
        // Many short answers (every third-octave band, up or down) sit closer, in more columns,
        // an even number of them so that a band's boost and cut share a row.
        readonly property bool dense: session.options.length > 12
        width: parent.width
        columns: dense ? Math.max(session.answerColumns, 2 * Math.floor(width / 200)) : session.answerColumns
        columnSpacing: dense ? 8 : 12
        rowSpacing: dense ? 8 : 12
        rowHeight: dense ? 44 : 64
        model: session.options
        delegate: AnswerButton {
            required property var modelData
            required property int index
            number: index + 1
            optionID: modelData.id
            label: modelData.label
            spoken: modelData.spoken || ""
            compact: session.compact || answerGrid.dense
            marked: session.hasResult && !!session.question && modelData.id === session.question.answer
            chosen: session.hasResult && modelData.id === session.flow.selectedOption
            // Still enabled once revealed, so that Tab reaches the marked answer; pressing one
            // then changes nothing.
            enabled: session.flow.canAnswer || session.hasResult
            opacity: !session.flow.canAnswer && !session.hasResult ? 0 : 1
            Accessible.ignored: opacity === 0
            onClicked: {
                if (session.flow.canAnswer)
                    session.appModel.answer(optionID)
            }
        }
    }

    // 9. Verdict, the question's label, and any playback problem.
    Item {
        id: resultBelow
        width: parent.width
        height: result.height
        visible: !session.verdictAboveAnswers && session.resultShown
    }
    SessionResult {
        id: result
        parent: session.verdictAboveAnswers ? resultAbove : resultBelow
        width: parent.width
        appModel: session.appModel
    }

    // 10. How this kind of round moves on.
    StyledText {
        objectName: "session-footer"
        width: parent.width
        height: Math.max(36, implicitHeight)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: session.training ? Tr.t("可不限次数重听；作答后，手动点击下一题。")
                               : Tr.t("揭晓后留八秒再自动继续；重听时会等声音播放完。")
        font.pixelSize: AppPalette.caption2
        color: AppPalette.muted
    }
}

// SPDX-License-Identifier: MIT
// What a screen reader user hears as the round moves: each message a sighted user reads at that
// moment, spoken once, in words. A screen that opens says what it is (the configuration also its
// round size and what the chosen way of practising means, the end of a round its score); a
// question says its number and what to do once it has sounded; a reveal says the verdict and
// the correct answer; a pause says why. Nothing is spoken while a sound plays: speech over the
// reference or the target masks exactly what the user must judge, so a message waits until the
// sound has ended. Messages are read from the screen as drawn, so they use the same words.
pragma ComponentBehavior: Bound
import QtQuick
import Harkwell.Model
import Harkwell.UI

Item {
    id: narration

    property AppModel model: null
    // Where the screens' texts are looked up by name.
    required property Item content

    // What the reader was given last.
    readonly property string message: region.message

    readonly property RoundState flow: model ? model.flow : null
    readonly property bool sounding: !!model && (model.flow.isPlaying || model.review.playingRow >= 0)
    readonly property int shownScreen: model ? model.shownScreen : Training.ShownScreen.Home

    // Waiting messages, each {key, compose}: composed when spoken, from the screen as it is then.
    property var pending: []
    // Keys of what was spoken this round; a message is never given twice.
    property var spoken: ({})
    property int round: 0

    implicitWidth: 1
    implicitHeight: 1

    // Left to the interpreter (no types): run compiled ahead of time, the walk crashed on the
    // items of a screen that had just been replaced and waited to be deleted.
    function named(node, name) {
        if (!node)
            return null
        if (node.objectName === name)
            return node
        const children = node.children
        for (let i = 0; i < children.length; ++i) {
            const found = named(children[i], name)
            if (found)
                return found
        }
        return null
    }

    // The text an item shows, or nothing if it is hidden.
    function shown(name: string): string {
        const label = named(content, name) as Text
        if (!label || !label.visible)
            return ""
        return label.text
    }

    // Sentences end with the language's full stop and, in English, stand a space apart.
    readonly property string fullStop: Tr.t("。")
    readonly property string sentenceGap: fullStop === "。" ? "" : " "

    // The separators that only space a line out are read as a pause, not as a symbol.
    function spokenForm(text: string): string {
        return Tr.spoken(text).replace(/\s+·\s+/g, Tr.t("，"))
    }

    function sentences(parts: list<string>): string {
        const words = parts.map(part => spokenForm(part)).filter(part => part !== "")
        return words.map(part => /[.?!。？！]$/.test(part) ? part : part + fullStop).join(sentenceGap)
    }

    function queue(key: string, compose: var): void {
        if (spoken[key])
            return
        pending = pending.filter(entry => entry.key !== key).concat([{ key: key, compose: compose }])
        settle.restart()
    }

    // Gives the reader what waits, in one utterance (a second one would cut the first off).
    function flush(): void {
        if (sounding || pending.length === 0)
            return
        const parts = []
        for (const entry of pending) {
            spoken[entry.key] = true
            const text = entry.compose()
            if (text !== "")
                parts.push(text)
        }
        pending = []
        region.say(parts.join(sentenceGap))
    }

    function screenMessage(): string {
        switch (shownScreen) {
        case Training.ShownScreen.Home:
            return sentences([shown("home-title")])
        case Training.ShownScreen.FrequencyModes:
            return sentences([Tr.t("从哪个频段开始？")])
        case Training.ShownScreen.Configuration:
            return sentences([shown("configuration-title"), shown("question-count"), shown("mode-description")])
        case Training.ShownScreen.EndOfRound:
            // The caption is shown as built, in Chinese; an English voice would garble it.
            return sentences([Tr.english ? "" : shown("end-caption"), shown("end-title"), shown("end-score"), shown("end-pass-mark")])
        case Training.ShownScreen.LoadingError:
            return sentences([model ? Tr.t(model.loadingError) : ""])
        case Training.ShownScreen.Progress:
            // The history is read by then: a reading takes milliseconds, the settling longer.
            return sentences([shown("progress-title"), shown("progress-empty-title"), shown("progress-error")])
        }
        return ""
    }

    function questionMessage(): string {
        if (!flow || flow.phase !== Training.SessionPhase.Answering)
            return ""
        const number = flow.index + 1
        const count = flow.questionCount
        return sentences([Tr.format("第 %1 题，共 %2 题", [number, count]), shown("phase-title"), shown("status-line")])
    }

    function resultMessage(): string {
        if (!flow || !flow.hasResult)
            return ""
        const parts = [shown("verdict-line")]
        // A wrong answer says which one was picked, as the marks on the answers show it.
        const question = flow.currentQuestion
        if (question && flow.selectedOption !== "" && flow.selectedOption !== question.answer) {
            const picked = question.options.find(option => option.id === flow.selectedOption)
            if (picked)
                parts.push(Tr.t("你的答案：") + Tr.t(picked.label))
        }
        return sentences(parts)
    }

    function failureMessage(): string {
        if (!flow || flow.errorMessage === "")
            return ""
        return sentences([shown("phase-title"), Tr.t(flow.errorMessage)])
    }

    // A choice changed on the configuration screen after it had opened (what opening it sets
    // is part of the screen's own message).
    function changeOnConfiguration(): bool {
        return shownScreen === Training.ShownScreen.Configuration
               && !pending.some(entry => entry.key.startsWith("screen-"))
    }

    onSoundingChanged: {
        if (!sounding && pending.length > 0)
            settle.restart()
    }
    onShownScreenChanged: {
        // What the last screen had to say is no longer true.
        pending = []
        if (shownScreen === Training.ShownScreen.Session) {
            round += 1
            spoken = {}
            return
        }
        queue("screen-" + shownScreen + "-" + round, screenMessage)
    }

    Connections {
        target: narration.flow
        function onPhaseChanged(): void {
            const flow = narration.flow
            if (narration.shownScreen !== Training.ShownScreen.Session)
                return
            if (flow.phase === Training.SessionPhase.Answering)
                narration.queue("question-" + narration.round + "-" + flow.index, narration.questionMessage)
        }
        function onResultChanged(): void {
            const flow = narration.flow
            if (flow.hasResult && narration.shownScreen === Training.ShownScreen.Session)
                narration.queue("result-" + narration.round + "-" + flow.index, narration.resultMessage)
        }
        function onErrorMessageChanged(): void {
            const flow = narration.flow
            if (flow.errorMessage !== "")
                narration.queue("failure-" + narration.round + "-" + flow.index + "-" + Date.now(),
                                narration.failureMessage)
        }
    }
    Connections {
        target: narration.model
        // On the configuration screen, what a changed choice means.
        function onModeChanged(): void {
            if (narration.changeOnConfiguration())
                narration.queue("mode-" + Date.now(), () => narration.sentences([narration.shown("mode-description")]))
        }
        function onPoolChanged(): void {
            if (narration.changeOnConfiguration())
                narration.queue("pool-" + Date.now(), () => narration.sentences([narration.shown("question-count")]))
        }
    }

    // After the screen has settled and the reader has said where focus landed: the message
    // comes last, so that it is what the user hears.
    Timer {
        id: settle
        interval: 350
        onTriggered: narration.flush()
    }

    LiveRegion {
        id: region
        objectName: "announcements"
    }
}

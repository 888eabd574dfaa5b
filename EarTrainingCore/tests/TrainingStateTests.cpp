// SPDX-License-Identifier: MIT
// The round's state machine: transitions, refusals, tickets, deadlines and scoring.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EarTrainingCore/TrainingState.hpp"

using namespace ear;

namespace {

// Every question has options a, b and c with "b" correct; the id is appended to both display texts
// so the text tests can tell which question is shown.
Question makeQuestion(const std::string& id) {
    Question q;
    q.id = id;
    q.category = TrainingCategory::triad;
    q.notes = std::vector<std::int64_t>{60, 64, 67};
    q.options = {{"a", "大三和弦"}, {"b", "小三和弦"}, {"c", "减三和弦"}};
    q.answer = "b";
    q.referenceDisplay = "C3 参照 " + id;
    q.answerDisplay = "小三和弦 " + id;
    return q;
}

// Questions q0 to q(n-1), all sharing the same options and the same correct answer "b".
std::vector<Question> roundOf(int n) {
    std::vector<Question> questions;
    for (int i = 0; i < n; ++i) questions.push_back(makeQuestion("q" + std::to_string(i)));
    return questions;
}

// Plays the current question with the given purpose to its end at `now`.
void hear(TrainingState& state, PlaybackPurpose purpose, double now) {
    // A full playback cycle with one ticket: reference, target, then finish at `now`; for a
    // question playback the round then waits for an answer with a deadline counted from `now`.
    const auto ticket = state.beginPlayback(purpose);
    // ASSERT_TRUE here leaves only hear itself; the caller keeps running after a refused playback,
    // but the failure is still recorded.
    ASSERT_TRUE(ticket.has_value());
    state.referenceStarted(*ticket);
    state.targetStarted(*ticket);
    state.playbackFinished(*ticket, now);
}

// The tests below expect a normal-mode round built this way to have its answer deadline at now +
// 10.
TrainingState answeringAt(double now, TrainingMode mode = TrainingMode::normal, int questions = 3) {
    TrainingState state;
    state.start(roundOf(questions), mode);
    hear(state, PlaybackPurpose::question, now);
    return state;
}

// Named ways to bring a round into each phase.
struct Setup {
    std::string name;
    SessionPhase phase;
    std::function<TrainingState()> make;
};

// Each factory builds its state from scratch on every call, so an event may change the result
// freely; the matrix checks the declared phase before using it.
std::vector<Setup> setups() {
    using M = TrainingMode;
    using P = SessionPhase;
    return {
        {"home", P::home, [] { return TrainingState(); }},
        {"homeAfterReset", P::home,
         [] {
             auto s = answeringAt(0);
             // Reset after a question was heard; the tests below expect questions and index to
             // survive while the phase returns to home.
             s.reset();
             return s;
         }},
        {"ready", P::ready,
         [] {
             TrainingState s;
             s.start(roundOf(3), M::normal);
             return s;
         }},
        {"preparing", P::preparing,
         [] {
             TrainingState s;
             s.start(roundOf(3), M::normal);
             // The ticket is thrown away; no callback arrives, so the round stays in preparing.
             s.beginPlayback(PlaybackPurpose::question);
             return s;
         }},
        {"reference", P::reference,
         [] {
             TrainingState s;
             s.start(roundOf(3), M::normal);
             // Only the reference callback is delivered, so the round sits in the reference phase.
             s.referenceStarted(*s.beginPlayback(PlaybackPurpose::question));
             return s;
         }},
        {"playing", P::playing,
         [] {
             TrainingState s;
             s.start(roundOf(3), M::normal);
             // targetStarted without a prior referenceStarted is expected to move straight to
             // playing.
             s.targetStarted(*s.beginPlayback(PlaybackPurpose::question));
             return s;
         }},
        {"answering", P::answering, [] { return answeringAt(0); }},
        {"revealed", P::revealed,
         [] {
             auto s = answeringAt(0);
             // "a" is a wrong answer, so the round is revealed with a recorded result.
             s.submit("a", 1);
             return s;
         }},
        {"replaying", P::replaying,
         [] {
             auto s = answeringAt(0);
             s.submit("a", 1);
             // A review playback of the revealed answer, stopped after its reference has started.
             s.referenceStarted(*s.beginPlayback(PlaybackPurpose::review));
             return s;
         }},
        {"failedBeforeAnswer", P::failed,
         [] {
             TrainingState s;
             s.start(roundOf(3), M::normal);
             s.beginPlayback(PlaybackPurpose::question);
             // Failing before any answer leaves no result, so only a question playback may follow.
             s.fail("x");
             return s;
         }},
        {"failedAfterAnswer", P::failed,
         [] {
             auto s = answeringAt(0);
             s.submit("b", 1);
             // Failing after an answer keeps the result, so a review playback may follow.
             s.fail("x");
             return s;
         }},
        {"ended", P::ended,
         [] {
             // A one-question round: advancing after its only answer ends the round.
             auto s = answeringAt(0, M::normal, 1);
             s.submit("b", 1);
             s.advance();
             return s;
         }},
        {"endedEmpty", P::ended,
         [] {
             TrainingState s;
             // An empty round is expected to go straight to ended.
             s.start({}, M::normal);
             return s;
         }},
        {"trainingReady", P::ready,
         [] {
             TrainingState s;
             s.start(roundOf(3), M::training);
             return s;
         }},
        {"trainingAnswering", P::answering, [] { return answeringAt(0, M::training); }},
        {"trainingPractice", P::practiceReplay,
         [] {
             auto s = answeringAt(0, M::training);
             // Practice playback is only granted in training mode while answering.
             s.targetStarted(*s.beginPlayback(PlaybackPurpose::practice));
             return s;
         }},
        {"trainingRevealed", P::revealed,
         [] {
             auto s = answeringAt(0, M::training);
             s.submit("c", 1);
             return s;
         }},
    };
}

// An operation of the matrix test; returns whether it reported success.
struct Event {
    std::string name;
    std::function<bool(TrainingState&)> apply;
};

std::vector<Event> events() {
    // All setups were built at time 0, so 1e6 lies past any answer or reveal deadline they hold.
    constexpr double far = 1e6;
    return {
        {"beginQuestion",
         [](TrainingState& s) { return s.beginPlayback(PlaybackPurpose::question).has_value(); }},
        {"beginReview",
         [](TrainingState& s) { return s.beginPlayback(PlaybackPurpose::review).has_value(); }},
        {"beginPractice",
         [](TrainingState& s) { return s.beginPlayback(PlaybackPurpose::practice).has_value(); }},
        {"submitOption", [](TrainingState& s) { return s.submit("b", 2); }},
        {"submitUnknown", [](TrainingState& s) { return s.submit("z", 2); }},
        {"submitNothing", [](TrainingState& s) { return s.submit(std::nullopt, 2); }},
        {"advance", [](TrainingState& s) { return s.advance(); }},
        {"tickFarLater", [](TrainingState& s) { return s.tick(far); }},
        {"staleCallbacks",
         [](TrainingState& s) {
             // Tickets one below and one above the current generation, and 0; whichever equals the
             // current one is skipped, e.g. 0 in a fresh state. On generation 0, minus one wraps
             // to the largest value, which is still stale. Returning false means every stale
             // callback must leave the record unchanged.
             for (const auto ticket : {s.generation() - 1, s.generation() + 1, std::uint64_t{0}}) {
                 if (ticket == s.generation()) continue;
                 s.referenceStarted(ticket);
                 s.targetStarted(ticket);
                 s.playbackFinished(ticket, far);
             }
             return false;
         }},
    };
}

// The phase a pair must reach and the value its event must return.
struct Outcome {
    SessionPhase phase;
    bool returned;
};

}  // namespace

// Every (phase, event) pair: the listed ones move the round, all others change nothing at all.
TEST(TrainingStateTransitions, FullTable) {
    using P = SessionPhase;
    // Keyed by (setup name, event name); a pair not listed must return false and leave the record
    // equal to its copy.
    const std::map<std::pair<std::string, std::string>, Outcome> moves = {
        {{"ready", "beginQuestion"}, {P::preparing, true}},
        {{"failedBeforeAnswer", "beginQuestion"}, {P::preparing, true}},
        {{"trainingReady", "beginQuestion"}, {P::preparing, true}},
        {{"revealed", "beginReview"}, {P::preparing, true}},
        {{"failedAfterAnswer", "beginReview"}, {P::preparing, true}},
        {{"trainingRevealed", "beginReview"}, {P::preparing, true}},
        {{"trainingAnswering", "beginPractice"}, {P::preparing, true}},
        {{"answering", "submitOption"}, {P::revealed, true}},
        {{"trainingAnswering", "submitOption"}, {P::revealed, true}},
        {{"answering", "submitNothing"}, {P::revealed, true}},
        {{"revealed", "advance"}, {P::ready, true}},
        {{"trainingRevealed", "advance"}, {P::ready, true}},
        // Time-out; the new reveal pause has only just begun.
        {{"answering", "tickFarLater"}, {P::revealed, false}},
        {{"revealed", "tickFarLater"}, {P::ready, true}},
    };
    for (const auto& setup : setups()) {
        for (const auto& event : events()) {
            SCOPED_TRACE(setup.name + " / " + event.name);
            // A fresh state for each pair, so every event starts from the same record.
            TrainingState state = setup.make();
            ASSERT_EQ(state.phase(), setup.phase);
            // The copy is compared with operator== afterwards, so a refused call that touches any
            // part of the record is caught.
            const TrainingState before = state;
            const bool returned = event.apply(state);
            const auto move = moves.find({setup.name, event.name});
            if (move == moves.end()) {
                EXPECT_FALSE(returned);
                EXPECT_TRUE(state == before) << "refused operation changed the record";
            } else {
                EXPECT_EQ(returned, move->second.returned);
                EXPECT_EQ(state.phase(), move->second.phase);
                // Every listed move, even the time-out that returns false, must grow the
                // generation by exactly one.
                EXPECT_EQ(state.generation(), before.generation() + 1);
            }
        }
    }
}

TEST(TrainingStateTransitions, PhaseQueries) {
    // Phases in which audio is in flight; failed and revealed are not among them.
    const std::set<SessionPhase> playing = {SessionPhase::preparing, SessionPhase::reference,
                                            SessionPhase::playing, SessionPhase::replaying,
                                            SessionPhase::practiceReplay};
    for (const auto& setup : setups()) {
        SCOPED_TRACE(setup.name);
        const TrainingState state = setup.make();
        EXPECT_EQ(state.isPlaying(), playing.count(setup.phase) == 1);
        EXPECT_EQ(state.canAnswer(), setup.phase == SessionPhase::answering);
        EXPECT_EQ(state.isRevealed(), setup.phase == SessionPhase::revealed);
    }
}

TEST(TrainingStateTransitions, FailWorksInEveryPhaseAndKeepsResultAndPurpose) {
    for (const auto& setup : setups()) {
        SCOPED_TRACE(setup.name);
        TrainingState state = setup.make();
        const TrainingState before = state;
        // fail is accepted in every phase, including home and ended.
        state.fail("播放未完成");
        EXPECT_EQ(state.phase(), SessionPhase::failed);
        EXPECT_EQ(state.errorMessage(), "播放未完成");
        EXPECT_EQ(state.generation(), before.generation() + 1);
        EXPECT_EQ(state.result(), before.result());
        EXPECT_EQ(state.purpose(), before.purpose());
        EXPECT_EQ(state.questions(), before.questions());
        EXPECT_EQ(state.index(), before.index());
        // fail must clear both deadlines and the reference flag, while keeping result, purpose,
        // questions and index.
        EXPECT_FALSE(state.deadline() || state.revealDeadline() || state.playingReference());
    }
}

TEST(TrainingStateTransitions, StartAndResetFromEveryPhase) {
    for (const auto& setup : setups()) {
        SCOPED_TRACE(setup.name);
        TrainingState state = setup.make();
        const TrainingState before = state;
        // reset keeps questions, index, mode, error message and purpose; only result, deadlines
        // and the reference flag are cleared.
        state.reset();
        EXPECT_EQ(state.phase(), SessionPhase::home);
        EXPECT_EQ(state.generation(), before.generation() + 1);
        EXPECT_FALSE(state.result() || state.deadline() || state.revealDeadline() ||
                     state.playingReference());
        EXPECT_EQ(state.questions(), before.questions());
        EXPECT_EQ(state.index(), before.index());
        EXPECT_EQ(state.mode(), before.mode());
        EXPECT_EQ(state.errorMessage(), before.errorMessage());
        EXPECT_EQ(state.purpose(), before.purpose());

        // A fresh state from the same setup, so start is tested from each phase rather than after
        // the reset above; its generation is still compared with that setup's before + 1.
        state = setup.make();
        const auto questions = roundOf(2);
        state.start(questions, TrainingMode::training);
        EXPECT_EQ(state.phase(), SessionPhase::ready);
        EXPECT_EQ(state.generation(), before.generation() + 1);
        EXPECT_EQ(state.questions(), questions);
        EXPECT_EQ(state.index(), 0);
        EXPECT_EQ(state.mode(), TrainingMode::training);
        // start leaves the purpose as it was.
        EXPECT_EQ(state.purpose(), before.purpose());
        EXPECT_FALSE(state.result() || state.errorMessage() || state.deadline() || state.revealDeadline() ||
                     state.playingReference());
    }
}

TEST(TrainingStateTransitions, EmptyRoundEndsAtOnce) {
    TrainingState state;
    state.start({}, TrainingMode::normal);
    EXPECT_EQ(state.phase(), SessionPhase::ended);
    EXPECT_EQ(state.currentQuestion(), nullptr);
    // beginPlayback returns an empty optional when refused, which EXPECT_FALSE reads as false.
    EXPECT_FALSE(state.beginPlayback(PlaybackPurpose::question));
}

// --- Playback and tickets -----------------------------------------------------------------

struct PurposeCase {
    PlaybackPurpose purpose;
    std::function<TrainingState()> make;
    SessionPhase whileReference;
    SessionPhase whileTarget;
    SessionPhase afterwards;
};

TEST(TrainingStatePlayback, CallbacksFollowThePurpose) {
    // Each purpose's phases while reference and target play and afterwards: a review stays
    // replaying throughout and returns to revealed, a practice stays practiceReplay and returns to
    // answering.
    const std::vector<PurposeCase> cases = {
        {PlaybackPurpose::question,
         [] {
             TrainingState s;
             s.start(roundOf(2), TrainingMode::normal);
             return s;
         },
         SessionPhase::reference, SessionPhase::playing, SessionPhase::answering},
        {PlaybackPurpose::review,
         [] {
             auto s = answeringAt(0);
             s.submit("b", 1);
             return s;
         },
         SessionPhase::replaying, SessionPhase::replaying, SessionPhase::revealed},
        {PlaybackPurpose::practice, [] { return answeringAt(0, TrainingMode::training); },
         SessionPhase::practiceReplay, SessionPhase::practiceReplay, SessionPhase::answering},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.purpose));
        TrainingState state = c.make();
        const auto resultBefore = state.result();
        const auto generationBefore = state.generation();
        const auto ticket = state.beginPlayback(c.purpose);
        ASSERT_TRUE(ticket);
        // The granted ticket is the new generation, one above the previous.
        EXPECT_EQ(*ticket, generationBefore + 1);
        EXPECT_EQ(*ticket, state.generation());
        EXPECT_EQ(state.phase(), SessionPhase::preparing);
        EXPECT_EQ(state.purpose(), c.purpose);
        // Beginning a playback must not touch the recorded result.
        EXPECT_EQ(state.result(), resultBefore);

        state.referenceStarted(*ticket);
        EXPECT_TRUE(state.playingReference());
        EXPECT_EQ(state.phase(), c.whileReference);
        state.targetStarted(*ticket);
        EXPECT_FALSE(state.playingReference());
        EXPECT_EQ(state.phase(), c.whileTarget);
        state.playbackFinished(*ticket, 50);
        EXPECT_EQ(state.phase(), c.afterwards);
        // Callbacks carrying the current ticket change the phase but not the generation.
        EXPECT_EQ(state.generation(), *ticket);
    }
}

TEST(TrainingStatePlayback, GrantedPlaybackClearsTheErrorMessage) {
    TrainingState state;
    state.start(roundOf(2), TrainingMode::normal);
    state.fail("播放已暂停。");
    // From failed before any answer, a question playback is granted and clears the message.
    ASSERT_TRUE(state.beginPlayback(PlaybackPurpose::question));
    EXPECT_FALSE(state.errorMessage());
}

TEST(TrainingStatePlayback, PlaybackFinishedOnlyAfterTheReferenceStillEndsIt) {
    TrainingState state;
    state.start(roundOf(2), TrainingMode::normal);
    const auto ticket = *state.beginPlayback(PlaybackPurpose::question);
    state.referenceStarted(ticket);
    // Finishing without a target callback still ends the playback: answering with the deadline at
    // 3 + 10 = 13.
    state.playbackFinished(ticket, 3);
    EXPECT_FALSE(state.playingReference());
    EXPECT_EQ(state.phase(), SessionPhase::answering);
    EXPECT_EQ(state.deadline(), 13.0);
}

TEST(TrainingStatePlayback, TicketsOfReplacedPlaybacksAreIgnored) {
    TrainingState state;
    state.start(roundOf(2), TrainingMode::normal);
    const auto old = *state.beginPlayback(PlaybackPurpose::question);
    // fail grows the generation, so the first ticket becomes stale.
    state.fail("interrupted");
    const auto current = *state.beginPlayback(PlaybackPurpose::question);
    ASSERT_NE(old, current);
    const TrainingState before = state;
    state.referenceStarted(old);
    state.targetStarted(old);
    state.playbackFinished(old, 1);
    // Callbacks with the stale ticket must leave the record identical.
    EXPECT_TRUE(state == before);
    state.targetStarted(current);
    // The current ticket still works after the stale calls were ignored.
    EXPECT_EQ(state.phase(), SessionPhase::playing);
}

// Generation grows by one for each accepted change of phase and not at all for callbacks, refused
// calls or ticks that do nothing; the run ends home.
TEST(TrainingStatePlayback, GenerationRule) {
    struct Step {
        const char* name;
        std::function<void(TrainingState&)> apply;
        int growth;
    };
    TrainingState state;
    // Captured by reference, so each callback step uses the ticket of the most recent granted
    // playback.
    std::uint64_t ticket = 0;
    // Trace: finished at 0 gives deadline 10; tick 5 does nothing; tick 10 times out and sets the
    // reveal deadline to 18; tick 18 advances to the next question.
    const std::vector<Step> steps = {
        {"start", [](TrainingState& s) { s.start(roundOf(2), TrainingMode::normal); }, 1},
        {"beginPlayback", [&](TrainingState& s) { ticket = *s.beginPlayback(PlaybackPurpose::question); }, 1},
        {"referenceStarted", [&](TrainingState& s) { s.referenceStarted(ticket); }, 0},
        {"targetStarted", [&](TrainingState& s) { s.targetStarted(ticket); }, 0},
        {"playbackFinished", [&](TrainingState& s) { s.playbackFinished(ticket, 0); }, 0},
        {"tick before deadline", [](TrainingState& s) { s.tick(5); }, 0},
        {"refused submit", [](TrainingState& s) { s.submit("nope", 5); }, 0},
        {"tick time-out", [](TrainingState& s) { s.tick(10); }, 1},
        {"refused beginPlayback", [](TrainingState& s) { s.beginPlayback(PlaybackPurpose::question); }, 0},
        {"tick advance", [](TrainingState& s) { s.tick(18); }, 1},
        {"refused advance", [](TrainingState& s) { s.advance(); }, 0},
        {"beginPlayback", [&](TrainingState& s) { ticket = *s.beginPlayback(PlaybackPurpose::question); }, 1},
        {"playbackFinished", [&](TrainingState& s) { s.playbackFinished(ticket, 20); }, 0},
        {"submit", [](TrainingState& s) { s.submit("b", 21); }, 1},
        {"fail", [](TrainingState& s) { s.fail("x"); }, 1},
        {"advance refused in failed", [](TrainingState& s) { s.advance(); }, 0},
        {"beginPlayback review",
         [&](TrainingState& s) { ticket = *s.beginPlayback(PlaybackPurpose::review); }, 1},
        {"playbackFinished review", [&](TrainingState& s) { s.playbackFinished(ticket, 22); }, 0},
        {"advance", [](TrainingState& s) { s.advance(); }, 1},
        {"reset", [](TrainingState& s) { s.reset(); }, 1},
    };
    for (const auto& step : steps) {
        const auto before = state.generation();
        step.apply(state);
        // The expected growth is cast to the unsigned generation type before adding.
        EXPECT_EQ(state.generation(), before + static_cast<std::uint64_t>(step.growth)) << step.name;
    }
    EXPECT_EQ(state.phase(), SessionPhase::home);
}

// --- Answers, deadlines and ticks ---------------------------------------------------------

TEST(TrainingStateAnswers, ScoringInNormalMode) {
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        double at;
        bool accepted;
        std::optional<QuestionResult> result;
    };
    // Heard to its end at t = 100, so the answer deadline is 110.
    const std::vector<Case> cases = {
        {"correct in time", "b", 105, true, QuestionResult{"b", true}},
        {"wrong in time", "a", 109.99, true, QuestionResult{"a", false}},
        {"no selection", std::nullopt, 101, true, QuestionResult{std::nullopt, false}},
        {"correct exactly at the deadline", "b", 110, true, QuestionResult{std::nullopt, false}},
        {"correct after the deadline", "b", 200, true, QuestionResult{std::nullopt, false}},
        {"unknown option", "d", 105, false, std::nullopt},
        {"unknown option after the deadline", "d", 200, false, std::nullopt},
        {"option ids match exactly", "B", 105, false, std::nullopt},
    };
    // Deadline 110: answers at or after it are accepted but recorded as no selection and
    // incorrect; unknown option ids are refused even after the deadline, and ids compare
    // case-sensitively.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh round heard to its end at 100.
        TrainingState state = answeringAt(100);
        ASSERT_EQ(state.deadline(), 110.0);
        const TrainingState before = state;
        EXPECT_EQ(state.submit(c.selected, c.at), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(state == before);
            continue;
        }
        EXPECT_EQ(state.result(), c.result);
        EXPECT_EQ(state.phase(), SessionPhase::revealed);
        EXPECT_FALSE(state.deadline());
        // The reveal pause is 8 seconds from the submit time, e.g. 105 gives 113.
        EXPECT_EQ(state.revealDeadline(), c.at + 8);
        EXPECT_EQ(state.generation(), before.generation() + 1);
    }
}

TEST(TrainingStateAnswers, TrainingModeNeedsASelectionAndSetsNoDeadlines) {
    TrainingState state = answeringAt(100, TrainingMode::training);
    EXPECT_FALSE(state.deadline());
    const TrainingState before = state;
    // Training mode refuses an empty submit and leaves the record unchanged.
    EXPECT_FALSE(state.submit(std::nullopt, 101));
    EXPECT_TRUE(state == before);
    // No deadline: never late.
    EXPECT_TRUE(state.submit("b", 1e9));
    // A very late answer in training mode is still scored as given.
    EXPECT_EQ(state.result(), (QuestionResult{"b", true}));
    EXPECT_FALSE(state.revealDeadline());
}

TEST(TrainingStateAnswers, SubmitNeedsACurrentQuestion) {
    // A failure outside any round still grants a question playback, but there is nothing to answer.
    TrainingState state;
    // fail from home, without any round started.
    state.fail("x");
    hear(state, PlaybackPurpose::question, 0);
    ASSERT_EQ(state.phase(), SessionPhase::answering);
    const TrainingState before = state;
    // With no current question both submits are refused.
    EXPECT_FALSE(state.submit("b", 1));
    EXPECT_FALSE(state.submit(std::nullopt, 1));
    EXPECT_TRUE(state == before);
}

TEST(TrainingStateAnswers, SecondsLeftRoundsUpAndCountsOnlyTheAnswerDeadline) {
    TrainingState state = answeringAt(0);
    // secondsLeft is the time to the answer deadline rounded up, never below 0: at 0.8 the gap 9.2
    // gives 10, at 9.999 the gap 0.001 gives 1, at -5 the gap 15 gives 15.
    const std::vector<std::pair<double, std::int64_t>> cases = {{0.0, 10},  {0.8, 10}, {1.0, 9},  {9.5, 1},
                                                                {9.999, 1}, {10.0, 0}, {12.0, 0}, {-5.0, 15}};
    for (const auto& [now, expected] : cases) EXPECT_EQ(state.secondsLeft(now), expected) << now;

    state.submit("b", 1);
    ASSERT_TRUE(state.revealDeadline());
    // During the reveal pause only the answer deadline counts, so 0 is reported; a state with no
    // deadline also gives 0.
    EXPECT_EQ(state.secondsLeft(1), 0);
    EXPECT_EQ(TrainingState().secondsLeft(0), 0);
}

TEST(TrainingStateAnswers, CustomDurationsAreUsed) {
    TrainingState state;
    // The durations are public fields read when deadlines are set, so they must be changed before
    // the round starts.
    state.answerSeconds = 4;
    state.revealSeconds = 2.5;
    state.start(roundOf(2), TrainingMode::normal);
    hear(state, PlaybackPurpose::question, 10);
    // Finished at 10 with 4 answer seconds: 14; submitted at 11 with 2.5 reveal seconds: 13.5.
    EXPECT_EQ(state.deadline(), 14.0);
    state.submit("a", 11);
    EXPECT_EQ(state.revealDeadline(), 13.5);
}

TEST(TrainingStateTicks, TimeOutThenAdvanceThenEnd) {
    TrainingState state = answeringAt(0, TrainingMode::normal, 2);
    const TrainingState waiting = state;
    // Before the deadline at 10 a tick changes nothing.
    EXPECT_FALSE(state.tick(9.99));
    EXPECT_TRUE(state == waiting);

    // A tick past the deadline times out but returns false; the reveal pause counts from the
    // tick's time, 10.5 + 8 = 18.5, not from the deadline.
    EXPECT_FALSE(state.tick(10.5));
    EXPECT_EQ(state.phase(), SessionPhase::revealed);
    EXPECT_EQ(state.result(), (QuestionResult{std::nullopt, false}));
    EXPECT_EQ(state.revealDeadline(), 18.5);

    const TrainingState pausing = state;
    EXPECT_FALSE(state.tick(18.4));
    EXPECT_TRUE(state == pausing);

    // A tick exactly at the reveal deadline advances and returns true, leaving index 1 with no
    // result.
    EXPECT_TRUE(state.tick(18.5));
    EXPECT_EQ(state.phase(), SessionPhase::ready);
    EXPECT_EQ(state.index(), 1);
    EXPECT_FALSE(state.result() || state.revealDeadline());

    hear(state, PlaybackPurpose::question, 30);
    state.submit("b", 31);
    // The last question was submitted at 31, so its pause ends at 39; advancing past the last
    // question ends the round and returns false.
    EXPECT_FALSE(state.tick(39));
    EXPECT_EQ(state.phase(), SessionPhase::ended);
    EXPECT_EQ(state.index(), 2);
    EXPECT_EQ(state.currentQuestion(), nullptr);
    // With no current question the display falls back to the placeholder.
    EXPECT_EQ(state.displayText(), "？");
}

TEST(TrainingStateTicks, ZeroRevealPauseAdvancesInTheSameTick) {
    TrainingState state;
    state.revealSeconds = 0;
    state.start(roundOf(2), TrainingMode::normal);
    hear(state, PlaybackPurpose::question, 0);
    // With a zero pause one tick at the deadline both times out and advances, returning true.
    EXPECT_TRUE(state.tick(10));
    EXPECT_EQ(state.phase(), SessionPhase::ready);
    EXPECT_EQ(state.index(), 1);
}

TEST(TrainingStateTicks, TrainingModeTicksChangeNothing) {
    for (const auto& setup : setups()) {
        // Only training-mode setups; make is called again below for the state under test.
        if (setup.make().mode() != TrainingMode::training) continue;
        SCOPED_TRACE(setup.name);
        TrainingState state = setup.make();
        const TrainingState before = state;
        // Training mode sets no deadlines, so no tick acts, even at 1e9.
        for (const double now : {0.0, 10.0, 1e9}) EXPECT_FALSE(state.tick(now));
        EXPECT_TRUE(state == before);
    }
}

TEST(TrainingStateTicks, ReplayAfterRevealRestartsTheFullPause) {
    TrainingState state = answeringAt(0);
    state.submit("b", 2);
    // Submitted at 2, the reveal pause ends at 10.
    ASSERT_EQ(state.revealDeadline(), 10.0);
    const auto ticket = *state.beginPlayback(PlaybackPurpose::review);
    // A review playback clears the reveal deadline, so ticks cannot advance mid-replay.
    EXPECT_FALSE(state.revealDeadline());
    EXPECT_FALSE(state.tick(50));
    EXPECT_EQ(state.phase(), SessionPhase::preparing);
    state.referenceStarted(ticket);
    state.targetStarted(ticket);
    // The pause restarts from the finish time given here, 7 + 8 = 15, whatever times earlier ticks
    // used.
    state.playbackFinished(ticket, 7);
    EXPECT_EQ(state.phase(), SessionPhase::revealed);
    EXPECT_EQ(state.revealDeadline(), 15.0);
    EXPECT_EQ(state.result(), (QuestionResult{"b", true}));
}

TEST(TrainingStateTicks, FailAfterRevealReplaysAsReviewAndBeforeAsQuestion) {
    TrainingState revealed = answeringAt(0);
    revealed.submit("a", 1);
    // Failing after a reveal keeps the result.
    revealed.fail("播放已暂停。");
    EXPECT_EQ(revealed.result(), (QuestionResult{"a", false}));
    TrainingState copy = revealed;
    // A question playback is refused once answered; the refused call leaves the copy unchanged.
    EXPECT_FALSE(copy.beginPlayback(PlaybackPurpose::question));
    EXPECT_TRUE(copy == revealed);
    EXPECT_TRUE(revealed.beginPlayback(PlaybackPurpose::review));

    TrainingState early;
    early.start(roundOf(2), TrainingMode::training);
    hear(early, PlaybackPurpose::question, 0);
    // A practice playback is begun and then failed; the purpose stays practice.
    early.beginPlayback(PlaybackPurpose::practice);
    early.fail("播放已暂停。");
    EXPECT_EQ(early.purpose(), PlaybackPurpose::practice);
    // With no result yet, neither review nor practice is granted after the failure; only a
    // question playback is.
    EXPECT_FALSE(early.beginPlayback(PlaybackPurpose::review));
    EXPECT_FALSE(early.beginPlayback(PlaybackPurpose::practice));
    EXPECT_TRUE(early.beginPlayback(PlaybackPurpose::question));
}

TEST(TrainingStateTicks, AdvanceInTrainingModeIsByHand) {
    TrainingState state = answeringAt(0, TrainingMode::training, 2);
    state.submit("b", 1);
    // In training mode advance is the only way on; it returns true when a next question follows.
    EXPECT_TRUE(state.advance());
    EXPECT_EQ(state.index(), 1);
    hear(state, PlaybackPurpose::question, 2);
    state.submit("c", 3);
    // Advancing past the last question ends the round and returns false; a further advance is
    // refused too.
    EXPECT_FALSE(state.advance());
    EXPECT_EQ(state.phase(), SessionPhase::ended);
    EXPECT_EQ(state.index(), 2);
    EXPECT_FALSE(state.advance());
}

// --- Texts --------------------------------------------------------------------------------

TEST(TrainingStateTexts, StatusTitleAndDisplayText) {
    struct Case {
        const char* name;
        std::function<TrainingState()> make;
        std::string title;
        std::string display;
    };
    // The display texts makeQuestion gives q0.
    const std::string referenceText = "C3 参照 q0";
    const std::string answerText = "小三和弦 q0";
    // The reference text shows whenever a reference segment plays; the answer text shows once
    // revealed, during a review's target and after failing with a result; otherwise the
    // placeholder.
    const std::vector<Case> cases = {
        {"home", [] { return TrainingState(); }, "聆听后选择答案", "？"},
        {"ready",
         [] {
             TrainingState s;
             s.start(roundOf(2), TrainingMode::normal);
             return s;
         },
         "聆听后选择答案", "？"},
        {"reference",
         [] {
             TrainingState s;
             s.start(roundOf(2), TrainingMode::normal);
             s.referenceStarted(*s.beginPlayback(PlaybackPurpose::question));
             return s;
         },
         "正在播放参照", referenceText},
        {"playing",
         [] {
             TrainingState s;
             s.start(roundOf(2), TrainingMode::normal);
             s.targetStarted(*s.beginPlayback(PlaybackPurpose::question));
             return s;
         },
         "正在播放题目", "？"},
        {"answering", [] { return answeringAt(0); }, "聆听后选择答案", "？"},
        {"revealed",
         [] {
             auto s = answeringAt(0);
             s.submit("a", 1);
             return s;
         },
         "正确答案", answerText},
        {"replaying reference",
         [] {
             auto s = answeringAt(0);
             s.submit("a", 1);
             s.referenceStarted(*s.beginPlayback(PlaybackPurpose::review));
             return s;
         },
         "正在播放参照", referenceText},
        {"replaying target",
         [] {
             auto s = answeringAt(0);
             s.submit("a", 1);
             s.targetStarted(*s.beginPlayback(PlaybackPurpose::review));
             return s;
         },
         "正确答案", answerText},
        {"practice reference",
         [] {
             auto s = answeringAt(0, TrainingMode::training);
             s.referenceStarted(*s.beginPlayback(PlaybackPurpose::practice));
             return s;
         },
         "正在播放参照", referenceText},
        {"practice target",
         [] {
             auto s = answeringAt(0, TrainingMode::training);
             s.targetStarted(*s.beginPlayback(PlaybackPurpose::practice));
             return s;
         },
         "正在播放题目", "？"},
        {"failed after answer",
         [] {
             auto s = answeringAt(0);
             s.submit("b", 1);
             s.fail("x");
             return s;
         },
         "正确答案", answerText},
        {"reference after reset",
         [] {
             TrainingState s;
             s.start(roundOf(2), TrainingMode::normal);
             s.referenceStarted(*s.beginPlayback(PlaybackPurpose::question));
             // After reset the texts are those of home, even though a reference had started.
             s.reset();
             return s;
         },
         "聆听后选择答案", "？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrainingState state = c.make();
        EXPECT_EQ(state.statusTitle(), c.title);
        EXPECT_EQ(state.displayText(), c.display);
    }
    // The escaped bytes do not depend on how the source file is read, so the literal above must
    // match them exactly.
    EXPECT_EQ(std::string("？"), "\xEF\xBC\x9F");
}

TEST(TrainingStateTexts, RawValues) {
    const std::vector<std::pair<SessionPhase, std::string>> phases = {
        {SessionPhase::home, "home"},
        {SessionPhase::ready, "ready"},
        {SessionPhase::preparing, "preparing"},
        {SessionPhase::reference, "reference"},
        {SessionPhase::playing, "playing"},
        {SessionPhase::answering, "answering"},
        {SessionPhase::revealed, "revealed"},
        {SessionPhase::replaying, "replaying"},
        {SessionPhase::practiceReplay, "practiceReplay"},
        {SessionPhase::failed, "failed"},
        {SessionPhase::ended, "ended"}};
    // Each raw value is spelled like its enumerator.
    for (const auto& [phase, raw] : phases) EXPECT_EQ(rawValue(phase), raw);

    for (const auto mode : {TrainingMode::normal, TrainingMode::training}) {
        // Every mode round-trips through its raw value.
        EXPECT_EQ(trainingModeFromRawValue(rawValue(mode)), mode);
    }
    EXPECT_EQ(rawValue(TrainingMode::training), "training");
    EXPECT_EQ(rawValue(TrainingMode::normal), "normal");
    // The lookup is case-sensitive, and an empty string gives no mode.
    EXPECT_FALSE(trainingModeFromRawValue("Normal"));
    EXPECT_FALSE(trainingModeFromRawValue(""));
}

// --- The round's record of answers ----------------------------------------------------------

namespace {

using Answers = std::vector<std::optional<QuestionResult>>;

// A question whose id tells it apart, answered correctly with "b".
Question numbered(int n) { return makeQuestion("q" + std::to_string(n)); }

}  // namespace

TEST(TrainingStateRecord, StartGivesOneEmptyEntryPerQuestion) {
    // Before any round the record is empty.
    TrainingState state;
    EXPECT_TRUE(state.answers().empty());
    state.start(roundOf(4), TrainingMode::normal);
    EXPECT_EQ(state.answers(), Answers(4));
    EXPECT_EQ(state.correctCount(), 0u);
    EXPECT_TRUE(state.missedQuestions().empty());
    // Starting an empty round empties the record again.
    state.start({}, TrainingMode::normal);
    EXPECT_TRUE(state.answers().empty());
}

// Each step is how one question of a four-question round is met; the record, score and
// missed list must follow, whatever the mode and way of answering.
TEST(TrainingStateRecord, FollowsAnswersAndTimeOutsThroughTheRound) {
    struct Step {
        const char* name;
        std::function<void(TrainingState&, double)> answer;  // from answering, heard at t
        std::optional<QuestionResult> recorded;
    };
    const std::vector<Step> steps = {
        {"right", [](TrainingState& s, double t) { ASSERT_TRUE(s.submit("b", t + 1)); },
         QuestionResult{"b", true}},
        {"wrong", [](TrainingState& s, double t) { ASSERT_TRUE(s.submit("c", t + 1)); },
         QuestionResult{"c", false}},
        {"time-out by tick",
         [](TrainingState& s, double t) {
             s.tick(t + 10);
             ASSERT_EQ(s.phase(), SessionPhase::revealed);
         },
         QuestionResult{std::nullopt, false}},
        {"right but late", [](TrainingState& s, double t) { ASSERT_TRUE(s.submit("b", t + 10)); },
         QuestionResult{std::nullopt, false}},
        {"empty submit", [](TrainingState& s, double t) { ASSERT_TRUE(s.submit(std::nullopt, t + 1)); },
         QuestionResult{std::nullopt, false}},
    };
    // Five rotations of the steps over four questions: each kind of answer meets each position.
    for (std::size_t first = 0; first < steps.size(); ++first) {
        // Positions take steps first, first+1, first+3 and first+2 modulo 5, e.g. first = 0 gives
        // 0, 1, 3, 2; across the five rotations each step lands in each position once.
        const std::vector<std::size_t> order = {first, (first + 1) % steps.size(), (first + 3) % steps.size(),
                                                (first + 2) % steps.size()};
        TrainingState state;
        std::vector<Question> questions;
        for (int i = 0; i < 4; ++i) questions.push_back(numbered(i));
        state.start(questions, TrainingMode::normal);

        Answers expected(4);
        std::size_t right = 0;
        std::vector<Question> missed;
        // now moves on by 100 per question, so deadlines of earlier questions lie far behind.
        double now = 0;
        for (std::size_t position = 0; position < order.size(); ++position) {
            const Step& step = steps[order[position]];
            SCOPED_TRACE(std::string(step.name) + " at " + std::to_string(position));
            hear(state, PlaybackPurpose::question, now);
            EXPECT_EQ(state.answers(), expected) << "hearing a question records nothing";
            step.answer(state, now);
            expected[position] = step.recorded;
            // Every step's recorded value is set, so dereferencing it is sound.
            if (step.recorded->correct) ++right;
            else missed.push_back(questions[position]);
            EXPECT_EQ(state.answers(), expected);
            EXPECT_EQ(state.correctCount(), right);
            EXPECT_EQ(state.missedQuestions(), missed);

            // Replaying the revealed answer, failing and advancing keep the record.
            hear(state, PlaybackPurpose::review, now + 20);
            state.fail("播放已暂停。");
            // After the failure a review is granted because the result is kept.
            hear(state, PlaybackPurpose::review, now + 21);
            EXPECT_EQ(state.answers(), expected);
            // From revealed, advance moves to the next question or, after the last, ends the
            // round.
            state.advance();
            EXPECT_EQ(state.answers(), expected);
            now += 100;
        }
        EXPECT_EQ(state.phase(), SessionPhase::ended);
        EXPECT_EQ(state.correctCount(), right);
        EXPECT_EQ(state.missedQuestions(), missed);
    }
}

TEST(TrainingStateRecord, TrainingModeRecordsAfterPracticeReplays) {
    TrainingState state;
    state.start(roundOf(2), TrainingMode::training);
    hear(state, PlaybackPurpose::question, 0);
    // A practice replay records nothing; the submit at 1e6 is accepted because training mode has
    // no deadline.
    hear(state, PlaybackPurpose::practice, 5);
    EXPECT_EQ(state.answers(), Answers(2));
    ASSERT_TRUE(state.submit("a", 1e6));
    state.advance();
    // Time passed to the next question may go back to 0; nothing requires it to grow.
    hear(state, PlaybackPurpose::question, 0);
    ASSERT_TRUE(state.submit("b", 1));
    EXPECT_EQ(state.answers(), (Answers{QuestionResult{"a", false}, QuestionResult{"b", true}}));
    EXPECT_EQ(state.correctCount(), 1u);
    // The missed list holds the questions themselves, compared by value.
    EXPECT_EQ(state.missedQuestions(), std::vector<Question>{state.questions()[0]});
}

// The record belongs to one round: starting another or going home empties it.
TEST(TrainingStateRecord, StartAndResetClearIt) {
    for (const auto& setup : setups()) {
        SCOPED_TRACE(setup.name);
        TrainingState state = setup.make();
        state.reset();
        // reset keeps the questions but leaves one empty entry per question.
        EXPECT_EQ(state.answers(), Answers(state.questions().size()));
        EXPECT_EQ(state.correctCount(), 0u);
        EXPECT_TRUE(state.missedQuestions().empty());

        state = setup.make();
        state.start(roundOf(3), TrainingMode::normal);
        EXPECT_EQ(state.answers(), Answers(3));
    }

    // A finished round with answers, then each way out.
    const auto played = [] {
        TrainingState s = answeringAt(0, TrainingMode::normal, 2);
        s.submit("a", 1);
        s.advance();
        hear(s, PlaybackPurpose::question, 20);
        s.submit("b", 21);
        s.advance();
        return s;
    };
    TrainingState state = played();
    ASSERT_EQ(state.phase(), SessionPhase::ended);
    ASSERT_EQ(state.correctCount(), 1u);
    ASSERT_EQ(state.missedQuestions().size(), 1u);
    state.reset();
    EXPECT_EQ(state.answers(), Answers(2));
    EXPECT_TRUE(state.missedQuestions().empty());

    state = played();
    const auto missed = state.missedQuestions();
    // Starting a new round from the missed list gives a record of one empty entry.
    state.start(missed, TrainingMode::normal);
    EXPECT_EQ(state.questions(), missed);
    EXPECT_EQ(state.answers(), Answers(1));
}

TEST(TrainingStateRecord, RefusedAnswersRecordNothing) {
    struct Case {
        const char* name;
        std::function<TrainingState()> make;
        std::optional<std::string> selected;
        double at;
    };
    const std::vector<Case> cases = {
        {"unknown option", [] { return answeringAt(0); }, "z", 1},
        {"unknown option after the deadline", [] { return answeringAt(0); }, "z", 50},
        {"nothing in training mode", [] { return answeringAt(0, TrainingMode::training); }, std::nullopt, 1},
        {"second answer",
         [] {
             auto s = answeringAt(0);
             s.submit("a", 1);
             return s;
         },
         "b", 2},
        {"while the question plays",
         [] {
             TrainingState s;
             s.start(roundOf(2), TrainingMode::normal);
             s.targetStarted(*s.beginPlayback(PlaybackPurpose::question));
             return s;
         },
         "b", 1},
        {"after the round",
         [] {
             auto s = answeringAt(0, TrainingMode::normal, 1);
             s.submit("a", 1);
             s.advance();
             return s;
         },
         "b", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrainingState state = c.make();
        const auto before = state.answers();
        EXPECT_FALSE(state.submit(c.selected, c.at));
        EXPECT_EQ(state.answers(), before);
    }
}

TEST(TrainingStateRecord, MissedQuestionsListsARepeatedQuestionOnce) {
    // q0 and q1 each appear twice; a question is missed if any of its positions is missed, and
    // listed once in order of its first miss: q0 at 0, q2 at 3, q1 at 4.
    const std::vector<Question> questions = {numbered(0), numbered(1), numbered(0), numbered(2), numbered(1)};
    // Answers per position: wrong, right, time-out, wrong, wrong.
    const std::vector<std::optional<std::string>> choices = {"a", "b", std::nullopt, "c", "a"};
    TrainingState state;
    state.start(questions, TrainingMode::normal);
    double now = 0;
    for (const auto& choice : choices) {
        hear(state, PlaybackPurpose::question, now);
        ASSERT_TRUE(state.submit(choice, now + 1));
        state.advance();
        now += 100;
    }
    EXPECT_EQ(state.correctCount(), 1u);
    EXPECT_EQ(state.missedQuestions(), (std::vector<Question>{numbered(0), numbered(2), numbered(1)}));
}

// A missed question brought back: only what follows the revealed question may change, the
// answers given so far stay, and the round runs on to its new end.
TEST(TrainingStateRecord, ReplaceUpcomingKeepsThePastAndExtendsTheRecord) {
    // Training mode, so no deadline interferes while the list is changed; the round has three
    // questions.
    auto state = answeringAt(1.0, TrainingMode::training, 3);
    const auto original = state.questions();
    auto longer = original;
    longer.push_back(original[0]);

    // Not while the question is still open.
    EXPECT_FALSE(state.replaceUpcoming(longer));
    ASSERT_TRUE(state.submit(std::string("a"), 2.0));

    // Nor with a different past, nor without the revealed question.
    auto rewritten = longer;
    rewritten[0] = makeQuestion("other");
    const TrainingState before = state;
    // Changing an answered question is refused, as is an empty list; neither call changes the
    // record.
    EXPECT_FALSE(state.replaceUpcoming(rewritten));
    EXPECT_FALSE(state.replaceUpcoming({}));
    EXPECT_EQ(state, before);

    ASSERT_TRUE(state.replaceUpcoming(longer));
    EXPECT_EQ(state.questions(), longer);
    // The record grows to four entries and keeps the wrong answer already given at position 0.
    ASSERT_EQ(state.answers().size(), 4U);
    ASSERT_TRUE(state.answers()[0].has_value());
    EXPECT_FALSE(state.answers()[0]->correct);
    // Replacing the questions leaves the generation as it was.
    EXPECT_EQ(state.generation(), before.generation());
    EXPECT_EQ(state.phase(), SessionPhase::revealed);

    // The remaining q1, q2 and q0 are answered "b" correctly, giving 3 correct beside the wrong
    // first answer.
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(state.advance());
        hear(state, PlaybackPurpose::question, 3.0 + i);
        ASSERT_TRUE(state.submit(std::string("b"), 3.5 + i));
    }
    // Advancing past the fourth question ends the round and returns false.
    EXPECT_FALSE(state.advance());
    EXPECT_EQ(state.phase(), SessionPhase::ended);
    EXPECT_EQ(state.correctCount(), 3U);
}

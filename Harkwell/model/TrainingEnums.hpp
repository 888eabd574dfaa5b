// SPDX-License-Identifier: MIT
// The round's states as QML compares them: each enumeration mirrors one of the program's own
// (same cases, same values) in the capitalised spelling that QML needs to reach a case. The
// raw-value strings of the originals stay where text is stored or exchanged.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "EarTrainingCore/TrainingState.hpp"

namespace harkwell::Training {
Q_NAMESPACE
QML_ELEMENT
// Reached as Training.SessionPhase.Ended: the two kinds of screen share case names.
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// The screen the user navigated to (AppModel::Screen).
enum class AppScreen { Home, FrequencyModes, Configuration, Session, Progress };
Q_ENUM_NS(AppScreen)

// What fills the window below the header: the navigated screen, except that a bank that did
// not load shows its error and a finished round its summary.
enum class ShownScreen { Home, FrequencyModes, Configuration, Session, EndOfRound, LoadingError, Progress };
Q_ENUM_NS(ShownScreen)

enum class SessionPhase {
    Home,
    Ready,
    Preparing,
    Reference,
    Playing,
    Answering,
    Revealed,
    Replaying,
    PracticeReplay,
    Failed,
    Ended
};
Q_ENUM_NS(SessionPhase)

enum class TrainingMode { Normal, Training };
Q_ENUM_NS(TrainingMode)

enum class PlaybackPurpose { Question, Review, Practice };
Q_ENUM_NS(PlaybackPurpose)

#define HARKWELL_SAME_CASE(mirror, original) \
    static_assert(static_cast<int>(mirror) == static_cast<int>(original), #mirror " mirrors " #original)

HARKWELL_SAME_CASE(SessionPhase::Home, ear::SessionPhase::home);
HARKWELL_SAME_CASE(SessionPhase::Ready, ear::SessionPhase::ready);
HARKWELL_SAME_CASE(SessionPhase::Preparing, ear::SessionPhase::preparing);
HARKWELL_SAME_CASE(SessionPhase::Reference, ear::SessionPhase::reference);
HARKWELL_SAME_CASE(SessionPhase::Playing, ear::SessionPhase::playing);
HARKWELL_SAME_CASE(SessionPhase::Answering, ear::SessionPhase::answering);
HARKWELL_SAME_CASE(SessionPhase::Revealed, ear::SessionPhase::revealed);
HARKWELL_SAME_CASE(SessionPhase::Replaying, ear::SessionPhase::replaying);
HARKWELL_SAME_CASE(SessionPhase::PracticeReplay, ear::SessionPhase::practiceReplay);
HARKWELL_SAME_CASE(SessionPhase::Failed, ear::SessionPhase::failed);
HARKWELL_SAME_CASE(SessionPhase::Ended, ear::SessionPhase::ended);
HARKWELL_SAME_CASE(TrainingMode::Normal, ear::TrainingMode::normal);
HARKWELL_SAME_CASE(TrainingMode::Training, ear::TrainingMode::training);
HARKWELL_SAME_CASE(PlaybackPurpose::Question, ear::PlaybackPurpose::question);
HARKWELL_SAME_CASE(PlaybackPurpose::Review, ear::PlaybackPurpose::review);
HARKWELL_SAME_CASE(PlaybackPurpose::Practice, ear::PlaybackPurpose::practice);
HARKWELL_SAME_CASE(ShownScreen::Home, AppScreen::Home);
HARKWELL_SAME_CASE(ShownScreen::FrequencyModes, AppScreen::FrequencyModes);
HARKWELL_SAME_CASE(ShownScreen::Configuration, AppScreen::Configuration);
HARKWELL_SAME_CASE(ShownScreen::Session, AppScreen::Session);

#undef HARKWELL_SAME_CASE

inline SessionPhase mirror(ear::SessionPhase phase) { return static_cast<SessionPhase>(phase); }
inline TrainingMode mirror(ear::TrainingMode mode) { return static_cast<TrainingMode>(mode); }
inline ear::TrainingMode original(TrainingMode mode) { return static_cast<ear::TrainingMode>(mode); }
inline ear::PlaybackPurpose original(PlaybackPurpose purpose) {
    return static_cast<ear::PlaybackPurpose>(purpose);
}

}  // namespace harkwell::Training

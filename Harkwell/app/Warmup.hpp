// SPDX-License-Identifier: MIT
// Work done ahead of the user's first request so that the first sound comes as fast as the
// later ones, started once the window is on screen.
#pragma once

class QQmlApplicationEngine;

namespace harkwell {

// Decodes the piano recordings in the background right after the first frame of the
// engine's window, and then opens the fonts the screens will need (warmUpFonts). Call after
// loading the window.
void warmUpAfterFirstFrame(QQmlApplicationEngine& engine);

// Opens the font engines of every text style of the interface, with their fallback fonts, so
// that the first session screen does not stop to open them. Main thread.
void warmUpFonts();

}  // namespace harkwell

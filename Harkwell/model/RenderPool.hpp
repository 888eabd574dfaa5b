// SPDX-License-Identifier: MIT
// Rendering a question's sound off the main thread, with the samples handed back on it.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell {

// Makes the samples of one part of a question; may throw (any exception is a failed render).
using Renderer =
    std::function<ear::SampleBuffer(const ear::Question& question, bool reference, int sampleRate)>;

// The samples, or nothing when the renderer failed.
using RenderOutcome = std::optional<ear::SampleBuffer>;

// Called on the render thread with the samples as soon as they exist, before they travel back
// to the main thread (whose event loop may be busy with a frame): lets the sound start at once.
using RenderedHook = std::function<void(const ear::SampleBuffer& samples)>;

// Runs renderer(question, reference, 44 100) on a render thread pool and calls `done` on the
// main thread with the outcome; a successful render is first shown to `rendered` (if given) on
// the render thread. A started render always runs to its end; whoever no longer wants it drops
// the outcome. Call on the main thread.
void renderInBackground(Renderer renderer, ear::Question question, bool reference,
                        std::function<void(RenderOutcome)> done, RenderedHook rendered = {});

// Renders started and not yet handed back (main thread; lets tests wait for quiet).
int rendersInFlight();

// Decodes the piano recordings on a render thread, so that the first note played does not
// wait for them. Main thread.
void loadPianoSamplesInBackground();

// Calls `loaded` on the main thread with the recordings that the piano bank had to leave out
// (empty when every one was usable) once loadPianoSamplesInBackground() has run, or soon when it
// already has. Nothing is called once `receiver` is gone. Main thread.
void whenPianoSamplesLoaded(QObject* receiver,
                            std::function<void(const std::vector<std::string>& faults)> loaded);

// Blocks until every render and background load has run to its end. The program calls it
// after its event loop, before returning from main(): a render still running while the
// statics it reads are destroyed would crash at exit. Outcomes are still handed back
// through the event loop, so at exit they are simply never delivered.
void waitForBackgroundWork();

}  // namespace harkwell

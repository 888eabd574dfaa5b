// SPDX-License-Identifier: MIT
// A start without the event loop that says whether the program found everything it needs.
#pragma once

class QQmlApplicationEngine;

namespace harkwell {

// Checks the window the engine has loaded (waiting for its question banks) and its icon and,
// independently of the window, the
// resource directory, the question bank and the piano recordings. Prints one line to standard
// output saying what was found and loaded, and any failure to standard error. Returns the exit
// status: 0 when the window holds a model with the catalog, the icon is there and all
// recordings were read, otherwise 1.
int runStartupCheck(QQmlApplicationEngine& engine);

}  // namespace harkwell

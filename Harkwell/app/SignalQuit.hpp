// SPDX-License-Identifier: MIT
// Ending the program on SIGTERM (the desktop's logout), SIGINT and SIGHUP the same way as
// closing its window: the event loop returns and everything is torn down in order.
#pragma once

namespace harkwell {

// Installs the signal handlers. Call first thing in main(), before anything slow, so that a
// signal that arrives early is caught too; it is held until the event loop runs.
void catchTerminationSignals();

// Quits the application's event loop for every caught signal, also those caught before this
// call. Call once the QCoreApplication exists.
void quitOnTerminationSignals();

}  // namespace harkwell

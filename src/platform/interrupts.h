#pragma once

namespace platform::interrupts {

// The processor's divide-error interrupt: a divide fault in the program's own code calls the
// handler (in the context of the faulting instruction). Put back by restore.
void installDivideErrorHandler(void (*handler)());
void restoreDivideErrorHandler();

// Requests from outside to end the program (SIGINT, SIGTERM, SIGHUP): they are noted and acted on
// where the program polls or waits. Put back by restore.
void installTerminationRequests();
void restoreTerminationRequests();

// The signal number of a pending termination request, or 0.
int pendingTerminationSignal();

}  // namespace platform::interrupts

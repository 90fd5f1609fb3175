#pragma once
#include <span>

namespace platform::interrupts {

// The processor's divide-error interrupt: a divide fault in the program's own code calls the
// handler (in the context of the faulting instruction). Put back by restore.
void installDivideErrorHandler(void (*handler)());
void restoreDivideErrorHandler();

// Requests from outside to end the program: SIGINT, SIGTERM, SIGHUP and every other signal
// whose default action ends the process, but for the program's own faults (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP), which no code can go on from, and SIGXFSZ, which
// the host ignores so that a file too large is a write that fails. A request is noted and
// acted on where the program polls or waits; the first one is kept until forgotten, after the
// handlers are put back too, so that the host can end by its signal once it has given back
// what it holds. SIGHUP ignored when the handlers are installed stays ignored (nohup).
void installTerminationRequests();
void restoreTerminationRequests();

// The signals that are termination requests.
std::span<const int> terminationSignals();

// The signal number of the pending termination request, or 0.
int pendingTerminationSignal();

// A request made from inside: a write that found its reader gone notes SIGPIPE, as the signal
// that the write would have raised. Async-signal-safe, and callable from any thread. A
// SIGPIPE that the process's own write raised is not a request by itself: only a write to an
// output notes one, not a connection of a library's own (the display's).
void noteTerminationRequest(int signal);

// The next run starts with no request pending (a test's machine powered on anew).
void forgetTerminationRequest();

// Called, async-signal-safely, when the first request is noted: the host arms the deadline by
// which the program must have ended. None by default.
void setRequestHook(void (*hook)(int signal));

}  // namespace platform::interrupts

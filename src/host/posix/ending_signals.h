#pragma once

namespace host {

// The signals that end the program, as main takes them before the run makes its first file:
// SIGXFSZ ignored (a file too large is a write that fails, reported as a full disk is); the
// termination requests noted (platform::interrupts), so that the program ends in order; and
// the program's own faults (SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGSYS, SIGTRAP) made to give
// back, in haste, what is held before they do what they would have done.
//
// A request also arms a deadline: a program that has not ended kEndingDeadlineMilliseconds
// after it (a reader that takes nothing holds a write up) gives back in haste and ends by the
// request's signal then, whatever it is doing.
void takeEndingSignals();

inline constexpr int kEndingDeadlineMilliseconds = 900;

// What must be given back even when the program cannot end in order (a fault, the deadline):
// async-signal-safe steps, such as the terminal's modes. At most a few at once.
void giveBackInHaste(void (*step)());
void noLongerInHaste(void (*step)());

// A temporary that has a name (where the file system gives no unnamed one), removed in haste
// too: `name` in the directory `directory` (a descriptor). Returns a slot for forgetTemporary,
// or -1 when none is free.
int rememberTemporary(int directory, const char* name);
void forgetTemporary(int slot);

// End the process by `signal`, its default action: what is held given back in haste first.
// Async-signal-safe.
[[noreturn]] void endBySignal(int signal);

// The last step of main: the program ends by the signal of a termination request that came
// (after it has given back what it held, in order), else with `status`.
int endOfRun(int status);

}  // namespace host

#pragma once

// The ways the program ends other than through a report, for the layers that meet them while it
// runs. Declared here, with raiseRunTimeError, and defined by the layer that owns the ending
// (src/program): they restore what start-up changed, so they know every module.
namespace errors {

// End the program in order: restore what start-up changed and return to DOS, status 0.
[[noreturn]] void endProgram();

// The end of redirected standard input (or of a key script, or a window closed): the same
// ending, status 0.
[[noreturn]] void endAtEndOfInput();

// Let the stand-ins for interrupts act: a termination request (SIGINT, SIGTERM, SIGHUP) ends the
// program cleanly, status 128 + the signal. Called where the program polls or waits; does
// nothing once the ending has begun.
void serviceInterrupts();

}  // namespace errors

#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_layout.h"

namespace host {

// The terminal of standard input and output, taken for the run and always given back as it
// was: its modes (termios), the alternate screen left, the cursor shown. It is given back when
// the session ends, on a suspend (SIGTSTP; taken again and redrawn on SIGCONT), and on a
// signal that would end the process without the program's ending (a crash, SIGQUIT, ...),
// there with async-signal-safe calls only before the signal goes on to do what it would have
// done. One session at a time.
class TerminalSession {
 public:
  // Take the terminal: raw input on standard input, the alternate screen and no cursor on
  // standard output. nullptr with `problem` set when it cannot be taken.
  static std::unique_ptr<TerminalSession> take(std::string& problem);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Give the terminal back now (what is not yet sent is dropped); nothing more is drawn.
  void giveBack();
  bool given() const { return given_; }

  // The size of standard output's terminal (0 x 0 when it tells none).
  static TerminalSize currentSize();

  // Bytes sent before the alternate screen is left, to take away what a graphics protocol
  // keeps apart from the text (at most a few hundred).
  void leaveWith(std::string_view bytes);

  // Output is queued and written as fast as the terminal takes it, never waiting for it.
  void send(std::string_view bytes);
  // Write what the terminal takes now; true when nothing is left.
  bool flush();
  bool drained() const { return queued_.size() == sent_; }
  // A descriptor to poll for room to write, or -1.
  int outputDescriptor() const;
  // Wait until the terminal has taken everything, at most `milliseconds`.
  void drain(int milliseconds);

  // What the terminal sent, read without waiting ("" when nothing came); nullopt when it has
  // gone (hung up).
  std::optional<std::string> read();

  // Whether, since last asked, the terminal's size changed (SIGWINCH), or the program was
  // resumed after a stop and took the terminal again: either way it is to be drawn afresh.
  bool takeSizeChange();
  bool takeResumption();

 private:
  TerminalSession() = default;

  int output_ = -1;  // our own non-blocking open of standard output's terminal, or 1
  std::string queued_;
  std::size_t sent_ = 0;
  bool given_ = false;
};

}  // namespace host

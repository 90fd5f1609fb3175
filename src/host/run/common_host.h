#pragma once
#include <memory>
#include <string>

#include "host/recording/screen_recorder.h"
#include "host/run/options.h"
#include "host/run/progress_line.h"
#include "host/run/run_files.h"
#include "host/shared/key_script.h"
#include "platform/host.h"
#include "program/observer.h"

namespace host {

// What every host does alike: the real standard streams, the console copy on stderr, the key
// script, and, as the program's observer, the frame trace, the screenshot and the recording.
// A host's keyboardPoll ends the run (returns false) once outputFailed().
class CommonHost : public platform::Host, public program::Observer {
 public:
  CommonHost(const Options& options, RunFiles& files);

  int readStandardInput() override;
  void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  void consoleOutput(std::uint8_t byte) override;
  std::unique_ptr<platform::SecondProcessor> startSecondProcessor(void (*work)(void*),
                                                                  void* context) override;
  bool recordsFrames() const override;
  void frameDrawn(const smear::FrameRecord& record) override;
  void endingBegins() override;
  void finish() override;

  // Write out the trace and the recording; the first failure of the run (empty when there
  // was none).
  std::string complete();

  // An output could not be written on (a full disk, a file too large): the run should end.
  bool outputFailed() const;

 protected:
  // Wait until standard input has a byte or its end; false when the wait was given up (a
  // termination request, or the host has ended the input). Reads never block elsewhere.
  virtual bool waitForStandardInput();
  // The run failed although the program ends as it would: the end reports it, status 3.
  void noteFailure(const std::string& failure);
  // Show how far the run has come, on a terminal, for a run of this many frames.
  void showProgress(std::uint64_t totalFrames);

  const Options& options_;
  KeyScript script_;
  std::uint64_t polls_ = 0;
  std::unique_ptr<ProgressLine> progress_;  // none unless shown

 private:
  RunFiles& files_;
  std::unique_ptr<ScreenRecorder> recorder_;
  std::string failure_;
  bool stdoutBroken_ = false;  // nothing more is written to it
  bool stdoutFailed_ = false;  // and that was a failure
  bool stderrIsTerminal_ = false;
};

}  // namespace host

#pragma once
#include <memory>
#include <string>

#include "host/gif_recorder.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/progress_line.h"
#include "platform/host.h"
#include "program/observer.h"

namespace host {

// The run's output files, opened, and so checked, before the first frame.
struct RunFiles {
  OutputFile trace, screenshot, record;
  // Empty on success, else a message naming the path that cannot be written.
  std::string open(const Options& options);
};

// What every host does alike: the real standard streams, the console copy on stderr, the key
// script, and, as the program's observer, the frame trace, the screenshot and the recording.
// A host's keyboardPoll ends the run (returns false) once outputFailed().
class CommonHost : public platform::Host, public program::Observer {
 public:
  CommonHost(const Options& options, RunFiles& files);

  int readStandardInput() override;
  void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  void consoleOutput(std::uint8_t byte) override;
  bool recordsFrames() const override;
  void frameDrawn(const smear::FrameRecord& record) override;
  void endingBegins() override;
  void finish() override;

  // Write out the trace and the recording; the first failure of the run (empty when there
  // was none).
  std::string complete();

  // An output file could not be written on (a full disk): the run should end.
  bool outputFailed() const { return recorder_ && recorder_->failed(); }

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
  std::unique_ptr<GifRecorder> recorder_;
  std::string failure_;
  bool stdoutBroken_ = false;
  bool stderrIsTerminal_ = false;
};

// Power the PC on for this host and run the program to its end. Returns the exit status.
int runProgram(const Options& options, CommonHost& host);

}  // namespace host

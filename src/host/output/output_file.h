#pragma once
#include <atomic>
#include <cstdio>
#include <string>

namespace host {

// Where an output path leads once its links are followed.
struct OutputTarget {
  enum class Kind {
    Descriptor,   // "-" (descriptor 1), or this process's own /proc/self/fd/N: written through it
    InPlace,      // a FIFO, a device, a file of /proc or /sys: opened and written as it is
    RegularFile,  // a file that is or will be: written beside it and put into place
  };
  Kind kind = Kind::RegularFile;
  std::string path;     // the file itself, links followed (InPlace, RegularFile)
  int descriptor = -1;  // Descriptor
  std::string error;    // why nothing can be written there; empty when something can
};

OutputTarget resolveOutput(const std::string& path);

// Whether two output paths lead to one file (or to one that is still to be made) that one of
// them would spoil for the other: a character device such as /dev/null is no such file.
bool sameOutputFile(const std::string& a, const std::string& b);

// An output file, opened when the run starts so that a path that cannot be written is known
// before the first frame. A regular file appears whole or not at all: it is written into a
// temporary with no name in its directory (O_TMPFILE; a named one only where the file system
// has none, removed on every way out), which becomes the file when committed. A new file has
// the mode 0666 less the umask; an existing one keeps its mode and, where permitted, its owner;
// one that the user could not open for writing is refused; one with other links gets the
// finished content in place, so that the links stay. A link is followed and stays. FIFOs,
// devices and descriptors are written as they stand.
//
// What goes wrong on the way is told apart: a full disk or a file too large is a failure, which
// ends the run (failed()); a reader that has gone notes the SIGPIPE request, and a termination
// request that cut a write short leaves the output be: both quietly, the rest of what is
// written then going nowhere.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Empty on success, else a message naming the path.
  std::string open(const std::string& path);
  // Fully buffered; written from one thread at a time.
  std::FILE* stream() const { return file_; }
  const std::string& path() const { return path_; }
  bool isOpen() const { return file_ != nullptr; }

  // A write has failed: nothing more can be written, and the run should end. From any thread.
  bool failed() const { return error_.load(std::memory_order_acquire) != 0; }
  // The message for it: "cannot write 'PATH': why".
  std::string failure() const;

  // Write out what is buffered and put the file in place. Empty on success (or when the output
  // was left be quietly), else a message.
  std::string commit();
  // Give the file up: a temporary goes, an existing file stays as it was.
  void discard();

 private:
  static ssize_t writeStream(void* self, const char* bytes, std::size_t count);
  std::string openRegular(const std::string& target);
  std::string putInPlace();
  std::string copyIntoLinkedFile();
  void close();

  std::string path_;  // as given, for messages
  int fd_ = -1;       // what is written: the temporary, or the output itself
  std::FILE* file_ = nullptr;
  bool regular_ = false;
  int directory_ = -1;               // a regular file's directory
  std::string name_;                 // and its name there
  std::string temporaryName_;        // a named temporary in that directory, or empty
  int temporarySlot_ = -1;           // its slot among those removed in haste
  int linkedFile_ = -1;              // an existing file with other links, written over at the end
  std::atomic<int> error_{0};        // errno of the first write that failed
  std::atomic<bool> leftBe_{false};  // quietly: what is written from now on goes nowhere
};

}  // namespace host

#pragma once
#include <cstdio>
#include <string>

namespace host {

// Where an output path leads once its links are followed.
struct OutputTarget {
  enum class Kind {
    Descriptor,   // "-" (descriptor 1), or this process's own /proc/self/fd/N: written through it
    InPlace,      // a FIFO, a device, another process's descriptor: opened and written as it is
    RegularFile,  // a file that is or will be: written beside it and renamed into place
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
// before the first frame. A regular file appears whole or not at all: it is written under a
// temporary name in its own directory (mode 0666 less the umask, as any new file) and renamed
// into place when committed, the temporary removed if it never is. A link is followed and
// stays. FIFOs, devices and descriptors are written as they stand.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Empty on success, else a message naming the path.
  std::string open(const std::string& path);
  std::FILE* stream() const { return file_; }
  const std::string& path() const { return path_; }
  // Write out what is buffered and put the file in place. Empty on success, else a message.
  std::string commit();
  void discard();
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::string failure(int error) const;

  std::string path_;       // as given, for messages
  std::string target_;     // the file the temporary becomes
  std::string temporary_;  // empty when written in place
  std::FILE* file_ = nullptr;
};

}  // namespace host

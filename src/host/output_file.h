#pragma once
#include <cstdio>
#include <string>

namespace host {

// A file that appears whole or not at all: written under a temporary name beside it and
// renamed into place when committed; removed if it never is.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Empty on success, else a message.
  std::string open(const std::string& path);
  std::FILE* stream() const { return file_; }
  std::string commit();
  void discard();
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::string path_, temporary_;
  std::FILE* file_ = nullptr;
};

}  // namespace host

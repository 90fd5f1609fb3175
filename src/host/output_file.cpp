/*
 * Writes go to a temporary file, which commit renames to the requested path and discard removes. A
 * non-null file_ marks a write in progress, so either call does nothing once the other has run.
 */
#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

OutputFile::~OutputFile() {
  discard();
}

std::string OutputFile::open(const std::string& path) {
  path_ = path;
  // mkstemp replaces the X's in place, leaving the real name here; it lies beside path because
  // rename cannot cross file systems.
  temporary_ = path + ".partial-XXXXXX";
  const int fd = mkstemp(temporary_.data());
  if (fd < 0) {
    return "cannot write '" + path + "': " + std::strerror(errno);
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    return "cannot write '" + path + "': " + std::strerror(error);
  }
  return "";
}

std::string OutputFile::commit() {
  if (file_ == nullptr) return "";
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  // fclose ends the stream even when it fails, so the pointer is cleared either way and the
  // destructor cannot close it again.
  file_ = nullptr;
  if (!flushed || !closed) {
    ::unlink(temporary_.c_str());
    return "cannot write '" + path_ + "': " + std::strerror(error ? error : EIO);
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary_.c_str());
    return "cannot write '" + path_ + "': " + std::strerror(renameError);
  }
  return "";
}

void OutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(temporary_.c_str());
}

}  // namespace host

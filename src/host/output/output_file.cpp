#include "host/output/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <variant>

#include "host/posix/standard_descriptors.h"

namespace host {
namespace {

// Like the system's own path resolution.
constexpr int kMostLinks = 40;

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastPartOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The links in /proc are not names of files but the files themselves (a pipe, a deleted
// file, a socket): they are opened, never followed by name.
bool onProcFileSystem(const std::string& directory) {
  struct statfs info {};
  return statfs(directory.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// N when `link` is this process's /proc/self/fd/N (or /dev/fd/N, /proc/PID/fd/N), else -1.
int ownDescriptor(const std::string& directory, const std::string& link) {
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return -1;
  if (std::string(resolved) != "/proc/" + std::to_string(getpid()) + "/fd") return -1;
  const std::string number = lastPartOf(link);
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::atoi(number.c_str());
}

OutputTarget failed(const std::string& why) {
  OutputTarget t;
  t.error = why;
  return t;
}

OutputTarget descriptorTarget(int fd) {
  if (standardDescriptorWasClosed(fd)) {
    return failed(fd == 0   ? "standard input is closed"
                  : fd == 1 ? "standard output is closed"
                            : "standard error is closed");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return failed(std::strerror(errno));
  if ((flags & O_ACCMODE) == O_RDONLY) return failed("it is open for reading only");
  OutputTarget t;
  t.kind = OutputTarget::Kind::Descriptor;
  t.descriptor = fd;
  return t;
}

// What stands for a file in a comparison: its device and inode when it exists, else the
// absolute name it will have. None for a file that any number of writers share, and for one
// that cannot be written (the check when the run starts tells).
using FileIdentity = std::variant<std::pair<dev_t, ino_t>, std::string>;

std::optional<FileIdentity> identityOf(const std::string& path) {
  const OutputTarget t = resolveOutput(path);
  if (!t.error.empty()) return std::nullopt;
  struct stat info {};
  const bool exists = t.kind == OutputTarget::Kind::Descriptor ? fstat(t.descriptor, &info) == 0
                                                               : stat(t.path.c_str(), &info) == 0;
  // A character device (/dev/null, a terminal) takes each write as it comes, from any number
  // of writers; a regular file or a FIFO would have one output's bytes lost among another's.
  if (exists && S_ISCHR(info.st_mode)) return std::nullopt;
  if (exists) return FileIdentity{std::pair{info.st_dev, info.st_ino}};
  std::error_code error;
  return FileIdentity{
      std::filesystem::weakly_canonical(std::filesystem::absolute(t.path), error).string()};
}

}  // namespace

OutputTarget resolveOutput(const std::string& path) {
  if (path == "-") return descriptorTarget(1);
  std::string current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) return failed(std::strerror(errno));
      // A file still to be made: whether its directory takes it, opening tells.
      OutputTarget t;
      t.path = current;
      return t;
    }
    if (S_ISDIR(info.st_mode)) return failed("it is a directory");
    if (!S_ISLNK(info.st_mode)) {
      OutputTarget t;
      t.kind =
          S_ISREG(info.st_mode) ? OutputTarget::Kind::RegularFile : OutputTarget::Kind::InPlace;
      t.path = current;
      return t;
    }
    const std::string directory = parentOf(current);
    if (const int fd = ownDescriptor(directory, current); fd >= 0) return descriptorTarget(fd);
    if (onProcFileSystem(directory)) {
      OutputTarget t;
      t.kind = OutputTarget::Kind::InPlace;
      t.path = current;
      return t;
    }
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length <= 0) return failed(std::strerror(length < 0 ? errno : ENOENT));
    target.resize(static_cast<std::size_t>(length));
    current = target.front() == '/' ? target : directory + "/" + target;
  }
  return failed(std::strerror(ELOOP));
}

bool sameOutputFile(const std::string& a, const std::string& b) {
  const auto first = identityOf(a), second = identityOf(b);
  return first && second && *first == *second;
}

OutputFile::~OutputFile() {
  discard();
}

std::string OutputFile::failure(int error) const {
  return "cannot write '" + path_ + "': " + std::strerror(error);
}

std::string OutputFile::open(const std::string& path) {
  path_ = path;
  const OutputTarget target = resolveOutput(path);
  if (!target.error.empty()) return "cannot write '" + path + "': " + target.error;
  int fd = -1;
  switch (target.kind) {
    case OutputTarget::Kind::Descriptor:
      // A copy above the standard descriptors, sharing the original's place in the file.
      fd = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
      break;
    case OutputTarget::Kind::InPlace:
      // A FIFO waits here for its reader, as for any program that writes to it.
      fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      break;
    case OutputTarget::Kind::RegularFile:
      // A name of this process's own; one that is taken (left by an earlier process with this
      // number) is passed over.
      for (int attempt = 0; attempt < 100; ++attempt) {
        target_ = target.path;
        temporary_ =
            target_ + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
      }
      if (fd < 0) temporary_.clear();
      break;
  }
  if (fd < 0) return failure(errno);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return failure(error);
  }
  return "";
}

std::string OutputFile::commit() {
  if (file_ == nullptr) return "";
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  int error = errno;
  const bool closed = std::fclose(file_) == 0;
  if (error == 0) error = errno;
  file_ = nullptr;
  const std::string temporary = std::move(temporary_);
  temporary_.clear();
  if (!flushed || !closed) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return failure(error != 0 ? error : EIO);
  }
  if (!temporary.empty() && std::rename(temporary.c_str(), target_.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return failure(renameError);
  }
  return "";
}

void OutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace host

#include "host/output/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <variant>

#include "host/posix/ending_signals.h"
#include "host/posix/standard_descriptors.h"
#include "host/posix/write_all.h"
#include "platform/interrupts.h"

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

// The files of the kernel's own file systems are its settings and reports: no file can be made
// beside them, and one is written as it stands, as any program would.
bool onKernelFileSystem(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
      return true;
    default:
      return false;
  }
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
      t.kind = S_ISREG(info.st_mode) && !onKernelFileSystem(current)
                   ? OutputTarget::Kind::RegularFile
                   : OutputTarget::Kind::InPlace;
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

namespace {

// Like the system's own limit on a name in a directory.
constexpr std::size_t kLongestName = 255;

// A temporary's name beside the file: the file's own, as far as it fits, so that one left by a
// process that was killed says what it was.
std::string temporaryNameFor(const std::string& name, int attempt) {
  const std::string suffix = ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
  return name.substr(0, kLongestName - suffix.size()) + suffix;
}

// The file system has no temporary without a name (O_TMPFILE), or this kernel none at all.
bool unnamedRefused(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A temporary without a name is put in place by linking its /proc/self/fd name.
bool unnamedCanBeLinked() {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

std::string procName(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

OutputFile::~OutputFile() {
  discard();
}

std::string OutputFile::failure() const {
  return "cannot write '" + path_ + "': " + std::strerror(error_.load(std::memory_order_acquire));
}

ssize_t OutputFile::writeStream(void* self, const char* bytes, std::size_t count) {
  auto* file = static_cast<OutputFile*>(self);
  if (file->leftBe_.load(std::memory_order_acquire)) return static_cast<ssize_t>(count);
  // A failure is 0 bytes written, as stdio wants it of these functions (never less).
  if (file->failed()) {
    errno = file->error_.load(std::memory_order_acquire);
    return 0;
  }
  const int error = writeOutput(file->fd_, bytes, count);
  if (error == 0) return static_cast<ssize_t>(count);
  if (error == EPIPE || error == EINTR) {
    // The reader has gone, as SIGPIPE would have said; or the run is ending, and a reader that
    // takes nothing must not hold it up. Neither is a failure to report.
    file->leftBe_.store(true, std::memory_order_release);
    if (error == EPIPE) platform::interrupts::noteTerminationRequest(SIGPIPE);
    return static_cast<ssize_t>(count);
  }
  file->error_.store(error, std::memory_order_release);
  errno = error;
  return 0;
}

std::string OutputFile::open(const std::string& path) {
  discard();
  path_ = path;
  error_.store(0, std::memory_order_release);
  leftBe_.store(false, std::memory_order_release);
  const OutputTarget target = resolveOutput(path);
  if (!target.error.empty()) return "cannot write '" + path + "': " + target.error;
  switch (target.kind) {
    case OutputTarget::Kind::Descriptor:
      // A copy above the standard descriptors, sharing the original's place in the file.
      fd_ = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
      break;
    case OutputTarget::Kind::InPlace:
      // A FIFO waits here for its reader, as for any program that writes to it.
      fd_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      break;
    case OutputTarget::Kind::RegularFile:
      if (std::string error = openRegular(target.path); !error.empty()) {
        close();
        return error;
      }
      break;
  }
  if (fd_ < 0) {
    const int error = errno;
    close();
    return "cannot write '" + path + "': " + std::strerror(error);
  }
  static const cookie_io_functions_t kWrites = {nullptr, writeStream, nullptr, nullptr};
  file_ = fopencookie(this, "w", kWrites);
  if (file_ == nullptr || std::setvbuf(file_, nullptr, _IOFBF, std::size_t{64} << 10) != 0) {
    const int error = errno != 0 ? errno : ENOMEM;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    close();
    return "cannot write '" + path + "': " + std::strerror(error);
  }
  return "";
}

std::string OutputFile::openRegular(const std::string& target) {
  regular_ = true;
  const auto fail = [this](int error) {
    return "cannot write '" + path_ + "': " + std::strerror(error);
  };
  directory_ = ::open(parentOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) return fail(errno);
  name_ = lastPartOf(target);
  struct stat existing {};
  if (fstatat(directory_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    // Refused as any program refuses it: a file the user may not write (write-protected, a
    // program that runs).
    const int writable = openat(directory_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (writable < 0) return fail(errno);
    if (existing.st_nlink > 1) {
      linkedFile_ = writable;
    } else {
      ::close(writable);
    }
  }
  // A temporary with no name goes with the process, however it ends. Read as well, for the
  // copy into a file with other links.
  fd_ = openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0 && linkedFile_ < 0 && !unnamedCanBeLinked()) {
    ::close(fd_);
    fd_ = -1;
    errno = EOPNOTSUPP;
  }
  if (fd_ >= 0) return "";
  if (!unnamedRefused(errno)) return fail(errno);
  // A name of this process's own; one that is taken (left by an earlier process with this
  // number) is passed over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryName_ = temporaryNameFor(name_, attempt);
    fd_ = openat(directory_, temporaryName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temporaryName_.clear();
    return fail(error);
  }
  temporarySlot_ = rememberTemporary(directory_, temporaryName_.c_str());
  return "";
}

std::string OutputFile::commit() {
  if (file_ == nullptr) return "";
  std::fflush(file_);
  std::fclose(file_);
  file_ = nullptr;
  std::string result;
  if (failed()) {
    result = failure();
  } else if (regular_ && !leftBe_.load(std::memory_order_acquire)) {
    result = putInPlace();
  }
  close();
  return result;
}

std::string OutputFile::putInPlace() {
  const auto fail = [this](int error) {
    return "cannot write '" + path_ + "': " + std::strerror(error);
  };
  if (linkedFile_ >= 0) return copyIntoLinkedFile();
  // The file it replaces keeps its owner (where the user may give it: root, or the group for
  // one of the user's groups) and its mode, set after the owner, which clears set-id bits.
  struct stat replaced {};
  if (fstatat(directory_, name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(replaced.st_mode)) {
    if ((replaced.st_uid != geteuid() || replaced.st_gid != getegid()) &&
        fchown(fd_, replaced.st_uid, replaced.st_gid) != 0) {
      [[maybe_unused]] const int groupOnly = fchown(fd_, static_cast<uid_t>(-1), replaced.st_gid);
    }
    fchmod(fd_, replaced.st_mode & 07777);
  }
  if (!temporaryName_.empty()) {
    if (renameat(directory_, temporaryName_.c_str(), directory_, name_.c_str()) != 0) {
      return fail(errno);
    }
    forgetTemporary(temporarySlot_);
    temporarySlot_ = -1;
    temporaryName_.clear();
    return "";
  }
  // A new file is the temporary itself, linked; an existing one is replaced by a rename, which
  // needs a name for the temporary for that moment.
  const std::string self = procName(fd_);
  if (linkat(AT_FDCWD, self.c_str(), directory_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return "";
  if (errno != EEXIST) return fail(errno);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string named = temporaryNameFor(name_, attempt);
    if (linkat(AT_FDCWD, self.c_str(), directory_, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return fail(errno);
    }
    temporaryName_ = named;
    temporarySlot_ = rememberTemporary(directory_, temporaryName_.c_str());
    if (renameat(directory_, named.c_str(), directory_, name_.c_str()) != 0) return fail(errno);
    forgetTemporary(temporarySlot_);
    temporarySlot_ = -1;
    temporaryName_.clear();
    return "";
  }
  return fail(EEXIST);
}

// The finished content written over the file's own, which its other names share. Room for it
// is had first, so that a full disk leaves the file as it was.
std::string OutputFile::copyIntoLinkedFile() {
  const auto fail = [this](int error) {
    return "cannot write '" + path_ + "': " + std::strerror(error);
  };
  struct stat written {};
  if (fstat(fd_, &written) != 0) return fail(errno);
  const off_t size = written.st_size;
  if (size > 0 && fallocate(linkedFile_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return fail(errno);
  }
  off_t from = 0, to = 0;
  while (from < size) {
    const ssize_t n =
        copy_file_range(fd_, &from, linkedFile_, &to, static_cast<std::size_t>(size - from), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return fail(errno);
    }
    // Between file systems that cannot copy for us: by hand.
    char buffer[1 << 16];
    while (from < size) {
      const ssize_t got = pread(fd_, buffer, sizeof buffer, from);
      if (got <= 0) return fail(got < 0 ? errno : EIO);
      if (const int error = writeOutput(linkedFile_, buffer, static_cast<std::size_t>(got));
          error != 0) {
        return fail(error);
      }
      from += got;
    }
    to = from;
  }
  if (ftruncate(linkedFile_, size) != 0) return fail(errno);
  return "";
}

void OutputFile::discard() {
  if (file_ != nullptr) {
    // What stdio still holds goes nowhere.
    leftBe_.store(true, std::memory_order_release);
    std::fclose(file_);
    file_ = nullptr;
  }
  close();
}

void OutputFile::close() {
  // A named temporary still there was never put in place.
  if (!temporaryName_.empty() && directory_ >= 0) unlinkat(directory_, temporaryName_.c_str(), 0);
  temporaryName_.clear();
  forgetTemporary(temporarySlot_);
  temporarySlot_ = -1;
  for (int* fd : {&fd_, &directory_, &linkedFile_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  regular_ = false;
}

}  // namespace host

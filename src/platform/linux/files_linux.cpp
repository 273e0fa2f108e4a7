// Whole-file reading and crash-safe replacement on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/platform.hpp"
#include "platform/prepared_file.hpp"
#include "platform/linux/errno_status.hpp"
#include "util/secure_random.hpp"

namespace vorn::platform {
namespace {

// write may take only part of the bytes, so the view is cut by what was taken and the loop goes
// on: after 4096 of 10000 bytes, 5904 remain. On false, errno is still that of the failed write,
// and callers report it. Empty input succeeds without a system call.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// The overload with an error code does not throw when the configured temp folder is missing or is
// not a folder; the result is then /tmp.
std::filesystem::path temp_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : folder;
}

std::optional<std::filesystem::path> user_local_data_folder() { return std::nullopt; }

// Grows the path one component at a time: "/a/b" tries "/", "/a" and "/a/b". Folders that already
// exist keep their permissions; only new ones are made with 0700.
Status create_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return errno_status(errno, "create folder", partial);
  }
  // EEXIST also comes back when the name is a plain file, so only this last look proves that a
  // folder is there. stat follows links, so a link to a folder is accepted.
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) return errno_status(errno, "create folder", folder);
  if (!S_ISDIR(facts.st_mode)) return errno_status(ENOTDIR, "create folder", folder);
  return Status::ok();
}

// Entries of another user, and kinds other than folder and regular file, are left as they are and
// still give ok. O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
Status make_owner_only(const std::filesystem::path& entry) {
  // Opened without following a link, so a planted link never redirects the chmod.
  const int fd = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno_status(errno, "open", entry);
  struct stat facts {};
  Status status = Status::ok();
  if (::fstat(fd, &facts) != 0) {
    status = errno_status(errno, "examine", entry);
  } else if (facts.st_uid == ::geteuid() && (S_ISDIR(facts.st_mode) || S_ISREG(facts.st_mode))) {
    const mode_t wanted = S_ISDIR(facts.st_mode) ? 0700 : 0600;
    // The mask includes the setuid, setgid and sticky bits, so a folder with 02700 is brought back
    // to 0700 too. An entry that already has the wanted mode is not touched.
    if ((facts.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
      status = errno_status(errno, "change permissions of", entry);
    }
  }
  ::close(fd);
  return status;
}

// With `create` false a missing folder is an error. With it true a folder that exists already is
// taken over, but only if it passes the same checks as a new one.
Result<std::filesystem::path> private_temp_folder(const std::string& name, bool create) {
  const std::filesystem::path folder = temp_folder() / name;
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return errno_status(errno, "create folder", folder);
  }
  // The temp folder is shared: anyone may have made this name first.
  struct stat facts {};
  // lstat looks at the name itself: a symbolic link is not a folder here and is refused, even if
  // it leads to a private one.
  if (::lstat(folder.c_str(), &facts) != 0) return errno_status(errno, "examine", folder);
  // 077 covers all group and other bits: 0700 passes, while 0750 leaves 050 and is refused.
  if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid() || (facts.st_mode & 077) != 0) {
    return Status::error(Status::Kind::kPermissionDenied,
                         "use folder " + folder.string() + ": not a private folder of this user");
  }
  return folder;
}

namespace {

// Takes over `fd` and closes it on success and on failure, so callers must not close it again.
Result<std::string> read_open_file(int fd, const std::filesystem::path& file) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno before the message is built.
      const int error = errno;
      ::close(fd);
      return errno_status(error, "read", file);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_status(errno, "open", file);
  return read_open_file(fd, file);
}

// The checks are made on the open descriptor, not on the path, so the file examined is the file
// read even if the name is given to another one meanwhile. O_NONBLOCK lets a FIFO reach the check
// for a regular file instead of blocking the open.
Result<std::string> read_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // With O_NOFOLLOW, a link as the last component fails with ELOOP; it is passed on as EPERM, the
  // code for an operation not permitted.
  if (fd < 0) return errno_status(errno == ELOOP ? EPERM : errno, "open", file);
  struct stat facts {};
  std::string refusal;
  if (::fstat(fd, &facts) != 0) {
    refusal = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISREG(facts.st_mode)) {
    refusal = "is not a regular file";
  } else if (facts.st_uid != ::geteuid()) {
    refusal = "belongs to another user (uid " + std::to_string(facts.st_uid) + ")";
  } else if ((facts.st_mode & 077) != 0) {
    // Each group of three bits becomes one octal digit: mode 0644 is printed as 6, 4 and 4.
    refusal = "can be read or changed by other users (mode " + std::to_string((facts.st_mode >> 6) & 7) +
              std::to_string((facts.st_mode >> 3) & 7) + std::to_string(facts.st_mode & 7) + ")";
  }
  if (!refusal.empty()) {
    ::close(fd);
    return Status::error(Status::Kind::kPermissionDenied, "refused " + file.string() + ": it " + refusal);
  }
  return read_open_file(fd, file);
}

Result<PreparedFile> PreparedFile::write(const std::filesystem::path& file, std::string_view bytes,
                                         FileAccess access) {
  return write_pieces(file, [bytes](const Pieces& put) { return put(bytes); }, access);
}

// The temporary lies in the target's own folder, so the later rename stays within one folder and
// can replace the target in one step. On success the returned object owns both the temporary and
// the folder descriptor.
Result<PreparedFile> PreparedFile::write_pieces(const std::filesystem::path& file,
                                                const std::function<Status(const Pieces&)>& make, FileAccess access) {
  const std::string tag = random_text(system_random(), 12, "abcdefghijklmnopqrstuvwxyz0123456789");
  // A bare file name has an empty parent path, which open would reject; "." stands for the current
  // folder.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const std::string name = file.filename().string() + ".tmp-" + tag;
  const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno_status(errno, "open folder", parent);
  // The umask still narrows this: with 022, 0666 becomes 0644.
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0666;
  // O_EXCL makes the call fail if the name exists, even as a symbolic link, so no existing file is
  // ever written into.
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    const Status failed = errno_status(errno, "create", parent / name);
    ::close(folder);
    return failed;
  }
  // `make` may put any number of pieces. It has to return the status of a failed one, because only
  // its result decides whether the file counts as complete.
  Status status = make([&](std::string_view piece) {
    return write_all(fd, piece) ? Status::ok() : errno_status(errno, "write", parent / name);
  });
  // The content must reach the disk before commit renames it; otherwise a power cut could leave
  // the final name on a file with missing data.
  if (status.is_ok() && ::fsync(fd) != 0) status = errno_status(errno, "flush", parent / name);
  // close can report a late write error, so it counts too, but it does not replace an earlier
  // failure.
  if (::close(fd) != 0 && status.is_ok()) status = errno_status(errno, "close", parent / name);
  if (!status.is_ok()) {
    ::unlinkat(folder, name.c_str(), 0);
    ::close(folder);
    return status;
  }
  return PreparedFile(file, name, folder);
}

// The view given to `take` points into a buffer that the next read overwrites, so it is valid only
// during that call. Pieces are at most 1 MiB.
Status PreparedFile::read_back(const std::function<void(std::string_view)>& take) const {
  if (temporary_.empty()) return Status::invalid("read " + file_.string() + ": nothing prepared");
  const int fd = ::openat(folder_, temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno_status(errno, "open", temporary_);
  std::string buffer(1 << 20, '\0');
  Status status = Status::ok();
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = errno_status(errno, "read", temporary_);
    if (n <= 0) break;
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return status;
}

// The source is left with an empty name and -1, so its destructor neither deletes the temporary
// nor closes the folder that now belong here.
PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : file_(std::move(other.file_)),
      temporary_(std::exchange(other.temporary_, {})),
      folder_(std::exchange(other.folder_, -1)) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
  if (this != &other) {
    // What this object had prepared but not committed is deleted before it takes over the other's.
    discard();
    file_ = std::move(other.file_);
    temporary_ = std::exchange(other.temporary_, {});
    folder_ = std::exchange(other.folder_, -1);
  }
  return *this;
}

PreparedFile::~PreparedFile() { discard(); }

// The unlink needs the folder descriptor and so comes before the close. A second call finds an
// empty name and -1 and does nothing.
void PreparedFile::discard() {
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

// Works once: after the rename the object is empty, and another call returns the "nothing
// prepared" status.
Status PreparedFile::commit() {
  if (temporary_.empty()) return Status::invalid("commit " + file_.string() + ": nothing prepared");
  const std::filesystem::path parent = file_.has_parent_path() ? file_.parent_path() : ".";
  // By the file's path, not the folder written in: if that folder was moved away
  // meanwhile, the file must not land there.
  const std::filesystem::path temporary = parent / temporary_;
  Status status = Status::ok();
  // A null times argument sets both times to now, so the file carries the time of the commit
  // rather than that of its last write.
  if (::utimensat(folder_, temporary_.c_str(), nullptr, 0) != 0) {
    status = errno_status(errno, "stamp", temporary);
  } else if (::rename(temporary.c_str(), file_.c_str()) != 0) {
    status = errno_status(errno, "rename", temporary);
  }
  // A failed rename keeps the temporary, still readable, until this object goes.
  if (!status.is_ok()) return status;
  // With the name cleared, discard only closes the folder descriptor.
  temporary_.clear();
  discard();
  // Make the rename itself durable: until the folder is flushed, a power cut may
  // bring back the old name (or none), and callers prune old files on our word.
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on an error no longer means that the old file is in place: the rename is done, and
  // only its durability is in doubt.
  if (dir < 0) return errno_status(errno, "open folder", parent);
  // EINVAL: the file system has no folder flush; its renames are as durable as it gets.
  if (::fsync(dir) != 0 && errno != EINVAL) status = errno_status(errno, "flush folder", parent);
  ::close(dir);
  return status;
}

// If the rename fails, the destructor of `prepared` deletes the temporary and the old file stays
// untouched.
Status replace_file_atomically(const std::filesystem::path& file, std::string_view bytes, FileAccess access) {
  Result<PreparedFile> prepared = PreparedFile::write(file, bytes, access);
  if (!prepared.is_ok()) return prepared.status();
  return prepared.value().commit();
}

Status append_to_file_durably(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_status(errno, "open", file);
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) {
    const Status failed = errno_status(errno, "examine", file);
    ::close(fd);
    return failed;
  }
  Status status = Status::ok();
  if (!write_all(fd, bytes)) {
    status = errno_status(errno, "append to", file);
    // A half-written line would break every line after it: take it back.
    (void)::ftruncate(fd, facts.st_size);
  } else if (::fdatasync(fd) != 0) {
    status = errno_status(errno, "flush", file);
  }
  if (::close(fd) != 0 && status.is_ok()) status = errno_status(errno, "close", file);
  if (!status.is_ok() || facts.st_size != 0) return status;
  // A new file's name is durable only once its folder is flushed.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno_status(errno, "open folder", parent);
  if (::fsync(dir) != 0 && errno != EINVAL) status = errno_status(errno, "flush folder", parent);
  ::close(dir);
  return status;
}

}  // namespace vorn::platform

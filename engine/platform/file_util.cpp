/*
 * Reads and replaces whole files through plain POSIX calls, and moves a file aside by renaming it.
 * Failures leave in different ways: the reader returns false with a text, the atomic writer throws
 * through Fail, and KeepAside returns an empty string. The writer asks a shared test hook before
 * each chunk.
 */
#include "engine/platform/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/platform/platform.h"

namespace bw::files {
namespace {

// A function-local static, so the hook exists at first use whatever the order of static
// initialisation.
std::function<bool(size_t)>& FaultHook() {
  static std::function<bool(size_t)> hook;
  return hook;
}

[[noreturn]] void Fail(int err, const std::string& what, const std::string& path) {
  throw std::system_error(err, std::generic_category(), what + " " + path);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  std::string data;
  struct stat st {};
  // The size only reserves room. The loop below reads until read() returns 0, so a file that
  // reports size 0 or grows meanwhile is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // Assigned only here, so a failed read leaves the caller's `out` as it was.
  out = std::move(data);
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void WriteFileAtomic(const std::string& path, std::string_view data) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(errno, "cannot create", tmp);

  // `err` comes in by value: errno is taken before close and unlink can overwrite it.
  auto abandon = [&](int err, const char* what) {
    ::close(fd);
    ::unlink(tmp.c_str());
    Fail(err, what, path);
  };

  constexpr size_t kChunk = 1 << 20;
  size_t written = 0;
  while (written < data.size()) {
    if (auto& hook = FaultHook(); hook && !hook(written)) abandon(ENOSPC, "cannot write");
    size_t want = std::min(kChunk, data.size() - written);
    ssize_t n = ::write(fd, data.data() + written, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno, "cannot write");
    }
    // A write may take fewer bytes than asked for; the next turn goes on from the new offset.
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno, "cannot flush");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Fail(err, "cannot close", path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Fail(err, "cannot replace", path);
  }
}

std::string KeepAside(const std::string& path) {
  DateTime now = Platform::Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string base = path + ".broken-" + stamp;
  std::string target = base;
  // Tries "-2" up to "-999". If the last name is taken too, the check below gives up, since rename
  // would replace an existing file.
  for (int n = 2; Exists(target) && n < 1000; ++n) target = base + "-" + std::to_string(n);
  if (Exists(target)) return {};
  if (::rename(path.c_str(), target.c_str()) != 0) return {};
  return target;
}

void SetWriteFaultHookForTests(std::function<bool(size_t written)> hook) { FaultHook() = std::move(hook); }

}  // namespace bw::files

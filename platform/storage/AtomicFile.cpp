#include "platform/storage/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

[[noreturn]] void ReadFail(const std::string& what, const std::string& path, int error) {
  throw AtomicFile::ReadError(what + " " + path + ": " + std::strerror(error));
}

// Closes on every way out, so no descriptor leaks when an error is thrown.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path, errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The writer's process id in a temporary file's name ("<file>.tmp-<pid>-<n>"), or 0.
pid_t WriterOf(const std::string& name) {
  const size_t tag = name.rfind(".tmp-");
  if (tag == std::string::npos) return 0;
  const char* first = name.data() + tag + 5;
  const char* last = name.data() + name.size();
  long pid = 0;
  auto [dash, error] = std::from_chars(first, last, pid);
  if (error != std::errc{} || dash == last || *dash != '-' || pid <= 0) return 0;
  unsigned long number = 0;
  auto [end, numberError] = std::from_chars(dash + 1, last, number);
  if (numberError != std::errc{} || end != last) return 0;
  return static_cast<pid_t>(pid);
}

std::atomic<AtomicFile::WrittenHook> g_writtenHook{nullptr};

std::string Folder(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

} // namespace

void AtomicFile::Write(const std::string& path, std::span<const uint8_t> bytes,
                       Durability durability) {
  static std::atomic<unsigned> counter{0};
  const std::string temp =
      path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  Fd file;
  file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file.fd < 0) Fail("cannot create", temp, errno);
  try {
    WriteAll(file.fd, bytes.data(), bytes.size(), temp);
    if (durability != Durability::None && ::fsync(file.fd) != 0) Fail("cannot flush", temp, errno);
    if (::close(file.Release()) != 0) Fail("cannot close", temp, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) Fail("cannot replace", path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (durability == Durability::FileAndFolder) {
    // The rename itself lives in the folder. Best effort: the file is already in place, and some
    // file systems cannot flush a folder.
    Fd folder;
    folder.fd = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0) ::fsync(folder.fd);
  }
  if (auto hook = g_writtenHook.load()) hook(path);
}

void AtomicFile::SetWrittenHook(WrittenHook hook) { g_writtenHook = hook; }

void AtomicFile::NotifyWritten(const std::string& path) {
  if (auto hook = g_writtenHook.load()) hook(path);
}

void AtomicFile::Write(const std::string& path, std::string_view text, Durability durability) {
  Write(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), durability);
}

std::vector<uint8_t> AtomicFile::Read(const std::string& path, size_t maxBytes) {
  Fd file;
  // Non-blocking: a FIFO in the file's place would hold the opening thread until a writer came.
  // Only regular files are read, so the flag changes nothing for what is read.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file.fd < 0) ReadFail("cannot open", path, errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) ReadFail("cannot stat", path, errno);
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("not a regular file: " + path);
  const auto tooLarge = [&] {
    return std::runtime_error("larger than " + std::to_string(maxBytes) + " bytes: " + path);
  };
  if (static_cast<uintmax_t>(st.st_size) > maxBytes) throw tooLarge();
  // Straight into the result at the size the file has; a file that grows meanwhile is read on.
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::read(file.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      ReadFail("cannot read", path, errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  if (have < static_cast<size_t>(st.st_size)) return bytes;
  uint8_t buffer[4096];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ReadFail("cannot read", path, errno);
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) throw tooLarge();
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

std::string AtomicFile::ReadText(const std::string& path, size_t maxBytes) {
  auto bytes = Read(path, maxBytes);
  return {bytes.begin(), bytes.end()};
}

bool AtomicFile::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string AtomicFile::MoveAside(const std::string& path) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".damaged-" + stamp;
  for (int n = 1; n < 10000; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    // A hard link refuses to replace an existing name, so two damaged files never collide.
    if (::link(path.c_str(), target.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) {
        int error = errno;
        ::unlink(target.c_str());
        Fail("cannot move aside", path, error);
      }
      return target;
    }
    if (errno != EEXIST) {
      // Some file systems have no hard links; a checked rename is the next best thing.
      if (AtomicFile::Exists(target)) continue;
      if (::rename(path.c_str(), target.c_str()) == 0) return target;
      Fail("cannot move aside", path, errno);
    }
  }
  throw std::runtime_error("cannot find a free name to move aside " + path);
}

std::string AtomicFile::MoveAsideForLog(const std::string& path) {
  try {
    return "moved aside to " + MoveAside(path);
  } catch (const std::exception& e) {
    return std::string("could not be moved aside (") + e.what() + ")";
  }
}

int AtomicFile::RemoveAbandonedTemporaries(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const pid_t writer = WriterOf(it->path().filename().string());
    // ESRCH only: a process that merely may not be signalled is still running.
    if (writer == 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    removed += std::filesystem::remove(it->path(), ignored) ? 1 : 0;
  }
  return removed;
}

} // namespace platform

// The log file of the plug-in calls, kept open from one call to the next.
#include "gateway/common/GatewayLog.hpp"

#if defined(__GLIBC__)
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#define GATEWAY_LOG_KEPT 1
#endif

#include "core/Output.hpp"
#include "mex.h"

namespace {

constexpr const char* kName = "logfile.tmp";

// The log whose file is closed when the host unloads the plug-in.
Gateway_Log* log_at_exit = nullptr;

void CloseAtExit() {
  if (log_at_exit != nullptr) Gateway_CloseLog(log_at_exit);
  // A host that keeps the plug-in loaded after this takes the next file's
  // closer anew.
  log_at_exit = nullptr;
}

void CloseWhenUnloaded(Gateway_Log* log) {
  if (log_at_exit != nullptr) return;
  log_at_exit = log;
  mexAtExit(CloseAtExit);
}

#if GATEWAY_LOG_KEPT
// The stream's buffer: a small solve's whole log fits, and reaches the file
// in one write at the end of the call.
constexpr std::size_t kBufferBytes = std::size_t{32} << 10;
char buffer[kBufferBytes];

// What the stream flushed while the log is held, not yet written.
char held[kBufferBytes];
std::size_t held_bytes = 0;

// Writes size bytes at the offset the call has reached; false when the file
// takes none of them.
bool WriteOut(Gateway_Log* log, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = log->sequential
                          ? write(log->descriptor, data + done, size - done)
                          : pwrite(log->descriptor, data + done, size - done, log->written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    log->written += n;
  }
  return done == size;
}

bool WriteHeld(Gateway_Log* log) {
  const bool whole = WriteOut(log, held, held_bytes);
  held_bytes = 0;
  return whole;
}

// The stream's write: kept while the log is held and there is room, written
// at the call's offset otherwise.
ssize_t WriteAt(void* cookie, const char* data, std::size_t size) {
  auto* log = static_cast<Gateway_Log*>(cookie);
  if (log->holding && size <= kBufferBytes - held_bytes) {
    std::memcpy(held + held_bytes, data, size);
    held_bytes += size;
    return static_cast<ssize_t>(size);
  }
  const bool whole = WriteHeld(log) && WriteOut(log, data, size);
  return whole ? static_cast<ssize_t>(size) : -1;
}

// True when the name still leads to the open file; its length then goes to
// *length.
bool StillNamed(const Gateway_Log& log, std::int64_t* length) {
  struct stat named;
  if (log.descriptor < 0 || stat(kName, &named) != 0 || !S_ISREG(named.st_mode)) return false;
  if (static_cast<std::uint64_t>(named.st_dev) != log.device ||
      static_cast<std::uint64_t>(named.st_ino) != log.inode) {
    return false;
  }
  *length = static_cast<std::int64_t>(named.st_size);
  return true;
}

// Opens the name afresh, emptied, with the stream over it.
void OpenAfresh(Gateway_Log* log) {
  Gateway_CloseLog(log);
  const int descriptor = open(kName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  struct stat opened;
  if (descriptor < 0) return;
  if (fstat(descriptor, &opened) != 0) {
    close(descriptor);
    return;
  }
  const cookie_io_functions_t functions = {nullptr, WriteAt, nullptr, nullptr};
  log->file = fopencookie(log, "w", functions);
  if (log->file == nullptr) {
    close(descriptor);
    return;
  }
  setvbuf(log->file, buffer, _IOFBF, kBufferBytes);
  // Only the calling thread of a call writes the log: its lines need not
  // take the stream's lock.
  __fsetlocking(log->file, FSETLOCKING_BYCALLER);
  log->descriptor = descriptor;
  log->sequential = !S_ISREG(opened.st_mode);
  log->device = static_cast<std::uint64_t>(opened.st_dev);
  log->inode = static_cast<std::uint64_t>(opened.st_ino);
  log->length_before = 0;
  CloseWhenUnloaded(log);
}
#endif

}  // namespace

Gateway_Log Gateway_NewLog() { return Gateway_Log{nullptr, -1, false, 0, 0, 0, 0, false}; }

void Gateway_BeginLog(Gateway_Log* log) {
#if GATEWAY_LOG_KEPT
  std::int64_t length = 0;
  if (StillNamed(*log, &length)) {
    log->length_before = length;
  } else {
    OpenAfresh(log);
  }
  log->written = 0;
  log->holding = true;
  held_bytes = 0;
  if (log->file != nullptr) std::clearerr(log->file);
#else
  Gateway_CloseLog(log);
  log->file = std::fopen(kName, "w");
  if (log->file != nullptr) CloseWhenUnloaded(log);
#endif
  Output_SetLogFile(log->file);
}

void Gateway_EndLog(Gateway_Log* log) {
  Output_SetLogFile(nullptr);
  if (log->file == nullptr) return;
#if GATEWAY_LOG_KEPT
  Gateway_WriteLogAtOnce(log);
  // A pipe's reader sees the end of the log, as it did when every call
  // closed the file.
  if (log->sequential) {
    Gateway_CloseLog(log);
    return;
  }
  // What an earlier, longer log left behind this call's goes.
  if (log->written < log->length_before && ftruncate(log->descriptor, log->written) == 0) {
    log->length_before = log->written;
  }
#else
  Gateway_CloseLog(log);
#endif
}

void Gateway_WriteLogAtOnce(Gateway_Log* log) {
  if (log->file == nullptr) return;
  std::fflush(log->file);
#if GATEWAY_LOG_KEPT
  log->holding = false;
  WriteHeld(log);
#endif
}

void Gateway_CloseLog(Gateway_Log* log) {
  if (log->file != nullptr) std::fclose(log->file);
#if GATEWAY_LOG_KEPT
  if (log->descriptor >= 0) close(log->descriptor);
#endif
  log->file = nullptr;
  log->descriptor = -1;
}

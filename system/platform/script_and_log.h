// The files the program writes for itself: the script it leaves behind and
// the run's log, with the clock and the reasons of failures that the log
// tells.
#pragma once

#include <cstdint>
#include <string>

#include "system/text.h"

// A moment of the local clock, as GetLocalTime gives it.
struct LocalTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// Why the last call that failed failed: the system's error code and the
// system's words for it.
struct SystemError {
  uint32_t code = 0;
  Text text;
};

namespace platform {

class ScriptAndLog {
 public:
  virtual ~ScriptAndLog() = default;

  // --- The script ------------------------------------------------------------
  // Makes a new file (CREATE_NEW) with `bytes`: false when anything exists at
  // the path already, or the file cannot be made or written (a file half
  // written is deleted again).
  virtual bool CreateNewFile(const Text& path, const std::string& bytes) = 0;

  // --- The run's log ---------------------------------------------------------
  // Asked only while a log is kept, so that a run without one makes no call
  // it would not make otherwise.
  // GetLocalTime.
  virtual LocalTime Now() = 0;
  // GetLastError, and FormatMessageW's text for it: why the call made just
  // before failed. Every operation of the platform that reports a failure
  // leaves its reason there, the registry ones included.
  virtual SystemError LastError() = 0;
  // Appends the bytes to the end of a file, creating it when missing. The
  // file is opened for this call alone, for appending, and shared for
  // reading and writing, so that an administrator can watch it meanwhile
  // and another copy of the program can append too. False when it cannot be
  // opened (a missing folder, a read-only file, no right) or not every byte
  // was written.
  virtual bool AppendToFile(const Text& path, const std::string& bytes) = 0;
};

}  // namespace platform

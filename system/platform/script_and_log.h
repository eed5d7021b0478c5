// The files the program writes for itself: the script it leaves behind and
// the run's log, with the clock and the reasons of failures that the log
// tells.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "system/platform/files.h"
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

// What a file that is about to be appended to holds, as its handle shows it.
struct AppendTarget {
  // A file on a disk; false for a device (a console, a port, NUL), which is
  // not read.
  bool disk_file = true;
  std::optional<FileIdentity> identity;
  // Its first bytes, as many as were asked for (all of a shorter file).
  std::string head;
};

// What became of an append.
enum class AppendOutcome {
  Appended,
  Declined,   // what the file held made the caller write nothing
  Elsewhere,  // the file opened does not lie where the checked place is
  Failed,     // the system's error is LastError's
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
  // Makes a new folder (CreateDirectoryW) with the access list its folder
  // passes on: false when anything has the name already, a link included, or
  // it cannot be made.
  virtual bool CreateNewFolder(const Text& path) = 0;

  // --- The run's log ---------------------------------------------------------
  // Asked only while a log is kept, so that a run without one makes no call
  // it would not make otherwise.
  // GetLocalTime.
  virtual LocalTime Now() = 0;
  // GetLastError, and FormatMessageW's text for it: why the call made just
  // before failed. Every operation of the platform that reports a failure
  // leaves its reason there, the registry ones included.
  virtual SystemError LastError() = 0;
  // Appends to the end of the file at `path`, opened for this call alone,
  // for appending and reading, and shared for reading and writing, so that
  // an administrator can watch it meanwhile and another copy of the program
  // can append too. A link at its end is followed; where nothing is there,
  // the file is made new (CREATE_NEW without following a link: never
  // through one that stands there by then). With `expected`, the file must
  // lie there (its handle's final path, compared as Windows compares names):
  // else nothing is written, a file made for the call is deleted again, and
  // the answer is Elsewhere. What the file holds (its first `head_size`
  // bytes, its identity) goes to `bytes_for`, and what that gives back is
  // appended; nothing given back writes nothing (Declined). Failed when it
  // cannot be opened or made (a missing folder, a read-only file, no right)
  // or not every byte was written.
  virtual AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) = 0;
};

}  // namespace platform

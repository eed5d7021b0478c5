// The lines of the log: UTF-8, tab-separated, one action a line:
//
//   time  stage  phase  line  action  target  result
//
// and the words a result is written in.
#pragma once

#include <string>
#include <utility>

#include "run/log_result.h"
#include "system/platform.h"
#include "system/text.h"

// The first line of every log: the names of its fields.
inline constexpr char kLogHeader[] = "time\tstage\tphase\tline\taction\ttarget\tresult\r\n";
inline constexpr size_t kLogHeaderSize = sizeof kLogHeader - 1;

// Where the run stands as a line is written: its stage, its phase and the
// line in Uninstall.ini of the entry or key acted on (0 for none).
struct LinePlace {
  bool second_stage = false;
  TextView phase;
  int line = 0;
};

// A line of the log, stamped with the time now.
std::string LogLine(const LinePlace& at, TextView action, TextView target, TextView result);

// "2024-05-17 09:30:00.250"
Text TimeText(const LocalTime& t);

// "failed: 5 Access is denied."
Text FailureWords(const SystemError& error);

// The result's words, and the kind it counts as, with `error`, the system's
// reason for a failure, put in.
std::pair<LogResult::Kind, Text> ResultWords(const LogResult& result, const SystemError& error);

// The summary at the end of the second stage's log: how many actions came to
// what, and what waits for the restart.
#pragma once

#include <cstddef>

#include "run/log_result.h"
#include "system/text.h"

struct SummaryCounts {
  size_t removed = 0;
  size_t not_there = 0;
  size_t passed_over = 0;
  size_t failed = 0;
  size_t nonzero_exit_codes = 0;  // of the tools whose code tells whether they did their work
  size_t left_for_next_logon = 0;
  size_t pending_at_restart = 0;

  // Counts `result`, written as `kind` (a failure may read as "not there").
  void Count(const LogResult& result, LogResult::Kind kind);
};

// What the run knows of the restart at its end.
struct RestartOutlook {
  bool required = false;   // the run asks for a restart
  bool reboot_ok = false;  // /REBOOTOK: what stays is left to the restart
};

// "removed 3, not there 1, ..., restart required no"
Text SummaryWords(const SummaryCounts& counts, const RestartOutlook& restart);

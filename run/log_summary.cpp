/*
 * Keeps the tally behind the log's closing summary and words it. Count runs once for each logged
 * line, with the kind ResultWords settled on. The counts for the next logon and the restart are
 * not touched by Count; the run log adds them directly.
 */
#include "run/log_summary.h"

#include <cstdint>

// `kind` can differ from result.kind: a failure with code 2 that may read as "not there" raises
// not_there, not failed.
void SummaryCounts::Count(const LogResult& result, LogResult::Kind kind) {
  switch (kind) {
    case LogResult::Kind::Ran:
      // "-1" is the text for a run without an exit code, so it does not count as non-zero.
      if (result.counts_exit_code && result.words != u"0" && result.words != u"-1") ++nonzero_exit_codes;
      break;
    case LogResult::Kind::Removed:
      ++removed;
      break;
    case LogResult::Kind::NotThere:
      ++not_there;
      break;
    case LogResult::Kind::PassedOver:
    case LogResult::Kind::Protected:
      ++passed_over;
      break;
    case LogResult::Kind::Failed:
      ++failed;
      break;
    // The remaining kinds, Done and Started among them, have no counter.
    default:
      break;
  }
}

Text SummaryWords(const SummaryCounts& counts, const RestartOutlook& restart) {
  Text summary = Text(u"removed ") + DecimalText(int64_t(counts.removed)) + u", not there " +
                 DecimalText(int64_t(counts.not_there)) + u", passed over " +
                 DecimalText(int64_t(counts.passed_over)) + u", failed " +
                 DecimalText(int64_t(counts.failed)) + u", non-zero exit codes " +
                 DecimalText(int64_t(counts.nonzero_exit_codes)) + u", left for the next logon " +
                 DecimalText(int64_t(counts.left_for_next_logon)) + u", restart required " +
                 (restart.required ? u"yes" : u"no");
  // Where an administrator finds what waits: the system's own list.
  if (restart.reboot_ok)
    summary += u", pending deletion at the next restart " + DecimalText(int64_t(counts.pending_at_restart)) +
               u" (HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager, value "
               u"PendingFileRenameOperations)";
  return summary;
}

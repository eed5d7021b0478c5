#include "run/run_log.h"

#include <string>

#include "config/config.h"
#include "run/log_file.h"
#include "run/log_line.h"
#include "run/log_targets.h"
#include "system/full_path.h"
#include "system/platform.h"

namespace {

// Kept lines are written once they pass this size, so that a long list
// costs a few writes, not one for every entry.
constexpr size_t kWriteSize = size_t{64} * 1024;

struct RunLog {
  RunLog(bool stage_two, Text asked_file)
      : second_stage(stage_two), file(std::move(asked_file)), own_view(OwnRegistryView()) {}

  bool second_stage = false;
  LogFile file;
  std::string kept;  // lines not yet written, in UTF-8
  Text phase;
  int line = 0;   // of the entry in Uninstall.ini; 0 for none
  Text own_view;  // the words for the program's own registry view
  bool redirection_off = false;
  SummaryCounts counts;
};

std::optional<RunLog> run_log;

LinePlace Place() { return {run_log->second_stage, run_log->phase, run_log->line}; }

// The system's reason is read first, before any other call can replace it.
SystemError ErrorFor(const LogResult& result) {
  if (result.error) return *result.error;
  return result.system_error ? Sys().LastError() : SystemError{};
}

void Keep(TextView action, TextView target, const LogResult& result, const SystemError& error) {
  const auto [kind, words] = ResultWords(result, error);
  run_log->counts.Count(result, kind);
  run_log->kept += LogLine(Place(), action, target, words);
  if (run_log->kept.size() >= kWriteSize) FlushRunLog();
}

void SetPhase(TextView phase) {
  if (run_log->phase != phase) {
    FlushRunLog();
    run_log->phase = Text(phase);
  }
  run_log->line = 0;
}

}  // namespace

void StartRunLog(const LogSwitch& request, bool second_stage) {
  const bool names_a_file = request.file && !TrimControlAndBlanks(*request.file).empty();
  // Relative to the folder the program was started in: the second copy,
  // elevated, may start in another one.
  run_log.emplace(second_stage, names_a_file ? FullPathName(*request.file, Sys().CurrentFolder()) : Text());

  LogPhase(u"Start");
  Text command_line = Sys().ModulePath();
  for (const Text& argument : Sys().CommandLineArguments()) command_line += u" " + argument;
  LogAction(u"start", command_line, LogResult::Plain(second_stage ? u"second stage" : u"first stage"));
  if (request.file && !names_a_file)
    LogAction(u"open log", *request.file,
              LogResult::Plain(u"the switch names no file: the default file is used"));
}

bool Logging() { return run_log.has_value(); }

void NameRunLogAfter(TextView app_name) {
  if (run_log) run_log->file.NameAfter(app_name);
}

Text RunLogFile() { return run_log ? run_log->file.Path() : Text(); }

void ResetRunLog() { run_log.reset(); }

void LogPhase(TextView phase, TextView setting_key) {
  if (!run_log) return;
  SetPhase(phase);
  if (const IniKey* key = setting_key.empty() ? nullptr : Config().FindKey(u"General", setting_key))
    run_log->line = key->line_number;
}

void LogEntry(TextView section, int32_t index, const Text& entry) {
  if (!run_log) return;
  SetPhase(section);
  const IniKey* key = Config().FindKey(section, DecimalText(index));
  run_log->line = key ? key->line_number : 0;
  // A missing key is no entry: only an empty one that stands in the file is
  // told, and one that holds a NUL, which reads as empty.
  if (key && key->value && HoldsNul(*key->value))
    LogAction(u"read entry", *key->value, LogResult::PassedOver(NulInEntry(section, index)));
  else if (entry.empty() && key)
    LogAction(u"read entry", u"",
              LogResult::PassedOver(PassOver{FindingCode::EmptyEntry, {DecimalText(index)}}));
}

void LogAction(TextView action, TextView target, const LogResult& result) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, target, result, error);
}

void LogFileAction(TextView action, TextView path, const LogResult& result, TextView detail) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, FileTarget(path, detail, run_log->redirection_off), result, error);
}

void LogKeyAction(TextView action, RegistryRoot root, uint32_t access, TextView path,
                  const LogResult& result) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, KeyTarget(root, access, path, run_log->own_view), result, error);
}

void LogValueAction(TextView action, RegistryRoot root, uint32_t access, TextView path, TextView value,
                    const LogResult& result) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, ValueTarget(root, access, path, value, run_log->own_view), result, error);
}

void LogLeftForNextLogon(size_t count) {
  if (run_log) run_log->counts.left_for_next_logon += count;
}

void LogPendingAtRestart(size_t count) {
  if (run_log) run_log->counts.pending_at_restart += count;
}

void LogRedirectionOff(bool off) {
  if (run_log) run_log->redirection_off = off;
}

Text StopRequestCause() {
  Text cause = u"a command asked to stop the uninstall";
  if (run_log && run_log->line > 0)
    cause += Text(u" (line ") + DecimalText(run_log->line) + u" of Uninstall.ini)";
  return cause;
}

TextView LoggedPhase() { return run_log ? TextView(run_log->phase) : TextView(); }

void FlushRunLog() {
  if (!run_log || run_log->kept.empty()) return;
  run_log->file.Append(std::move(run_log->kept), Place());
  run_log->kept.clear();
}

void EndRunLog(uint32_t exit_code, TextView cause, const RestartOutlook& restart) {
  if (!run_log) return;
  if (run_log->second_stage)
    LogAction(u"summary", u"", LogResult::Plain(SummaryWords(run_log->counts, restart)));
  LogAction(u"exit", u"",
            LogResult::Plain(Text(u"exit code ") + DecimalText(exit_code) + u": " + Text(cause)));
  FlushRunLog();
  run_log.reset();
}

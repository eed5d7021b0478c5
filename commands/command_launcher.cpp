#include "commands/command_launcher.h"

#include <memory>
#include <vector>

#include "commands/command_entry.h"
#include "config/settings.h"
#include "run/log_targets.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// The text after a bracket's keyword, up to the "]" that follows it. A
// bracket that is never closed leaves nothing to run.
Text BracketContent(TextView text, size_t keyword_end) {
  const size_t close = text.find(u']', keyword_end);
  if (close == TextView::npos) return Text();
  return Text(text.substr(keyword_end, close - keyword_end));
}

}  // namespace

Text SelectForArchitecture(TextView text, bool is_64bit_windows) {
  if (text.find(u'[') == TextView::npos || text.find(u']') == TextView::npos) return Text(text);
  // Upper-casing by ASCII rules keeps every position.
  const Text upper = AsciiUpper(text);
  const std::vector<TextView> keywords =
      is_64bit_windows ? std::vector<TextView>{u"X64["} : std::vector<TextView>{u"X86[", u"X32["};
  for (TextView keyword : keywords) {
    const size_t at = upper.find(keyword);
    if (at != Text::npos) return BracketContent(text, at + keyword.size());
  }
  return Text(text);
}

CommandLineParts SplitCommandLine(TextView text) {
  size_t blank = text.find(u" /");
  if (blank == TextView::npos) blank = text.find(u" \"");
  if (blank == TextView::npos) return {Text(text), Text()};
  return {WithoutQuotes(text.substr(0, blank)), Text(text.substr(blank + 1))};
}

Text ProgramCmdStarts(TextView command) {
  while (!command.empty() && (command.front() == u' ' || command.front() == u'\t')) command.remove_prefix(1);
  if (!command.empty() && command.front() == u'"') {
    const size_t close = command.find(u'"', 1);
    return Text(command.substr(1, close == TextView::npos ? TextView::npos : close - 1));
  }
  return Text(command.substr(0, command.find_first_of(u" \t&|<>(),;=")));
}

void LaunchCommandLine(const Text& command_line, bool wait, bool run_as) {
  const Text text = SelectForArchitecture(command_line, IsWow64());
  const CommandLineParts parts = SplitCommandLine(text);

  uint16_t show = kShowNormal;
  if (State().Silent && !ReadTruth(GeneralSetting::CmdNoHideIfSilent)) show = kShowHide;

  if (!Contains(parts.program, u"://") && Sys().FileExists(LongPath(parts.program))) {
    std::unique_ptr<HeldPlace> held;
    if (const std::optional<PassOver> why = RefusedStart(parts.program, wait, held)) {
      LogAction(u"run", CommandLineTarget(parts.program, parts.parameters, run_as),
                LogResult::PassedOver(*why));
      return;
    }
    const ProgramRun run = RunProcess(parts.program, parts.parameters, show, wait, run_as);
    LogAction(u"run", CommandLineTarget(parts.program, parts.parameters, run_as), LogOfStart(run, wait));
  } else {
    Sys().ShellOpen(parts.program, u"", u"", show);
    LogAction(u"open", parts.program, LogResult::HandedToShell());
  }
}

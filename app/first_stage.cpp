#include "app/first_stage.h"

#include <cstdint>
#include <optional>

#include "app/list_sections.h"
#include "app/run_lock.h"
#include "commands/command_interpreter.h"
#include "completion/restart_deletion.h"
#include "config/settings.h"
#include "run/end_event.h"
#include "run/list_walk.h"
#include "run/log_targets.h"
#include "run/message_box.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kConfirmStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2 | mb::Topmost;

// The commands for the start of an uninstall; any of them may ask to give
// the uninstall up, which ends the program before the question.
void RunStartCommands() {
  const ListSection& list = ListSectionOf(ListId::ExecAtUninstallStart);
  if (!Config().SectionExists(list.name)) return;
  WalkListSection(list, [&list] {
    if (list.abort_test == AbortTest::AfterEachEntry && State().AbortRequested)
      EndProcessNow(1, StopRequestCause());
  });
}

bool ShouldAsk() {
  if (State().Silent) return false;
  if (ReadTruth(GeneralSetting::DontAskUninstall)) return false;
  if (State().Reinstall && ReadTruth(GeneralSetting::DontAskOnReinstall)) return false;
  return true;
}

// A file's full path as one argument of a command line: in double quotes,
// so that blanks stay inside. It never ends in a "\", which would escape the
// closing quote.
Text QuotedArgument(const Text& path) { return u"\"" + path + u"\""; }

// "/WAIT": the second copy is waited for, and its exit code is this one's, so
// that a deployment tool learns how the removal ended. A second copy that
// cannot be started (a declined elevation) gets no unelevated attempt: it
// could not be waited for. The process ends the moment the wait returns,
// since the second copy's self-removal script is about to delete the
// program's file.
[[noreturn]] void RunSecondCopyAndWait(const Text& program, Text parameters, bool elevate) {
  // Made before the start: a copy that ends at once cannot come before it.
  const std::optional<Text> end_event = MakeEndEvent();
  if (end_event) parameters += u" " + Text(kEndEventSwitch) + *end_event;
  // Its line before any of the second copy's.
  FlushRunLog();
  // The wait lasts until the second copy has ended, whatever else happens
  // meanwhile: an exit code read earlier would be STILL_ACTIVE's 259.
  const ProgramRun run = RunProcessToItsEnd(program, parameters, kShowNormal, elevate);
  LogAction(u"start second copy", CommandLineTarget(program, parameters, elevate), LogOfStart(run, true));
  if (!run.started) EndProcessNow(1, u"the second copy could not be started");
  // 259 is what Windows reports for a process that runs: never handed on
  // as the run's result.
  const std::optional<uint32_t> code = run.exit_code;
  if (!code || *code == kStillActive) EndProcessNow(1, u"the second copy's exit code is unknown");
  // Whoever ends a process from outside chooses its exit code, 0 included:
  // only the copy's own word says that the removal got to its end.
  if (!end_event) EndProcessNow(1, u"whether the second copy reached its end is unknown: no end event");
  if (!EndEventWasSet(*end_event))
    EndProcessNow(1,
                  u"the second copy did not reach its end: it was ended from outside or by a fault (its "
                  u"exit code " +
                      DecimalText(*code) + u" is not its own)");
  if (*code == kAnotherRunGoingOn)
    EndProcessNow(*code, u"the second copy's exit code: " + Text(kAnotherRunGoingOnCause));
  if (*code == kRestartCompletes)
    EndProcessNow(*code, u"the second copy's exit code: a restart completes the removal");
  EndProcessNow(*code, u"the second copy's exit code");
}

}  // namespace

void RunFirstStage() {
  if (ReadTruth(GeneralSetting::SilentMode)) State().Silent = true;
  // Nobody is asked, and nothing started, for a run that could not start.
  TakeRunLockOrStop(LockKeeping::GiveBackAtOnce);
  RunStartCommands();

  LogPhase(u"Confirmation");
  if (ShouldAsk() &&
      ShowBox(BoxOwner::None, MessageText(1, u"Uninstall %s?"), Sys().Caption(), kConfirmStyle) == mb::IdNo)
    EndProcessNow(1, u"the confirmation was answered No");

  const bool elevate = ReadTruth(GeneralSetting::AdminForElevation) || State().RunAsRequested;
  ConfigStore().reset();

  Text parameters = u"/T";
  if (State().Silent) parameters += u" /S";
  if (State().Reinstall) parameters += u" /R";
  if (State().RebootOk) parameters += u" /REBOOTOK";
  // The second copy appends to the same file. Written out first, so that
  // the file is settled (the default one, when the one asked for takes no
  // lines) and this stage's lines come before the second copy's.
  LogPhase(u"Relaunch");
  FlushRunLog();
  if (Logging()) parameters += Text(u" /LOG=") + QuotedArgument(RunLogFile());

  const Text program = Sys().ModulePath();
  if (State().WaitRequested) RunSecondCopyAndWait(program, parameters, elevate);
  // Declined elevation or a refused request: the second copy runs with the
  // caller's rights, and its own rights check decides.
  const Text target = CommandLineTarget(program, parameters, elevate);
  if (RunProcess(program, parameters, kShowNormal, false, elevate).started) {
    LogAction(u"start second copy", target, LogResult::Started());
  } else {
    LogAction(u"start second copy", target, LogResult::Failed());
    Sys().ShellOpen(program, parameters, u"", kShowNormal);
    LogAction(u"start second copy", CommandLineTarget(program, parameters, false),
              LogResult::HandedToShell());
  }
  EndProcessNow(0, u"the second copy was started");
}

#include "app/first_stage.h"

#include "app/run_state.h"
#include "commands/command_interpreter.h"
#include "config/list_walk.h"
#include "config/messages.h"
#include "system/platform.h"
#include "system/process_runner.h"

namespace {

constexpr uint32_t kConfirmStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2 | mb::Topmost;

// The commands for the start of an uninstall; any of them may ask to give
// the uninstall up, which ends the program before the question.
void RunStartCommands() {
  if (!Config().SectionExists(u"ExecAtUninstallStart")) return;
  State().WorkList = std::make_unique<TextList>();
  WalkList(u"ExecAtUninstallStart", Walk::Upwards, ExecuteCommand, [] {
    if (State().AbortRequested) EndProcessNow(1);
  });
  State().WorkList.reset();
}

bool ShouldAsk() {
  if (State().Silent) return false;
  if (Config().ReadBool(u"General", u"DontAskUninstall", false)) return false;
  if (State().Reinstall && Config().ReadBool(u"General", u"DontAskOnReinstall", false)) return false;
  return true;
}

}  // namespace

void RunFirstStage() {
  if (Config().ReadBool(u"General", u"SilentMode", false)) State().Silent = true;
  RunStartCommands();

  if (ShouldAsk() && Sys().ShowMessageBox(BoxOwner::None, MessageText(1, u"Uninstall %s?"), Sys().Caption(),
                                          kConfirmStyle) == mb::IdNo)
    EndProcessNow(1);

  const bool elevate = Config().ReadBool(u"General", u"Admin", true) || State().RunAsRequested;
  State().Config.reset();

  Text parameters = u"/T";
  if (State().Silent) parameters += u" /S";
  if (State().Reinstall) parameters += u" /R";

  const Text program = Sys().ModulePath();
  // Declined elevation or a refused request: the second copy runs with the
  // caller's rights, and its own rights check decides.
  if (!RunProcess(program, parameters, kShowNormal, false, elevate))
    Sys().ShellOpen(program, parameters, u"", kShowNormal);
  EndProcessNow(0);
}

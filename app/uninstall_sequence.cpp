#include "app/uninstall_sequence.h"

#include <cstdint>
#include <memory>

#include "commands/command_interpreter.h"
#include "completion/completion.h"
#include "removal/close_application.h"
#include "removal/component_unregistration.h"
#include "removal/environment_removal.h"
#include "removal/file_removal.h"
#include "removal/folder_removal.h"
#include "removal/registry_removal.h"
#include "run/list_walk.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr ListHandlers kHandlers = {ExecuteCommand,    RemoveEnvironmentEntry, RemoveFontFile,
                                    UnregisterActiveX, UnregisterAssembly,     UnregisterTypeLibrary,
                                    DeleteIniValue,    DeleteRegistryKey,      DeleteRegistryValue};
ListHandlers handlers = kHandlers;

constexpr uint32_t kSettingChangeTimeoutMs = 5000;
constexpr uint32_t kSettingsQuestionStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2;

void SettleRunSettings() {
  const Text install_dir = Config().ReadString(u"General", u"InstallDir", u"");
  State().InstallDir =
      Sys().FolderExists(LongPath(install_dir)) ? install_dir : FolderPart(Sys().ModulePath());
  State().TempDir = SpecialFolderPath(kTempFolder);
  const Text caption = Config().ReadString(u"Messages", u"10", u"");
  if (!caption.empty()) Sys().SetCaption(ExpandPlaceholders(caption));
  State().Use64BitView = Config().ReadBool(u"General", u"x64", false);
}

// For the removal of a 64-bit application: paths as the 64-bit system sees
// them, until the removal switches back.
void SwitchRedirection(bool off) {
  const bool switched = off ? DisableRedirection(State().RemovalRedirectionCookie)
                            : RevertRedirection(State().RemovalRedirectionCookie);
  LogRedirectionOff(off && switched);
  LogAction(off ? u"switch file-system redirection off" : u"switch file-system redirection back", u"",
            switched ? LogResult::Done() : LogResult::Failed(u"the system has no such switch or refused it"));
}

// A command before the removal may ask to give the uninstall up.
void EndIfAbortRequested() {
  if (!State().AbortRequested) return;
  const Text cause = StopRequestCause();
  if (State().Use64BitView) SwitchRedirection(false);
  EndProcessNow(1, cause);
}

}  // namespace

ListHandlers& Handlers() { return handlers; }
void RestoreHandlers() { handlers = kHandlers; }

void RunSettingsCommand() {
  if (State().Reinstall) return;
  const Text command =
      TrimControlAndBlanks(Config().ReadString(u"General", u"UninstallSettingsCommand", u""));
  if (command.empty()) return;
  LogPhase(u"UninstallSettingsCommand", u"UninstallSettingsCommand");
  if (!State().Silent) {
    const Text question = ExpandPlaceholders(Config().ReadString(u"Messages", u"7", u""));
    if (ShowBox(BoxOwner::MainWindow, question, Sys().ApplicationTitle(), kSettingsQuestionStyle) !=
        mb::IdYes)
      return;
  }
  const Text program = SpecialFolderPath(kSystemFolder) + u"\\cmd.exe";
  const Text parameters = Text(u"/C ") + ExpandPlaceholders(command);
  const bool started = RunProcess(program, parameters, kShowNormal, true, false);
  LogAction(u"run", CommandLineTarget(program, parameters, false), LogResult::OfTool(started));
}

void RunUninstall() {
  SettleRunSettings();
  CloseRunningApplication();

  State().WorkList = std::make_unique<TextList>();
  LogPhase(u"Redirection");
  if (State().Use64BitView) SwitchRedirection(true);
  Sys().ProcessMessages();

  WalkList(u"ExecBeforeUninstall", Walk::Upwards, handlers.ExecuteCommand, EndIfAbortRequested);
  WalkList(u"Environment", Walk::Downwards, handlers.RemoveEnvironmentEntry);
  if (Config().SectionExists(u"Fonts")) {
    WalkList(u"Fonts", Walk::Downwards, handlers.RemoveFontFile);
    Sys().BroadcastFontChange();
    LogAction(u"broadcast", u"WM_FONTCHANGE", LogResult::Plain(u"posted"));
  }
  WalkList(u"ActiveX", Walk::Downwards, handlers.UnregisterActiveX);
  WalkList(u".NET-Assembly", Walk::Downwards, handlers.UnregisterAssembly);
  WalkList(u"TypeLibrary", Walk::Downwards, handlers.UnregisterTypeLibrary);
  WalkList(u"INIValues", Walk::Downwards, handlers.DeleteIniValue);

  State().LeftoverList = std::make_unique<TextList>();
  RemoveListedFiles(*State().LeftoverList);
  Sys().ProcessMessages();

  RunSettingsCommand();
  WalkList(u"RegistryKeys", Walk::Upwards, handlers.DeleteRegistryKey);
  WalkList(u"RegistryValues", Walk::Upwards, handlers.DeleteRegistryValue);
  RemoveListedFolders();
  Sys().ProcessMessages();

  // A command after the removal may ask for an abort; it is too late for
  // one, so nothing looks.
  WalkList(u"ExecAfterUninstall", Walk::Upwards, handlers.ExecuteCommand);
  if (Config().SectionExists(u"Environment")) {
    LogPhase(u"Environment");
    Sys().BroadcastSettingChange(u"Environment", kSettingChangeTimeoutMs);
    LogAction(u"broadcast", u"WM_SETTINGCHANGE Environment", LogResult::Plain(u"sent"));
  }
  RemoveProgramGroupAndInstallDir();
  LogPhase(u"Redirection");
  if (State().Use64BitView) SwitchRedirection(false);

  Sys().SetProgress(100);
  Sys().ProcessMessages();

  ReportLeftoversAndCompletion();
  FinishAndRemoveSelf();
}

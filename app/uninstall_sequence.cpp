#include "app/uninstall_sequence.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "app/list_sections.h"
#include "commands/command_launcher.h"
#include "completion/completion.h"
#include "config/settings.h"
#include "removal/close_application.h"
#include "removal/file_removal.h"
#include "removal/folder_removal.h"
#include "run/list_walk.h"
#include "run/log_targets.h"
#include "run/message_box.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kSettingChangeTimeoutMs = 5000;
constexpr uint32_t kSettingsQuestionStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2;

// The run's settings, kept for the run: the handlers of several phases, the
// folder removal and the completion read them.
void KeepForTheRun(const RunSettings& settings) {
  State().InstallDir = settings.InstallDir;
  State().TempDir = settings.TempDir;
  State().Use64BitView = settings.Use64BitView;
}

// [Messages] 10, when set, names the window during the removal.
void ShowRemovalCaption() {
  const Text caption = Config().ReadString(u"Messages", u"10", u"");
  if (!caption.empty()) Sys().SetCaption(ExpandPlaceholders(caption));
}

// For the removal of a 64-bit application: paths as the 64-bit system sees
// them, until the removal switches back.
void SwitchRedirection(bool off) {
  const bool switched = off ? DisableRedirection(State().RemovalRedirectionCookie, State().RedirectionOff)
                            : RevertRedirection(State().RemovalRedirectionCookie, State().RedirectionOff);
  LogRedirectionOff(State().RedirectionOff);
  // 32-bit Windows redirects nothing: the switch changes nothing there, and
  // is no failure.
  const LogResult result = switched     ? LogResult::Done()
                           : !IsWow64() ? LogResult::Plain(
                                              u"nothing to switch: 32-bit Windows has no file-system "
                                              u"redirection")
                                        : LogResult::Failed(u"the system has no such switch or refused it");
  LogAction(off ? u"switch file-system redirection off" : u"switch file-system redirection back", u"",
            result);
}

// A command before the removal may ask to give the uninstall up.
void EndIfAbortRequested() {
  if (!State().AbortRequested) return;
  const Text cause = StopRequestCause();
  if (State().Use64BitView) SwitchRedirection(false);
  EndProcessNow(1, cause);
}

// One list's phase: its walk, and what the sequence does right after it.
void RunListPhase(const ListSection& list) {
  if (list.when == RunsWhen::SectionExists && !Config().SectionExists(list.name)) return;
  switch (list.id) {
    case ListId::ExecBeforeUninstall:
      WalkListSection(list, EndIfAbortRequested);
      break;
    case ListId::Files:
      State().LeftoverList = std::make_unique<TextList>();
      RemoveListedFiles(*State().LeftoverList);
      Sys().ProcessMessages();
      RunSettingsCommand();
      break;
    case ListId::Folders:
      RemoveListedFolders();
      Sys().ProcessMessages();
      break;
    default:
      // A command after the removal may ask for an abort; it is too late
      // for one, so nothing looks.
      WalkListSection(list);
      break;
  }
  if (list.id == ListId::Fonts) {
    Sys().BroadcastFontChange();
    LogAction(u"broadcast", u"WM_FONTCHANGE", LogResult::Plain(u"posted"));
  }
  if (list.id == ListId::ExecAfterUninstall && Config().SectionExists(u"Environment")) {
    LogPhase(u"Environment");
    Sys().BroadcastSettingChange(u"Environment", kSettingChangeTimeoutMs);
    LogAction(u"broadcast", u"WM_SETTINGCHANGE Environment", LogResult::Plain(u"sent"));
  }
}

}  // namespace

void RunSettingsCommand() {
  if (State().Reinstall) return;
  const Text command = TrimControlAndBlanks(ReadText(GeneralSetting::UninstallSettingsCommand));
  if (command.empty()) return;
  LogPhase(u"UninstallSettingsCommand", u"UninstallSettingsCommand");
  if (!State().Silent) {
    const Text question = ExpandPlaceholders(Config().ReadString(u"Messages", u"7", u""));
    if (ShowBox(BoxOwner::MainWindow, question, Sys().ApplicationTitle(), kSettingsQuestionStyle) !=
        mb::IdYes)
      return;
  }
  const Text program = SpecialFolderPath(kSystemFolder) + u"\\cmd.exe";
  const Text expanded = ExpandPlaceholders(command);
  const Text parameters = Text(u"/C ") + expanded;
  // The program cmd starts for it runs with this run's rights: it is checked
  // and held as a command entry's program is.
  const Text started_by_cmd = ProgramCmdStarts(expanded);
  std::unique_ptr<HeldPlace> held;
  if (!started_by_cmd.empty() && Sys().FileExists(LongPath(started_by_cmd))) {
    if (const std::optional<PassOver> why = RefusedStart(started_by_cmd, true, held)) {
      LogAction(u"run", CommandLineTarget(program, parameters, false), LogResult::PassedOver(*why));
      return;
    }
  }
  const ProgramRun run = RunProcess(program, parameters, kShowNormal, true, false);
  LogAction(u"run", CommandLineTarget(program, parameters, false), LogOfTool(run));
}

void RunUninstall() {
  const RunSettings settings = SettleRunSettings(FolderPart(Sys().ModulePath()));
  KeepForTheRun(settings);
  ShowRemovalCaption();
  CloseRunningApplication();

  State().WorkList = std::make_unique<TextList>();
  LogPhase(u"Redirection");
  if (settings.Use64BitView) SwitchRedirection(true);
  Sys().ProcessMessages();

  for (const ListSection& list : ListSections())
    if (list.stage == Stage::Second) RunListPhase(list);
  RemoveProgramGroupAndInstallDir();
  LogPhase(u"Redirection");
  if (settings.Use64BitView) SwitchRedirection(false);

  Sys().SetProgress(100);
  Sys().ProcessMessages();

  ReportLeftoversAndCompletion();
  FinishAndRemoveSelf();
}

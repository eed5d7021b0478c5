#include "app/uninstall_sequence.h"

#include "app/list_sections.h"
#include "completion/completion.h"
#include "config/settings.h"
#include "removal/close_application.h"
#include "removal/folder_removal.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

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
void RunListPhase(const ListSection& list, FolderDisposition& folders) {
  if (list.when == RunsWhen::SectionExists && !Config().SectionExists(list.name)) return;
  TextList left = list.abort_test == AbortTest::AfterEachEntry ? WalkListSection(list, EndIfAbortRequested)
                                                               : WalkListSection(list);
  if (list.after) list.after(left, folders);
}

}  // namespace

void RunUninstall() {
  const RunSettings settings = SettleRunSettings(FolderPart(Sys().ModulePath()));
  KeepForTheRun(settings);
  ShowRemovalCaption();
  CloseRunningApplication();

  LogPhase(u"Redirection");
  if (settings.Use64BitView) SwitchRedirection(true);
  Sys().ProcessMessages();

  FolderDisposition folders;
  for (const ListSection& list : ListSections())
    if (list.stage == Stage::Second) RunListPhase(list, folders);
  RemoveProgramGroupAndInstallDir(folders);
  LogPhase(u"Redirection");
  if (settings.Use64BitView) SwitchRedirection(false);

  Sys().SetProgress(100);
  Sys().ProcessMessages();

  ReportLeftoversAndCompletion(folders);
  FinishAndRemoveSelf(folders);
}

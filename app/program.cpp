#include "app/program.h"

#include <exception>
#include <utility>

#include "app/first_stage.h"
#include "app/list_sections.h"
#include "app/rights_check.h"
#include "app/run_lock.h"
#include "app/uninstall_sequence.h"
#include "completion/restart_deletion.h"
#include "config/settings.h"
#include "run/end_event.h"
#include "run/message_box.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kConfigErrorStyle = mb::Ok | mb::IconError | mb::Topmost;

void ReadSwitches() {
  for (const Text& argument : Sys().CommandLineArguments()) {
    const Text upper = AsciiUpper(argument);
    if (upper == u"/T") {
      State().SecondStage = true;
    } else if (upper == u"/R") {
      State().Reinstall = true;
    } else if (upper == u"/S") {
      State().Silent = true;
    } else if (upper == u"/RUNAS") {
      State().RunAsRequested = true;
    } else if (upper == u"/WAIT") {
      State().WaitRequested = true;
    } else if (upper == u"/REBOOTOK") {
      State().RebootOk = true;
    } else if (StartsWith(upper, kEndEventSwitch)) {
      State().EndEvent = upper.substr(kEndEventSwitch.size());
    } else if ((upper == u"/LOG" || StartsWith(upper, u"/LOG=")) && !State().LogRequest) {
      // The first one given counts; "/LOG=" with nothing after it asks for
      // the default file, like "/LOG".
      State().LogRequest = LogSwitch{};
      if (upper != u"/LOG") State().LogRequest->file = argument.substr(5);
    }
  }
}

// The two configuration errors come before the caption is set, so they
// carry the fixed title "Uninstall"; a silent run only ends.
[[noreturn]] void ConfigurationError(TextView format, FindingCode code) {
  const LogResult reason = LogResult::Failed(ReasonWithCode(code));
  LogAction(u"read configuration", State().ConfigPath, reason);
  if (!State().Silent) {
    Text text = ReplaceAllIgnoringAsciiCase(format, u"%s", State().ConfigPath);
    ShowBox(BoxOwner::None, text, u"Uninstall", kConfigErrorStyle);
  }
  EndProcessNow(1, u"configuration error: " + reason.words);
}

// An elevated run carries out whatever its configuration says: one whose
// configuration or program others could have changed stops before it
// changes anything.
[[noreturn]] void StopForAPlaceOthersMayChange(const Text& place) {
  const PassOver why{FindingCode::ConfigChangeableByOthers, {place}};
  const LogResult reason = LogResult::Failed(ReasonWithCode(why));
  LogAction(u"read configuration", State().ConfigPath, reason);
  if (!State().Silent) ShowBox(BoxOwner::None, why.Words(), u"Uninstall", kConfigErrorStyle);
  EndProcessNow(1, u"configuration error: " + reason.words);
}

// A section or key name that holds a NUL names no section or key the
// program reads, and a value that holds one reads as missing: the log tells
// each. The entries of lists are told where their list is walked.
void LogTextsWithNul() {
  if (!Logging()) return;
  for (const IniSection& section : Config().Sections()) {
    if (HoldsNul(section.name))
      LogAction(u"read section", NulShown(section.name), LogResult::PassedOver(NulInName(section.name, {})));
    const bool list = IsListSection(section.name);
    for (const IniKey& key : section.keys) {
      if (HoldsNul(key.name))
        LogAction(u"read key", NulShown(key.name), LogResult::PassedOver(NulInName(section.name, key.name)));
      else if (!list && key.value && HoldsNul(*key.value))
        LogAction(u"read key", key.name, LogResult::PassedOver(NulInValue(section.name, key.name)));
    }
  }
}

// The configuration, read as the run may trust it; false when it cannot be
// read.
bool ReadConfiguration(const Text& config_file) {
  if (!GuardsPlaces()) {
    bool readable = false;
    ConfigStore() = std::make_unique<IniStore>(IniStore::Open(config_file, &readable));
    return readable;
  }
  const Text program_file = LongPath(Sys().ModulePath());
  const PlaceCheck config = CheckPlace(config_file, true);
  const PlaceCheck program = CheckPlace(program_file, true);
  for (const auto& [file, place] : {std::pair{config_file, config}, std::pair{program_file, program}})
    if (std::optional<Text> changeable = WhereOthersCouldChange(file, place))
      StopForAPlaceOthersMayChange(*changeable);
  // What cannot be looked at is not read: read, the configuration comes
  // through a handle that is where the check found it.
  std::string bytes;
  if (!config.expected || !program.expected ||
      Sys().ReadPlace(config_file, *config.expected, bytes) != PlaceOutcome::Done)
    return false;
  ConfigStore() = std::make_unique<IniStore>(IniStore::FromWholeFile(bytes));
  return true;
}

// The exit code and cause of a run that got to its end. Only a run with
// /REBOOTOK says that a restart completes the removal: a caller that takes
// every code but 0 for a failure never sees 3010 unasked. Where something it
// leaves could not be left to the restart, the caller who asked learns that
// the removal is not done, never that it is.
std::pair<uint32_t, Text> EndOfTheRun() {
  if (!State().RegisteredForRestart) return {0, u"the removal ran to its end"};
  if (*State().RegisteredForRestart)
    return {kRestartCompletes, u"the removal ran to its end; a restart completes it"};
  return {1, u"the removal ran to its end, but what stayed could not all be left to the next restart"};
}

}  // namespace

int ProgramMain() {
  try {
    // An elevated run (or one as SYSTEM) follows no link that a user without
    // administrator rights made, where Windows offers that.
    if (Sys().IsElevatedOrSystem()) Sys().EnforceRedirectionTrust();
    Sys().SetApplicationTitle(u"Quarvel Uninstaller");
    Sys().CreateMainWindow();
    FormCreate();
    // A silent run never shows its window: placed off the screen and hidden
    // on activation, it would still flash its taskbar button.
    Sys().RunMessageLoop(!State().Silent, FormActivate);
  } catch (const std::exception& error) {
    // Whatever ends the run early ends it alike in every build: the log
    // says what happened and has its summary, and the exit code is 1. (The
    // end of the process that the program asks for is no exception of this
    // kind and passes.)
    const Text what = Utf8ToText(error.what());
    LogAction(u"end early", u"", LogResult::Failed(u"an unexpected error: " + what));
    EndRunLog(1, u"an unexpected error ended the run early: " + what,
              {.required = State().RestartRequired, .reboot_ok = State().RebootOk});
    SetEndEventOfTheWaitingFirstStage(State().SecondStage, State().EndEvent);
    return 1;
  }
  const auto [code, cause] = EndOfTheRun();
  EndRunLog(code, cause, {.required = State().RestartRequired, .reboot_ok = State().RebootOk});
  SetEndEventOfTheWaitingFirstStage(State().SecondStage, State().EndEvent);
  return int(code);
}

void FormCreate() {
  ResetRunState();
  ReadSwitches();
  if (State().LogRequest) StartRunLog(*State().LogRequest, State().SecondStage);

  if (State().Silent) {
    // Placed beyond the right edge of the screen until activation hides it.
    int width = Sys().ScreenWidth();
    Sys().PlaceWindow((width / 2) * 2, 200);
  }

  State().ConfigPath = ChangeExtension(Sys().ModulePath(), u".ini");
  const Text config_file = LongPath(State().ConfigPath);
  if (!Sys().FileExists(config_file)) ConfigurationError(u"File not found: %s", FindingCode::FileNotFound);

  if (!ReadConfiguration(config_file))
    ConfigurationError(u"Incorrect configuration file: %s", FindingCode::FileUnreadable);
  if (ReadText(GeneralSetting::AppName).empty())
    ConfigurationError(u"Incorrect configuration file: %s", FindingCode::NoAppName);

  State().AppNameVersion = AppNameVersion();
  NameRunLogAfter(ReadText(GeneralSetting::AppName));
  LogAction(u"read configuration", State().ConfigPath, LogResult::Done(State().AppNameVersion));
  LogTextsWithNul();

  const Text caption = MessageText(0, u"Uninstall %s");
  Sys().SetCaption(caption);
  Sys().SetApplicationTitle(caption);

  State().WaitForObject = ReadTruth(GeneralSetting::WaitForObject);
  State().AltMethod = ReadTruth(GeneralSetting::AltMethod);

  if (!State().SecondStage) RunFirstStage();
  // Before anything is changed: one run of an installation at a time.
  TakeRunLockOrStop(LockKeeping::UntilProcessEnds);
  CheckSecondStageRights();
}

void FormActivate() {
  if (State().Silent) Sys().HideMainWindow();
  RunUninstall();
}

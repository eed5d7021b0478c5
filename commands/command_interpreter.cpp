#include "commands/command_interpreter.h"

#include <memory>

#include "commands/command_entry.h"
#include "commands/command_launcher.h"
#include "config/settings.h"
#include "run/list_walk.h"
#include "run/log_targets.h"
#include "run/message_box.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// Boxes of command entries have no owner and carry the window's caption.
int ShowCommandBox(const Text& text, uint32_t style) {
  return ShowBox(BoxOwner::None, text, Sys().Caption(), mb::Topmost | style);
}

// Why the run passes every command over, if it does.
std::optional<Text> SkippedByRunMode() {
  if (State().Silent && ReadTruth(GeneralSetting::NoCmdIfSilent))
    return u"[General] NoCmdIfSilent is set and the run is silent";
  if (State().Reinstall && ReadTruth(GeneralSetting::NoCmdIfReinstall))
    return u"[General] NoCmdIfReinstall is set and the run reinstalls";
  return std::nullopt;
}

// Before the removal the run ends after this entry; after the removal a
// stop request changes nothing.
void RequestStop() {
  State().AbortRequested = true;
  LogAction(u"request stop", u"",
            LoggedPhase() == u"ExecAfterUninstall"
                ? LogResult::PassedOver(PassOver{FindingCode::StopAfterRemoval, {}})
                : LogResult::Plain(u"requested"));
}

void RunConditionalAction(const ConditionalForm& form, const CommandRecord& record) {
  const Text message = ExpandPlaceholders(form.message);
  if (State().Silent) {
    // Silent runs show nothing; a stop request still counts.
    if (form.action == ConditionalAction::Halt)
      RequestStop();
    else
      LogAction(u"message box", message, LogResult::PassedOver(u"the run is silent"));
    return;
  }
  switch (*form.action) {
    case ConditionalAction::Msg:
      ShowCommandBox(message, mb::IconInformation);
      break;
    case ConditionalAction::MsgW:
      ShowCommandBox(message, mb::IconWarning);
      break;
    case ConditionalAction::Halt:
      if (!message.empty()) ShowCommandBox(message, mb::IconWarning);
      RequestStop();
      break;
    case ConditionalAction::IfMsg:
      if (ShowCommandBox(message, mb::IconQuestion | mb::YesNo) == mb::IdYes)
        LaunchCommandLine(form.command_line, record.Whait, record.Runas);
      break;
    case ConditionalAction::IfMsgR:
      if (ShowCommandBox(message, mb::IconQuestion | mb::YesNo) == mb::IdNo)
        LaunchCommandLine(form.command_line, record.Whait, record.Runas);
      break;
    case ConditionalAction::IfMsgH:
      if (ShowCommandBox(message, mb::IconWarning | mb::YesNo) == mb::IdYes) RequestStop();
      break;
    case ConditionalAction::IfMsgT:
      if (ShowCommandBox(message, mb::IconWarning | mb::YesNo) == mb::IdNo) RequestStop();
      break;
  }
}

void AskQuestion(const QuestionForm& form, const CommandRecord& record) {
  const bool warning = form.kind == QuestionKind::IfMsgW || form.kind == QuestionKind::IfMsgH ||
                       form.kind == QuestionKind::IfMsgT;
  const int answer = ShowCommandBox(ExpandPlaceholders(form.question),
                                    (warning ? mb::IconWarning : mb::IconQuestion) | mb::YesNo);
  switch (form.kind) {
    case QuestionKind::IfMsg:
    case QuestionKind::IfMsgW:
      if (answer == mb::IdYes) LaunchCommandLine(record.Parameters, record.Whait, record.Runas);
      break;
    case QuestionKind::IfMsgR:
      if (answer == mb::IdNo) LaunchCommandLine(record.Parameters, record.Whait, record.Runas);
      break;
    case QuestionKind::IfMsgH:
      if (answer == mb::IdYes) RequestStop();
      break;
    case QuestionKind::IfMsgT:
      if (answer == mb::IdNo) RequestStop();
      break;
  }
}

// The font verbs: a font file added to or removed from the system's table,
// announced to every window when the system took it.
LogResult ChangeFont(const Text& argument, bool add) {
  const Text path = LongPath(WithoutQuotes(argument));
  if (!Sys().FileExists(path)) return LogResult::NotThere();
  const bool changed = add ? Sys().LoadFontFile(path) != 0 : Sys().UnloadFontFile(path);
  if (!changed) return LogResult::Failed(u"the system did not take the font");
  Sys().BroadcastFontChange();
  return LogResult::Done();
}

// Runs a verb; false when its precondition fails on this system, so that
// the entry goes on as an ordinary command.
bool RunVerb(CommandVerb verb, const CommandRecord& record) {
  switch (verb) {
    case CommandVerb::SetCurrentDir: {
      const Text folder = LongPath(WithoutQuotes(record.Parameters));
      const bool exists = Sys().FolderExists(folder);
      const bool set = exists && Sys().SetCurrentFolder(folder);
      LogFileAction(u"set current folder", WithoutQuotes(record.Parameters),
                    !exists ? LogResult::NotThere()
                    : set   ? LogResult::Done()
                            : LogResult::Failed());
      return true;
    }
    case CommandVerb::Wow64Off:
      if (!IsWow64()) return false;
      LogAction(u"switch file-system redirection off", u"",
                DisableRedirection(State().RedirectionCookie, State().RedirectionOff) ? LogResult::Done()
                                                                                      : LogResult::Failed());
      LogRedirectionOff(State().RedirectionOff);
      return true;
    case CommandVerb::Wow64On:
      if (!IsWow64()) return false;
      LogAction(u"switch file-system redirection back", u"",
                RevertRedirection(State().RedirectionCookie, State().RedirectionOff) ? LogResult::Done()
                                                                                     : LogResult::Failed());
      LogRedirectionOff(State().RedirectionOff);
      return true;
    case CommandVerb::AssociationsChanged:
      Sys().NotifyAssociationsChanged();
      LogAction(u"announce", u"SHCNE_ASSOCCHANGED", LogResult::Done());
      return true;
    case CommandVerb::RegisterFont:
      LogFileAction(u"load font", WithoutQuotes(record.Parameters), ChangeFont(record.Parameters, true));
      return true;
    case CommandVerb::UnregisterFont:
      LogFileAction(u"unload font", WithoutQuotes(record.Parameters), ChangeFont(record.Parameters, false));
      return true;
    case CommandVerb::FontChange:
      Sys().BroadcastFontChange();
      LogAction(u"broadcast", u"WM_FONTCHANGE", LogResult::Plain(u"posted"));
      return true;
  }
  return false;
}

// A program that is a local file starts with its parameters; anything else
// (a document, an address, a name the shell looks up) is handed to the
// shell alone.
void RunOrdinaryCommand(const CommandRecord& record) {
  if (!Contains(record.Path, u"://") && Sys().FileExists(LongPath(record.Path))) {
    std::unique_ptr<HeldPlace> held;
    if (const std::optional<PassOver> why = RefusedStart(record.Path, record.Whait, held)) {
      LogAction(u"run", CommandLineTarget(record.Path, record.Parameters, record.Runas),
                LogResult::PassedOver(*why));
      return;
    }
    const ProgramRun run =
        RunProcess(record.Path, record.Parameters, record.Show, record.Whait, record.Runas);
    LogAction(u"run", CommandLineTarget(record.Path, record.Parameters, record.Runas),
              LogOfStart(run, record.Whait));
  } else {
    Sys().ShellOpen(record.Path, u"", u"", record.Show);
    LogAction(u"open", record.Path, LogResult::HandedToShell());
  }
  Sys().ProcessMessages();
}

void RunCommandRecord(const CommandRecord& parsed) {
  CommandRecord record = parsed;

  if (State().Silent && !ReadTruth(GeneralSetting::CmdNoHideIfSilent)) record.Show = kShowHide;
  State().AbortRequested = false;

  if (const std::optional<ConditionalForm> form = ParseConditionalForm(record)) {
    const Text left = ExpandPlaceholders(form->left);
    const Text right = ExpandPlaceholders(form->right);
    if (left != right) {
      LogAction(u"test condition", record.Path,
                LogResult::PassedOver(u"\"" + left + u"\" is not \"" + right + u"\""));
      return;
    }
    if (!form->action) {
      LogAction(u"test condition", record.Path,
                LogResult::PassedOver(PassOver{FindingCode::ConditionalAction, {record.Parameters}}));
      return;
    }
    RunConditionalAction(*form, record);
    return;
  }

  if (ParametersAreExpanded(record.Parameters)) record.Parameters = ExpandPlaceholders(record.Parameters);

  if (const std::optional<QuestionForm> form = ParseQuestionForm(record.Path, record.Parameters)) {
    AskQuestion(*form, record);
    return;
  }
  if (const std::optional<CommandVerb> verb = FindCommandVerb(record.Path, record.Parameters))
    if (RunVerb(*verb, record)) return;
  RunOrdinaryCommand(record);
}

}  // namespace

void ExecuteCommand(const Text& entry) {
  constexpr TextView kAction = u"run";
  if (entry.empty()) return;
  if (const std::optional<Text> skipped = SkippedByRunMode()) {
    LogAction(kAction, entry, LogResult::PassedOver(*skipped));
    return;
  }
  ActOnParsed(kAction, entry, ParseCommandEntry, RunCommandRecord);
}

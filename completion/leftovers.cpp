// The files that stayed, and the dialogs that close the uninstall.
#include "commands/command_launcher.h"
#include "completion/completion.h"
#include "completion/script_file.h"
#include "completion/script_folder.h"
#include "config/settings.h"
#include "run/messages.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/trusted_places.h"
#include "system/paths.h"
#include "system/platform.h"
#include "system/registry.h"

namespace {

constexpr size_t kLeftoverTextLimit = 300;
constexpr uint32_t kSuccessStyle = mb::Ok | mb::IconInformation | mb::Topmost;
constexpr uint32_t kQuestionStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2 | mb::Topmost;
constexpr TextView kRunOnceKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr TextView kScriptName = u"ZephList.bat";

// The leftovers script, and the folder it has to itself when it has one.
struct LeftoversScript {
  Text path;
  std::optional<Text> folder;
};

// Started elevated at the next logon, the script runs whatever its file
// then holds: an elevated run keeps it until then in a folder of its own
// that only administrators can change. Started with the user's rights
// (Admin=0), it stays where a run with the user's rights keeps it: the
// user's processes gain nothing by changing it, and it can remove itself.
bool KeepsLeftoversScriptProtected() {
  return KeepsScriptsProtected() && ReadTruth(GeneralSetting::AdminForRunOnce);
}

// Writes the script that deletes the leftover entries at the next logon.
// Nothing when it has to be kept apart and no folder or file for it can be
// made. `asked`: the user is asked whether it runs then; in a run that asks
// nothing it is never registered.
std::optional<LeftoversScript> WriteLeftoversScript(const TextList& leftovers, bool asked) {
  TextList lines;
  for (const Text& entry : leftovers) {
    if (const std::optional<PassOver> why = WhyNotInALaterRun(entry))
      LogFileAction(u"left in place", entry, LogResult::PassedOver(*why));
    else
      AppendPathLine(lines, u"del /q", entry);
  }
  AppendPathLine(lines, u"del /q", Sys().ModulePath());
  if (std::optional<Text> line = InstallDirLine()) lines.push_back(*line);

  if (!KeepsLeftoversScriptProtected()) {
    const Text path = State().TempDir + u"\\" + Text(kScriptName);
    // The open quote runs to the end of the line.
    if (std::optional<Text> script = ScriptPath(path)) lines.push_back(u"del /q \"" + *script);
    const bool written = WriteScript(path, lines);
    LogFileAction(u"write script", path, written ? LogResult::Done() : LogResult::Failed());
    return LeftoversScript{path, std::nullopt};
  }
  // ProgramData lasts until the next logon, unlike the Windows folder's
  // Temp; nothing there is ever cleaned, though. A script that nobody
  // registers goes where the system's clean-up of temporary files reaches
  // it, as the self-removal script's folder does.
  const Text parent = asked ? SpecialFolderPath(kCommonAppDataFolder) : WindowsTempFolder();
  const std::optional<Text> folder = MakeProtectedFolder(parent);
  if (!folder) {
    LogFileAction(u"write script", parent, LogResult::Failed(u"no folder of its own could be made for it"));
    return std::nullopt;
  }
  if (std::optional<Text> line = FolderRemovalLine(*folder)) lines.push_back(*line);
  const Text path = *folder + u"\\" + Text(kScriptName);
  if (CreateScript(path, lines)) {
    LogFileAction(u"write script", path, LogResult::Done());
    return LeftoversScript{path, folder};
  }
  LogFileAction(u"write script", path, LogResult::Failed());
  Sys().RemoveFolder(LongPath(*folder));
  return std::nullopt;
}

void DeleteLeftoversScript(const LeftoversScript& script) {
  const bool deleted = Sys().RemoveFile(LongPath(script.path));
  LogFileAction(u"delete script", script.path, deleted ? LogResult::Done() : LogResult::Failed());
  if (script.folder) Sys().RemoveFolder(LongPath(*script.folder));
}

bool AskYesNo(const Text& text) {
  return ShowBox(BoxOwner::MainWindow, text, Sys().ApplicationTitle(), kQuestionStyle) == mb::IdYes;
}

Text RawMessage(TextView number) { return Config().ReadString(u"Messages", number, u""); }

void OpenAddress() { LaunchCommandLine(ReadText(GeneralSetting::UninstallURL), false, false); }

void AskAboutLeftovers(const Text& names, size_t count, const std::optional<LeftoversScript>& script) {
  if (AskYesNo(ExpandPlaceholders(RawMessage(u"9") + u"%n%n" + names))) {
    State().RestartRequired = true;
    if (script && RegisterLeftoverRunOnce(script->path)) LogLeftForNextLogon(count);
  } else if (script) {
    DeleteLeftoversScript(*script);
  }
}

void ShowCompletionDialogs(size_t leftovers, const Text& names,
                           const std::optional<LeftoversScript>& script) {
  const Text success = MessageText(2, u"Uninstall successful.");
  const bool has_address = !ReadText(GeneralSetting::UninstallURL).empty();
  if (leftovers > 0) {
    AskAboutLeftovers(names, leftovers, script);
    if (has_address && AskYesNo(MessageText(3))) OpenAddress();
  } else if (has_address) {
    if (AskYesNo(ExpandPlaceholders(success + u"%n%n" + RawMessage(u"3")))) OpenAddress();
  } else {
    ShowBox(BoxOwner::MainWindow, success, Sys().ApplicationTitle(), kSuccessStyle);
  }
}

Text Quoted(const Text& text) { return u"\"" + text + u"\""; }

// A PowerShell text in single quotes: every quote character PowerShell
// takes for a single quote is doubled.
Text PowerShellQuoted(const Text& text) {
  Text quoted = u"'";
  for (char16_t c : text) {
    quoted.push_back(c);
    if (c == u'\'' || (c >= u'\u2018' && c <= u'\u201B')) quoted.push_back(c);
  }
  return quoted + u"'";
}

}  // namespace

Text LeftoverText(const TextList& leftovers) {
  Text text;
  for (const Text& entry : leftovers)
    if (text.size() < kLeftoverTextLimit) text += entry + u"\r\n";
  return text;
}

void ReportLeftoversAndCompletion() {
  LogPhase(u"Completion");
  size_t leftovers = 0;
  Text names;
  std::optional<LeftoversScript> script;
  const bool quiet =
      State().Silent || (State().Reinstall && ReadTruth(GeneralSetting::DontInformOnReinstall));
  if (State().LeftoverList && !State().LeftoverList->empty()) {
    leftovers = State().LeftoverList->size();
    names = LeftoverText(*State().LeftoverList);
    script = WriteLeftoversScript(*State().LeftoverList, !quiet);
  }
  State().LeftoverList.reset();

  State().RestartRequired = ReadTruth(GeneralSetting::UninstallRestart);
  if (!quiet)
    ShowCompletionDialogs(leftovers, names, script);
  else if (script)
    LogFileAction(u"register for the next logon", script->path,
                  LogResult::PassedOver(u"no question in this run: the script stays unregistered"));
  Sys().ProcessMessages();
}

bool RegisterLeftoverRunOnce(const Text& script) {
  const Text value_name = Text(u"Uninstall ") + ReadText(GeneralSetting::AppName);
  const auto log = [&value_name](const LogResult& result) {
    LogValueAction(u"register for the next logon", RegistryRoot::CurrentUser, kKeyAllAccess, kRunOnceKey,
                   value_name, result);
  };
  const OpenedKey key(Sys().OpenRegistryKey(RegistryRoot::CurrentUser, Text(kRunOnceKey), kKeyAllAccess));
  if (!key) {
    log(LogResult::FailedOrNotThere());
    return false;
  }
  // An elevated run names PowerShell by its place in the system folder:
  // found by a search, the program could be one that the user put first.
  Text powershell = u"powershell";
  if (KeepsScriptsProtected())
    powershell = Quoted(SpecialFolderPath(kSystemFolder) + u"\\WindowsPowerShell\\v1.0\\powershell.exe");
  // The path is quoted either way, so that a temporary folder with blanks
  // in it names the script and nothing else.
  const Text command = ReadTruth(GeneralSetting::AdminForRunOnce)
                           ? powershell + u" \"Start-Process " + PowerShellQuoted(script) + u" -Verb RunAs\""
                           : Quoted(script);
  const bool written = Sys().WriteRegistryValue(key.Get(), value_name, TextValue(kRegSz, command));
  log(written ? LogResult::Done() : LogResult::Failed());
  return written;
}

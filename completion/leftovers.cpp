// The files that stayed, and the dialogs that close the uninstall.
#include <algorithm>

#include "commands/command_launcher.h"
#include "completion/completion.h"
#include "completion/restart_deletion.h"
#include "completion/script_file.h"
#include "completion/script_folder.h"
#include "config/settings.h"
#include "run/aside_names.h"
#include "run/message_box.h"
#include "run/messages.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"
#include "system/registry.h"

namespace {

constexpr size_t kLeftoverTextLimit = 300;
constexpr uint32_t kSuccessStyle = mb::Ok | mb::IconInformation | mb::Topmost;
constexpr uint32_t kQuestionStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2 | mb::Topmost;
constexpr TextView kRunOnceKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr TextView kScriptName = u"ZephList.bat";

// A file that stayed, moved aside for the script: its entry, and the path
// it has now.
struct MovedLeftover {
  Text entry;
  Text aside;
};

// The leftovers script, and the folder it has to itself when it has one.
struct LeftoversScript {
  Text path;
  std::optional<Text> folder;
  // Where it lies, when an elevated run keeps it where the user's processes
  // could change it: it is deleted through a handle that lies there.
  std::optional<Text> expected;
  // The files that stayed which it deletes, under the names they have now.
  std::vector<MovedLeftover> moved{};
};

// Started elevated at the next logon, the script runs whatever its file
// then holds: an elevated run keeps it until then in a folder of its own
// that only administrators can change. Started with the user's rights
// (Admin=0), it stays where a run with the user's rights keeps it: the
// user's processes gain nothing by changing it, and it can remove itself.
bool KeepsLeftoversScriptProtected() {
  return KeepsScriptsProtected() && ReadTruth(GeneralSetting::AdminForRunOnce);
}

// An elevated run writes even the script that the user's rights start
// (Admin=0) as it writes anything of its own: through no link another user
// could have made and in no folder others could change, made new, never
// into what stands at its fixed name (a link there to another file would
// take its lines, and its deletion would delete that file). Where the name
// is taken, the script goes to a folder of its own, made new beside it,
// which it removes at its end.
std::optional<LeftoversScript> WriteScriptForTheUsersRights(TextList lines) {
  const Text path = State().TempDir + u"\\" + Text(kScriptName);
  if (const std::optional<PassOver> why = WhyNotInALaterRun(path)) {
    LogFileAction(u"write script", path, LogResult::PassedOver(*why));
    return std::nullopt;
  }
  TextList at_its_name = lines;
  // The open quote runs to the end of the line.
  if (std::optional<Text> script = ScriptPath(path)) at_its_name.push_back(u"del /q \"" + *script);
  if (CreateScript(path, at_its_name)) {
    LogFileAction(u"write script", path, LogResult::Done());
    return LeftoversScript{path, std::nullopt, CheckPlace(path, false).expected};
  }
  LogFileAction(u"write script", path,
                LogResult::Plain(u"something stands at its name: the script goes to a folder of its own"));
  const std::optional<Text> folder = MakeFolderOfItsOwn(State().TempDir);
  if (!folder) {
    LogFileAction(u"write script", State().TempDir,
                  LogResult::Failed(u"no folder of its own could be made for it"));
    return std::nullopt;
  }
  if (std::optional<Text> line = FolderRemovalLine(*folder)) lines.push_back(*line);
  const Text in_folder = *folder + u"\\" + Text(kScriptName);
  if (CreateScript(in_folder, lines)) {
    LogFileAction(u"write script", in_folder, LogResult::Done());
    return LeftoversScript{in_folder, folder, CheckPlace(in_folder, false).expected};
  }
  LogFileAction(u"write script", in_folder, LogResult::Failed());
  Sys().RemoveFolder(LongPath(*folder));
  return std::nullopt;
}

// Whether the entry lies in the installation folder's tree that the run
// removed, which has moved aside what it could of it already.
bool InRemovedTree(const Text& entry, const FolderDisposition& folders) {
  if (!folders.InstallDirTreeRemoved) return false;
  const Text current = Sys().CurrentFolder();
  Text folder = AsciiUpper(FullPathName(State().InstallDir, current));
  if (!EndsWith(folder, u"\\")) folder += u"\\";
  return StartsWith(AsciiUpper(FullPathName(entry, current)), folder);
}

// Moves aside each file that stayed and that a script may name: by its own
// name the script could only delete what a new installation may by then
// have put there. A file that cannot be moved aside (another program holds
// it open without delete sharing) stays where it is, and no later line
// names it: cmd cannot tell it from a file of that name put there later.
// One the installation folder's tree moved aside already has its line with
// the tree's.
std::vector<MovedLeftover> MoveLeftoversAside(const TextList& leftovers, const FolderDisposition& folders) {
  std::vector<MovedLeftover> moved;
  for (const Text& entry : leftovers) {
    if (const std::optional<PassOver> why = WhyNotInALaterRun(entry)) {
      LogFileAction(u"left in place", entry, LogResult::PassedOver(*why));
      continue;
    }
    if (!ScriptPath(entry) || InRemovedTree(entry, folders) || !Sys().FileExists(LongPath(entry))) continue;
    // The log's "move aside" line says why one stays.
    if (std::optional<Text> aside = MoveAside(entry)) moved.push_back({entry, *aside});
  }
  return moved;
}

void GiveNamesBack(const std::vector<MovedLeftover>& moved) {
  for (const MovedLeftover& file : moved) MoveBack(file.aside, file.entry);
}

// Leaves the files that stayed, under the names they were moved aside to,
// and what stayed of the installation folder to the next restart. A file
// that could not be moved aside is not registered by its own name, which a
// new installation may have taken by then: it stays, and the run does not
// say that a restart completes the removal.
bool RegisterLeftoversAtRestart(const std::vector<MovedLeftover>& moved, const TextList& leftovers,
                                const FolderDisposition& disposition) {
  TextList files;
  for (const MovedLeftover& file : moved) files.push_back(file.aside);
  bool all_moved = true;
  for (const Text& entry : leftovers) {
    const bool aside = std::any_of(moved.begin(), moved.end(),
                                   [&entry](const MovedLeftover& file) { return file.entry == entry; });
    if (!aside && !InRemovedTree(entry, disposition) && Sys().FileExists(LongPath(entry))) all_moved = false;
  }
  TextList folders;
  AddWhatStaysOfInstallDir(files, folders, disposition);
  return RegisterDeletionsAtRestart(files, folders) && all_moved;
}

// Writes the script that deletes the leftover entries at the next logon.
// Nothing when it has to be kept apart and no folder or file for it can be
// made. `asked`: the user is asked whether it runs then; in a run that asks
// nothing it is never registered.
std::optional<LeftoversScript> WriteLeftoversScript(const std::vector<MovedLeftover>& moved, bool asked,
                                                    const FolderDisposition& folders) {
  TextList lines;
  for (const MovedLeftover& file : moved) AppendPathLine(lines, u"del /q", file.aside);
  if (std::optional<Text> program = ProgramMovedAside()) AppendPathLine(lines, u"del /q", *program);
  AppendInstallDirLines(lines, folders);

  if (!KeepsLeftoversScriptProtected()) {
    if (KeepsScriptsProtected()) return WriteScriptForTheUsersRights(std::move(lines));
    const Text path = State().TempDir + u"\\" + Text(kScriptName);
    // The open quote runs to the end of the line.
    if (std::optional<Text> script = ScriptPath(path)) lines.push_back(u"del /q \"" + *script);
    const bool written = WriteScript(path, lines);
    LogFileAction(u"write script", path, written ? LogResult::Done() : LogResult::Failed());
    return LeftoversScript{path, std::nullopt, std::nullopt};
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
    return LeftoversScript{path, folder, std::nullopt};
  }
  LogFileAction(u"write script", path, LogResult::Failed());
  Sys().RemoveFolder(LongPath(*folder));
  return std::nullopt;
}

// Deletes the script, and its folder with it; `why` says why in the log.
void DeleteLeftoversScript(const LeftoversScript& script, const Text& why = {}) {
  LogResult result = LogResult::Failed();
  if (!script.expected) {
    if (Sys().RemoveFile(LongPath(script.path))) result = LogResult::Done(why);
  } else {
    switch (RemoveCheckedPlace(script.path, *script.expected)) {
      case PlaceOutcome::Done:
        result = LogResult::Done(why);
        break;
      case PlaceOutcome::NotThere:
        result = LogResult::NotThere();
        break;
      case PlaceOutcome::Elsewhere:
        result = LogResult::PassedOver(MovedMeanwhile(script.path));
        break;
      case PlaceOutcome::Failed:
        break;
    }
  }
  LogFileAction(u"delete script", script.path, result);
  if (script.folder) Sys().RemoveFolder(LongPath(*script.folder));
}

bool AskYesNo(const Text& text) {
  return ShowBox(BoxOwner::MainWindow, text, Sys().ApplicationTitle(), kQuestionStyle) == mb::IdYes;
}

Text RawMessage(TextView number) { return Config().ReadString(u"Messages", number, u""); }

void OpenAddress() { LaunchCommandLine(ReadText(GeneralSetting::UninstallURL), false, false); }

// A script that does not run gives the files it would have deleted their
// names back.
void AskAboutLeftovers(const Text& names, size_t count, const std::optional<LeftoversScript>& script) {
  if (AskYesNo(ExpandPlaceholders(RawMessage(u"9") + u"%n%n" + names))) {
    State().RestartRequired = true;
    // A script that nothing starts would stay for good, in a folder of its
    // own in ProgramData too.
    if (script && RegisterLeftoverRunOnce(script->path)) {
      LogLeftForNextLogon(count);
    } else if (script) {
      DeleteLeftoversScript(*script, u"it could not be registered for the next logon");
      GiveNamesBack(script->moved);
    }
  } else if (script) {
    DeleteLeftoversScript(*script);
    GiveNamesBack(script->moved);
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

// The RunOnce value's name: `name` ("Uninstall <AppName>"), unless an
// earlier run of the same name waits there with another script, which would
// otherwise never run (and its folder never go); then the first of
// "<name> (2)", "<name> (3)", ... that is free or holds this very command.
Text FreeRunOnceName(RegistryKey key, const Text& name, const Text& command) {
  constexpr int kNames = 100;
  for (int number = 1; number <= kNames; ++number) {
    Text candidate = number == 1 ? name : name + u" (" + DecimalText(number) + u")";
    if (!Sys().RegistryValueExists(key, candidate) ||
        Sys().ReadRegistryValue(key, candidate) == TextValue(kRegSz, command))
      return candidate;
  }
  return name;
}

}  // namespace

Text LeftoverText(const TextList& leftovers) {
  Text text;
  for (const Text& entry : leftovers)
    if (text.size() < kLeftoverTextLimit) text += entry + u"\r\n";
  return text;
}

void ReportLeftoversAndCompletion(const FolderDisposition& folders) {
  LogPhase(u"Completion");
  size_t leftovers = 0;
  Text names;
  std::optional<LeftoversScript> script;
  const bool quiet =
      State().Silent || (State().Reinstall && ReadTruth(GeneralSetting::DontInformOnReinstall));
  if (State().LeftoverList && !State().LeftoverList->empty()) {
    leftovers = State().LeftoverList->size();
    names = LeftoverText(*State().LeftoverList);
    std::vector<MovedLeftover> moved = MoveLeftoversAside(*State().LeftoverList, folders);
    if (quiet && State().RebootOk) {
      // Left to the restart, nothing is left to a script as well.
      State().RegisteredForRestart = RegisterLeftoversAtRestart(moved, *State().LeftoverList, folders);
    } else {
      script = WriteLeftoversScript(moved, !quiet, folders);
      if (script)
        script->moved = std::move(moved);
      else
        GiveNamesBack(moved);
    }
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
  Text value_name = Text(u"Uninstall ") + ReadText(GeneralSetting::AppName);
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
  value_name = FreeRunOnceName(key.Get(), value_name, command);
  const bool written = Sys().WriteRegistryValue(key.Get(), value_name, TextValue(kRegSz, command));
  log(written ? LogResult::Done() : LogResult::Failed());
  return written;
}

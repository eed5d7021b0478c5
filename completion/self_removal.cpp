// The restart and the removal of the program itself. A running program
// cannot delete its own file, so it leaves that to a script (or one command)
// that waits until the program has ended.
#include <utility>

#include "completion/completion.h"
#include "completion/script_file.h"
#include "completion/script_folder.h"
#include "run/aside_names.h"
#include "run/log_targets.h"
#include "run/message_box.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kRestartQuestionStyle = mb::YesNo | mb::IconWarning | mb::DefButton2 | mb::Topmost;
constexpr TextView kPercentOnCommandLine =
    u"its path holds a \"%\", which cmd would expand on its command line";

// How a script is started: the file handed to the shell, its parameters and
// the working folder.
struct ScriptStart {
  Text file;
  Text parameters;
  Text folder;
};

Text SystemProgram(TextView name) { return SpecialFolderPath(kSystemFolder) + u"\\" + Text(name); }

// The file at `path` moved aside once a run, `kept` remembering where to:
// nothing when it is not there (the installation folder's tree has moved
// it aside already, or deleted it) or cannot be moved aside.
std::optional<Text> MovedAsideOnce(std::optional<Text>& kept, const Text& path) {
  if (!kept) kept = Sys().FileExists(LongPath(path)) ? MoveAside(path).value_or(Text()) : Text();
  if (kept->empty()) return std::nullopt;
  return *kept;
}

std::optional<Text> ConfigMovedAside() {
  return MovedAsideOnce(State().OwnFiles.Config, ChangeExtension(Sys().ModulePath(), u".ini"));
}

// What the script removes once the program has ended: its configuration and
// the program, under the names they were moved aside to, and what stayed of
// the installation folder; for the alternative method only the latter.
void AddRemovalLines(TextList& lines, bool alternative, const FolderDisposition& folders) {
  if (!alternative) {
    if (std::optional<Text> config = ConfigMovedAside()) AppendPathLine(lines, u"del /q", *config);
    if (std::optional<Text> program = ProgramMovedAside()) AppendPathLine(lines, u"del /q", *program);
    if (State().InstallDir.empty()) return;
  }
  AppendInstallDirLines(lines, folders);
}

// Writes the self-removal script into the temporary folder, where the shell
// starts it. An earlier script of that name that cannot be deleted gives way
// to a second name, a script that cannot be written to a third; nothing
// when that fails too.
std::optional<ScriptStart> WriteSelfRemovalScript(bool alternative, const FolderDisposition& folders) {
  TextList lines;
  lines.push_back(u"timeout 2 >nul");
  AddRemovalLines(lines, alternative, folders);

  const auto in_temp = [](TextView name) { return State().TempDir + u"\\" + Text(name); };
  // Writes the script under `name`, which it deletes at its end (it runs in
  // the temporary folder, so its own name is enough).
  const auto write = [&](TextView name) {
    lines.push_back(u"del /q " + Text(name));
    const bool written = WriteScript(in_temp(name), lines);
    LogFileAction(u"write script", in_temp(name), written ? LogResult::Done() : LogResult::Failed());
    return written;
  };

  TextView name = u"Uninstall.bat";
  const Text earlier = LongPath(in_temp(name));
  if (Sys().FileExists(earlier) && !Sys().RemoveFile(earlier)) name = u"Uninstall1.bat";
  if (!write(name)) {
    name = u"Uninstall3.bat";
    if (!write(name)) return std::nullopt;
  }
  // The shell hands a batch file to cmd on its command line, where a "%" in
  // the temporary folder's path would be expanded: cmd is then started in
  // that folder and given the script's name alone.
  if (!CmdLineCarries(in_temp(name)))
    return ScriptStart{SystemProgram(u"cmd.exe"), u"/C call " + Text(name), State().TempDir};
  return ScriptStart{in_temp(name), u"", State().TempDir};
}

// An elevated run's script, in a folder made for it that only administrators
// can change. The wait names the system folder's timeout.exe whole, so that
// no search (which the user's environment steers) finds another; the last
// line removes the folder with the script. The system folder's cmd.exe runs
// it, not whatever the user's file types name for a batch file, in the
// system folder, where nobody else can put a program and which it need not
// remove; and it removes the script's folder once more when the script has
// ended: a cmd that holds the script open to its end (Wine's does; Windows'
// closes it between lines) cannot remove it from within. Nothing when no
// such folder or script can be made, or when cmd could not be given the
// script's path on its command line as written.
std::optional<ScriptStart> WriteProtectedSelfRemovalScript(bool alternative,
                                                           const FolderDisposition& folders) {
  const Text parent = WindowsTempFolder();
  if (!CmdLineCarries(parent)) {
    LogFileAction(u"write script", parent, LogResult::Failed(Text(kPercentOnCommandLine)));
    return std::nullopt;
  }
  const std::optional<Text> folder = MakeProtectedFolder(parent);
  if (!folder) {
    LogFileAction(u"write script", parent, LogResult::Failed(u"no folder of its own could be made for it"));
    return std::nullopt;
  }
  TextList lines;
  const std::optional<Text> timeout = ScriptPath(SystemProgram(u"timeout.exe"));
  lines.push_back(timeout ? u"\"" + *timeout + u"\" 2 >nul" : Text(u"timeout 2 >nul"));
  AddRemovalLines(lines, alternative, folders);
  const std::optional<Text> removal = FolderRemovalLine(*folder);
  if (removal) lines.push_back(*removal);

  // No earlier script can have a name in a new folder; one that cannot be
  // written still gets the third name.
  for (const TextView name : {TextView(u"Uninstall.bat"), TextView(u"Uninstall3.bat")}) {
    const Text script = *folder + u"\\" + Text(name);
    if (!CreateScript(script, lines)) {
      LogFileAction(u"write script", script, LogResult::Failed());
      continue;
    }
    LogFileAction(u"write script", script, LogResult::Done());
    Text parameters = u"/C call \"" + script + u"\"";
    if (removal) parameters += u" & " + *removal;
    return ScriptStart{SystemProgram(u"cmd.exe"), parameters, SpecialFolderPath(kSystemFolder)};
  }
  Sys().RemoveFolder(LongPath(*folder));
  return std::nullopt;
}

// Where no script removes them, the program and its configuration keep
// their own names.
void GiveOwnNamesBack() {
  OwnFilesAside& own = State().OwnFiles;
  const Text program = Sys().ModulePath();
  for (auto [kept, path] :
       {std::pair{&own.Config, ChangeExtension(program, u".ini")}, std::pair{&own.Program, program}})
    if (*kept && !(*kept)->empty() && MoveBack(**kept, path)) *kept = Text();
}

void StartScript(const ScriptStart& script) {
  Sys().ShellOpen(script.file, script.parameters, script.folder, kShowHide);
  LogFileAction(u"start script", script.file, LogResult::HandedToShell(),
                script.parameters.empty() ? Text() : u" " + script.parameters);
}

// The parameters of the one command that waits and then removes what stayed
// of the installation folder's tree, as a script would: the files moved
// aside, then the folders, each only when empty. An elevated run names the
// system folder's timeout.exe whole: cmd would look for it in the program's
// current folder first. Nothing when a path would not reach cmd as written,
// or the command would be longer than cmd takes (logged): a script removes
// it then.
std::optional<Text> AlternativeCommand(const FolderDisposition& folders) {
  constexpr size_t kCmdLineLimit = 8191;
  TextList lines;
  AppendInstallDirLines(lines, folders);
  Text removal;
  for (const Text& line : lines) {
    // A path's "%" is doubled in a script's line, which only a script
    // reads as one.
    if (!CmdLineCarries(line)) {
      LogFileAction(u"remove the installation folder", State().InstallDir,
                    LogResult::Plain(u"by a script: " + Text(kPercentOnCommandLine)));
      return std::nullopt;
    }
    removal += u" & " + line;
  }
  Text command = u"/C timeout 2 >nul" + removal;
  if (KeepsScriptsProtected()) {
    const Text timeout = SystemProgram(u"timeout.exe");
    if (!CmdLineCarries(timeout)) return std::nullopt;
    command = u"/C \"\"" + timeout + u"\" 2 >nul" + removal + u"\"";
  }
  if (SystemProgram(u"cmd.exe").size() + 3 + command.size() > kCmdLineLimit) {
    LogFileAction(u"remove the installation folder", State().InstallDir,
                  LogResult::Plain(u"by a script: what stayed of it is more than cmd's command line takes"));
    return std::nullopt;
  }
  return command;
}

}  // namespace

std::optional<Text> ProgramMovedAside() {
  return MovedAsideOnce(State().OwnFiles.Program, Sys().ModulePath());
}

void FinishAndRemoveSelf(const FolderDisposition& folders) {
  LogPhase(u"SelfRemoval");
  Text restart_text;
  if (State().RestartRequired) restart_text = MessageText(5, u"Restart required.");
  ConfigStore().reset();

  // The one command removes what stayed of the installation folder's tree,
  // so it is used only where the run removed that tree; any other folder
  // gets the script. What cmd would not read as written on its command line
  // is removed by a script too, where a "%" is doubled.
  const bool alternative = State().AltMethod && folders.InstallDirTreeRemoved;
  const std::optional<Text> command = alternative ? AlternativeCommand(folders) : std::nullopt;
  std::optional<ScriptStart> script;
  if (!command) {
    script = KeepsScriptsProtected() ? WriteProtectedSelfRemovalScript(alternative, folders)
                                     : WriteSelfRemovalScript(alternative, folders);
    if (!script) GiveOwnNamesBack();
  }

  if (State().RestartRequired && !State().Silent &&
      ShowBox(BoxOwner::MainWindow, restart_text, Sys().ApplicationTitle(), kRestartQuestionStyle) ==
          mb::IdYes) {
    if (script && !alternative) StartScript(*script);
    RebootSystem();
  }

  if (command) {
    const Text program = SystemProgram(u"cmd.exe");
    const ProgramRun run = RunProcess(program, *command, kShowHide, false, false);
    LogAction(u"run", CommandLineTarget(program, *command, false), LogOfStart(run, false));
  } else if (script) {
    StartScript(*script);
  }
  Sys().CloseMainWindow();
}

void RebootSystem() {
  constexpr TextView kAction = u"restart Windows";
  // Windows may end the program before it gets to its end.
  FlushRunLog();
  if (Sys().RequestRestart()) {
    LogAction(kAction, u"", LogResult::Done());
    return;
  }
  if (!Sys().EnableShutdownPrivilege()) {
    LogAction(kAction, u"", LogResult::Failed());
    return;
  }
  LogAction(kAction, u"", Sys().RequestRestart() ? LogResult::Done() : LogResult::Failed());
}

// The restart and the script (or the one command) that removes the program
// after it has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "completion/completion.h"
#include "tests/sim_fixture.h"

namespace {

const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kTemp = u"C:\\Users\\User\\AppData\\Local\\Temp";
constexpr uint32_t kRestartQuestion = 0x40134;
const Text kCommandInterpreter = u"start C:\\Windows\\system32\\cmd.exe ";

const Text kProgram = kInstallDir + u"\\Uninstall.exe";
const Text kConfig = kInstallDir + u"\\Uninstall.ini";
const std::string kWait = "timeout 2 >nul";

}  // namespace

class SelfRemovalTest : public SimTest {
 protected:
  SelfRemovalTest() { sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ"); }

  // Installs the program again where an earlier run moved it aside.
  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args = {u"/T"}) {
    if (!sim.HasFile(sim.module_path)) sim.AddFile(sim.module_path, "MZ");
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    return sim.RunProgram(std::move(args));
  }

  // The lines that delete the configuration and the program, moved aside.
  std::vector<std::string> OwnFileLines() const {
    return {DeleteMovedAside(kConfig), DeleteMovedAside(kProgram)};
  }

  // The temporary folder as the program sees it.
  Text Temp() const { return sim.temp_path.substr(0, sim.temp_path.size() - 1); }

  std::string Script(const Text& name) const {
    const SimFile* file = sim.GetFile(Temp() + u"\\" + name);
    return file ? file->bytes : "(none)";
  }

  // The requests to the shell and to Windows after the removal, in order:
  // "script NAME", "restart", "command ...".
  std::vector<std::string> Ending() const {
    std::vector<std::string> ending;
    for (const Text& line : sim.log) {
      if (StartsWith(line, u"open " + Temp() + u"\\"))
        ending.push_back("script " + U8(FileNamePart(TrimControlAndBlanks(line))));
      else if (line == u"restart requested")
        ending.push_back("restart");
      else if (StartsWith(line, kCommandInterpreter))
        ending.push_back("command " + U8(line.substr(kCommandInterpreter.size())));
    }
    return ending;
  }
};

// The configuration and the program move aside while the program runs, so
// that a new installation finds their names free; the script deletes them
// under those names. After the full removal the tree has deleted the
// configuration and moved the program aside, and the installation folder
// goes only when empty.
TEST_F(SelfRemovalTest, TheScriptWaitsThenDeletesTheConfigurationTheProgramAndItself) {
  struct Case {
    const char* name;
    std::string config;
    bool tree;
    std::vector<std::string> folder_lines;
  } cases[] = {
      {"installation folder stays", "", false, {}},
      {"listed", "[Folders]\n0=C:\\Program Files\\Tool\n", false, {"rmdir \"C:\\Program Files\\Tool\""}},
      {"full removal", "UninstallFull=1\n", true, {"rmdir \"C:\\Program Files\\Tool\""}},
      {"both",
       "UninstallFull=1\n[Folders]\n0=C:\\Program Files\\Tool\n",
       true,
       {"rmdir \"C:\\Program Files\\Tool\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.log.clear();
    sim.AddFile(kInstallDir + u"\\data\\a.txt", "a");
    EXPECT_EQ(RunSecondStage(c.config), 0u);
    EXPECT_FALSE(sim.HasFile(kProgram));
    EXPECT_FALSE(sim.HasFile(kConfig));
    std::vector<std::string> lines = {kWait};
    if (c.tree) {
      EXPECT_FALSE(sim.HasFolder(kInstallDir + u"\\data"));
      lines.push_back(DeleteMovedAside(kProgram));
    } else {
      for (const std::string& line : OwnFileLines()) lines.push_back(line);
    }
    lines.insert(lines.end(), c.folder_lines.begin(), c.folder_lines.end());
    lines.push_back("del /q Uninstall.bat");
    EXPECT_EQ(Script(u"Uninstall.bat"), ScriptOf(lines));
    EXPECT_EQ(Ending(), std::vector<std::string>{"script Uninstall.bat"});
    // Hidden, with the temporary folder as its working folder.
    const SimStart& start = sim.starts.back();
    EXPECT_EQ(start.file, kTemp + u"\\Uninstall.bat");
    EXPECT_EQ(start.folder, kTemp);
    EXPECT_EQ(start.show, kShowHide);
    EXPECT_TRUE(start.plain_open);
    EXPECT_TRUE(sim.window.closed);
    EXPECT_FALSE(ConfigStore());

    sim.RunWhatWasLeftBehind(sim.starts.size() - 1);
    EXPECT_FALSE(sim.HasFile(MovedAside(kProgram)));
    // A folder that still holds something stays.
    EXPECT_EQ(sim.HasFolder(kInstallDir), !c.tree);
    if (!sim.HasFolder(kInstallDir)) sim.AddFolder(kInstallDir);
  }
}

TEST_F(SelfRemovalTest, ARelativeInstallationFolderIsNamedByItsFullPathForTheScriptThatRunsElsewhere) {
  // The program runs in C:\Program Files, so "Tool" is its folder; the
  // script runs in the temporary folder, where "Tool" is another one.
  sim.current_folder = u"C:\\Program Files";
  sim.AddFile(kInstallDir + u"\\data\\a.txt", "a");
  sim.AddFile(kTemp + u"\\Tool\\another program's.txt", "keep");
  for (const char* config :
       {"InstallDir=Tool\nUninstallFull=1\n", "InstallDir=.\\Tool\n[Folders]\n0=.\\Tool\n"}) {
    SCOPED_TRACE(config);
    EXPECT_EQ(RunSecondStage(config, {u"/T", u"/S"}), 0u);
    if (Contains(Utf8ToText(config), u"Full")) {
      EXPECT_EQ(Script(u"Uninstall.bat"),
                ScriptOf({kWait, DeleteMovedAside(kProgram), "rmdir \"C:\\Program Files\\Tool\"",
                          "del /q Uninstall.bat"}));
    } else {
      EXPECT_EQ(Script(u"Uninstall.bat"),
                ScriptOf({kWait, OwnFileLines()[0], OwnFileLines()[1], "rmdir \"C:\\Program Files\\.\\Tool\"",
                          "del /q Uninstall.bat"}));
    }
    ASSERT_TRUE(sim.RunBatchFile(Temp() + u"\\Uninstall.bat", Temp()));
    EXPECT_FALSE(sim.HasFolder(kInstallDir));
    EXPECT_TRUE(sim.HasFile(kTemp + u"\\Tool\\another program's.txt"));
  }
}

TEST_F(SelfRemovalTest, TheScriptNameGivesWayToWhatCannotBeReplaced) {
  struct Case {
    const char* name;
    bool earlier_script;
    bool earlier_read_only;
    bool earlier_is_folder;
    Text script;
    std::vector<std::string> own_lines;
  } cases[] = {
      {"no earlier script", false, false, false, u"Uninstall.bat", {"del /q Uninstall.bat"}},
      {"an earlier script is replaced", true, false, false, u"Uninstall.bat", {"del /q Uninstall.bat"}},
      {"an earlier script that cannot be deleted",
       true,
       true,
       false,
       u"Uninstall1.bat",
       {"del /q Uninstall1.bat"}},
      {"a folder of that name cannot be written",
       false,
       false,
       true,
       u"Uninstall3.bat",
       {"del /q Uninstall.bat", "del /q Uninstall3.bat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A temporary folder of its own for each case.
    sim.temp_path = u"C:\\Temp\\" + Utf8ToText(c.name) + u"\\";
    sim.AddFolder(sim.temp_path);
    sim.log.clear();
    if (c.earlier_script) sim.AddFile(Temp() + u"\\Uninstall.bat", "old", c.earlier_read_only);
    if (c.earlier_is_folder) sim.AddFolder(Temp() + u"\\Uninstall.bat");
    EXPECT_EQ(RunSecondStage("", {u"/T", u"/S"}), 0u);
    std::vector<std::string> lines = {kWait, OwnFileLines()[0], OwnFileLines()[1]};
    lines.insert(lines.end(), c.own_lines.begin(), c.own_lines.end());
    EXPECT_EQ(Script(c.script), ScriptOf(lines));
    EXPECT_EQ(Ending(), std::vector<std::string>{"script " + U8(c.script)});
    if (c.earlier_read_only) {
      EXPECT_EQ(Script(u"Uninstall.bat"), "old");
    }
  }
}

TEST_F(SelfRemovalTest, ARestartIsOfferedWhenRequiredAndNotSilent) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<Text> args;
    std::vector<int> answers;
    bool asked;
    std::vector<std::string> ending;
  } cases[] = {
      {"not required", "UninstallRestart=0\n", {u"/T"}, {mb::IdOk}, false, {"script Uninstall.bat"}},
      {"silent", "UninstallRestart=1\n", {u"/T", u"/S"}, {}, false, {"script Uninstall.bat"}},
      {"no", "UninstallRestart=1\n", {u"/T"}, {mb::IdOk, mb::IdNo}, true, {"script Uninstall.bat"}},
      {"yes",
       "UninstallRestart=1\n",
       {u"/T"},
       {mb::IdOk, mb::IdYes},
       true,
       {"script Uninstall.bat", "restart", "restart", "script Uninstall.bat"}},
      {"yes with the one command",
       "UninstallRestart=1\nAltMethod=1\n",
       {u"/T"},
       {mb::IdOk, mb::IdYes},
       true,
       {"restart", "restart", "command /C timeout 2 >nul & (program) & rmdir \"C:\\Program Files\\Tool\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.log.clear();
    sim.boxes.clear();
    sim.shutdown_privilege = SimWindows::Privilege::Disabled;
    sim.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(RunSecondStage(c.config + "[Messages]\n5=Restart for <AppName>?\n", c.args), 0u);
    std::vector<std::string> ending = c.ending;
    for (std::string& request : ending)
      if (const size_t at = request.find("(program)"); at != std::string::npos)
        request.replace(at, 9, DeleteMovedAside(kProgram));
    EXPECT_EQ(Ending(), ending);
    const bool asked = !sim.boxes.empty() && sim.boxes.back().style == kRestartQuestion;
    EXPECT_EQ(asked, c.asked);
    if (asked) {
      EXPECT_EQ(sim.boxes.back().text, u"Restart for Tool?");
      EXPECT_EQ(sim.boxes.back().title, u"Uninstall Tool 2.0");
      EXPECT_EQ(sim.boxes.back().owner, BoxOwner::MainWindow);
    }
    EXPECT_TRUE(sim.window.closed);
  }
}

// The run removes the tree as a full removal does; the one command deletes
// what stayed under the names it was moved aside to, and then the folders,
// each only when empty.
TEST_F(SelfRemovalTest, TheOneCommandRemovesTheInstallationFolderHiddenWithoutAScript) {
  sim.AddFile(kInstallDir + u"\\data\\a.txt", "a");
  // The machine lists the names in a folder case folded.
  const Text library = kInstallDir + u"\\BIN\\IN USE.DLL";
  sim.AddFile(library, "MZ");
  sim.GetFile(library)->loaded = true;
  EXPECT_EQ(RunSecondStage("AltMethod=1\n", {u"/T", u"/S"}), 0u);
  EXPECT_EQ(Script(u"Uninstall.bat"), "(none)");
  EXPECT_FALSE(sim.HasFolder(kInstallDir + u"\\data"));
  ASSERT_FALSE(sim.starts.empty());
  const SimStart& start = sim.starts.back();
  EXPECT_EQ(start.file, u"C:\\Windows\\system32\\cmd.exe");
  EXPECT_EQ(U8(start.parameters),
            "/C timeout 2 >nul & " + DeleteMovedAside(library) + " & " + DeleteMovedAside(kProgram) +
                " & rmdir \"C:\\Program Files\\Tool\\BIN\" & rmdir \"C:\\Program Files\\Tool\"");
  EXPECT_EQ(start.show, kShowHide);
  EXPECT_FALSE(start.elevated);
  EXPECT_TRUE(sim.window.closed);

  // The library's program has ended by then.
  sim.GetFile(MovedAside(library))->loaded = false;
  sim.RunWhatWasLeftBehind(0);
  EXPECT_FALSE(sim.HasFolder(kInstallDir));
}

TEST_F(SelfRemovalTest, TheOneCommandNeverRemovesADriveRootOrAnApplicationDataFolder) {
  for (const Text& folder : {Text(u"C:\\"), Text(u"C:\\ProgramData")}) {
    SCOPED_TRACE(U8(folder));
    sim.module_path = folder + (folder.back() == u'\\' ? u"" : u"\\") + u"Uninstall.exe";
    sim.AddFile(sim.module_path, "MZ");
    sim.log.clear();
    EXPECT_EQ(RunSecondStage("AltMethod=1\n", {u"/T", u"/S"}), 0u);
    // The script removes the program and its configuration instead.
    EXPECT_EQ(Ending(), std::vector<std::string>{"script Uninstall.bat"});
  }
}

TEST_F(SelfRemovalTest, TheOneCommandNeverRemovesAProtectedFolderHoweverItIsSpelled) {
  sim.AddFolderLink(u"C:\\Apps\\Documents", u"C:\\Users\\User\\Documents");
  for (const char* folder :
       {"C:\\.", "C:\\Apps\\..", "\\\\?\\C:\\", "C:/", "C:\\Program Files", "c:\\program files\\tool\\..",
        "C:\\Users\\User\\Documents\\.", "C:\\Users\\User", "C:\\Apps\\Documents"}) {
    SCOPED_TRACE(folder);
    sim.log.clear();
    EXPECT_EQ(RunSecondStage(std::string("AltMethod=1\nInstallDir=") + folder + "\n", {u"/T", u"/S"}), 0u);
    EXPECT_EQ(Ending(), std::vector<std::string>{"script Uninstall.bat"});
    EXPECT_EQ(Script(u"Uninstall.bat"),
              ScriptOf({kWait, OwnFileLines()[0], OwnFileLines()[1], "del /q Uninstall.bat"}));
  }
}

// cmd replaces "%name%" on its command line even inside double quotes, and
// nothing escapes a "%" there: a path with one reaches cmd only through a
// script, where it is doubled. Every other character cmd reads specially is
// harmless inside the quotes. Each folder is removed once the program has
// ended, and the folder that cmd's expansion would name stays.
TEST_F(SelfRemovalTest, CmdReadsEveryPathTheProgramHandsItAsWritten) {
  struct Case {
    const char* name;
    Text folder;  // the installation folder, holding the program
    Text temp;    // the temporary folder
    Text other;   // what cmd would make of a "%" in it: never removed
    bool elevated;
    bool one_command;  // the alternative method's one command, not a script
  } cases[] = {
      {"a variable", u"C:\\Apps\\%USERNAME%", kTemp, u"C:\\Apps\\User", false, false},
      {"a variable, elevated", u"C:\\Apps\\%USERNAME%", kTemp, u"C:\\Apps\\User", true, false},
      {"two variables", u"C:\\Apps\\%WINDIR%%USERNAME%", kTemp, u"C:\\Apps\\C:\\WindowsUser", false, false},
      {"one percent", u"C:\\Apps\\50%off", kTemp, u"", false, false},
      {"a variable in the temporary folder", u"C:\\Apps\\Tool", u"C:\\Users\\%USERNAME%\\Temp",
       u"C:\\Users\\User\\Temp", false, true},
      {"caret, ampersand, exclamation marks", u"C:\\Apps\\a^b&c!d!e", kTemp, u"", false, true},
      {"the same, elevated", u"C:\\Apps\\a^b&c!d!e", kTemp, u"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim = SimWindows();
    SetPlatform(&sim);
    ResetRunState();
    sim.token.elevated = c.elevated;
    sim.temp_path = c.temp + u"\\";
    sim.AddFolder(c.temp);
    sim.module_path = c.folder + u"\\Uninstall.exe";
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(c.folder + u"\\data\\a.txt", "a");
    if (!c.other.empty()) sim.AddFile(c.other + u"\\work.txt", "somebody's work");

    EXPECT_EQ(RunSecondStage("AltMethod=1\n", {u"/T", u"/S"}), 0u);
    ASSERT_FALSE(sim.starts.empty());
    const SimStart& start = sim.starts.back();
    EXPECT_EQ(Contains(start.parameters, u"timeout"), c.one_command) << U8(start.parameters);
    EXPECT_FALSE(Contains(start.file + start.parameters, u"%")) << U8(start.file + u" " + start.parameters);

    sim.RunWhatWasLeftBehind(0);
    EXPECT_FALSE(sim.HasFolder(c.folder));
    if (!c.other.empty()) {
      EXPECT_TRUE(sim.HasFile(c.other + u"\\work.txt"));
    }
    EXPECT_TRUE(sim.HasFolder(c.temp));
  }
}

// Without the alternative method, a temporary folder with a variable in its
// name gets the script started by its name alone, in that folder: the shell
// would hand its whole path to cmd, which would expand it.
TEST_F(SelfRemovalTest, AScriptInATemporaryFolderWithAPercentIsStartedByItsName) {
  const Text temp = u"C:\\Users\\%USERNAME%\\Temp";
  sim.temp_path = temp + u"\\";
  sim.AddFolder(temp);
  sim.AddFile(u"C:\\Users\\User\\Temp\\Uninstall.bat", "echo somebody else's script\r\n");
  EXPECT_EQ(RunSecondStage("", {u"/T", u"/S"}), 0u);
  ASSERT_FALSE(sim.starts.empty());
  const SimStart& start = sim.starts.back();
  EXPECT_EQ(start.file, u"C:\\Windows\\system32\\cmd.exe");
  EXPECT_EQ(start.parameters, u"/C call Uninstall.bat");
  EXPECT_EQ(start.folder, temp);
  sim.RunWhatWasLeftBehind(0);
  EXPECT_FALSE(sim.HasFile(kInstallDir + u"\\Uninstall.exe"));
  EXPECT_FALSE(sim.HasFile(temp + u"\\Uninstall.bat"));
  EXPECT_TRUE(sim.HasFile(u"C:\\Users\\User\\Temp\\Uninstall.bat"));
}

TEST_F(SelfRemovalTest, RebootSystemEnablesTheShutdownPrivilegeWhenTheFirstRequestFails) {
  using Privilege = SimWindows::Privilege;
  struct Case {
    const char* name;
    Privilege privilege;
    bool token_opens;
    bool adjusting_fails;
    int requests;
    bool restarting;
  } cases[] = {
      {"enabled already", Privilege::Enabled, true, false, 1, true},
      {"disabled", Privilege::Disabled, true, false, 2, true},
      {"missing", Privilege::Missing, true, false, 2, false},
      {"token cannot be opened", Privilege::Disabled, false, false, 1, false},
      {"adjusting fails", Privilege::Disabled, true, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.restart_requests = 0;
    sim.restarting = false;
    sim.shutdown_privilege = c.privilege;
    sim.token_opens_for_adjusting = c.token_opens;
    sim.privilege_adjusting_fails = c.adjusting_fails;
    RebootSystem();
    EXPECT_EQ(sim.restart_requests, c.requests);
    EXPECT_EQ(sim.restarting, c.restarting);
  }
}

TEST_F(SelfRemovalTest, ATemporaryFolderThatCannotBeWrittenStillEndsTheRun) {
  sim.temp_path = u"C:\\Missing\\Temp\\";
  sim.answers = {mb::IdOk, mb::IdNo};
  EXPECT_EQ(RunSecondStage("UninstallRestart=1\n"), 0u);
  // Both names were tried; the restart is still offered and the window
  // closes.
  EXPECT_EQ(LogLines(u"write C:\\Missing").size(), 2u);
  ASSERT_EQ(sim.boxes.size(), 2u);
  EXPECT_EQ(sim.boxes[1].style, kRestartQuestion);
  EXPECT_TRUE(sim.window.closed);
}

TEST_F(SelfRemovalTest, PathsTooLongForCmdAreWrittenWithTheirShortNames) {
  Text folder = u"C:\\Program Files\\Tool";
  while (folder.size() < 280) folder += u"\\" + Text(40, u'd');
  sim.module_path = folder + u"\\Uninstall.exe";
  ASSERT_GE(sim.module_path.size(), 300u);
  sim.AddFile(u"\\\\?\\" + sim.module_path, "MZ");
  sim.AddFile(u"\\\\?\\" + ChangeExtension(sim.module_path, u".ini"),
              "[General]\nAppName=Tool\nUninstallFull=1\n");
  sim.short_names[folder] = u"C:\\PROGRA~1\\Tool\\DDDDDD~1\\DDDDDD~1\\DDDDDD~1\\DDDDDD~1\\DDDDDD~1\\DDDDDD~1";
  const std::string short_folder = U8(sim.short_names[folder]);

  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
  EXPECT_EQ(Script(u"Uninstall.bat"), ScriptOf({kWait,
                                                "del /q \"" + short_folder + "\\" +
                                                    U8(FileNamePart(MovedAside(sim.module_path))) + "\"",
                                                "rmdir \"" + short_folder + "\"", "del /q Uninstall.bat"}));
  // cmd reaches the folder through the short names.
  ASSERT_TRUE(sim.RunBatchFile(Temp() + u"\\Uninstall.bat", Temp()));
  EXPECT_FALSE(sim.HasFolder(u"\\\\?\\" + folder));
  EXPECT_TRUE(sim.HasFolder(u"\\\\?\\" + FolderPart(folder)));
  EXPECT_FALSE(sim.HasFile(Temp() + u"\\Uninstall.bat"));
}

// An installation folder named by a relative path is removed by the program
// from its own working folder. The script runs in the temporary folder: the relative name would reach
// another program's folder there, so the line names the folder the removal
// took it for.
// Windows keeps the blank at the end of a name inside a path ("Apps \Tool"
// is not "Apps\Tool"), so the line keeps the text as written after the
// folder; a drive-relative folder is read from the current folder of its
// drive.
TEST_F(SelfRemovalTest, ARelativeInstallationFolderIsWrittenAsTheFolderTheRemovalTookItFor) {
  struct Case {
    const char* install_dir;
    const char16_t* removed;  // the folder the removal took it for
    const char16_t* kept;     // a folder the line must not reach
    const char* folder;       // as the lines name it
  };
  const Case cases[] = {
      {"Tool", u"C:\\Work\\Tool", u"C:\\Temp\\Tool", "C:\\Work\\Tool"},
      {"Apps \\Tool", u"C:\\Work\\Apps \\Tool", u"C:\\Work\\Apps\\Tool", "C:\\Work\\Apps \\Tool"},
      {"C:Tool", u"C:\\Work\\Tool", u"C:\\Tool", "C:\\Work\\Tool"},
      {"\\Tool", u"C:\\Tool", u"C:\\Work\\Tool", "C:\\Tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_dir);
    sim = SimWindows();
    ResetRunState();
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    sim.current_folder = u"C:\\Work";
    sim.AddFile(Text(c.removed) + u"\\data.txt", "ours");
    // A library in use stays, moved aside, with the folder.
    const Text library = Text(c.removed) + u"\\in use.dll";
    sim.AddFile(library, "MZ");
    sim.GetFile(library)->loaded = true;
    sim.AddFile(Text(c.kept) + u"\\keep.txt", "another program's");
    sim.AddFile(Text(c.kept) + u"\\in use.dll", "another program's");
    const std::string config = std::string("InstallDir=") + c.install_dir + "\nUninstallFull=1\n";
    ASSERT_EQ(RunSecondStage(config, {u"/T", u"/S"}), 0u);
    EXPECT_FALSE(sim.HasFile(Text(c.removed) + u"\\data.txt"));
    const std::string folder = c.folder;
    EXPECT_EQ(Script(u"Uninstall.bat"),
              ScriptOf({kWait, OwnFileLines()[0], OwnFileLines()[1],
                        "del /q \"" + folder + "\\" + U8(FileNamePart(MovedAside(library))) + "\"",
                        "rmdir \"" + folder + "\"", "del /q Uninstall.bat"}));

    sim.GetFile(MovedAside(library))->loaded = false;
    ASSERT_TRUE(sim.RunBatchFile(Temp() + u"\\Uninstall.bat", Temp()));
    EXPECT_FALSE(sim.HasFolder(c.removed));
    EXPECT_TRUE(sim.HasFile(Text(c.kept) + u"\\keep.txt"));
    EXPECT_TRUE(sim.HasFile(Text(c.kept) + u"\\in use.dll"));
  }
}

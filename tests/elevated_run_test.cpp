// Elevated runs and runs as SYSTEM: their scripts are kept where no process
// of the user can change them before cmd reads them, they name the system's
// programs by their place, and they follow no link a user made. (A run with
// the user's rights keeps its scripts as the self-removal and completion
// tests show, byte for byte.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/registry.h"
#include "tests/sim_fixture.h"

namespace {

const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kWindowsTemp = u"C:\\Windows\\Temp";
// The folders the program makes, by the simulated generator's first two
// numbers.
const Text kFirstName = u"Uninstall-0123456789ABCDEF";
const Text kSecondName = u"Uninstall-0123456789ABCDF0";
const Text kScriptFolder = kWindowsTemp + u"\\" + kFirstName;
const Text kScript = kScriptFolder + u"\\Uninstall.bat";
const Text kRunOnce = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// A file of the user's that a changed script would delete.
const Text kUsersFile = u"C:\\Users\\User\\Documents\\thesis.doc";
const std::string kSystemWait = "\"C:\\Windows\\system32\\timeout.exe\" 2 >nul";
const std::string kDeleteConfig = "del /q \"C:\\Program Files\\Tool\\Uninstall.ini\"";
const std::string kDeleteProgram = "del /q \"C:\\Program Files\\Tool\\Uninstall.exe\"";

std::string FolderRemoval(const Text& folder) { return "rmdir /s /q \"" + U8(folder) + "\""; }

// A script line that deletes the user's file, after enough line ends that
// cmd meets it wherever in the file it reads on.
std::string ChangedScript() { return std::string(400, '\n') + "del /q \"" + U8(kUsersFile) + "\"\r\n"; }

// The script that a start of "cmd.exe /C call "SCRIPT" & ..." runs.
Text ScriptOfStart(const SimStart& start) {
  const size_t begin = start.parameters.find(u'"') + 1;
  return start.parameters.substr(begin, start.parameters.find(u'"', begin) - begin);
}

// The parameters of cmd for the script: the folder goes once more when the
// script has ended.
Text StartParameters(const Text& script) {
  return u"/C call \"" + script + u"\" & " + Utf8ToText(FolderRemoval(FolderPart(script)));
}

enum class Rights { User, Elevated, System };

const char* NameOf(Rights rights) {
  return rights == Rights::User ? "user" : rights == Rights::Elevated ? "elevated" : "SYSTEM";
}

}  // namespace

class ElevatedRunTest : public SimTest {
 protected:
  ElevatedRunTest() {
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    sim.AddFile(kUsersFile, "years of work");
  }

  // An elevated run keeps the user's temporary folder; SYSTEM's is the
  // Windows folder's Temp.
  void Use(Rights rights) {
    sim.token.elevated = rights == Rights::Elevated;
    sim.token.local_system = rights == Rights::System;
    if (rights == Rights::System) sim.temp_path = kWindowsTemp + u"\\";
  }

  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args = {u"/T", u"/S"}) {
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    return sim.RunProgram(std::move(args));
  }

  std::string Bytes(const Text& path) const {
    const SimFile* file = sim.GetFile(path);
    return file ? file->bytes : "(none)";
  }

  // Runs the script the way the program started it, once the program has
  // ended: its last start names cmd and the folder to run in.
  void RunStartedScript() {
    ASSERT_FALSE(sim.starts.empty());
    const SimStart& start = sim.starts.back();
    ASSERT_TRUE(sim.RunBatchFile(ScriptOfStart(start), start.folder));
  }
};

TEST_F(ElevatedRunTest, TheSelfRemovalScriptGetsAFolderOfItsOwnThatOnlyAdministratorsCanChange) {
  struct Case {
    const char* name;
    Rights rights;
    std::string config;
    bool tree;  // the tree deleted the configuration and moved the program aside
    std::vector<std::string> folder_lines;
    // The full removal draws the random number of the names it moves its
    // files aside to before the script's folder is made.
    Text script_folder = kScriptFolder;
  } cases[] = {
      {"elevated", Rights::Elevated, "", false, {}},
      {"elevated, listed",
       Rights::Elevated,
       "[Folders]\n0=C:\\Program Files\\Tool\n",
       false,
       {"rmdir \"C:\\Program Files\\Tool\""}},
      {"elevated, full removal",
       Rights::Elevated,
       "UninstallFull=1\n",
       true,
       {"rmdir \"C:\\Program Files\\Tool\""},
       kWindowsTemp + u"\\" + kSecondName},
      {"SYSTEM", Rights::System, "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.rights);
    sim.next_random = 0x0123456789ABCDEF;
    sim.starts.clear();
    sim.log.clear();
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    EXPECT_EQ(RunSecondStage(c.config), 0u);

    const Text script = c.script_folder + u"\\Uninstall.bat";
    std::vector<std::string> lines = {kSystemWait};
    if (!c.tree) lines.push_back(DeleteMovedAside(kInstallDir + u"\\Uninstall.ini"));
    lines.push_back(DeleteMovedAside(kInstallDir + u"\\Uninstall.exe"));
    lines.insert(lines.end(), c.folder_lines.begin(), c.folder_lines.end());
    lines.push_back(FolderRemoval(c.script_folder));
    EXPECT_EQ(Bytes(script), ScriptOf(lines));
    EXPECT_TRUE(sim.IsAdminOnly(c.script_folder));
    EXPECT_FALSE(sim.HasFile(sim.temp_path + u"Uninstall.bat"));
    // The system folder's cmd runs it, hidden, in the system folder.
    ASSERT_FALSE(sim.starts.empty());
    const SimStart& start = sim.starts.back();
    EXPECT_EQ(start.file, u"C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(start.parameters, StartParameters(script));
    EXPECT_EQ(start.folder, u"C:\\Windows\\system32");
    EXPECT_EQ(start.show, kShowHide);
    EXPECT_TRUE(start.plain_open);
    EXPECT_TRUE(sim.window.closed);

    RunStartedScript();
    EXPECT_FALSE(sim.HasFile(MovedAside(kInstallDir + u"\\Uninstall.exe")));
    EXPECT_FALSE(sim.HasFile(MovedAside(kInstallDir + u"\\Uninstall.ini")));
    EXPECT_EQ(sim.HasFolder(kInstallDir), c.folder_lines.empty());
    // Nothing of the script stays behind.
    EXPECT_FALSE(sim.HasFolder(c.script_folder));
    EXPECT_EQ(LogLines(u"cmd: could not remove"), std::vector<Text>{});
  }
}

// cmd reads the script again before every line, and it waits two seconds
// first. In the user's temporary folder any process of the user can change
// it meanwhile; in the Windows folder's Temp any user can make the file
// beforehand and hold its first name open, so that a run as SYSTEM would
// write over a second one the user owns.
TEST_F(ElevatedRunTest, NoProcessOfTheUserCanChangeTheScriptWhileItWaits) {
  for (Rights rights : {Rights::User, Rights::Elevated, Rights::System}) {
    SCOPED_TRACE(NameOf(rights));
    Use(rights);
    sim.next_random = 0x0123456789ABCDEF;
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    sim.AddFile(kUsersFile, "years of work");
    // Another user's traps in the Windows folder's Temp.
    sim.AddFile(kWindowsTemp + u"\\Uninstall.bat", "pause");
    sim.GetFile(kWindowsTemp + u"\\Uninstall.bat")->locked = true;
    sim.AddFile(kWindowsTemp + u"\\Uninstall1.bat", "the other user's");
    EXPECT_EQ(RunSecondStage(""), 0u);

    ASSERT_FALSE(sim.starts.empty());
    const SimStart& start = sim.starts.back();
    const Text script = rights == Rights::User ? start.file : kScript;
    bool changed = false;
    sim.while_script_waits = [&] { changed = sim.WriteAsUser(script, ChangedScript()); };
    ASSERT_TRUE(sim.RunBatchFile(script, start.folder));
    sim.while_script_waits = nullptr;

    if (rights == Rights::User) {
      // The contrast: a run with the user's rights keeps its script in the
      // user's own folder, where the user's processes can change it (and
      // gain no rights by it).
      EXPECT_TRUE(changed);
      EXPECT_FALSE(sim.HasFile(kUsersFile));
      continue;
    }
    EXPECT_FALSE(changed);
    EXPECT_TRUE(sim.HasFile(kUsersFile));
    EXPECT_FALSE(sim.HasFile(kInstallDir + u"\\Uninstall.exe"));
    EXPECT_FALSE(sim.HasFile(kInstallDir + u"\\Uninstall.ini"));
    EXPECT_FALSE(sim.HasFolder(kScriptFolder));
    EXPECT_EQ(Bytes(kWindowsTemp + u"\\Uninstall1.bat"), "the other user's");
    EXPECT_EQ(Bytes(kWindowsTemp + u"\\Uninstall.bat"), "pause");
  }
}

// cmd looks for a program in its current folder first, then along the
// path, which the user's environment sets: the elevated script runs in its
// own folder and names the system folder's timeout.exe whole.
TEST_F(ElevatedRunTest, TheScriptWaitsWithTheSystemsTimeoutWhateverTheUserPlanted) {
  for (Rights rights : {Rights::Elevated, Rights::System}) {
    SCOPED_TRACE(NameOf(rights));
    Use(rights);
    sim.next_random = 0x0123456789ABCDEF;
    sim.log.clear();
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    for (const Text& folder : {kWindowsTemp, Text(u"C:\\Users\\User\\AppData\\Local\\Temp"), kInstallDir})
      ASSERT_TRUE(sim.WriteAsUser(folder + u"\\timeout.exe", "MZ planted"));
    EXPECT_EQ(RunSecondStage(""), 0u);
    RunStartedScript();
    EXPECT_EQ(LogLines(u"cmd: run"), std::vector<Text>{u"cmd: run C:\\Windows\\system32\\timeout.exe"});
  }
}

TEST_F(ElevatedRunTest, TheOneCommandNamesTheSystemsTimeout) {
  sim.AddFolder(kInstallDir + u"\\data");
  struct Case {
    Rights rights;
    Text parameters;
  } cases[] = {
      {Rights::User, u"/C timeout 2 >nul & (program) & rmdir \"C:\\Program Files\\Tool\""},
      // cmd drops the outer quotes and keeps the inner ones.
      {Rights::Elevated,
       u"/C \"\"C:\\Windows\\system32\\timeout.exe\" 2 >nul & (program) & rmdir \"C:\\Program "
       u"Files\\Tool\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.rights));
    Use(c.rights);
    EXPECT_EQ(RunSecondStage("AltMethod=1\n"), 0u);
    ASSERT_FALSE(sim.starts.empty());
    EXPECT_EQ(sim.starts.back().file, u"C:\\Windows\\system32\\cmd.exe");
    Text parameters = c.parameters;
    parameters.replace(parameters.find(u"(program)"), 9,
                       Utf8ToText(DeleteMovedAside(kInstallDir + u"\\Uninstall.exe")));
    EXPECT_EQ(sim.starts.back().parameters, parameters);
    // No script, and no folder for one.
    EXPECT_FALSE(sim.HasFolder(kScriptFolder));
  }
}

// A folder that exists already, whoever made it, is never used: the next
// random name is. When no folder or script can be made, no script is left
// anywhere else; the program and its configuration then stay, and the run
// still ends.
TEST_F(ElevatedRunTest, NoFolderOfItsOwnMeansNoScriptAnywhereElse) {
  struct Case {
    const char* name;
    bool name_taken = false;
    bool random_fails = false;
    bool temp_refuses = false;
    bool disk_full = false;
  } cases[] = {
      {"the first name is taken", true},
      {"the random generator fails", false, true},
      {"the Windows folder's Temp takes no new folder", false, false, true},
      {"the script cannot be written", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWindows machine;
    SetPlatform(&machine);
    machine.token.elevated = true;
    machine.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    machine.AddFile(kInstallDir + u"\\Uninstall.ini", "[General]\nAppName=Tool\nUninstallRestart=1\n");
    if (c.name_taken) {
      machine.AddFolder(kScriptFolder);
      EXPECT_TRUE(machine.WriteAsUser(kScriptFolder + u"\\Uninstall.bat", "the user's"));
    }
    machine.random_fails = c.random_fails;
    if (c.temp_refuses) machine.RefuseNewFiles(kWindowsTemp);
    if (c.disk_full) machine.disk_space = 0;
    machine.answers = {mb::IdOk, mb::IdNo};
    EXPECT_EQ(machine.RunProgram({u"/T"}), 0u);

    if (c.name_taken) {
      EXPECT_EQ(machine.GetFile(kScriptFolder + u"\\Uninstall.bat")->bytes, "the user's");
      EXPECT_FALSE(machine.IsAdminOnly(kScriptFolder));
      const Text script = kWindowsTemp + u"\\" + kSecondName + u"\\Uninstall.bat";
      EXPECT_TRUE(machine.HasFile(script));
      EXPECT_TRUE(machine.IsAdminOnly(script));
      EXPECT_FALSE(machine.starts.empty() || machine.starts.back().parameters != StartParameters(script));
    } else {
      // Nothing started, nothing left in any temporary folder.
      EXPECT_TRUE(machine.starts.empty());
      EXPECT_EQ(machine.ListFolder(kWindowsTemp + u"\\*.*")->size(), 2u);
      EXPECT_EQ(machine.ListFolder(machine.temp_path + u"*.*")->size(), 2u);
    }
    // The restart is still offered, and the window closes.
    EXPECT_EQ(machine.boxes.size(), 2u);
    EXPECT_EQ(machine.boxes.back().text, u"Restart required.");
    EXPECT_TRUE(machine.window.closed);
  }
  SetPlatform(&sim);
}

// The leftovers script waits for the next logon, when PowerShell starts it
// elevated: an elevated run keeps it in ProgramData, which lasts until then,
// in a folder of its own. A run that asks nothing never registers it: it
// goes where the system's clean-up of temporary files reaches it, the
// Windows folder's Temp, as the self-removal script's folder does.
TEST_F(ElevatedRunTest, TheLeftoversScriptWaitsForTheNextLogonWhereOnlyAdministratorsCanChangeIt) {
  const Text held = kInstallDir + u"\\in use.dll";
  // The file that stays is moved aside first, which draws the first random
  // number.
  const Text program_data = u"C:\\ProgramData\\" + kSecondName;
  const Text registered = program_data + u"\\ZephList.bat";
  const Text user_temp_script = u"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat";
  struct Case {
    const char* name;
    std::string config;
    std::vector<Text> args;
    std::vector<int> answers;
    Text folder;    // the script's folder
    bool kept;      // the script in its folder after the run
    Text run_once;  // the RunOnce value; empty for none
  } cases[] = {
      {"yes",
       "",
       {u"/T"},
       {mb::IdYes, mb::IdNo},
       program_data,
       true,
       u"\"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\" \"Start-Process '" + registered +
           u"' -Verb RunAs\""},
      {"no", "", {u"/T"}, {mb::IdNo}, program_data, false, u""},
      {"silent", "", {u"/T", u"/S"}, {}, kWindowsTemp + u"\\" + kSecondName, true, u""},
      {"reinstall without closing dialogs",
       "DontInformOnReinstall=1\n",
       {u"/T", u"/R"},
       {},
       kWindowsTemp + u"\\" + kSecondName,
       true,
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Text& folder = c.folder;
    const Text script = folder + u"\\ZephList.bat";
    SimWindows machine;
    SetPlatform(&machine);
    machine.token.elevated = true;
    machine.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    machine.AddFile(held, "x");
    machine.GetFile(held)->loaded = true;
    machine.AddFile(kInstallDir + u"\\Uninstall.ini", "[General]\nAppName=Tool\n" + c.config +
                                                          "[Folders]\n0=C:\\Program Files\\Tool\n"
                                                          "[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n");
    machine.answers.assign(c.answers.begin(), c.answers.end());
    machine.AddFolder(u"C:\\Logs");
    std::vector<Text> args = c.args;
    args.push_back(u"/LOG=C:\\Logs\\run.log");
    EXPECT_EQ(machine.RunProgram(args), 0u);
    // The log names the script where it was written.
    const SimFile* log = machine.GetFile(u"C:\\Logs\\run.log");
    EXPECT_TRUE(log && Contains(Utf8ToText(log->bytes), u"\twrite script\t" + script + u"\tdone\r\n"));

    EXPECT_FALSE(machine.HasFile(user_temp_script));
    const std::optional<RegistryValue> value =
        machine.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce, u"Uninstall Tool");
    if (c.run_once.empty()) {
      EXPECT_FALSE(value);
    } else {
      EXPECT_EQ(value, TextValue(kRegSz, c.run_once));
    }
    EXPECT_EQ(machine.HasFolder(folder), c.kept);
    EXPECT_EQ(machine.HasFolder(program_data), folder == program_data && c.kept)
        << "never left in ProgramData";
    if (!c.kept) continue;
    EXPECT_TRUE(machine.IsAdminOnly(folder));
    const SimFile* file = machine.GetFile(script);
    const Text held_aside = MovedAsideOn(machine, held);
    EXPECT_EQ(file ? file->bytes : "(none)",
              ScriptOf({DeleteMovedAsideOn(machine, held), DeleteMovedAsideOn(machine, machine.module_path),
                        "rmdir \"C:\\Program Files\\Tool\"", FolderRemoval(folder)}));
    EXPECT_FALSE(machine.WriteAsUser(script, ChangedScript()));

    // The self-removal script runs when the program has ended; the held file
    // keeps the installation folder. At the next logon the file is free, and
    // the script takes it, the folder and itself.
    const SimStart self_removal = machine.starts.back();
    EXPECT_TRUE(machine.RunBatchFile(ScriptOfStart(self_removal), self_removal.folder));
    EXPECT_TRUE(machine.HasFolder(kInstallDir));
    machine.GetFile(held_aside)->loaded = false;
    EXPECT_TRUE(machine.RunBatchFile(script, u"C:\\Windows\\system32"));
    EXPECT_FALSE(machine.HasFile(held_aside));
    EXPECT_FALSE(machine.HasFolder(kInstallDir));
    EXPECT_FALSE(machine.HasFolder(folder));
  }
  SetPlatform(&sim);
}

// With Admin=0 the script runs with the user's rights at the next logon: the
// user's processes gain nothing by changing it, and it stays where a run
// with the user's rights keeps it, so that it can remove itself.
TEST_F(ElevatedRunTest, ALeftoversScriptStartedWithTheUsersRightsStaysInTheTemporaryFolder) {
  Use(Rights::Elevated);
  sim.AddFile(kInstallDir + u"\\in use.dll", "x");
  sim.GetFile(kInstallDir + u"\\in use.dll")->loaded = true;
  sim.answers = {mb::IdYes, mb::IdNo};
  EXPECT_EQ(RunSecondStage("Admin=0\n[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n", {u"/T"}), 0u);
  const Text script = u"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat";
  EXPECT_EQ(Bytes(script),
            ScriptOf({DeleteMovedAside(kInstallDir + u"\\in use.dll"),
                      DeleteMovedAside(kInstallDir + u"\\Uninstall.exe"), "del /q \"" + U8(script)}));
  EXPECT_EQ(sim.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce, u"Uninstall Tool"),
            TextValue(kRegSz, u"\"" + script + u"\""));
  for (const Text& name : {kFirstName, kSecondName}) EXPECT_FALSE(sim.HasFolder(u"C:\\ProgramData\\" + name));
}

TEST_F(ElevatedRunTest, ElevatedAndSystemRunsFollowNoLinkAUserMade) {
  struct Case {
    Rights rights;
    bool offered;
    bool asked;
  } cases[] = {
      {Rights::User, true, false},
      {Rights::Elevated, true, true},
      {Rights::System, true, true},
      // Windows versions without the mitigation run as before.
      {Rights::Elevated, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.rights));
    Use(c.rights);
    sim.offers_redirection_trust = c.offered;
    sim.redirection_trust = false;
    sim.log.clear();
    EXPECT_EQ(RunSecondStage(""), 0u);
    // Asked for first, before anything is read or removed.
    ASSERT_FALSE(sim.log.empty());
    EXPECT_EQ(sim.log.front() == u"enforce redirection trust", c.asked);
    EXPECT_EQ(sim.redirection_trust, c.asked && c.offered);
    EXPECT_TRUE(sim.window.closed);
  }
}

namespace {

const Text kUserTemp = u"C:\\Users\\User\\AppData\\Local\\Temp";
const Text kFixedName = kUserTemp + u"\\ZephList.bat";
const Text kHeld = kInstallDir + u"\\in use.dll";

// The result of the log line of `action` on `target` in the log at
// C:\Logs\run.log; empty when there is none.
std::string Logged(const SimWindows& machine, const std::string& action, const Text& target) {
  const SimFile* log = machine.GetFile(u"C:\\Logs\\run.log");
  if (!log) return "(no log)";
  const std::string line = "\t" + action + "\t" + U8(target) + "\t";
  const size_t at = log->bytes.find(line);
  if (at == std::string::npos) return "";
  const size_t begin = at + line.size();
  return log->bytes.substr(begin, log->bytes.find("\r\n", begin) - begin);
}

// An elevated second stage with a file that stays, on a machine of its own,
// logged to C:\Logs\run.log.
uint32_t RunWithHeldFile(SimWindows& machine, const std::string& general, std::vector<int> answers,
                         bool elevated = true) {
  SetPlatform(&machine);
  machine.token.elevated = elevated;
  machine.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
  machine.AddFile(kUsersFile, "years of work");
  machine.AddFile(kHeld, "x");
  machine.GetFile(kHeld)->loaded = true;
  machine.AddFolder(u"C:\\Logs");
  machine.AddFile(kInstallDir + u"\\Uninstall.ini",
                  "[General]\nAppName=Tool\n" + general + "[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n");
  machine.answers.assign(answers.begin(), answers.end());
  const uint32_t code = machine.RunProgram({u"/T", u"/LOG=C:\\Logs\\run.log"});
  ResetRunState();
  return code;
}

}  // namespace

// The script that the user's rights start (Admin=0) is still the elevated
// run's write: made new, never into what stands at its fixed name. A link
// there to the user's file (as Wine shows a Unix link) would otherwise take
// the script's lines on a Yes and lose the file on a No; an earlier script
// stays as it is. The script goes to a folder of its own beside the name,
// made new, which it removes at its end; nothing at all is written where
// the temporary folder is reached through a link another user could have
// made.
TEST_F(ElevatedRunTest, TheScriptForTheUsersRightsIsNeverWrittenIntoWhatStandsAtItsName) {
  // The file that stays is moved aside first, which draws the first random
  // number.
  const Text own_folder = kUserTemp + u"\\" + kSecondName;
  const Text in_own_folder = own_folder + u"\\ZephList.bat";
  struct Case {
    const char* name;
    std::function<void(SimWindows&)> arrange;
    std::string before;  // what its fixed name reads as
    int answer;
  } cases[] = {
      {"a link to the user's file, Yes",
       [](SimWindows& machine) { machine.AddWineFileLink(kFixedName, kUsersFile); }, "years of work",
       mb::IdYes},
      {"a link to the user's file, No",
       [](SimWindows& machine) { machine.AddWineFileLink(kFixedName, kUsersFile); }, "years of work",
       mb::IdNo},
      {"an earlier script, Yes", [](SimWindows& machine) { machine.AddFile(kFixedName, "earlier"); },
       "earlier", mb::IdYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWindows machine;
    c.arrange(machine);
    const std::string& before = c.before;
    EXPECT_EQ(RunWithHeldFile(machine, "Admin=0\n", {c.answer, mb::IdNo}), 0u);
    EXPECT_EQ(machine.GetFile(kUsersFile)->bytes, "years of work");
    EXPECT_EQ(machine.GetFile(kFixedName)->bytes, before);
    EXPECT_EQ(Logged(machine, "write script", kFixedName),
              "something stands at its name: the script goes to a folder of its own");
    const std::optional<RegistryValue> value =
        machine.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce, u"Uninstall Tool");
    if (c.answer == mb::IdNo) {
      EXPECT_FALSE(machine.HasFolder(own_folder));
      EXPECT_FALSE(value);
      continue;
    }
    EXPECT_EQ(Logged(machine, "write script", in_own_folder), "done");
    EXPECT_FALSE(machine.IsAdminOnly(own_folder)) << "the user's rights remove it";
    const SimFile* script = machine.GetFile(in_own_folder);
    const Text held_aside = MovedAsideOn(machine, kHeld);
    EXPECT_EQ(script ? script->bytes : "(none)",
              ScriptOf({DeleteMovedAsideOn(machine, kHeld), DeleteMovedAsideOn(machine, machine.module_path),
                        FolderRemoval(own_folder)}));
    EXPECT_EQ(value, TextValue(kRegSz, u"\"" + in_own_folder + u"\""));
    // The next logon: the file is free, and the script takes it and its folder.
    machine.GetFile(held_aside)->loaded = false;
    EXPECT_TRUE(machine.RunBatchFile(in_own_folder, u"C:\\Windows\\system32"));
    EXPECT_FALSE(machine.HasFile(held_aside));
    EXPECT_FALSE(machine.HasFolder(own_folder));
    EXPECT_EQ(machine.GetFile(kUsersFile)->bytes, "years of work");
  }

  SimWindows machine;
  machine.temp_path = u"C:\\Users\\User\\Link\\";
  machine.AddFolder(u"C:\\Others\\tmp");
  machine.AddFolderLink(u"C:\\Users\\User\\Link", u"C:\\Others\\tmp", SimSid::OtherUser());
  EXPECT_EQ(RunWithHeldFile(machine, "Admin=0\n", {mb::IdYes, mb::IdNo}), 0u);
  EXPECT_EQ(
      Logged(machine, "write script", u"C:\\Users\\User\\Link\\ZephList.bat"),
      "passed over: reaches through a link that another user could have made: \"C:\\Users\\User\\Link\" "
      "[untrusted-link]");
  EXPECT_EQ(machine.ListFolder(u"C:\\Others\\tmp\\*.*").value_or(std::vector<FolderEntry>{}).size(), 2u)
      << "only . and ..";
  EXPECT_FALSE(machine.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce, u"Uninstall Tool"));
  SetPlatform(&sim);
}

// A No deletes the script it wrote, through a handle that lies where the
// script was made: a link the user's processes put there meanwhile leads
// the deletion nowhere.
TEST_F(ElevatedRunTest, TheScriptForTheUsersRightsIsDeletedWhereItWasMade) {
  SimWindows machine;
  machine.answer = [&machine](const SimBox& box) {
    if (!StartsWith(box.text, u"\r\n\r\n")) return mb::IdNo;
    // The leftovers question: its script is there, and is swapped.
    machine.RemoveFile(kFixedName);
    machine.AddWineFileLink(kFixedName, kUsersFile);
    return mb::IdNo;
  };
  EXPECT_EQ(RunWithHeldFile(machine, "Admin=0\n", {}), 0u);
  EXPECT_EQ(machine.GetFile(kUsersFile)->bytes, "years of work");
  EXPECT_EQ(
      Logged(machine, "delete script", kFixedName),
      "passed over: \"" + U8(kFixedName) +
          "\" no longer lay where its path leads through trusted links when it was opened: something was "
          "swapped meanwhile [moved-meanwhile]");
  SetPlatform(&sim);
}

// A Yes whose script cannot be registered (no RunOnce key) leaves nothing
// that would never run: the script and its folder go, and the log says why.
TEST_F(ElevatedRunTest, AScriptThatCannotBeRegisteredIsDeletedWithItsFolder) {
  // The file that stays is moved aside first, which draws the first random
  // number.
  const Text folder = u"C:\\ProgramData\\" + kSecondName;
  for (const char* admin : {"", "Admin=0\n"}) {
    SCOPED_TRACE(admin);
    SimWindows machine;
    SetPlatform(&machine);
    ASSERT_TRUE(machine.RemoveRegistryKey(RegistryRoot::CurrentUser, kRunOnce, kKeyAllAccess));
    EXPECT_EQ(RunWithHeldFile(machine, admin, {mb::IdYes, mb::IdNo}), 0u);
    const Text script = *admin == '\0' ? folder + u"\\ZephList.bat" : kFixedName;
    EXPECT_FALSE(machine.HasFile(script));
    EXPECT_FALSE(machine.HasFolder(folder));
    EXPECT_EQ(Logged(machine, "delete script", script),
              "done: it could not be registered for the next logon");
    EXPECT_FALSE(machine.HasKey(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce));
    // Nothing deletes it later: it has its own name back.
    EXPECT_TRUE(machine.HasFile(kHeld));
  }
  SetPlatform(&sim);
}

// A second run of the same application before the next logon (a run that
// had files stay, then another): each script has a RunOnce value of its own,
// so that both run and both folders go. A value that already names the
// very command is used again.
TEST_F(ElevatedRunTest, ASecondRunOfTheSameApplicationKeepsTheFirstRunsScript) {
  SimWindows machine;
  EXPECT_EQ(RunWithHeldFile(machine, "", {mb::IdYes, mb::IdNo}), 0u);
  EXPECT_EQ(RunWithHeldFile(machine, "", {mb::IdYes, mb::IdNo}), 0u);
  // Each run moves its file aside before it makes the script's folder.
  const Text first = u"C:\\ProgramData\\" + kSecondName + u"\\ZephList.bat";
  const std::vector<Text> values = machine.ValuesOf(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce);
  ASSERT_EQ(values, (std::vector<Text>{u"Uninstall Tool", u"Uninstall Tool (2)"}));
  const auto data = [&machine](const Text& name) {
    return ValueText(*machine.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce, name))
        .value_or(u"");
  };
  EXPECT_TRUE(Contains(data(u"Uninstall Tool"), first));
  EXPECT_FALSE(Contains(data(u"Uninstall Tool (2)"), first));
  EXPECT_TRUE(Contains(data(u"Uninstall Tool (2)"), u"\\ZephList.bat"));
  // The self-removal scripts run, and the next logon runs both leftovers
  // scripts, once the files are free; each script deletes what its run
  // moved aside, and removes its own folder.
  const auto in_install_dir = [&machine] {
    return machine.ListFolder(kInstallDir + u"\\*.*").value_or(std::vector<FolderEntry>{});
  };
  for (const FolderEntry& entry : in_install_dir())
    if (SimFile* file = machine.GetFile(kInstallDir + u"\\" + entry.name)) file->loaded = false;
  machine.RunWhatWasLeftBehind(0);
  EXPECT_FALSE(machine.HasFile(kHeld));
  for (const FolderEntry& entry : in_install_dir())
    EXPECT_FALSE(StartsWith(entry.name, u"~UNINSTALL-")) << U8(entry.name);
  const std::vector<FolderEntry> program_data = machine.ListFolder(u"C:\\ProgramData\\*.*").value();
  for (const FolderEntry& entry : program_data)
    EXPECT_FALSE(StartsWith(entry.name, u"UNINSTALL-")) << U8(entry.name);

  // With the user's rights the script keeps its fixed name: the value that
  // names it holds the same command, and is used again.
  SimWindows user;
  for (int run = 0; run < 2; ++run) RunWithHeldFile(user, "Admin=0\n", {mb::IdYes, mb::IdNo}, false);
  EXPECT_EQ(user.ValuesOf(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce),
            std::vector<Text>{u"Uninstall Tool"});
  SetPlatform(&sim);
}

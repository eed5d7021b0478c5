// The log of every action (/LOG) and the first stage that waits (/WAIT).
#include "run/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_lock.h"
#include "run/end_event.h"
#include "system/full_path.h"
#include "system/registry.h"
#include "tests/sim_fixture.h"

namespace {

// Runs whole removals, and first stages that hand over to a second copy, on a simulated machine
// and checks the tab-separated log they leave. A test arranges files, registry and answers, calls
// RunProgram, and RowsOf then turns the log's bytes back into Row records. Other tests compare two
// machines instead of lines, to show that a log, or the failure to open one, leaves the removal as
// it was. Tests that build their own SimWindows clear the run state between runs and give the
// platform back to sim before they end.
const Text kLogFile = u"C:\\Logs\\run.log";
// Has to stand before the default log's path, which is built from it: constants in one source are
// initialized from top to bottom.
const Text kTemp = u"C:\\Users\\User\\AppData\\Local\\Temp";
// The default file: the application's name and the simulated machine's date.
const Text kDefaultLog = kTemp + u"\\Uninstall Tool 2024-05-17.log";
// Seven columns. RowsOf insists on that number, checks the first two itself and puts the other
// five into a Row, so a new column means a change in all three places.
constexpr char kHeader[] = "time\tstage\tphase\tline\taction\ttarget\tresult";

// One line of the log without its time and stage.
struct Row {
  std::string phase;
  // The line's number in the configuration, counted from 1, kept as text; it is empty where the
  // logged step has no line there, such as a broadcast or the summary.
  std::string line;
  std::string action;
  std::string target;
  std::string result;
  // Compares the five fields one by one; the vector comparisons and the std::find calls below
  // depend on it.
  bool operator==(const Row&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the same
// namespace as Row. Without it a failed comparison would not show the rows as readable text.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.phase << " | " << row.line << " | " << row.action << " | " << row.target << " | "
       << row.result << "}";
}

// The configuration every kind of entry is tried with, line by line.
const std::vector<std::string> kConfiguration = {
    "[General]",
    "AppName=Tool",
    "AppVersion=2.0",
    "InstallDir=C:\\Program Files\\Tool",
    "UninstallFull=1",
    "[ExecBeforeUninstall]",
    "0=C:\\Tools\\helper.exe*?/quiet*?HIDE*?YES*?NO",
    "1=IF <ExitCode>=7*?MSG(never)*?*?*?*?",
    "2=too*?few",
    "[Environment]",
    "0=DUTOOL_HOME",
    "1=USPATH*?C:\\Program Files\\Tool\\bin",
    "2=DSPath",
    "3=xUVAR",
    "4=DUMISSING_VAR",
    "[Fonts]",
    "0=C:\\Program Files\\Tool\\tool.ttf",
    "[ActiveX]",
    "0=C:\\Program Files\\Tool\\tool.ocx",
    "[.NET-Assembly]",
    "0=C:\\Program Files\\Tool\\tool.dll",
    "[TypeLibrary]",
    "0=C:\\Program Files\\Tool\\tool.tlb",
    "[INIValues]",
    "0=C:\\ProgramData\\Shared\\shared.ini*?Tools*?Demo",
    "1=C:\\ProgramData\\Shared\\shared.ini*?Tools",
    "[Files]",
    "0=C:\\Program Files\\Tool\\readme.txt",
    "1=C:\\Program Files\\Tool\\locked.dll",
    "2=C:\\Program Files\\Tool\\missing.txt",
    "3=C:\\Program Files\\Tool\\Uninstall.exe",
    "4=",
    "5=C:\\Program Files\\Tool\\running.exe",
    "[RegistryKeys]",
    "0=6HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool",
    "1=DHKEY_LOCAL_MACHINE\\Software\\Microsoft",
    "2=dHKEY_CURRENT_USER\\Software\\Vendor",
    "3=DHKEY_CURRENT_USER\\Software\\Vendor\\Locked",
    "4=DHKEY_CURRENT_USER\\Software\\Vendor\\Gone",
    "[RegistryValues]",
    "0=DHKEY_CURRENT_USER\\Software\\Vendor\\Settings*?LastRun",
    "1=DHKEY_CURRENT_USER\\Software\\Vendor\\Settings*?Missing",
    "[Folders]",
    "0=C:\\Program Files\\Tool",
    "1=C:\\Program Files\\Tool\\empty",
    "2=C:\\Program Files\\Tool\\full",
    "[ExecAfterUninstall]",
    "0=IF 1=1*?HALT()*?*?*?*?",
};

// The line number of a line of kConfiguration, as the log writes it.
std::string LineOf(const std::string& text) {
  // Joined writes one vector element per line, so index + 1 is the line number: "UninstallFull=1"
  // has index 4 and gives "5". The whole line must match, and the first match wins, so a line that
  // is looked up here should stay unique in kConfiguration.
  for (size_t at = 0; at < kConfiguration.size(); ++at)
    if (kConfiguration[at] == text) return std::to_string(at + 1);
  // A lookup with a mistyped line has to fail loudly, because the empty string returned next is a
  // valid value of the line column.
  ADD_FAILURE() << "no line " << text;
  return "";
}

// The last line gets its line end too, so the number of lines in the text equals the number of
// elements.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The lock of the configuration next to the simulated program, in the
// namespace every session shares.
std::string TheLock() { return "Global\\" + U8(RunLockName(u"C:\\Program Files\\Tool\\Uninstall.ini")); }

// Arrange gives this identity both to the .tlb file and to the list of registered libraries, so
// that the entry in [TypeLibrary] has a registration to remove.
const TypeLibraryIdentity kLibrary{Guid{0x12345678, 1, 2, {}}, 1, 0, 0, 1};

// An installation with something for every entry of kConfiguration.
void Arrange(SimWindows& machine) {
  machine.AddFile(machine.module_path, "MZ");
  machine.AddFile(ChangeExtension(machine.module_path, u".ini"), Joined(kConfiguration));
  machine.AddFile(u"C:\\Tools\\helper.exe", "MZ");
  machine.AddFile(machine.system_directory + u"\\regsvr32.exe", "MZ");
  machine.start_script = [&machine](const SimStart& start) {
    SimStartScript script;
    script.refused = !machine.FileExists(start.file);
    if (start.file == u"C:\\Tools\\helper.exe") script.exit_code = 3;
    return script;
  };
  machine.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, u"Environment", u"TOOL_HOME",
                   TextValue(kRegSz, u"C:\\Program Files\\Tool"));
  machine.SetValue(RegistryRoot::LocalMachine, SimView::Bits64,
                   u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", u"Path",
                   TextValue(kRegExpandSz, u"C:\\Windows;C:\\Program Files\\Tool\\bin"));
  machine.AddFile(u"C:\\Program Files\\Tool\\tool.ttf", std::string("\0\1\0\0", 4));
  machine.LoadFont(u"C:\\Program Files\\Tool\\tool.ttf");
  machine.AddFile(u"C:\\Program Files\\Tool\\tool.ocx", "MZ");
  machine.AddFile(u"C:\\Program Files\\Tool\\tool.dll", "MZ");
  machine.AddTypeLibraryFile(u"C:\\Program Files\\Tool\\tool.tlb", kLibrary);
  machine.registered_type_libraries.push_back(kLibrary);
  machine.AddFile(u"C:\\ProgramData\\Shared\\shared.ini", "[Tools]\r\nDemo=1\r\nOther=2\r\n");
  machine.AddFile(u"C:\\Program Files\\Tool\\readme.txt", "x");
  machine.AddFile(u"C:\\Program Files\\Tool\\locked.dll", "x");
  machine.GetFile(u"C:\\Program Files\\Tool\\locked.dll")->locked = true;
  machine.GetFile(u"C:\\Program Files\\Tool\\locked.dll")->holders = {{u"Zeph List", 4242}};
  machine.AddFile(u"C:\\Program Files\\Tool\\running.exe", "MZ");
  machine.StartProcess(u"C:\\Program Files\\Tool\\running.exe");
  machine.AddKey(RegistryRoot::LocalMachine, SimView::Bits64, u"Software\\Vendor\\Tool\\Sub");
  machine.LockKey(RegistryRoot::CurrentUser, SimView::Bits64, u"Software\\Vendor\\Locked");
  machine.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, u"Software\\Vendor\\Settings", u"LastRun",
                   TextValue(kRegSz, u"today"));
  machine.AddFolder(u"C:\\Program Files\\Tool\\empty");
  machine.AddFile(u"C:\\Program Files\\Tool\\full\\kept.txt", "x");
  machine.AddFolder(u"C:\\Logs");
}

}  // namespace

class RunLogTest : public SimTest {
 protected:
  // The program's own file is on the machine before a test begins. Its content is known, so a test
  // can show that a log named after the program left it alone.
  RunLogTest() { sim.AddFile(sim.module_path, "MZ"); }

  // Shorthand for the fixture's machine; tests that run on a machine of their own call RowsOf.
  std::vector<Row> Rows(const Text& file, const std::string& stage) { return RowsOf(sim, file, stage); }

  // The lines of a log file: the header first, then each line without its
  // time and stage, which are checked here.
  static std::vector<Row> RowsOf(const SimWindows& machine, const Text& file, const std::string& stage) {
    std::vector<Row> rows;
    const SimFile* log = machine.GetFile(file);
    if (!log) {
      // A missing log fails the test but returns no rows instead of stopping it, so callers check
      // the size before they index.
      ADD_FAILURE() << "no log at " << U8(file);
      return rows;
    }
    EXPECT_TRUE(log->bytes.ends_with("\r\n"));
    // The text ends in a line break, so the last part is empty and is dropped. An empty log leaves
    // no lines at all, and at(0) then throws, which GoogleTest reports as a failure.
    std::vector<std::string> lines = Split(log->bytes, "\r\n");
    lines.pop_back();
    EXPECT_EQ(lines.at(0), kHeader);
    for (size_t at = 1; at < lines.size(); ++at) {
      const std::vector<std::string> fields = Split(lines[at], "\t");
      // A tab inside a field, or a line break that had not been replaced, would change the count.
      // Such a line is reported and skipped, because the code below reads up to fields[6].
      if (fields.size() != 7) {
        ADD_FAILURE() << "not seven fields: " << lines[at];
        continue;
      }
      // The simulated clock stands still, so one fixed time holds for each line of each run.
      EXPECT_EQ(fields[0], "2024-05-17 09:30:05.250");
      EXPECT_EQ(fields[1], stage) << lines[at];
      rows.push_back({fields[2], fields[3], fields[4], fields[5], fields[6]});
    }
    return rows;
  }
};

// --- Every kind of entry -------------------------------------------------------------

TEST_F(RunLogTest, EveryKindOfEntryHasItsLineWithTargetAndResult) {
  Arrange(sim);
  ASSERT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);

  const std::string tool = "C:\\Program Files\\Tool";
  const std::string temp = U8(kTemp);
  const std::vector<Row> expected = {
      {"Start", "", "start", tool + "\\Uninstall.exe /T /S /LOG=C:\\Logs\\run.log", "second stage"},
      {"Start", "", "read configuration", tool + "\\Uninstall.ini", "done: Tool 2.0"},
      {"Lock", "", "take lock", TheLock(), "done"},
      {"Rights", "", "check rights", "Administrators or Power Users",
       "not asked for: [General] Admin is not set"},
      {"ExecBeforeUninstall", LineOf("0=C:\\Tools\\helper.exe*?/quiet*?HIDE*?YES*?NO"), "run",
       "C:\\Tools\\helper.exe /quiet", "ran, exit code 3"},
      {"ExecBeforeUninstall", LineOf("1=IF <ExitCode>=7*?MSG(never)*?*?*?*?"), "test condition",
       "IF <ExitCode>=7", "passed over: \"3\" is not \"7\""},
      {"ExecBeforeUninstall", LineOf("2=too*?few"), "run", "too*?few",
       "passed over: a command entry needs five fields joined by \"*?\" (program, parameters, show, wait, "
       "elevate); this one has 2 [command-fields]"},
      {"Environment", LineOf("4=DUMISSING_VAR"), "delete variable", "MISSING_VAR (user)", "not there"},
      {"Environment", LineOf("3=xUVAR"), "change variable", "xUVAR",
       "passed over: operation 'x' is not D, W or U (upper case) [environment-operation]"},
      {"Environment", LineOf("2=DSPath"), "change variable", "DSPath",
       "refused as protected: Path is set by Windows itself and is never deleted or written (removing one "
       "item "
       "with U works) [environment-windows-variable]"},
      {"Environment", LineOf("1=USPATH*?C:\\Program Files\\Tool\\bin"), "remove list item",
       "PATH (system): C:\\Program Files\\Tool\\bin", "done"},
      {"Environment", LineOf("0=DUTOOL_HOME"), "delete variable", "TOOL_HOME (user)", "done"},
      {"Fonts", LineOf("0=C:\\Program Files\\Tool\\tool.ttf"), "unload font", tool + "\\tool.ttf", "done"},
      {"Fonts", "", "broadcast", "WM_FONTCHANGE", "posted"},
      {"ActiveX", LineOf("0=C:\\Program Files\\Tool\\tool.ocx"), "unregister ActiveX server",
       tool + "\\tool.ocx", "ran, exit code 0"},
      {".NET-Assembly", LineOf("0=C:\\Program Files\\Tool\\tool.dll"), "unregister assembly",
       tool + "\\tool.dll",
       "passed over: [General] RegAsmExe is empty, so no .NET-Assembly entry is unregistered "
       "[assembly-without-tool]"},
      {"TypeLibrary", LineOf("0=C:\\Program Files\\Tool\\tool.tlb"), "unregister type library",
       tool + "\\tool.tlb", "done"},
      {"INIValues", LineOf("1=C:\\ProgramData\\Shared\\shared.ini*?Tools"), "delete INI value",
       "C:\\ProgramData\\Shared\\shared.ini*?Tools",
       "passed over: an INIValues entry needs three fields, file*?section*?key, with a key; this one reads "
       "as 2 "
       "fields [ini-value-fields]"},
      {"INIValues", LineOf("0=C:\\ProgramData\\Shared\\shared.ini*?Tools*?Demo"), "delete INI value",
       "C:\\ProgramData\\Shared\\shared.ini, [Tools] Demo", "done"},
      {"Files", LineOf("0=C:\\Program Files\\Tool\\readme.txt"), "delete file", tool + "\\readme.txt",
       "done"},
      {"Files", LineOf("1=C:\\Program Files\\Tool\\locked.dll"), "delete file", tool + "\\locked.dll",
       "failed: 32 The process cannot access the file because it is being used by another process. Held by "
       "Zeph List (process 4242)"},
      {"Files", LineOf("2=C:\\Program Files\\Tool\\missing.txt"), "delete file", tool + "\\missing.txt",
       "not there"},
      {"Files", LineOf("3=C:\\Program Files\\Tool\\Uninstall.exe"), "delete file", tool + "\\Uninstall.exe",
       "left to the script that runs after the program has exited [own-file]"},
      {"Files", LineOf("4="), "read entry", "", "passed over: entry 4 is empty [empty-entry]"},
      {"Files", LineOf("5=C:\\Program Files\\Tool\\running.exe"), "end process",
       tool + "\\running.exe (process 1000)", "done"},
      {"Files", LineOf("5=C:\\Program Files\\Tool\\running.exe"), "delete file", tool + "\\running.exe",
       "done"},
      {"RegistryKeys", LineOf("0=6HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool"), "delete key",
       "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool (64-bit view)", "done"},
      {"RegistryKeys", LineOf("1=DHKEY_LOCAL_MACHINE\\Software\\Microsoft"), "delete key",
       "DHKEY_LOCAL_MACHINE\\Software\\Microsoft",
       "refused as protected: HKEY_LOCAL_MACHINE\\Software\\Microsoft belongs to Windows and is never "
       "deleted; only a program's own key, or its entry in a list where programs register, goes "
       "[registry-protected-key]"},
      {"RegistryKeys", LineOf("2=dHKEY_CURRENT_USER\\Software\\Vendor"), "delete key",
       "dHKEY_CURRENT_USER\\Software\\Vendor",
       "passed over: view code 'd' is not D, 3 or 6 [registry-view-code]"},
      {"RegistryKeys", LineOf("3=DHKEY_CURRENT_USER\\Software\\Vendor\\Locked"), "delete key",
       "HKEY_CURRENT_USER\\Software\\Vendor\\Locked (32-bit view)", "failed: 5 Access is denied."},
      {"RegistryKeys", LineOf("4=DHKEY_CURRENT_USER\\Software\\Vendor\\Gone"), "delete key",
       "HKEY_CURRENT_USER\\Software\\Vendor\\Gone (32-bit view)", "not there"},
      {"RegistryValues", LineOf("0=DHKEY_CURRENT_USER\\Software\\Vendor\\Settings*?LastRun"), "delete value",
       "HKEY_CURRENT_USER\\Software\\Vendor\\Settings (32-bit view), value \"LastRun\"", "done"},
      {"RegistryValues", LineOf("1=DHKEY_CURRENT_USER\\Software\\Vendor\\Settings*?Missing"), "delete value",
       "HKEY_CURRENT_USER\\Software\\Vendor\\Settings (32-bit view), value \"Missing\"", "not there"},
      {"Folders", LineOf("2=C:\\Program Files\\Tool\\full"), "remove folder", tool + "\\full",
       "failed: 145 The directory is not empty."},
      {"Folders", LineOf("1=C:\\Program Files\\Tool\\empty"), "remove folder", tool + "\\empty", "done"},
      {"Folders", LineOf("0=C:\\Program Files\\Tool"), "remove folder", tool,
       "left to the script that runs after the program has exited [install-dir-listed]"},
      {"ExecAfterUninstall", LineOf("0=IF 1=1*?HALT()*?*?*?*?"), "request stop", "",
       "passed over: a stop request in [ExecAfterUninstall] cannot stop the run: everything has been removed "
       "by "
       "then [stop-after-removal]"},
      {"Environment", "", "broadcast", "WM_SETTINGCHANGE Environment", "sent"},
      // What stays of the tree moves aside; what is held open cannot (the
      // machine lists names case folded).
      {"UninstallFull", LineOf("UninstallFull=1"), "move aside", tool + "\\LOCKED.DLL",
       "failed: 32 The process cannot access the file because it is being used by another process."},
      {"UninstallFull", LineOf("UninstallFull=1"), "move aside", tool + "\\UNINSTALL.EXE",
       "done: now ~Uninstall-0123456789ABCDEF-2.tmp"},
      {"UninstallFull", LineOf("UninstallFull=1"), "delete tree", tool,
       "left to the script that runs after the program has exited (what stayed in it)"},
      {"Completion", "", "write script", temp + "\\ZephList.bat", "done"},
      {"Completion", "", "register for the next logon", temp + "\\ZephList.bat",
       "passed over: no question in this run: the script stays unregistered"},
      {"SelfRemoval", "", "write script", temp + "\\Uninstall.bat", "done"},
      {"SelfRemoval", "", "start script", temp + "\\Uninstall.bat", "handed to the shell"},
      {"SelfRemoval", "", "summary", "",
       "removed 10, not there 4, passed over 11, failed 4, non-zero exit codes 0, left for the next logon 0, "
       "restart required no"},
      {"SelfRemoval", "", "exit", "", "exit code 0: the removal ran to its end"},
  };
  const std::vector<Row> rows = Rows(kLogFile, "2");
  for (size_t at = 0; at < std::max(rows.size(), expected.size()); ++at) {
    if (at >= rows.size() || at >= expected.size() || !(rows[at] == expected[at])) {
      ADD_FAILURE() << "line " << at + 2
                    << "\n  logged:   " << (at < rows.size() ? ::testing::PrintToString(rows[at]) : "(none)")
                    << "\n  expected: "
                    << (at < expected.size() ? ::testing::PrintToString(expected[at]) : "(none)");
    }
  }
}

// A shown run: every box with its text and answer, and what the answer did.
TEST_F(RunLogTest, EveryBoxIsLoggedWithItsAnswerAndWhatTheAnswerDid) {
  const std::vector<std::string> config = {
      "[General]",
      "AppName=Tool",
      "AppVersion=2.0",
      "MainExe=C:\\Program Files\\Tool\\tool.exe",
      "CloseMainExe=1",
      "UninstallSettingsCommand=del settings",
      "Admin=0",
      "[Messages]",
      "4=%s is running.",
      "7=Remove the settings?",
      "9=These files stay:",
      "[ExecBeforeUninstall]",
      "0=IFMSG(Run the helper?)*?C:\\Tools\\helper.exe /x*?*?YES*?*?",
      "1=SetCurrentDir*?C:\\Tools*?*?*?*?",
      "[Files]",
      "0=C:\\Program Files\\Tool\\locked.dll",
  };
  sim.AddFile(ChangeExtension(sim.module_path, u".ini"), Joined(config));
  sim.AddFile(u"C:\\Program Files\\Tool\\tool.exe", "MZ");
  sim.StartProcess(u"C:\\Program Files\\Tool\\tool.exe");
  sim.AddFile(u"C:\\Tools\\helper.exe", "MZ");
  sim.AddFile(sim.system_directory + u"\\cmd.exe", "MZ");
  sim.AddFile(u"C:\\Program Files\\Tool\\locked.dll", "x");
  sim.GetFile(u"C:\\Program Files\\Tool\\locked.dll")->locked = true;
  sim.AddFolder(u"C:\\Logs");
  sim.answers = {mb::IdIgnore, mb::IdYes, mb::IdYes, mb::IdYes, mb::IdNo};
  ASSERT_EQ(sim.RunProgram({u"/T", u"/LOG=" + kLogFile}), 0u);

  const std::string tool = "C:\\Program Files\\Tool";
  const std::string temp = U8(kTemp);
  const std::vector<Row> expected = {
      {"Start", "", "start", tool + "\\Uninstall.exe /T /LOG=C:\\Logs\\run.log", "second stage"},
      {"Start", "", "read configuration", tool + "\\Uninstall.ini", "done: Tool 2.0"},
      {"Lock", "", "take lock", TheLock(), "done"},
      {"Rights", "7", "check rights", "Administrators or Power Users", "not asked for: [General] Admin=0"},
      {"CloseApplication", "", "message box", "Tool is running.", "answered Ignore"},
      {"CloseApplication", "", "end process", tool + "\\tool.exe (process 1000)", "done"},
      {"ExecBeforeUninstall", "13", "message box", "Run the helper?", "answered Yes"},
      {"ExecBeforeUninstall", "13", "run", "C:\\Tools\\helper.exe /x", "ran, exit code 0"},
      {"ExecBeforeUninstall", "14", "set current folder", "C:\\Tools", "done"},
      {"Files", "16", "delete file", tool + "\\locked.dll",
       "failed: 32 The process cannot access the file because it is being used by another process."},
      {"UninstallSettingsCommand", "6", "message box", "Remove the settings?", "answered Yes"},
      {"UninstallSettingsCommand", "6", "run", "C:\\Windows\\system32\\cmd.exe /C del settings",
       "ran, exit code 0"},
      // Held open, the file can be moved aside no more than deleted.
      {"Completion", "", "move aside", tool + "\\locked.dll",
       "failed: 32 The process cannot access the file because it is being used by another process."},
      {"Completion", "", "move aside", tool + "\\Uninstall.exe",
       "done: now ~Uninstall-0123456789ABCDEF-2.tmp"},
      {"Completion", "", "write script", temp + "\\ZephList.bat", "done"},
      {"Completion", "", "message box", "These files stay: |  | " + tool + "\\locked.dll", "answered Yes"},
      {"Completion", "", "register for the next logon",
       "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce (32-bit view), value "
       "\"Uninstall Tool\"",
       "done"},
      {"SelfRemoval", "", "move aside", tool + "\\Uninstall.ini",
       "done: now ~Uninstall-0123456789ABCDEF-3.tmp"},
      {"SelfRemoval", "", "write script", temp + "\\Uninstall.bat", "done"},
      {"SelfRemoval", "", "message box", "Restart required.", "answered No"},
      {"SelfRemoval", "", "start script", temp + "\\Uninstall.bat", "handed to the shell"},
      {"SelfRemoval", "", "summary", "",
       "removed 0, not there 0, passed over 0, failed 2, non-zero exit codes 0, left for the next logon 1, "
       "restart required yes"},
      {"SelfRemoval", "", "exit", "", "exit code 0: the removal ran to its end"},
  };
  EXPECT_EQ(Rows(kLogFile, "2"), expected);
}

// The log changes nothing: the same installation removed with and without it
// leaves the same machine, shows the same boxes, asks the shell for the same
// things and makes the same calls in the same order.
TEST_F(RunLogTest, TheSameRunWithoutTheSwitchLeavesTheSameMachine) {
  struct Case {
    std::vector<Text> args;
    int answer;  // for every box
    bool elevated;
  } cases[] = {{{u"/T", u"/S"}, mb::IdYes, false},
               {{u"/T"}, mb::IdIgnore, false},
               {{u"/T"}, mb::IdNo, false},
               {{u"/T"}, mb::IdYes, true}};
  for (const Case& c : cases) {
    // Builds a whole new machine for each run, so the two runs compared share nothing but the
    // case. The result is a text of its own and outlives the machine.
    const auto run = [&c](std::vector<Text> args, uint32_t& exit_code) {
      SimWindows machine;
      Arrange(machine);
      // Set after Arrange, which leaves the token alone, so that one case also covers a run with
      // an elevated token.
      machine.token.elevated = c.elevated;
      machine.answer = [&c](const SimBox&) { return c.answer; };
      exit_code = machine.RunProgram(std::move(args));
      // The program keeps state outside the machine; without the reset the second run would start
      // from what the first one left.
      ResetRunState();
      // Leaves out the two differences a log may make, the appends and the log file itself. Paths
      // are compared with their case folded, since Windows does not tell the spellings apart;
      // whatever else differs fails the test.
      return machine.RunRecord([](TextView text) {
        return StartsWith(text, u"append ") || FoldCase(text) == FoldCase(u"C:\\Logs\\run.log");
      });
    };
    uint32_t without = 0;
    uint32_t with = 0;
    const std::string plain = run(c.args, without);
    std::vector<Text> logged = c.args;
    logged.push_back(u"/LOG=" + kLogFile);
    const std::string with_log = run(logged, with);
    EXPECT_EQ(with, without);
    EXPECT_EQ(with_log, plain) << "answer " << c.answer;
  }
  // The machines of the runs were local to the lambda and are gone, so the platform goes back to
  // the one that still exists.
  SetPlatform(&sim);
}

// A file that stays names what holds it, as the Restart Manager tells; a
// run without the switch never asks.
TEST_F(RunLogTest, AFileThatStaysNamesTheProcessesThatHoldIt) {
  const Text file = u"C:\\Program Files\\Tool\\locked.dll";
  const std::string refused =
      "failed: 32 The process cannot access the file because it is being used by another process.";
  struct Case {
    std::vector<FileHolder> holders;
    bool restart_manager_fails;
    std::string result;
  } cases[] = {
      {{{u"Zeph List", 4242}, {u"Backup Agent", 17}},
       false,
       refused + " Held by Zeph List (process 4242), Backup Agent (process 17)"},
      {{}, false, refused},
      {{{u"Zeph List", 4242}}, true, refused},
  };
  for (const Case& c : cases) {
    SimWindows machine;
    SetPlatform(&machine);
    machine.AddFile(machine.module_path, "MZ");
    const std::string config =
        "[General]\nAppName=Tool\nAppVersion=2.0\nAdmin=0\n[Files]\n0=" + U8(file) + "\n";
    machine.AddFile(ChangeExtension(machine.module_path, u".ini"), config);
    machine.AddFolder(u"C:\\Logs");
    machine.AddFile(file, "x");
    machine.GetFile(file)->locked = true;
    machine.GetFile(file)->holders = c.holders;
    machine.restart_manager_fails = c.restart_manager_fails;
    EXPECT_EQ(machine.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);
    const std::vector<Row> rows = RowsOf(machine, kLogFile, "2");
    const Row stayed = {"Files", "6", "delete file", U8(file), c.result};
    EXPECT_NE(std::find(rows.begin(), rows.end(), stayed), rows.end()) << c.result;
    EXPECT_EQ(machine.holder_queries, 1);
    ResetRunState();

    SimWindows unlogged;
    SetPlatform(&unlogged);
    unlogged.AddFile(unlogged.module_path, "MZ");
    unlogged.AddFile(ChangeExtension(unlogged.module_path, u".ini"), config);
    unlogged.AddFile(file, "x");
    unlogged.GetFile(file)->locked = true;
    unlogged.GetFile(file)->holders = c.holders;
    EXPECT_EQ(unlogged.RunProgram({u"/T", u"/S"}), 0u);
    EXPECT_EQ(unlogged.holder_queries, 0);
    ResetRunState();
  }
  SetPlatform(&sim);
}

// A program is found by its file name, so the process ended may run another
// folder's program of that name: the log names the program that was ended,
// by its own path, for the main program, the further one and a listed file
// alike; where the system does not tell the path, by the name looked for.
TEST_F(RunLogTest, AnEndedProgramIsNamedByItsOwnPath) {
  sim.AddFile(ChangeExtension(sim.module_path, u".ini"),
              "[General]\nAppName=Tool\nAppVersion=2.0\nAdmin=0\nMainExe=C:\\x\\k3\\hold.exe\n"
              "CloseMainExe=1\nCloseApp=C:\\x\\k3\\tray.exe\n[Files]\n0=C:\\x\\k3\\run.exe\n");
  sim.AddFile(u"C:\\x\\k3\\hold.exe", "MZ");
  sim.AddFile(u"C:\\x\\k3\\run.exe", "MZ");
  sim.GetFile(u"C:\\x\\k3\\run.exe")->locked = true;
  sim.AddFolder(u"C:\\Logs");
  const int32_t hold = sim.StartProcess(u"C:\\x\\other\\HOLD.EXE").id;
  const int32_t tray = sim.StartProcess(u"D:\\Tray\\tray.exe").id;
  SimProcess& run = sim.StartProcess(u"C:\\y\\run.exe");
  run.hides_image_path = true;
  const int32_t run_id = run.id;
  ASSERT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);

  std::vector<Row> ended;
  for (const Row& row : Rows(kLogFile, "2"))
    if (row.action == "end process") ended.push_back(row);
  const std::vector<Row> expected = {
      {"CloseApplication", "", "end process", "C:\\x\\other\\HOLD.EXE (process " + std::to_string(hold) + ")",
       "done"},
      {"CloseApplication", "", "end process", "D:\\Tray\\tray.exe (process " + std::to_string(tray) + ")",
       "done"},
      {"Files", "9", "end process", "run.exe (process " + std::to_string(run_id) + ")", "done"},
  };
  EXPECT_EQ(ended, expected);
  for (int32_t id : {hold, tray, run_id}) EXPECT_FALSE(sim.FindProcess(id)->running);
}

// --- A log that cannot be written ----------------------------------------------------

// The run goes on unchanged; the file asked for gives way to the default
// one, whose first line says why; when that cannot be written either, there
// is no log.
TEST_F(RunLogTest, AFileThatCannotBeWrittenGivesWayToTheDefaultOne) {
  struct Case {
    const char* name;
    Text argument;
    // Called after Arrange, so it can put an obstacle in the way of a complete installation: a
    // read-only log file, or a temporary folder that takes no new files.
    std::function<void(SimWindows&)> arrange;
    std::optional<Text> written;  // where the log goes; nothing: nowhere
    Row first;                    // its first line after the start
  } cases[] = {
      {"missing folder",
       u"/LOG=C:\\Missing\\run.log",
       [](SimWindows&) {},
       kDefaultLog,
       {"Start", "", "open log", "C:\\Missing\\run.log",
        "failed: 3 The system cannot find the path specified.; the log is written to this file instead"}},
      {"read-only file",
       u"/LOG=" + kLogFile,
       [](SimWindows& machine) { machine.AddFile(kLogFile, "", /*read_only=*/true); },
       kDefaultLog,
       {"Start", "", "open log", "C:\\Logs\\run.log",
        "failed: 5 Access is denied.; the log is written to this file instead"}},
      {"a folder of that name",
       u"/LOG=C:\\Logs",
       [](SimWindows&) {},
       kDefaultLog,
       {"Start", "", "open log", "C:\\Logs",
        "failed: 5 Access is denied.; the log is written to this file instead"}},
      {"no file named",
       u"/log=",
       [](SimWindows&) {},
       kDefaultLog,
       {"Start", "", "open log", "", "the switch names no file: the default file is used"}},
      {"nowhere to write",
       u"/LOG=C:\\Missing\\run.log",
       [](SimWindows& machine) { machine.RefuseNewFiles(kTemp); },
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller owns the machine here, because the files on it are looked at after the run.
    const auto run = [&c](const std::vector<Text>& args, SimWindows& machine) {
      Arrange(machine);
      c.arrange(machine);
      const uint32_t code = machine.RunProgram(args);
      ResetRunState();
      return code;
    };
    SimWindows plain;
    SimWindows logged;
    // C++ leaves open which of the two runs comes first, so either must clear the run state behind
    // it. Equal exit codes show that trouble with the log does not become the result of the run.
    EXPECT_EQ(run({u"/T", u"/S", c.argument}, logged), run({u"/T", u"/S"}, plain));
    const auto leave_out = [&c](TextView text) {
      // The optional is tested before it is read. Where nothing could be written no path is left
      // out, and a stray log file would show up as a difference between the records.
      return StartsWith(text, u"append ") || (c.written && FoldCase(text) == FoldCase(*c.written));
    };
    EXPECT_EQ(logged.RunRecord(leave_out), plain.RunRecord(leave_out));
    if (!c.written) {
      // Neither the file asked for nor the default one may exist, and there are no rows to read,
      // so the case ends here.
      EXPECT_FALSE(logged.HasFile(kDefaultLog));
      EXPECT_FALSE(logged.HasFile(u"C:\\Missing\\run.log"));
      continue;
    }
    const std::vector<Row> rows = RowsOf(logged, *c.written, "2");
    // Guards the two rows read next. The reason for the other file may be the first or the second
    // row, as it may come before or after the start line.
    ASSERT_GE(rows.size(), 3u);
    // Before anything of the removal.
    EXPECT_TRUE(rows[0] == c.first || rows[1] == c.first) << ::testing::PrintToString(rows[0]);
    EXPECT_EQ(rows.back().result, "exit code 0: the removal ran to its end");
  }
  SetPlatform(&sim);
}

namespace {

// Another run of the installation holds its lock.
void HoldTheLock(SimWindows& machine) {
  SetPlatform(&machine);
  machine.HoldNamedLock(u"Global\\" + RunLockName(ChangeExtension(machine.module_path, u".ini")),
                        machine.module_path);
}

}  // namespace

// The log appends only to a log: a new or empty file, which gets the header
// first, or one that begins with it (an earlier run's, the first stage's).
// Any other file, also under a second name of its own, stays as it was and
// is refused like one that cannot be written, and so is a device; the
// default file takes the log and says why.
TEST_F(RunLogTest, ALogIsWrittenOnlyIntoALog) {
  const Text thesis = u"C:\\Users\\User\\Documents\\thesis.doc";
  const std::string earlier =
      std::string(kHeader) + "\r\n" +
      "2024-05-17 09:30:05.250\t2\tSelfRemoval\t\texit\t\texit code 0: the removal ran "
      "to its end\r\n";
  const std::string not_a_log =
      "refused: it is no log of this program: it is neither new nor empty and does not "
      "begin with the log's first line; the log is written to this file instead";
  const std::string device =
      "refused: it names a device, not a file; the log is written to this file instead";
  struct Case {
    const char* name;
    Text argument;
    std::function<void(SimWindows&)> arrange;
    std::string before;  // what the file asked for held; "(none)" for no file
    // The first line of the default file, which takes the log; empty: the
    // file asked for takes it.
    std::string refusal;
  } cases[] = {
      {"new", u"/LOG=" + kLogFile, [](SimWindows&) {}, "(none)", ""},
      {"empty", u"/LOG=" + kLogFile, [](SimWindows& machine) { machine.AddFile(kLogFile, ""); }, "", ""},
      {"an earlier run's log", u"/LOG=" + kLogFile,
       [&earlier](SimWindows& machine) { machine.AddFile(kLogFile, earlier); }, earlier, ""},
      {"a user's document", u"/LOG=" + kLogFile,
       [](SimWindows& machine) { machine.AddFile(kLogFile, "years of work"); }, "years of work", not_a_log},
      {"a second name of a user's document", u"/LOG=" + kLogFile,
       [&thesis](SimWindows& machine) {
         machine.AddFile(thesis, "years of work");
         machine.AddHardLink(kLogFile, thesis);
       },
       "years of work", not_a_log},
      {"shorter than the header", u"/LOG=" + kLogFile,
       [](SimWindows& machine) { machine.AddFile(kLogFile, "time\tstage"); }, "time\tstage", not_a_log},
      {"NUL", u"/LOG=NUL", [](SimWindows&) {}, "(none)", device},
      {"COM1", u"/LOG=com1", [](SimWindows&) {}, "(none)", device},
      {"CON with an extension", u"/LOG=C:\\Logs\\con.log", [](SimWindows&) {}, "(none)", device},
      {"a port in the device namespace", u"/LOG=\\\\.\\COM1", [](SimWindows&) {}, "(none)", device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWindows machine;
    SetPlatform(&machine);
    Arrange(machine);
    c.arrange(machine);
    const Text asked = FullPathName(c.argument.substr(5), machine.current_folder);
    ASSERT_EQ(machine.RunProgram({u"/T", u"/S", c.argument}), 0u);
    ResetRunState();
    const SimFile* file = machine.GetFile(asked);
    if (c.refusal.empty()) {
      ASSERT_TRUE(file);
      const std::string header_line = std::string(kHeader) + "\r\n";
      const bool fresh = c.before == "(none)" || c.before.empty();
      EXPECT_TRUE(file->bytes.starts_with(fresh ? header_line : c.before)) << file->bytes.substr(0, 200);
      EXPECT_EQ(file->bytes.find(header_line, 1), std::string::npos) << "one header";
      EXPECT_FALSE(machine.HasFile(kDefaultLog));
      const std::vector<Row> rows = RowsOf(machine, asked, "2");
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.back().result, "exit code 0: the removal ran to its end");
      continue;
    }
    EXPECT_EQ(file ? file->bytes : "(none)", c.before);
    const std::vector<Row> rows = RowsOf(machine, kDefaultLog, "2");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{"Start", "", "open log", U8(asked), c.refusal}));
    EXPECT_EQ(rows.back().result, "exit code 0: the removal ran to its end");
    // The run is the one it would be: the configuration's last line read
    // whole, the folder it names removed.
    EXPECT_FALSE(machine.HasFolder(u"C:\\Program Files\\Tool\\empty"));
  }
  SetPlatform(&sim);
}

// The first stage starts the log; the second copy, handed its full path,
// goes on in the same file under the same header.
TEST_F(RunLogTest, TheSecondCopyGoesOnInTheFileTheFirstStageStarted) {
  Arrange(sim);
  ASSERT_EQ(sim.RunProgram({u"/S", u"/LOG=" + kLogFile}), 0u);
  ResetRunState();
  ASSERT_FALSE(sim.starts.empty());
  std::vector<Text> second = {u"/T", u"/S", u"/LOG=" + kLogFile};
  ASSERT_EQ(sim.starts.front().parameters, u"/T /S /LOG=\"" + kLogFile + u"\"");
  ASSERT_EQ(sim.RunProgram(second), 0u);
  const std::string bytes = sim.GetFile(kLogFile)->bytes;
  EXPECT_TRUE(bytes.starts_with(kHeader));
  EXPECT_EQ(bytes.find(kHeader, 1), std::string::npos) << "one header";
  EXPECT_NE(bytes.find("\t1\tRelaunch\t\texit\t"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("\texit\t\texit code 0: the removal ran to its end\r\n"));
  EXPECT_LT(bytes.find("\t1\t"), bytes.find("\t2\t"));
}

// --- The first stage ----------------------------------------------------------------

const std::string kGeneral = "[General]\nAppName=Tool\nAppVersion=2.0\n";

class WaitingFirstStageTest : public RunLogTest {
 protected:
  // The requests made to the shell for the second copy.
  std::vector<SimStart> Relaunches() const {
    // Compares with the full module path, so starts of other programs are passed by. The copies
    // keep the order in which they were made, which tells an elevated first try from a plain
    // second one.
    std::vector<SimStart> found;
    for (const SimStart& start : sim.starts)
      if (start.file == sim.module_path) found.push_back(start);
    return found;
  }

  // The id of the end event a command line names; empty when it names none.
  static Text EndEventIdIn(const Text& parameters) {
    const size_t at = parameters.find(kEndEventSwitch);
    return at == Text::npos ? Text() : parameters.substr(at + kEndEventSwitch.size(), 16);
  }

  // The second copy as the shell starts it, with `script`'s answers: as the
  // program does at every end of its own, it sets the end event its command
  // line names, unless it is ended from outside first.
  std::function<SimStartScript(const SimStart&)> SecondCopy(SimStartScript script,
                                                            bool ended_from_outside = false) {
    return [this, script, ended_from_outside](const SimStart& start) {
      const Text id = EndEventIdIn(start.parameters);
      if (start.file == sim.module_path && !ended_from_outside && !id.empty())
        sim.SetNamedEvent(EndEventName(id));
      return script;
    };
  }
};

// With /WAIT the first stage ends with the second copy's exit code, so that
// a deployment tool sees 0 only when the removal ran to its end; a second
// copy that cannot be started is not tried again without elevation (it
// could not be waited for) and gives 1.
TEST_F(WaitingFirstStageTest, EndsWithTheSecondCopysExitCode) {
  struct Case {
    const char* name;
    std::string general;
    SimStartScript second_copy;
    bool declines_elevation;
    uint32_t exit_code;
    std::string relaunch;  // its result in the log
    std::string exit;
  } cases[] = {
      {"ran to its end", "", {}, false, 0, "ran, exit code 0", "exit code 0: the second copy's exit code"},
      {"stopped",
       "",
       {.exit_code = 1},
       false,
       1,
       "ran, exit code 1",
       "exit code 1: the second copy's exit code"},
      {"any code",
       "Admin=0\n",
       {.exit_code = 3221225477u},
       false,
       3221225477u,
       "ran, exit code 3221225477",
       "exit code 3221225477: the second copy's exit code"},
      {"another run held the lock",
       "",
       {.exit_code = kAnotherRunGoingOn},
       false,
       kAnotherRunGoingOn,
       "ran, exit code 1618",
       "exit code 1618: the second copy's exit code: an uninstall of this installation is already running"},
      {"a restart completes it",
       "",
       {.exit_code = 3010},
       false,
       3010,
       "ran, exit code 3010",
       "exit code 3010: the second copy's exit code: a restart completes the removal"},
      {"elevation declined",
       "",
       {},
       true,
       1,
       "failed: 1223 The operation was canceled by the user.",
       "exit code 1: the second copy could not be started"},
      {"refused",
       "Admin=0\n",
       {.refused = true},
       false,
       1,
       "failed: 2 The system cannot find the file specified.",
       "exit code 1: the second copy could not be started"},
      {"no process",
       "",
       {.no_process = true},
       false,
       1,
       "ran, no exit code",
       "exit code 1: the second copy's exit code is unknown"},
      {"wait fails",
       "",
       {.wait_fails = true},
       false,
       1,
       "ran, no exit code",
       "exit code 1: the second copy's exit code is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(kGeneral + c.general);
    sim.AddFolder(u"C:\\Logs");
    sim.RemoveFile(kLogFile);
    sim.starts.clear();
    sim.declines_elevation = c.declines_elevation;
    sim.start_script = SecondCopy(c.second_copy);
    EXPECT_EQ(sim.RunProgram({u"/S", u"/WAIT", u"/LOG=" + kLogFile}), c.exit_code);
    const std::vector<SimStart> relaunches = Relaunches();
    ASSERT_EQ(relaunches.size(), 1u) << "never a second, unelevated start";
    EXPECT_TRUE(relaunches[0].want_process);
    EXPECT_FALSE(relaunches[0].plain_open);
    const Text id = EndEventIdIn(relaunches[0].parameters);
    EXPECT_EQ(relaunches[0].parameters, u"/T /S /LOG=\"" + kLogFile + u"\" /ENDEVENT=" + id)
        << "no /WAIT for the second copy";
    EXPECT_EQ(sim.open_process_handles, 0);
    const std::vector<Row> rows = Rows(kLogFile, "1");
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[rows.size() - 3], (Row{"Relaunch", "", "make end event", U8(EndEventName(id)), "done"}));
    EXPECT_EQ(rows[rows.size() - 2],
              (Row{"Relaunch", "", "start second copy",
                   U8(sim.module_path) + " /T /S /LOG=\"C:\\Logs\\run.log\" /ENDEVENT=" + U8(id) +
                       (c.general.empty() ? " (elevated)" : ""),
                   c.relaunch}));
    EXPECT_EQ(rows.back(), (Row{"Relaunch", "", "exit", "", c.exit}));
  }
}

// The first stage ends only once the second copy has: a quit request or a
// closed window meanwhile does not cut the wait short, whatever the run's
// waiting method, and STILL_ACTIVE's 259 is never handed on as the run's
// result.
TEST_F(WaitingFirstStageTest, EndsOnlyAfterTheSecondCopyHasEnded) {
  struct Case {
    const char* name;
    std::string general;
    SimStartScript second_copy;
    uint32_t exit_code;
  } cases[] = {
      {"told to quit, polling", "WaitForObject=0\n", {.exit_code = 0, .quit_meanwhile = true}, 0},
      {"told to quit, blocking", "", {.exit_code = 1, .quit_meanwhile = true}, 1},
      {"close box, polling", "WaitForObject=0\n", {.exit_code = 0, .close_requested_meanwhile = true}, 0},
      {"ends with 259", "", {.exit_code = kStillActive}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(kGeneral + c.general);
    sim.AddFolder(u"C:\\Logs");
    sim.RemoveFile(kLogFile);
    sim.start_script = SecondCopy(c.second_copy);
    EXPECT_EQ(sim.RunProgram({u"/S", u"/WAIT", u"/LOG=" + kLogFile}), c.exit_code);
    for (const SimProcess& process : sim.processes) EXPECT_FALSE(process.running);
  }
}

// Whoever ends a process from outside chooses its exit code (taskkill /F
// gives 1, TerminateProcess whatever its caller says, 0 included): a second
// copy that did not set the event it was handed never counts as a removal
// that ran to its end, nor as another run's 1618. The event is there, unset,
// the moment the second copy starts, and goes with the first stage.
TEST_F(WaitingFirstStageTest, ASecondCopyEndedFromOutsideIsNeverASuccess) {
  for (const uint32_t killers_code : {0u, 1u, kAnotherRunGoingOn, 3221225477u}) {
    SCOPED_TRACE(killers_code);
    WriteConfig(kGeneral);
    sim.AddFolder(u"C:\\Logs");
    sim.RemoveFile(kLogFile);
    sim.starts.clear();
    bool made_before_the_start = false;
    const auto killed = SecondCopy({.exit_code = killers_code}, /*ended_from_outside=*/true);
    sim.start_script = [&](const SimStart& start) {
      const auto event = sim.named_events.find(EndEventName(EndEventIdIn(start.parameters)));
      made_before_the_start =
          event != sim.named_events.end() && event->second.maker == sim.own_process_id && !event->second.set;
      return killed(start);
    };
    EXPECT_EQ(sim.RunProgram({u"/S", u"/WAIT", u"/LOG=" + kLogFile}), 1u);
    EXPECT_TRUE(made_before_the_start);
    EXPECT_TRUE(sim.named_events.empty()) << "the first stage's event went with its process";
    const std::vector<Row> rows = Rows(kLogFile, "1");
    ASSERT_GE(rows.size(), 3u);
    const std::string code = std::to_string(killers_code);
    EXPECT_EQ(rows[rows.size() - 2].action, "start second copy");
    EXPECT_EQ(rows[rows.size() - 2].result, "ran, exit code " + code);
    EXPECT_EQ(rows.back(),
              (Row{"Relaunch", "", "exit", "",
                   "exit code 1: the second copy did not reach its end: it was ended from outside "
                   "or by a fault (its exit code " +
                       code + " is not its own)"}));
  }
}

// Without an event the first stage cannot tell a second copy that reached
// its end from one that was ended from outside: the copy is still started
// (the removal is what was asked for), and the run ends with 1.
TEST_F(WaitingFirstStageTest, WithoutAnEndEventTheSecondCopysEndCannotBeTold) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Row made;
  } cases[] = {
      {"no random number",
       [this] { sim.random_fails = true; },
       {"Relaunch", "", "make end event", "", "failed: no random number for its name"}},
      // Somebody made one of the name first, and could set it.
      {"the name is taken",
       [this] {
         sim.named_events[EndEventName(HexText(sim.next_random))] = SimEvent{77, true};
       },
       {"Relaunch", "", "make end event", U8(EndEventName(HexText(0x0123456789ABCDEF))),
        "failed: 183 Cannot create a file when that file already exists."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim = SimWindows();
    SetPlatform(&sim);
    ResetRunState();
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFolder(u"C:\\Logs");
    WriteConfig(kGeneral);
    c.arrange();
    sim.start_script = SecondCopy({});
    EXPECT_EQ(sim.RunProgram({u"/S", u"/WAIT", u"/LOG=" + kLogFile}), 1u);
    ASSERT_EQ(Relaunches().size(), 1u);
    EXPECT_EQ(Relaunches()[0].parameters, u"/T /S /LOG=\"" + kLogFile + u"\"");
    const std::vector<Row> rows = Rows(kLogFile, "1");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], c.made);
    EXPECT_EQ(rows[rows.size() - 2].result, "ran, exit code 0");
    EXPECT_EQ(rows.back().result,
              "exit code 1: whether the second copy reached its end is unknown: no end event");
  }
}

// The second copy's half: every end of its own sets the event of the first
// stage that waits for it, the early ends with 1 and 1618 included, as the
// last thing before its process ends (after the log's last line). A name
// that is not one the first stage makes sets nothing, and neither does a
// first stage that is handed one.
TEST_F(WaitingFirstStageTest, EveryEndOfTheSecondCopySetsTheEvent) {
  const Text id = u"00000000DEADBEEF";
  const Text event = EndEventName(id);
  struct Case {
    const char* name;
    std::string config;  // nothing: no configuration file
    std::function<void(SimWindows&)> arrange;
    uint32_t exit_code;
  } cases[] = {
      {"removal finished", kGeneral, [](SimWindows&) {}, 0},
      {"no configuration file", "", [](SimWindows&) {}, 1},
      {"no AppName", "[General]\nAppVersion=2\n", [](SimWindows&) {}, 1},
      {"another run holds the lock", kGeneral, [](SimWindows& machine) { HoldTheLock(machine); },
       kAnotherRunGoingOn},
      {"missing rights", kGeneral + "Admin=1\n",
       [](SimWindows& machine) { machine.token = SimToken::StandardUser(); }, 1},
      {"halt before the removal", kGeneral + "[ExecBeforeUninstall]\n0=IF 1=1*?HALT()*?*?*?*?\n",
       [](SimWindows&) {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWindows machine;
    machine.AddFile(machine.module_path, "MZ");
    if (!c.config.empty()) machine.AddFile(ChangeExtension(machine.module_path, u".ini"), c.config);
    machine.AddFolder(u"C:\\Logs");
    c.arrange(machine);
    machine.named_events[event] = SimEvent{77, false};  // the first stage's
    EXPECT_EQ(machine.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile, Text(kEndEventSwitch) + id}),
              c.exit_code);
    EXPECT_TRUE(machine.named_events[event].set);
    const auto set = std::find(machine.log.begin(), machine.log.end(), u"set event " + event);
    const auto last_append = std::find(machine.log.rbegin(), machine.log.rend(), u"append " + kLogFile);
    ASSERT_NE(set, machine.log.end());
    ASSERT_NE(last_append, machine.log.rend());
    EXPECT_GT(set - machine.log.begin(), machine.log.rend() - last_append - 1) << "set after the last line";
    SetPlatform(&sim);
  }

  for (const Text argument : {u"/ENDEVENT=0123", u"/ENDEVENT=00000000DEADBEEF0", u"/ENDEVENT=..\\Other",
                              u"/ENDEVENT=0000000-DEADBEEF", u"/ENDEVENT="}) {
    SCOPED_TRACE(U8(argument));
    WriteConfig(kGeneral);
    sim.log.clear();
    EXPECT_EQ(sim.RunProgram({u"/T", u"/S", argument}), 0u);
    EXPECT_TRUE(LogLines(u"set event").empty());
  }
  // A first stage handed an event leaves it: it is no second copy.
  WriteConfig(kGeneral);
  sim.log.clear();
  sim.named_events[event] = SimEvent{77, false};
  EXPECT_EQ(sim.RunProgram({u"/S", Text(kEndEventSwitch) + id}), 0u);
  EXPECT_FALSE(sim.named_events[event].set);
  EXPECT_TRUE(LogLines(u"set event").empty());
}

// A log never changes a run: a log file that is the program's configuration
// or the program itself, in any spelling and under any second name of its
// own (a hard link), is refused like one that cannot be written, and the
// default file says why. Appended to, the configuration's last line would
// name another installation folder, and the program's own folder would go.
TEST_F(WaitingFirstStageTest, ALogThatNamesTheConfigurationOrTheProgramIsRefused) {
  const Text config = ChangeExtension(sim.module_path, u".ini");
  sim.AddFolder(u"C:\\Program Files\\Tool\\sub");
  sim.short_names[config] = u"C:\\PROGRA~1\\Tool\\UNINST~1.INI";
  sim.AddFolderLink(u"C:\\Link", u"C:\\Program Files\\Tool");
  WriteConfig(kGeneral);
  sim.AddHardLink(u"C:\\Logs\\uninstall.log", config);
  sim.AddHardLink(u"C:\\Logs\\tool.exe", sim.module_path);
  sim.current_folder = u"C:\\Program Files\\Tool";
  const std::string last_line = "InstallDir=C:\\Program Files\\Tool";  // without a line end
  for (const Text log : {u"C:\\Program Files\\Tool\\Uninstall.ini", u"Uninstall.ini", u".\\UNINSTALL.INI",
                         u"sub\\..\\Uninstall.ini", u"C:/Program Files/Tool/Uninstall.ini",
                         u"C:\\PROGRA~1\\Tool\\UNINST~1.INI", u"C:\\Link\\Uninstall.ini",
                         u"C:\\Program Files\\Tool\\Uninstall.ini. ", u"..\\Tool\\Uninstall.exe",
                         u"C:\\Logs\\uninstall.log", u"C:\\Logs\\tool.exe"}) {
    SCOPED_TRACE(U8(log));
    WriteConfig(kGeneral + last_line);
    sim.RemoveFile(kDefaultLog);
    sim.starts.clear();
    sim.start_script = SecondCopy({});
    EXPECT_EQ(sim.RunProgram({u"/S", u"/WAIT", u"/LOG=" + log}), 0u);
    EXPECT_EQ(sim.GetFile(config)->bytes, kGeneral + last_line);
    EXPECT_EQ(sim.GetFile(sim.module_path)->bytes, "MZ");
    ASSERT_EQ(Relaunches().size(), 1u);
    EXPECT_EQ(Relaunches()[0].parameters,
              u"/T /S /LOG=\"" + kDefaultLog + u"\" /ENDEVENT=" + EndEventIdIn(Relaunches()[0].parameters));
    const std::vector<Row> rows = Rows(kDefaultLog, "1");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].action, "open log");
    EXPECT_EQ(rows[0].result,
              "refused: it is the program or its configuration; the log is written to this file instead");
  }
  // A No to the confirmation leaves the configuration as it was too.
  sim.answers = {mb::IdNo};
  WriteConfig(kGeneral + last_line);
  EXPECT_EQ(sim.RunProgram({u"/LOG=Uninstall.ini"}), 1u);
  EXPECT_EQ(sim.GetFile(config)->bytes, kGeneral + last_line);
}

// Without /WAIT the first stage ends with 0 once it has started the second
// copy, and a declined elevation still gets the unelevated start.
TEST_F(WaitingFirstStageTest, WithoutTheSwitchTheFirstStageDoesNotWait) {
  WriteConfig(kGeneral);
  // Makes the elevated request fail, so two relaunches are expected: the first elevated, the
  // second a plain open without elevation.
  sim.declines_elevation = true;
  sim.AddFolder(u"C:\\Logs");
  EXPECT_EQ(sim.RunProgram({u"/S", u"/LOG=" + kLogFile}), 0u);
  ASSERT_EQ(Relaunches().size(), 2u);
  EXPECT_FALSE(Relaunches()[0].want_process);
  EXPECT_TRUE(Relaunches()[1].plain_open);
  const std::vector<Row> rows = Rows(kLogFile, "1");
  ASSERT_GE(rows.size(), 3u);
  const std::string target = U8(sim.module_path) + " /T /S /LOG=\"C:\\Logs\\run.log\"";
  // The last three rows are the declined start, the start that worked, and the exit. The target of
  // the first carries "(elevated)", which tells the two tries apart in the log.
  EXPECT_EQ(rows[rows.size() - 3], (Row{"Relaunch", "", "start second copy", target + " (elevated)",
                                        "failed: 1223 The operation was canceled by the user."}));
  EXPECT_EQ(rows[rows.size() - 2], (Row{"Relaunch", "", "start second copy", target, "handed to the shell"}));
  EXPECT_EQ(rows.back(), (Row{"Relaunch", "", "exit", "", "exit code 0: the second copy was started"}));
}

// The second copy appends to the same file: the path goes on made absolute
// (an elevated copy may start in another folder) and in double quotes (it
// may hold blanks). /LOG alone names the default file for both.
TEST_F(WaitingFirstStageTest, TheSecondCopyGetsTheLogAsAFullPath) {
  struct Case {
    Text argument;
    Text parameters;
  } cases[] = {
      {u"/LOG=Logs\\run one.log", u"/T /S /LOG=\"C:\\Work\\Logs\\run one.log\""},
      {u"/log=..\\Work\\Logs\\run.log", u"/T /S /LOG=\"C:\\Work\\Logs\\run.log\""},
      {u"/LOG", u"/T /S /LOG=\"" + kDefaultLog + u"\""},
      {u"/LOG=", u"/T /S /LOG=\"" + kDefaultLog + u"\""},
      // Not written: the default file takes the lines, and the second copy
      // goes on there.
      {u"/LOG=C:\\Work\\Logs\\", u"/T /S /LOG=\"" + kDefaultLog + u"\""},
      {u"/LOG=C:\\Missing\\run.log", u"/T /S /LOG=\"" + kDefaultLog + u"\""},
  };
  WriteConfig(kGeneral);
  sim.AddFolder(u"C:\\Work\\Logs");
  sim.current_folder = u"C:\\Work";
  for (const Case& c : cases) {
    sim.starts.clear();
    EXPECT_EQ(sim.RunProgram({u"/S", c.argument}), 0u);
    ASSERT_EQ(Relaunches().size(), 1u);
    EXPECT_EQ(Relaunches()[0].parameters, c.parameters) << U8(c.argument);
  }
}

// --- The exit code and its cause ----------------------------------------------------

TEST_F(RunLogTest, TheLastLineIsTheExitCodeWithItsCause) {
  struct Case {
    const char* name;
    std::vector<Text> args;
    std::string config;  // nothing: no configuration file
    std::vector<int> answers;
    std::function<void(SimWindows&)> arrange;
    uint32_t exit_code;
    Row last;
  } cases[] = {
      {"no configuration file",
       {u"/S"},
       "",
       {},
       [](SimWindows&) {},
       1,
       {"Start", "", "exit", "",
        "exit code 1: configuration error: the file does not exist [file-not-found]"}},
      {"no AppName",
       {u"/T"},
       "[General]\nAppVersion=2\n",
       {mb::IdOk},
       [](SimWindows&) {},
       1,
       {"Start", "", "exit", "",
        "exit code 1: configuration error: [General] AppName is missing or empty: the program stops with "
        "\"Incorrect configuration file\" [no-app-name]"}},
      {"confirmation declined",
       {},
       kGeneral,
       {mb::IdNo},
       [](SimWindows&) {},
       1,
       {"Confirmation", "", "exit", "", "exit code 1: the confirmation was answered No"}},
      {"halt before the question",
       {u"/S"},
       kGeneral + "[ExecAtUninstallStart]\n0=IF 1=1*?HALT()*?*?*?*?\n",
       {},
       [](SimWindows&) {},
       1,
       {"ExecAtUninstallStart", "5", "exit", "",
        "exit code 1: a command asked to stop the uninstall (line 5 of Uninstall.ini)"}},
      {"halt before the removal",
       {u"/T", u"/S"},
       kGeneral + "[ExecBeforeUninstall]\n0=C:\\x.exe*?*?*?*?*?\n1=IF 1=1*?HALT(Not now)*?*?*?*?\n",
       {},
       [](SimWindows&) {},
       1,
       {"ExecBeforeUninstall", "6", "exit", "",
        "exit code 1: a command asked to stop the uninstall (line 6 of Uninstall.ini)"}},
      {"abort at a running program",
       {u"/T"},
       kGeneral + "[Files]\n0=C:\\App\\tool.exe\n",
       {mb::IdAbort},
       [](SimWindows& machine) {
         machine.AddFile(u"C:\\App\\tool.exe", "MZ");
         machine.StartProcess(u"C:\\App\\tool.exe");
       },
       1,
       {"Files", "5", "exit", "", "exit code 1: the question about a running program was answered Abort"}},
      {"missing rights",
       {u"/T"},
       kGeneral + "Admin=1\n",
       {mb::IdOk},
       [](SimWindows& machine) { machine.token = SimToken::StandardUser(); },
       1,
       {"Rights", "4", "exit", "",
        "exit code 1: missing rights: [General] Admin asks for those of Administrators or Power Users"}},
      {"another run holds the lock, first stage",
       {u"/S", u"/WAIT"},
       kGeneral,
       {},
       [](SimWindows& machine) { HoldTheLock(machine); },
       kAnotherRunGoingOn,
       {"Lock", "", "exit", "", "exit code 1618: an uninstall of this installation is already running"}},
      {"another run holds the lock, second stage",
       {u"/T"},
       kGeneral,
       {mb::IdOk},
       [](SimWindows& machine) { HoldTheLock(machine); },
       kAnotherRunGoingOn,
       {"Lock", "", "exit", "", "exit code 1618: an uninstall of this installation is already running"}},
      {"second copy started",
       {},
       kGeneral,
       {mb::IdYes},
       [](SimWindows&) {},
       0,
       {"Relaunch", "", "exit", "", "exit code 0: the second copy was started"}},
      {"removal finished",
       {u"/T"},
       kGeneral,
       {mb::IdOk},
       [](SimWindows&) {},
       0,
       {"SelfRemoval", "", "exit", "", "exit code 0: the removal ran to its end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWindows machine;
    machine.AddFile(machine.module_path, "MZ");
    if (!c.config.empty()) machine.AddFile(ChangeExtension(machine.module_path, u".ini"), c.config);
    machine.AddFolder(u"C:\\Logs");
    c.arrange(machine);
    machine.answers = {c.answers.begin(), c.answers.end()};
    std::vector<Text> args = c.args;
    args.push_back(u"/LOG=" + kLogFile);
    EXPECT_EQ(machine.RunProgram(args), c.exit_code);
    const bool second_stage = !args.empty() && args[0] == u"/T";
    const std::vector<Row> rows = RowsOf(machine, kLogFile, second_stage ? "2" : "1");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), c.last);
    // Every box is there with its answer.
    size_t boxes = 0;
    for (const Row& row : rows)
      if (row.action == "message box") ++boxes;
    EXPECT_EQ(boxes, machine.boxes.size());
    ResetRunState();
  }
  SetPlatform(&sim);
}

// A box's line holds its text, lines joined, and the answer; it is written
// out before the box is shown, with everything before it.
TEST_F(RunLogTest, EveryBoxIsLoggedWithItsAnswerAndTheLogIsWrittenBeforeIt) {
  WriteConfig(kGeneral + "[Messages]\n1=Remove %s?%nAll of it.\n");
  sim.AddFolder(u"C:\\Logs");
  std::string written_before_the_box;
  sim.answer = [this, &written_before_the_box](const SimBox&) {
    if (const SimFile* log = sim.GetFile(kLogFile)) written_before_the_box = log->bytes;
    return mb::IdNo;
  };
  EXPECT_EQ(sim.RunProgram({u"/LOG=" + kLogFile}), 1u);
  const std::vector<Row> rows = Rows(kLogFile, "1");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], (Row{"Lock", "", "look at lock", TheLock(), "done: nobody holds it"}));
  EXPECT_EQ(rows[3],
            (Row{"Confirmation", "", "message box", "Remove Tool 2.0? | All of it.", "answered No"}));
  EXPECT_NE(written_before_the_box.find("read configuration"), std::string::npos);
}

// --- Paths in full, and few writes --------------------------------------------------

TEST_F(RunLogTest, PathsOf300CharactersAreWrittenAndLoggedInFull) {
  const Text deep = u"C:\\Deep\\" + Text(120, u'a') + u"\\" + Text(120, u'b');
  const Text log_file = deep + u"\\" + Text(300 - deep.size() - 5, u'l') + u".log";
  const Text file = deep + u"\\" + Text(300 - deep.size() - 5, u'f') + u".txt";
  ASSERT_EQ(log_file.size(), 300u);
  ASSERT_EQ(file.size(), 300u);
  WriteConfig(kGeneral + "[Files]\n0=" + U8(file) + "\n");
  // The test reaches the file through the long-path prefix, while the configuration and the switch
  // name the plain path; the program has to bridge the two itself.
  sim.AddFile(u"\\\\?\\" + file, "x");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + log_file}), 0u);
  const std::vector<Row> rows = RowsOf(sim, u"\\\\?\\" + log_file, "2");
  // The logged path is complete and has no prefix, just as the configuration spelled it.
  EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"Files", "5", "delete file", U8(file), "done"}),
            rows.end());
  EXPECT_FALSE(sim.HasFile(u"\\\\?\\" + file));
}

// The question whether the program runs on 64-bit Windows has one answer
// for the 32-bit program under WOW64 and for the 64-bit program: the X64
// text of a command line, the redirection verbs and x64=1 take the same
// paths in both (a 64-bit program has no redirection to switch, and nothing
// fails). On 32-bit Windows the verbs are ordinary commands.
TEST_F(RunLogTest, BothProgramsAnswerAsOn64BitWindows) {
  struct Case {
    const char* name;
    bool windows_64bit;
    bool process_64bit;
    const char16_t* started;  // by the question's command line
  } cases[] = {
      {"32-bit program on 64-bit Windows", true, false, u"C:\\Tools\\b.exe"},
      {"64-bit program", true, true, u"C:\\Tools\\b.exe"},
      {"32-bit Windows", false, false, u"C:\\Tools\\a.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim = SimWindows();
    SetPlatform(&sim);
    ResetRunState();
    sim.is_64bit_windows = c.windows_64bit;
    sim.process_is_64bit = c.process_64bit;
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(u"C:\\Tools\\a.exe", "MZ");
    sim.AddFile(u"C:\\Tools\\b.exe", "MZ");
    sim.AddFolder(u"C:\\Logs");
    sim.AddKey(RegistryRoot::LocalMachine, SimView::Bits64, u"Software\\Vendor\\Tool");
    sim.answers = {mb::IdYes, mb::IdOk};
    WriteConfig(kGeneral +
                "x64=1\n[ExecBeforeUninstall]\n0=WOW64OFF*?*?NORMAL*?NO*?NO\n"
                "1=IFMSG(Which one?)*?X86[C:\\Tools\\a.exe] X64[C:\\Tools\\b.exe]*?NORMAL*?YES*?NO\n"
                "2=WOW64ON*?*?NORMAL*?NO*?NO\n"
                "[RegistryKeys]\n0=DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool\n");
    EXPECT_EQ(sim.RunProgram({u"/T", u"/LOG=" + kLogFile}), 0u);

    std::vector<Text> started;
    for (const SimStart& start : sim.starts) started.push_back(start.file);
    const bool on64 = c.windows_64bit;
    EXPECT_EQ(std::count(started.begin(), started.end(), Text(c.started)), 1);
    EXPECT_EQ(std::count(started.begin(), started.end(), Text(u"WOW64OFF")), on64 ? 0 : 1);
    EXPECT_EQ(std::count(started.begin(), started.end(), Text(u"WOW64ON")), on64 ? 0 : 1);
    EXPECT_FALSE(sim.HasKey(RegistryRoot::LocalMachine, SimView::Bits64, u"Software\\Vendor\\Tool"));
    // Each switch, x64=1's and the verbs', is done, and none counts as failed;
    // on 32-bit Windows, which redirects nothing, the verbs are no verbs and
    // x64=1's switches say so. The key is named in the view the system has.
    const std::vector<Row> rows = Rows(kLogFile, "2");
    size_t switches = 0;
    for (const Row& row : rows) {
      if (row.action == "delete key") {
        EXPECT_EQ(row.target, on64 ? "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool (64-bit view)"
                                   : "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool");
      }
      if (!row.action.starts_with("switch file-system redirection")) continue;
      ++switches;
      EXPECT_EQ(row.result,
                on64 ? "done" : "nothing to switch: 32-bit Windows has no file-system redirection")
          << row.action;
    }
    EXPECT_EQ(switches, on64 ? 4u : 2u);
    ASSERT_GE(rows.size(), 2u);
    const Row& summary = rows[rows.size() - 2];
    EXPECT_EQ(summary.action, "summary");
    EXPECT_TRUE(summary.result.find("failed 0") != std::string::npos) << summary.result;
  }
}

// The log names the redirection in force as each file is acted on: x64=1
// switches it off for the removal, and the verbs switch it from their entry
// on. WOW64ON hands back the state the last WOW64OFF found, which is "on"
// when none came before it, also under x64=1; the 64-bit program believes
// its switches, which do nothing, as the 32-bit one on 64-bit Windows does.
// On 32-bit Windows x64=1 switches nothing and the verbs are no verbs.
TEST_F(RunLogTest, FileTargetsNameTheRedirectionInForceAtEachAction) {
  const std::string here = "0=SetCurrentDir*?C:\\Tools*?NORMAL*?NO*?NO\n";
  const std::string off = "WOW64OFF*?*?NORMAL*?NO*?NO\n";
  const std::string on = "WOW64ON*?*?NORMAL*?NO*?NO\n";
  auto at = [](int index, const std::string& entry) { return std::to_string(index) + entry.substr(1); };
  // Three looks before the removal's files, the file, two looks after.
  auto commands = [&](const std::string& first, const std::string& second) {
    return "[ExecBeforeUninstall]\n" + here + "1=" + first + at(2, here) + "3=" + second + at(4, here) +
           "[Files]\n0=C:\\Windows\\SysWOW64\\tool.dll\n[ExecAfterUninstall]\n" + here + "1=" + off +
           at(2, here);
  };
  struct Case {
    const char* name;
    std::string x64;
    std::string first, second;
    bool windows_64bit;
    // Off at each look and at the file, in the log's order.
    std::vector<bool> words;
  } cases[] = {
      {"x64=1, WOW64ON", "x64=1\n", on, on, true, {true, false, false, false, false, true}},
      {"x64=1, WOW64OFF then WOW64ON", "x64=1\n", off, on, true, {true, true, true, true, true, true}},
      {"x64=0, WOW64OFF", "x64=0\n", off, off, true, {false, true, true, true, true, true}},
      {"x64=0, WOW64OFF then WOW64ON", "x64=0\n", off, on, true, {false, true, false, false, false, true}},
      {"32-bit Windows", "x64=1\n", off, on, false, {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    for (const bool process_64bit : {false, true}) {
      if (process_64bit && !c.windows_64bit) continue;
      SCOPED_TRACE(std::string(c.name) + (process_64bit ? ", 64-bit program" : ", 32-bit program"));
      sim = SimWindows();
      SetPlatform(&sim);
      ResetRunState();
      sim.is_64bit_windows = c.windows_64bit;
      sim.process_is_64bit = process_64bit;
      sim.AddFile(sim.module_path, "MZ");
      sim.AddFolder(u"C:\\Tools");
      sim.AddFolder(u"C:\\Logs");
      sim.AddFile(u"C:\\Windows\\SysWOW64\\tool.dll", "MZ");
      WriteConfig(kGeneral + c.x64 + commands(c.first, c.second));
      ASSERT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);
      std::vector<bool> words;
      for (const Row& row : Rows(kLogFile, "2")) {
        if (row.action != "set current folder" && row.action != "delete file") continue;
        words.push_back(row.target.ends_with(" (file-system redirection off)"));
      }
      EXPECT_EQ(words, c.words);
      // x64=1 hands back the state from before the run; without it the last
      // WOW64OFF stays in force.
      EXPECT_EQ(State().RedirectionOff, c.x64 == "x64=0\n");
    }
  }
}

// The log names the view each key entry acted in: 6, and D with x64=1, the
// 64-bit one; D without x64=1, and 3, the program's own, the 32-bit one for
// a 32-bit program on 64-bit Windows. 32-bit Windows has one view, which
// every code reaches: no view is named there, for 6 neither.
TEST_F(RunLogTest, KeyTargetsNameTheViewTheEntryReached) {
  struct Case {
    const char* name;
    bool windows_64bit;
    bool process_64bit;
    const char* own;  // the words of the program's own view
    const char* bits64;
  } cases[] = {
      {"32-bit program on 64-bit Windows", true, false, " (32-bit view)", " (64-bit view)"},
      {"64-bit program", true, true, " (64-bit view)", " (64-bit view)"},
      {"32-bit Windows", false, false, "", ""},
  };
  for (const Case& c : cases) {
    for (const std::string x64 : {"x64=0\n", "x64=1\n"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + x64);
      sim = SimWindows();
      SetPlatform(&sim);
      ResetRunState();
      sim.is_64bit_windows = c.windows_64bit;
      sim.process_is_64bit = c.process_64bit;
      sim.AddFile(sim.module_path, "MZ");
      sim.AddFolder(u"C:\\Logs");
      WriteConfig(kGeneral + x64 +
                  "[RegistryKeys]\n0=DHKEY_LOCAL_MACHINE\\Software\\Vendor\\D\n"
                  "1=3HKEY_LOCAL_MACHINE\\Software\\Vendor\\3\n2=6HKEY_LOCAL_MACHINE\\Software\\Vendor\\6\n");
      ASSERT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);
      std::vector<std::string> targets;
      for (const Row& row : Rows(kLogFile, "2"))
        if (row.action == "delete key") targets.push_back(row.target);
      const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\";
      EXPECT_EQ(targets, (std::vector<std::string>{key + "D" + (x64 == "x64=1\n" ? c.bits64 : c.own),
                                                   key + "3" + c.own, key + "6" + c.bits64}));
    }
  }
}

// What an administrator reading only the summary must see: a [Files] entry
// that names a folder is passed over, not "not there", and a registration
// tool or the settings command that ends with an exit code other than 0 is
// counted; the author's own commands are not (their codes are data for IF).
TEST_F(RunLogTest, AFolderInFilesAndToolsThatFailAreToldApart) {
  const Text tool = u"C:\\Program Files\\Tool";
  sim.AddFolder(tool + u"\\Data");
  sim.AddFile(tool + u"\\tool.ocx", "MZ");
  sim.AddFile(u"C:\\Tools\\helper.exe", "MZ");
  sim.AddFile(sim.system_directory + u"\\regsvr32.exe", "MZ");
  sim.AddFile(sim.system_directory + u"\\cmd.exe", "MZ");
  sim.AddFolder(u"C:\\Logs");
  sim.start_script = [this](const SimStart& start) {
    SimStartScript script;
    script.refused = !sim.FileExists(start.file);
    // The helper gets 4 and the other programs 5, so the exit codes in the log can be told apart.
    // Only the regsvr32.exe and cmd.exe runs count, which makes 2 in the summary and not 3.
    script.exit_code = start.file == u"C:\\Tools\\helper.exe" ? 4 : 5;
    return script;
  };
  WriteConfig(kGeneral +
              "UninstallSettingsCommand=del settings\n"
              "[ExecBeforeUninstall]\n0=C:\\Tools\\helper.exe*?*?HIDE*?YES*?NO\n"
              "[ActiveX]\n0=C:\\Program Files\\Tool\\tool.ocx\n"
              "[Files]\n0=C:\\Program Files\\Tool\\Data\n1=C:\\Program Files\\Tool\\gone.txt\n");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);
  const std::vector<Row> rows = Rows(kLogFile, "2");
  // Looks for the row anywhere, so steps logged before or after it do not matter to the checks
  // below.
  const auto has = [&rows](const Row& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  EXPECT_TRUE(has({"Files", "10", "delete file", "C:\\Program Files\\Tool\\Data",
                   "passed over: it is a folder: [Files] deletes files only"}));
  EXPECT_TRUE(has({"Files", "11", "delete file", "C:\\Program Files\\Tool\\gone.txt", "not there"}));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(
      rows[rows.size() - 2].result,
      "removed 0, not there 1, passed over 1, failed 0, non-zero exit codes 2, left for the next logon 0, "
      "restart required no");
  // The folder is empty and could have been removed, so its survival shows that the entry really
  // was passed over.
  EXPECT_TRUE(sim.FolderExists(tool + u"\\Data"));
}

// The log names a path as Windows acted on it: one in the long-path form is
// taken literally (here a file whose name ends in a dot, which no other
// spelling reaches), any other is made full.
TEST_F(RunLogTest, APathIsLoggedAsItWasActedOn) {
  const Text tool = u"C:\\Program Files\\Tool";
  sim.AddFile(u"\\\\?\\" + tool + u"\\lit.", "x");
  // The neighbour that a normalized path would hit: Windows drops a trailing dot, so "lit."
  // without the long-path prefix means this file. It has to survive while the one with the dot
  // goes.
  sim.AddFile(tool + u"\\lit", "x");
  sim.AddFile(tool + u"\\plain.txt", "x");
  sim.AddFolder(u"C:\\Logs");
  WriteConfig(kGeneral +
              "Admin=false\n[Files]\n0=\\\\?\\C:\\Program Files\\Tool\\lit.\n1=C:\\Program "
              "Files\\Tool\\.\\plain.txt\n");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);
  EXPECT_FALSE(sim.HasFile(u"\\\\?\\" + tool + u"\\lit."));
  EXPECT_TRUE(sim.HasFile(tool + u"\\lit"));
  const std::vector<Row> rows = Rows(kLogFile, "2");
  const auto has = [&rows](const Row& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  EXPECT_TRUE(has({"Files", "6", "delete file", "\\\\?\\C:\\Program Files\\Tool\\lit.", "done"}));
  EXPECT_TRUE(has({"Files", "7", "delete file", "C:\\Program Files\\Tool\\plain.txt", "done"}));
  // The setting as it was read.
  EXPECT_TRUE(has({"Rights", "4", "check rights", "Administrators or Power Users",
                   "not asked for: [General] Admin=false, no whole number: read as 0"}));
}

// A long list costs a few writes of the log, not one for every entry.
TEST_F(RunLogTest, ALongListIsWrittenInFewWrites) {
  std::string files = "[Files]\n";
  for (int index = 0; index < 5000; ++index) {
    const std::string path = "C:\\App\\file" + std::to_string(index) + ".txt";
    files += std::to_string(index) + "=" + path + "\n";
    // The files exist, so each entry is a real deletion with a line of its own and not a cheap
    // "not there".
    sim.AddFile(Utf8ToText(path), "x");
  }
  WriteConfig(kGeneral + files);
  sim.AddFolder(u"C:\\Logs");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile}), 0u);
  const std::vector<Row> rows = Rows(kLogFile, "2");
  EXPECT_GT(rows.size(), 5000u);
  // The machine's record of the appends is set against the number of rows. With a little over 5000
  // rows the limit is about 50, so lines have to be gathered in memory and written together; one
  // append per entry would be far beyond it.
  EXPECT_LT(LogLines(u"append ").size(), rows.size() / 100);
}

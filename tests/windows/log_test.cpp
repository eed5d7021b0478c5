// The log of every action (/LOG) and the first stage that waits (/WAIT), as a
// deployment tool uses them: "Uninstall.exe /S /WAIT /LOG=FILE", judged by
// the exit code and the log. Every line of the log is checked against the
// machine afterwards. A run that comes while another of the same
// installation goes on ends with 1618, "try again later".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kVendor[] = L"Software\\Quarvel E2E Vendor\\Log";
// The class that e2e_comserver.dll registers (see comserver/e2e_comserver.cpp).
constexpr wchar_t kServerClassKey[] = L"CLSID\\{6F1D2A47-3C58-4E0B-9A21-5D7E3B8C4F10}";
constexpr wchar_t kVariable[] = L"QUARVEL_E2E_LOG_HOME";
constexpr wchar_t kGeneralLog[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, begin)) {
    parts.push_back(text.substr(begin, at - begin));
    begin = at + separator.size();
  }
  parts.push_back(text.substr(begin));
  return parts;
}

struct Row {
  std::string time;
  std::string stage;
  std::string phase;
  std::string line;
  std::string action;
  std::wstring target;
  std::string result;
};

std::string Describe(const Row& row) {
  return row.time + " " + row.stage + " " + row.phase + " " + row.line + " | " + row.action + " | " +
         Utf8(row.target) + " | " + row.result;
}

// The log's lines after its header, each split into its seven fields.
std::vector<Row> ReadLog(const std::wstring& path) {
  std::vector<Row> rows;
  const auto bytes = Machine::ReadBytes(path);
  if (!bytes) {
    ADD_FAILURE() << "no log at " << Utf8(path);
    return rows;
  }
  EXPECT_FALSE(bytes->starts_with("\xEF\xBB\xBF")) << "UTF-8 without byte-order mark";
  EXPECT_TRUE(bytes->ends_with("\r\n"));
  std::vector<std::string> lines = Split(*bytes, "\r\n");
  lines.pop_back();
  EXPECT_EQ(lines.at(0), "time\tstage\tphase\tline\taction\ttarget\tresult");
  for (size_t at = 1; at < lines.size(); ++at) {
    const std::vector<std::string> fields = Split(lines[at], "\t");
    if (fields.size() != 7) {
      ADD_FAILURE() << "not seven fields: " << lines[at];
      continue;
    }
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], Wide(fields[5]), fields[6]});
  }
  return rows;
}

// Milliseconds of the day of a time such as "2024-05-17 09:30:05.250".
long MillisecondsOf(const std::string& time) {
  return ((std::stol(time.substr(11, 2)) * 60 + std::stol(time.substr(14, 2))) * 60 +
          std::stol(time.substr(17, 2))) *
             1000 +
         std::stol(time.substr(20, 3));
}

// "HKEY_CURRENT_USER\Software\X (64-bit view)" as root, view and path; a
// value's target goes on with ", value "Name"".
struct KeyTarget {
  Root root = Root::CurrentUser;
  View view = View::Default;
  std::wstring path;
  std::wstring value;
};

KeyTarget ParseKeyTarget(std::wstring target) {
  KeyTarget key;
  const size_t value = target.find(L", value \"");
  if (value != std::wstring::npos) {
    key.value = target.substr(value + 9, target.size() - value - 10);
    target.resize(value);
  }
  for (const auto& [suffix, view] :
       {std::pair{L" (64-bit view)", View::Bits64}, {L" (32-bit view)", View::Bits32}})
    if (target.ends_with(suffix)) {
      key.view = view;
      target.resize(target.size() - wcslen(suffix));
    }
  for (Root root : {Root::CurrentUser, Root::LocalMachine, Root::ClassesRoot, Root::Users})
    if (target.starts_with(RootName(root) + L"\\")) {
      key.root = root;
      key.path = target.substr(RootName(root).size() + 1);
    }
  return key;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bytes of each file in `folder` under a name of a run's own
// ("~Uninstall-<16 hex digits>-<n>.tmp"), where the run moved aside what
// the script deletes after the program has exited.
std::vector<std::string> BytesMovedAside(const std::wstring& folder) {
  std::vector<std::string> moved;
  for (const std::wstring& name : Machine::FolderEntries(folder))
    if (name.starts_with(L"~Uninstall-") && name.ends_with(L".tmp"))
      moved.push_back(Machine::ReadBytes(JoinPath(folder, name)).value_or("(unreadable)"));
  return moved;
}

}  // namespace

// One item of every kind the program removes, a locked file, a protected key
// and an unusable entry. The deployment tool's run: silent, waited for, with
// a log in a folder with a blank in its name.
TEST(Log, ASilentWaitedRunLogsEveryActionAsTheMachineShowsIt) {
  Installation installation;
  const std::wstring tool = installation.PathOf(L"Framework\\RegAsm.exe");
  const std::wstring helper = installation.PathOf(L"bin\\cleanup.exe");
  const std::wstring server = installation.PathOf(L"Com Server.dll");
  const std::wstring iniFile = JoinPath(installation.Scratch(), L"Other App\\shared.ini");
  const std::wstring locked = installation.PathOf(L"in use.dat");
  installation.InstallCommandProgram(tool);
  installation.InstallCommandProgram(helper);
  installation.CopyFileFrom(NextToTestProgram(L"e2e_comserver.dll"), server);
  installation.SetValue(Root::ClassesRoot, View::Default, kServerClassKey + std::wstring(L"\\InprocServer32"),
                        L"", RegValue::String(server));
  installation.WriteFile(L"Tool Interop.dll", L"MZ");
  installation.WriteFile(L"tool.ttf", L"not a font");
  installation.WriteFile(iniFile, L"[Tool]\r\nHome=x\r\nKeep=y\r\n");
  installation.WriteFile(L"readme.txt", L"x");
  installation.WriteFile(L"read-only.txt", L"x", Encoding::Ansi, FILE_ATTRIBUTE_READONLY);
  installation.WriteFile(locked, L"x");
  installation.LockFile(locked);
  installation.CreateFolder(installation.PathOf(L"empty"));
  installation.CreateKey(Root::CurrentUser, View::Default, std::wstring(kVendor) + L"\\Tool\\Sub");
  installation.CreateKey(Root::CurrentUser, View::Default, std::wstring(kVendor) + L"\\Kept");
  installation.SetValue(Root::CurrentUser, View::Default, std::wstring(kVendor) + L"\\Settings", L"LastRun",
                        RegValue::String(L"today"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", kVariable, RegValue::String(L"x"));
  const std::wstring hkcu = L"HKEY_CURRENT_USER\\";
  installation.WriteConfig(
      L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\nRegAsmExe=" + tool + L"\r\n" +
      ListSection(L"ExecBeforeUninstall", {helper + L"*?/quiet*?HIDE*?YES*?NO"}) +
      ListSection(L"Environment", {L"DU" + std::wstring(kVariable)}) +
      ListSection(L"Fonts", {installation.PathOf(L"tool.ttf")}) + ListSection(L"ActiveX", {server}) +
      ListSection(L".NET-Assembly", {installation.PathOf(L"Tool Interop.dll")}) +
      ListSection(L"TypeLibrary", {installation.PathOf(L"missing.tlb")}) +
      ListSection(L"INIValues", {iniFile + L"*?Tool*?Home"}) +
      ListSection(L"Files", {installation.PathOf(L"readme.txt"), installation.PathOf(L"read-only.txt"),
                             locked, installation.PathOf(L"missing.txt"), installation.ProgramPath()}) +
      ListSection(L"RegistryKeys", {L"D" + hkcu + kVendor + L"\\Tool", L"D" + hkcu + L"Software",
                                    L"X" + hkcu + kVendor + L"\\Kept", L"D" + hkcu + kVendor + L"\\Gone"}) +
      ListSection(L"RegistryValues", {L"D" + hkcu + kVendor + L"\\Settings*?LastRun"}) +
      ListSection(L"Folders", {installation.PathOf(L"empty")}));

  installation.CreateFolder(JoinPath(installation.Scratch(), L"log folder"));
  const std::wstring log = JoinPath(installation.Scratch(), L"log folder\\uninstall run.log");
  RunOptions options;
  // Relative to the folder the program starts in: the first stage hands the
  // second copy the full path.
  options.workingFolder = installation.Scratch();
  options.arguments = L"/S /WAIT \"/LOG=log folder\\uninstall run.log\"";
  options.environment = {{L"E2E_EXIT_CODE", L"3"},
                         {L"E2E_COM_MARK", JoinPath(installation.Scratch(), L"com.txt")}};
  bool ownNamesFreeAtExit = false;
  options.afterProgramExit = [&] {
    ownNamesFreeAtExit =
        !Machine::PathExists(installation.ProgramPath()) && !Machine::PathExists(installation.ConfigPath());
  };
  const RunResult run = RunUninstall(installation, options);

  // The removal ran to its end, a file staying or not; the first stage says so.
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_TRUE(run.boxes.empty()) << Describe(run);
  // Both were moved aside for the script (the log's "move aside" lines):
  // their names are free.
  EXPECT_TRUE(ownNamesFreeAtExit);
  // The first copy had ended when the script came to delete the program.
  EXPECT_FALSE(Machine::FileExists(installation.ProgramPath())) << Describe(run);
  EXPECT_FALSE(Machine::FileExists(installation.ConfigPath()));
  EXPECT_EQ(BytesMovedAside(installation.Folder()), std::vector<std::string>{}) << "the script deleted them";

  const std::vector<Row> rows = ReadLog(log);
  ASSERT_FALSE(rows.empty());
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  const auto started = [&starts](const std::wstring& program, const std::wstring& ending) {
    for (const RecordedStart& start : starts)
      if (SameTextIgnoringCase(start.program, program) && start.commandLine.ends_with(ending)) return true;
    return false;
  };
  size_t removed = 0, notThere = 0, passedOver = 0, failed = 0, nonZeroExitCodes = 0;
  const Row* firstExit = nullptr;
  const Row* secondExit = nullptr;
  std::wstring lock;
  std::wstring endEvent;  // the digits of its name
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row));
    const std::string& result = row.result;
    const bool done = result == "done";
    removed += done && row.action != "end process" && row.action != "write script" &&
               row.action != "write variable" && row.action != "take lock" && row.action != "make end event";
    notThere += result.starts_with("not there");
    passedOver += result.starts_with("passed over") || result.starts_with("refused as protected");
    failed += result.starts_with("failed");
    // The registration tools' codes count; the command entries' do not.
    nonZeroExitCodes += row.action.starts_with("unregister") && result.starts_with("ran, exit code ") &&
                        result != "ran, exit code 0";
    if (row.stage == "1") {
      // The first stage: it started, read its configuration, ran the second
      // copy elevated and waited for it, and ended with its exit code.
      if (row.action == "start") {
        EXPECT_TRUE(row.target.ends_with(L"/S /WAIT /LOG=log folder\\uninstall run.log"));
      } else if (row.action == "read configuration") {
        EXPECT_EQ(row.target, installation.ConfigPath());
      } else if (row.action == "look at lock") {
        // Before the second copy takes it, the first stage looks and gives it back.
        EXPECT_TRUE(row.target.starts_with(L"Global\\Quarvel-Uninstall-")) << Utf8(row.target);
        EXPECT_EQ(result, "done: nobody holds it");
        lock = row.target;
      } else if (row.action == "make end event") {
        // Before the second copy starts: the copy sets it at its end.
        const std::wstring prefix = L"Local\\Quarvel-Uninstall-End-";
        EXPECT_TRUE(row.target.starts_with(prefix)) << Utf8(row.target);
        EXPECT_EQ(row.target.size(), prefix.size() + 16);
        EXPECT_EQ(result, "done");
        endEvent = row.target.substr(prefix.size());
      } else if (row.action == "start second copy") {
        EXPECT_EQ(row.target, installation.ProgramPath() + L" /T /S /LOG=\"" + log + L"\" /ENDEVENT=" +
                                  endEvent + L" (elevated)");
        EXPECT_EQ(result, "ran, exit code 0");
      } else if (row.action == "exit") {
        EXPECT_EQ(result, "exit code 0: the second copy's exit code");
        firstExit = &row;
      } else {
        ADD_FAILURE() << "a line of the first stage this test does not know";
      }
      continue;
    }
    ASSERT_EQ(row.stage, "2");
    const std::wstring& target = row.target;
    if (row.action == "start") {
      EXPECT_TRUE(target.ends_with(L" /T /S /LOG=" + log + L" /ENDEVENT=" + endEvent))
          << "appended to the same file";
    } else if (row.action == "read configuration") {
      EXPECT_EQ(result, "done: Tool 2.0");
    } else if (row.action == "take lock") {
      EXPECT_EQ(target, lock) << "the lock the first stage looked at";
      EXPECT_EQ(result, "done");
    } else if (row.action == "check rights") {
      EXPECT_TRUE(result.starts_with("not asked for"));
    } else if (row.action == "run") {
      EXPECT_EQ(result, "ran, exit code 3");
      EXPECT_EQ(target, helper + L" /quiet");
      EXPECT_TRUE(started(helper, L"/quiet"));
    } else if (row.action == "delete variable") {
      EXPECT_EQ(target, std::wstring(kVariable) + L" (user)");
      EXPECT_TRUE(done);
      EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, L"Environment", kVariable));
    } else if (row.action == "unload font") {
      // Not in the font table: the file is no font. The file itself stays.
      EXPECT_EQ(result, "not there (not in the font table)");
      EXPECT_TRUE(Machine::FileExists(target));
    } else if (row.action == "broadcast") {
      EXPECT_TRUE(result == "posted" || result == "sent");  // nothing on the machine tells
    } else if (row.action == "unregister ActiveX server") {
      EXPECT_EQ(target, server);
      EXPECT_TRUE(result.starts_with("ran, exit code "));
      EXPECT_FALSE(Machine::KeyExists(Root::ClassesRoot, View::Default, kServerClassKey));
    } else if (row.action == "unregister assembly") {
      EXPECT_EQ(result, "ran, exit code 3");
      EXPECT_TRUE(started(tool, L"\"" + std::wstring(target) + L"\" /s /u"));
    } else if (row.action == "unregister type library") {
      EXPECT_EQ(result, "not there");
      EXPECT_FALSE(Machine::FileExists(target));
    } else if (row.action == "delete INI value") {
      EXPECT_EQ(target, iniFile + L", [Tool] Home");
      EXPECT_TRUE(done);
      EXPECT_EQ(*Machine::ReadBytes(iniFile), "[Tool]\r\nKeep=y\r\n");
    } else if (row.action == "delete file") {
      if (done || result == "not there") {
        EXPECT_FALSE(Machine::FileExists(target));
      } else if (Has(result, "[own-file]")) {
        EXPECT_TRUE(SameTextIgnoringCase(target, installation.ProgramPath()));
      } else {
        EXPECT_TRUE(result.starts_with("failed: 32 ")) << "a sharing violation";
        // The holder is this test, when the Restart Manager names one
        // (Wine's names none).
        if (Has(result, " Held by ")) {
          EXPECT_TRUE(Has(result, "(process " + std::to_string(GetCurrentProcessId()) + ")")) << result;
        }
        EXPECT_TRUE(SameTextIgnoringCase(target, locked));
        EXPECT_TRUE(Machine::FileExists(target));
      }
    } else if (row.action == "move aside") {
      // What stays is renamed for the script: the program and its
      // configuration. The locked file cannot be (this test holds it open
      // without delete sharing): it keeps its name, and no script names it.
      if (result.starts_with("done: now ~Uninstall-")) {
        EXPECT_TRUE(SameTextIgnoringCase(target, installation.ProgramPath()) ||
                    SameTextIgnoringCase(target, installation.ConfigPath()));
        EXPECT_FALSE(Machine::PathExists(target));
      } else {
        EXPECT_TRUE(result.starts_with("failed: 32 ")) << "a sharing violation";
        EXPECT_TRUE(SameTextIgnoringCase(target, locked));
        EXPECT_TRUE(Machine::FileExists(target));
      }
    } else if (row.action == "delete key" && (done || result == "not there")) {
      const KeyTarget key = ParseKeyTarget(target);
      EXPECT_FALSE(Machine::KeyExists(key.root, key.view, key.path));
    } else if (row.action == "delete key") {
      // The entry as written, which names a key that stays.
      EXPECT_TRUE(result.starts_with("refused as protected") || Has(result, "[registry-view-code]"));
      EXPECT_TRUE(target == L"D" + hkcu + L"Software" || target == L"X" + hkcu + kVendor + L"\\Kept");
      EXPECT_TRUE(Machine::KeyExists(Root::CurrentUser, View::Default, target.substr(1 + hkcu.size())));
    } else if (row.action == "delete value") {
      const KeyTarget key = ParseKeyTarget(target);
      EXPECT_TRUE(done);
      EXPECT_EQ(key.value, L"LastRun");
      EXPECT_FALSE(Machine::ValueExists(key.root, key.view, key.path, key.value));
      EXPECT_TRUE(Machine::KeyExists(key.root, key.view, key.path));
    } else if (row.action == "remove folder") {
      EXPECT_TRUE(done);
      EXPECT_FALSE(Machine::FolderExists(target));
    } else if (row.action == "write script") {
      EXPECT_TRUE(done);
      // The leftovers script stays, unregistered, where the system's clean-up
      // of temporary files reaches it; the self-removal script deleted itself.
      EXPECT_EQ(Machine::FileExists(target), target.ends_with(L"\\ZephList.bat"));
      EXPECT_TRUE(SameTextIgnoringCase(ParentOf(ParentOf(target)), WindowsTempFolder())) << Utf8(target);
    } else if (row.action == "register for the next logon") {
      EXPECT_TRUE(result.starts_with("passed over"));
      EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                        L"Uninstall Tool"));
    } else if (row.action == "start script") {
      // The script itself, or (elevated, as every run under Wine) the system
      // folder's cmd.exe with it; it ran: the program is gone (see above).
      EXPECT_EQ(result, "handed to the shell");
      EXPECT_TRUE(target.find(L"Uninstall.bat") != std::wstring::npos) << Utf8(target);
    } else if (row.action == "summary") {
      EXPECT_EQ(result, "removed " + std::to_string(removed) + ", not there " + std::to_string(notThere) +
                            ", passed over " + std::to_string(passedOver) + ", failed " +
                            std::to_string(failed) + ", non-zero exit codes " +
                            std::to_string(nonZeroExitCodes) +
                            ", left for the next logon 0, restart required no");
    } else if (row.action == "exit") {
      EXPECT_EQ(result, "exit code 0: the removal ran to its end");
      secondExit = &row;
    } else {
      ADD_FAILURE() << "a line this test does not know";
    }
  }
  // The variable, the INI value, two files, the key, the value and the folder.
  EXPECT_EQ(removed, 7u);
  EXPECT_EQ(failed, 2u);  // the locked file: its deletion, and its move aside
  ASSERT_TRUE(firstExit != nullptr && secondExit != nullptr);
  EXPECT_EQ(&rows.back(), firstExit) << "the first copy ends last";
  // How long the first copy outlives the second: the self-removal script
  // waits two seconds before it deletes the program they share.
  std::cout << "[ measured ] the first copy ended "
            << MillisecondsOf(firstExit->time) - MillisecondsOf(secondExit->time)
            << " ms after the second copy's last line\n";
}

// A log never changes a run. The deployment tool's log names the
// configuration, written another way or by a second name of its own (a hard
// link, which has a path of its own), whose last line (without a line end)
// names the installation folder: the log goes to the default file instead,
// so the second copy reads that line as it stands and removes the folder it
// names, and the program's own folder keeps the user's files.
TEST(Log, ALogThatNamesTheConfigurationIsRefusedAndTheRunIsUnchanged) {
  for (const bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "a second name" : "another spelling");
    Installation installation;
    const std::wstring installed = JoinPath(installation.Scratch(), L"Installed Tool");
    installation.WriteFile(JoinPath(installed, L"tool.dat"), L"x");
    installation.WriteFile(L"notes of the user.txt", L"years of work");
    const std::wstring config = kGeneralLog + std::wstring(L"UninstallFull=1\r\nInstallDir=") + installed;
    installation.WriteConfig(config);
    std::wstring named = installation.Folder() + L"\\.\\UNINSTALL.INI";
    if (hardLink) {
      installation.CreateFolder(JoinPath(installation.Scratch(), L"logs"));
      named = JoinPath(installation.Scratch(), L"logs\\uninstall.log");
      ASSERT_TRUE(
          CreateHardLinkW(LongForm(named).c_str(), LongForm(installation.ConfigPath()).c_str(), nullptr))
          << GetLastError();
      ASSERT_EQ(Machine::ReadBytes(named), Machine::ReadBytes(installation.ConfigPath()));
    }
    const std::optional<std::string> before = Machine::ReadBytes(installation.ConfigPath());
    RunOptions options;
    options.arguments = L"/S /WAIT \"/LOG=" + named + L"\"";
    // The configuration was read as it stands and moved aside for the
    // script (see the log below), not written to: its name is free.
    bool configNameFreeAtExit = false;
    options.afterProgramExit = [&] {
      configNameFreeAtExit = !Machine::PathExists(installation.ConfigPath());
    };
    const RunResult run = RunUninstall(installation, options);

    EXPECT_EQ(run.exitCode, 0u) << Describe(run);
    EXPECT_TRUE(configNameFreeAtExit);
    EXPECT_FALSE(Machine::PathExists(installed));
    EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"notes of the user.txt")));
    if (hardLink) {
      EXPECT_EQ(Machine::ReadBytes(named), before);
    }
    std::wstring log;
    for (const std::wstring& name : Machine::FolderEntries(installation.TempFolder()))
      if (name.starts_with(L"Uninstall Tool ") && name.ends_with(L".log"))
        log = JoinPath(installation.TempFolder(), name);
    ASSERT_FALSE(log.empty()) << "no default log";
    const std::vector<Row> rows = ReadLog(log);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].action, "open log") << Describe(rows[0]);
    EXPECT_EQ(rows[0].result,
              "refused: it is the program or its configuration; the log is written to this file instead")
        << Describe(rows[0]);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
      return row.action == "move aside" && SameTextIgnoringCase(row.target, installation.ConfigPath()) &&
             row.result.starts_with("done: now ~Uninstall-");
    })) << "the configuration was not moved aside";
    EXPECT_EQ(rows.back().stage, "1");
    EXPECT_EQ(rows.back().result, "exit code 0: the second copy's exit code");
  }
}

// The log appends only to a log: a user's document of the name keeps every
// byte, and a device (NUL, a port, the console) takes no log that would go
// nowhere; the default file takes it and says why.
TEST(Log, ALogIsWrittenOnlyIntoALogFile) {
  const std::string instead = "; the log is written to this file instead";
  for (const std::wstring& named :
       {std::wstring(L"notes.txt"), std::wstring(L"COM1"), std::wstring(L"NUL"), std::wstring(L"con.log")}) {
    SCOPED_TRACE(Utf8(named));
    Installation installation;
    const std::wstring notes = JoinPath(installation.Scratch(), L"notes.txt");
    installation.WriteFile(notes, L"years of work");
    installation.WriteFile(L"listed.txt", L"x");
    installation.WriteConfig(kGeneralLog + ListSection(L"Files", {installation.PathOf(L"listed.txt")}));
    RunOptions options;
    options.workingFolder = installation.Scratch();
    options.arguments = L"/T /S \"/LOG=" + named + L"\"";
    const RunResult run = RunUninstall(installation, options);

    EXPECT_EQ(run.exitCode, 0u) << Describe(run);
    EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
    EXPECT_EQ(Machine::ReadBytes(notes), std::string("years of work"));
    std::wstring log;
    for (const std::wstring& name : Machine::FolderEntries(installation.TempFolder()))
      if (name.starts_with(L"Uninstall Tool ") && name.ends_with(L".log"))
        log = JoinPath(installation.TempFolder(), name);
    ASSERT_FALSE(log.empty()) << "no default log";
    const std::vector<Row> rows = ReadLog(log);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].action, "open log") << Describe(rows[0]);
    EXPECT_EQ(
        rows[0].result,
        named == L"notes.txt"
            ? "refused: it is no log of this program: it is neither new nor empty and does not begin with "
              "the log's first line" +
                  instead
            : "refused: it names a device, not a file" + instead)
        << Describe(rows[0]);
    EXPECT_EQ(rows.back().result, "exit code 0: the removal ran to its end");
  }
}

// The program's own file and its configuration, listed in other spellings,
// are left to the script: the second copy neither deletes the configuration
// during the run nor ends the first stage that waits for it (or itself),
// whose exit code and last log line are the run's.
TEST(Log, TheOwnFilesInOtherSpellingsEndNeitherStage) {
  Installation installation;
  installation.CreateFolder(installation.PathOf(L"sub"));
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(
      kGeneralLog +
      ListSection(L"Files", {installation.PathOf(L"data.txt"), installation.Folder() + L"\\.\\Uninstall.exe",
                             installation.Folder() + L"\\sub\\..\\uninstall.INI"}));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  RunOptions options;
  options.arguments = L"/S /WAIT \"/LOG=" + log + L"\"";
  // Not deleted during the run: moved aside for the script (the log's
  // "move aside" line), which frees its name.
  bool configNameFreeAtExit = false;
  options.afterProgramExit = [&] { configNameFreeAtExit = !Machine::PathExists(installation.ConfigPath()); };
  const RunResult run = RunUninstall(installation, options);

  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_TRUE(configNameFreeAtExit);
  EXPECT_FALSE(Machine::FileExists(installation.PathOf(L"data.txt")));
  EXPECT_FALSE(Machine::FileExists(installation.ProgramPath()));
  const std::vector<Row> rows = ReadLog(log);
  ASSERT_FALSE(rows.empty());
  size_t leftToScript = 0;
  size_t configMovedAside = 0;
  for (const Row& row : rows) {
    EXPECT_NE(row.action, "end process") << Describe(row);
    leftToScript += Has(row.result, "[own-file]");
    configMovedAside += row.action == "move aside" &&
                        SameTextIgnoringCase(row.target, installation.ConfigPath()) &&
                        row.result.starts_with("done: now ~Uninstall-");
  }
  EXPECT_EQ(leftToScript, 2u);
  EXPECT_EQ(configMovedAside, 1u);
  EXPECT_EQ(rows.back().stage, "1");
  EXPECT_EQ(rows.back().result, "exit code 0: the second copy's exit code");
}

// The main program is looked for by its file name: a program of that name
// from another folder runs, and it is the one ended. The log names it by its
// own path, not by the configured one, with its process id.
TEST(Log, AnEndedProgramIsNamedByItsOwnPath) {
  Installation installation;
  const std::wstring configured = installation.PathOf(L"k3\\hold.exe");
  installation.InstallCommandProgram(configured);
  const RunningProgram other = installation.StartProgram(installation.PathOf(L"other\\hold.exe"));
  installation.WriteConfig(kGeneralLog + std::wstring(L"CloseMainExe=1\r\nMainExe=") + configured + L"\r\n");
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult run = RunUninstall(installation, L"/S /WAIT \"/LOG=" + log + L"\"");

  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_TRUE(other.WaitForExit(10000)) << "the program of that name still runs";
  std::vector<const Row*> ended;
  const std::vector<Row> rows = ReadLog(log);
  for (const Row& row : rows)
    if (row.action == "end process") ended.push_back(&row);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(ended[0]->target,
                                   other.Path() + L" (process " + std::to_wstring(other.ProcessId()) + L")"))
      << Describe(*ended[0]);
  EXPECT_EQ(ended[0]->result, "done");
}

// Without the switches nothing is written: no log in the temporary folder or
// anywhere else, and the first stage ends at once with 0.
TEST(Log, ARunWithoutTheSwitchesWritesNoLog) {
  Installation installation;
  installation.WriteFile(L"readme.txt", L"x");
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n" +
                           ListSection(L"Files", {installation.PathOf(L"readme.txt")}));
  CreateDirectoryW(LongForm(installation.TempFolder()).c_str(), nullptr);
  const std::vector<std::wstring> before = Machine::FolderEntries(installation.TempFolder());
  const RunResult result = RunUninstall(installation, L"/S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(Machine::FileExists(installation.PathOf(L"readme.txt")));
  EXPECT_EQ(Machine::FolderEntries(installation.TempFolder()), before);
  for (const std::wstring& name : Machine::FolderEntries(installation.Scratch()))
    EXPECT_FALSE(name.ends_with(L".log")) << Utf8(name);
}

// --- One run per installation at a time --------------------------------------------

namespace {

constexpr DWORD kAnotherRunGoingOn = 1618;

std::vector<const Row*> RowsOf(const std::vector<Row>& rows, const std::string& action) {
  std::vector<const Row*> found;
  for (const Row& row : rows)
    if (row.action == action) found.push_back(&row);
  return found;
}

size_t CountOf(const std::vector<Row>& rows, const std::string& action, const std::string& result) {
  size_t count = 0;
  for (const Row& row : rows) count += row.action == action && row.result == result;
  return count;
}

// The log's lines about the lock, for a failure's message.
std::string LockLines(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows)
    if (row.action.ends_with(" lock")) text += Describe(row) + "\n";
  return text;
}

// Whether a named mutex of that name exists now.
bool LockExists(const std::wstring& name) {
  const UniqueHandle lock(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  return static_cast<bool>(lock);
}

}  // namespace

// A deployment tool's run whose second copy is ended from outside while it
// waits in a command (as taskkill /F does, or a program that gives the
// killed copy 0): the first stage ends with 1 and its log says why; nothing
// is reported as a success, and nothing was removed. The killed copy's lock
// goes with its process: the next run can take it.
TEST(WaitingFirstStage, ASecondCopyEndedFromOutsideEndsTheRunWith1) {
  Installation installation;
  const std::wstring killer = installation.PathOf(L"bin\\killer.exe");
  installation.InstallCommandProgram(killer);
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneralLog +
                           ListSection(L"ExecBeforeUninstall", {killer + L"*?--end-parent*?HIDE*?YES*?NO"}) +
                           ListSection(L"Files", {installation.PathOf(L"data.txt")}));
  const std::wstring log = JoinPath(installation.Scratch(), L"killed.log");
  for (const DWORD killersCode : {1u, 0u}) {
    SCOPED_TRACE(killersCode);
    DeleteFileW(LongForm(log).c_str());
    RunOptions options;
    options.arguments = L"/S /WAIT \"/LOG=" + log + L"\"";
    options.environment = {{L"E2E_PARENT_EXIT_CODE", std::to_wstring(killersCode)}};
    const RunResult run = RunUninstall(installation, options);

    EXPECT_EQ(run.exitCode, 1u) << Describe(run);
    EXPECT_EQ(run.CopyExitCodes(), (std::vector<std::optional<DWORD>>{killersCode})) << Describe(run);
    EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"data.txt")));
    EXPECT_TRUE(Machine::FileExists(installation.ProgramPath()));
    const std::vector<Row> rows = ReadLog(log);
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
      EXPECT_FALSE(row.action == "delete file") << Describe(row);
      EXPECT_FALSE(row.stage == "2" && row.action == "exit")
          << "the killed copy wrote no end: " << Describe(row);
    }
    const std::vector<const Row*> made = RowsOf(rows, "make end event");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->result, "done");
    EXPECT_TRUE(made[0]->target.starts_with(L"Local\\Quarvel-Uninstall-End-")) << Describe(*made[0]);
    const Row& last = rows.back();
    EXPECT_EQ(last.stage, "1");
    EXPECT_EQ(last.result,
              "exit code 1: the second copy did not reach its end: it was ended from outside or by "
              "a fault (its exit code " +
                  std::to_string(killersCode) + " is not its own)")
        << Describe(last);
  }
  EXPECT_EQ(installation.RecordedStarts().size(), 2u) << "the command ran in each run";

  // Its end reached, the same installation's run ends with 0.
  installation.WriteConfig(kGeneralLog + ListSection(L"Files", {installation.PathOf(L"data.txt")}));
  const RunResult after = RunUninstall(installation, L"/S /WAIT");
  EXPECT_EQ(after.exitCode, 0u) << Describe(after);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
}

// Two second stages of one installation started at the same moment, as a
// deployment tool that retries too early starts them: one takes the lock and
// removes; the other finds it held, changes nothing, runs no command and
// ends with 1618. The winner's command keeps it busy for a while, so that
// the other certainly comes while it runs.
TEST(OneRunAtATime, OfTwoSecondStagesStartedAtOnceOneRemovesAndTheOtherEnds1618) {
  Installation installation;
  const std::wstring command = installation.PathOf(L"bin\\busy.exe");
  installation.InstallCommandProgram(command);
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneralLog +
                           ListSection(L"ExecBeforeUninstall", {command + L"*?busy*?HIDE*?YES*?NO"}) +
                           ListSection(L"Files", {installation.PathOf(L"data.txt")}));
  const std::wstring log = JoinPath(installation.Scratch(), L"both.log");
  RunOptions options;
  options.arguments = L"/T /S \"/LOG=" + log + L"\"";
  options.environment = {{L"E2E_SLEEP_MS", L"3000"}};
  options.startedAtOnce = 2;
  const RunResult run = RunUninstall(installation, options);

  const std::vector<std::optional<DWORD>> copies = run.CopyExitCodes();
  ASSERT_EQ(copies.size(), 1u) << Describe(run);
  std::vector<std::optional<DWORD>> codes = {run.exitCode, copies[0]};
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::optional<DWORD>>{0u, kAnotherRunGoingOn})) << Describe(run);
  EXPECT_TRUE(run.boxes.empty()) << Describe(run);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
  EXPECT_EQ(installation.RecordedStarts().size(), 1u) << "the command ran once";

  // Both wrote to the same log: one took the lock, the other found it held
  // and did nothing else.
  const std::vector<Row> rows = ReadLog(log);
  const std::vector<const Row*> locks = RowsOf(rows, "take lock");
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_TRUE(locks[0]->target.starts_with(L"Global\\Quarvel-Uninstall-")) << Describe(*locks[0]);
  EXPECT_EQ(locks[0]->target, locks[1]->target);
  EXPECT_EQ(CountOf(rows, "take lock", "done"), 1u) << LockLines(rows);
  EXPECT_EQ(CountOf(rows, "take lock", "held by another run of this uninstall"), 1u) << LockLines(rows);
  EXPECT_EQ(RowsOf(rows, "run").size(), 1u);
  EXPECT_EQ(RowsOf(rows, "delete file").size(), 1u);
  EXPECT_EQ(
      CountOf(rows, "summary",
              "removed 0, not there 0, passed over 0, failed 0, non-zero exit codes 0, left for the next "
              "logon 0, restart required no"),
      1u);
  EXPECT_EQ(CountOf(rows, "exit", "exit code 1618: an uninstall of this installation is already running"),
            1u);
  EXPECT_EQ(CountOf(rows, "exit", "exit code 0: the removal ran to its end"), 1u);
}

// A log that another copy has just made, and still holds with the right to
// delete it again, takes this copy's lines all the same: they do not go to
// the default file.
TEST(OneRunAtATime, ALogAnotherCopyHasJustMadeTakesThisCopysLines) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneralLog + ListSection(L"Files", {installation.PathOf(L"data.txt")}));
  const std::wstring log = JoinPath(installation.Scratch(), L"both.log");
  const UniqueHandle made(CreateFileW(log.c_str(), FILE_READ_DATA | FILE_APPEND_DATA | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(made.Get() != nullptr) << GetLastError();
  const RunResult run = RunUninstall(installation, L"/S \"/LOG=" + log + L"\"");
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
  const std::vector<Row> rows = ReadLog(log);
  EXPECT_EQ(RowsOf(rows, "open log").size(), 0u) << "the log fell back to the default file";
  EXPECT_EQ(CountOf(rows, "delete file", "done"), 1u);
  EXPECT_EQ(CountOf(rows, "exit", "exit code 0: the removal ran to its end"), 1u);
  for (const std::wstring& name : Machine::FolderEntries(installation.TempFolder()))
    EXPECT_FALSE(name.starts_with(L"Uninstall Tool ") && name.ends_with(L".log"))
        << "a default log: " << name;
}

// A deployment tool's run ("/S /WAIT") while another run holds the lock: the
// first stage looks before anything else and ends with 1618, starting no
// second copy; shown, the user is told. The lock goes with its holder's
// process, also when that is ended from outside: the next run removes.
TEST(OneRunAtATime, AWaitedRunEnds1618WhileAnotherHoldsTheLockAndRunsOnceItsHolderIsEnded) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneralLog + ListSection(L"Files", {installation.PathOf(L"data.txt")}));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const std::wstring logSwitch = L"\"/LOG=" + log + L"\"";

  // The lock's name, as the first stage's look names it (answered No).
  const RunResult declined = RunUninstall(installation, logSwitch, {kNo});
  EXPECT_EQ(declined.exitCode, 1u) << Describe(declined);
  const std::vector<Row> declinedRows = ReadLog(log);
  const std::vector<const Row*> looks = RowsOf(declinedRows, "look at lock");
  ASSERT_EQ(looks.size(), 1u);
  EXPECT_EQ(looks[0]->result, "done: nobody holds it");
  const std::wstring name = looks[0]->target;
  ASSERT_TRUE(name.starts_with(L"Global\\Quarvel-Uninstall-")) << Utf8(name);
  EXPECT_FALSE(LockExists(name)) << "the look gave it back";

  const RunningProgram holder = installation.StartProgram(L"other run.exe", L"--hold-lock \"" + name + L"\"");
  for (int attempt = 0; attempt < 250 && !LockExists(name); ++attempt) Sleep(40);
  ASSERT_TRUE(LockExists(name)) << "the helper holds no lock";

  DeleteFileW(LongForm(log).c_str());
  const RunResult waited = RunUninstall(installation, L"/S /WAIT " + logSwitch);
  EXPECT_EQ(waited.exitCode, kAnotherRunGoingOn) << Describe(waited);
  EXPECT_TRUE(waited.CopyExitCodes().empty()) << "no second copy: " << Describe(waited);
  EXPECT_TRUE(waited.boxes.empty()) << Describe(waited);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"data.txt")));
  const std::vector<Row> rows = ReadLog(log);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(CountOf(rows, "look at lock", "held by another run of this uninstall"), 1u) << LockLines(rows);
  EXPECT_EQ(rows.back().result, "exit code 1618: an uninstall of this installation is already running");

  const RunResult shown = RunUninstall(installation, L"", {kOk});
  EXPECT_EQ(shown.exitCode, kAnotherRunGoingOn) << Describe(shown);
  ASSERT_EQ(shown.boxes.size(), 1u) << Describe(shown);
  EXPECT_EQ(shown.boxes[0].text, L"An uninstall of Tool is already running.");
  EXPECT_EQ(shown.boxes[0].title, L"Uninstall Tool 2.0");
  EXPECT_EQ(shown.boxes[0].icon, BoxIcon::Warning);
  EXPECT_EQ(shown.boxes[0].ButtonIds(), std::vector<int>{kOk});
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"data.txt")));

  holder.End();
  EXPECT_FALSE(LockExists(name)) << "the lock outlived its holder";
  const RunResult after = RunUninstall(installation, L"/S /WAIT");
  EXPECT_EQ(after.exitCode, 0u) << Describe(after);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
}

}  // namespace e2e

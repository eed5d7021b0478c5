// The test harness itself: what the uninstall tests arrange must really be on
// the machine, and must be gone after the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kVendorKey[] = L"Software\\Quarvel E2E Harness";

TEST(Harness, RegistryValuesAreWrittenInTheChosenViewAndUndone) {
  const std::wstring key = std::wstring(kVendorKey) + L"\\Tool";
  {
    Installation installation;
    installation.SetValue(Root::LocalMachine, View::Bits64, key, L"Path", RegValue::String(L"C:\\Tool"));
    installation.SetValue(Root::LocalMachine, View::Bits32, key, L"Count", RegValue::Dword(3));
    installation.SetValue(Root::CurrentUser, View::Default, key, L"", RegValue::ExpandString(L"%TEMP%"));

    EXPECT_EQ(Machine::ReadValue(Root::LocalMachine, View::Bits64, key, L"Path"),
              RegValue::String(L"C:\\Tool"));
    EXPECT_FALSE(Machine::ValueExists(Root::LocalMachine, View::Bits64, key, L"Count"));
    EXPECT_EQ(Machine::ReadValue(Root::LocalMachine, View::Bits32, key, L"Count"), RegValue::Dword(3));
    EXPECT_FALSE(Machine::ValueExists(Root::LocalMachine, View::Bits32, key, L"Path"));
    const auto userValue = Machine::ReadValue(Root::CurrentUser, View::Default, key, L"");
    ASSERT_TRUE(userValue.has_value());
    EXPECT_EQ(userValue->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(userValue->Text(), L"%TEMP%");
  }
  EXPECT_FALSE(Machine::KeyExists(Root::LocalMachine, View::Bits64, kVendorKey));
  EXPECT_FALSE(Machine::KeyExists(Root::LocalMachine, View::Bits32, kVendorKey));
  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kVendorKey));
}

TEST(Harness, ValuesAndKeysThatExistedArePutBack) {
  const std::wstring key = std::wstring(kVendorKey) + L"\\Tool";
  Installation outer;
  outer.SetValue(Root::CurrentUser, View::Default, key, L"Kept", RegValue::String(L"before"));
  outer.SetValue(Root::CurrentUser, View::Default, key + L"\\Sub", L"Deep", RegValue::Dword(1));
  {
    Installation inner;
    inner.SetValue(Root::CurrentUser, View::Default, key, L"Kept", RegValue::Dword(2));
    inner.SetValue(Root::CurrentUser, View::Default, key, L"Added", RegValue::String(L"x"));
    EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, key, L"Kept"), RegValue::Dword(2));
    inner.RemoveKey(Root::CurrentUser, View::Default, key);
    EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, key));
  }
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, key, L"Kept"), RegValue::String(L"before"));
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, key, L"Added"));
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, key + L"\\Sub", L"Deep"),
            RegValue::Dword(1));
}

TEST(Harness, FilesAreWrittenInTheChosenEncoding) {
  Installation installation;
  struct Case {
    Encoding encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {Encoding::Ansi, "A=b"},
      {Encoding::Utf8, "A=b"},
      {Encoding::Utf8Bom,
       "\xEF\xBB\xBF"
       "A=b"},
      {Encoding::Utf16LeBom, std::string("\xFF\xFE"
                                         "A\0=\0b\0",
                                         8)},
      {Encoding::Utf16BeBom, std::string("\xFE\xFF\0A\0=\0b", 8)},
  };
  for (const Case& c : cases) {
    installation.WriteFile(L"data\\file.txt", L"A=b", c.encoding);
    EXPECT_EQ(Machine::ReadBytes(installation.PathOf(L"data\\file.txt")), c.bytes)
        << EncodingName(c.encoding);
  }
}

TEST(Harness, ReadOnlyAndLockedFilesResistDeletion) {
  Installation installation;
  installation.WriteFile(L"read-only.txt", L"x", Encoding::Ansi, FILE_ATTRIBUTE_READONLY);
  installation.WriteFile(L"locked.txt", L"x");
  installation.LockFile(L"locked.txt");

  EXPECT_FALSE(DeleteFileW(installation.PathOf(L"read-only.txt").c_str()));
  EXPECT_FALSE(DeleteFileW(installation.PathOf(L"locked.txt").c_str()));
  installation.UnlockFile(L"locked.txt");
  EXPECT_TRUE(DeleteFileW(installation.PathOf(L"locked.txt").c_str()));
}

TEST(Harness, ADeepFolderHasTheRequestedConfigurationPathLength) {
  InstallationOptions options;
  options.configPathLength = 301;
  Installation installation(options);

  EXPECT_EQ(installation.ConfigPath().size(), 301u);
  EXPECT_TRUE(Machine::FileExists(installation.ProgramPath()));
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\n");
  EXPECT_TRUE(Machine::FileExists(installation.ConfigPath()));
}

TEST(Harness, StartedProgramsRunUntilTheInstallationEnds) {
  std::wstring path;
  {
    Installation installation;
    const RunningProgram program = installation.StartProgram(L"bin\\Tool Main.exe");
    path = program.Path();
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(Machine::ProcessRunning(L"TOOL MAIN.EXE"));
    EXPECT_EQ(Machine::ProcessesNamed(L"tool main.exe"), std::vector<DWORD>{program.ProcessId()});
  }
  EXPECT_FALSE(Machine::ProcessRunning(L"Tool Main.exe"));
  EXPECT_FALSE(Machine::PathExists(path));
}

// The stand-in program in the place of Uninstall.exe: the run passes the
// environment and reports the exit code; the stand-in records its start.
TEST(Harness, RunPassesTheEnvironmentAndReportsTheExitCode) {
  InstallationOptions options;
  options.copyProgram = false;
  Installation installation(options);
  installation.InstallCommandProgram(installation.ProgramPath());
  RunOptions run;
  run.arguments = L"/T \"a b\"";
  run.environment = {{L"E2E_EXIT_CODE", L"7"}};
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 7u) << Describe(result);
  EXPECT_FALSE(result.timedOut);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, installation.ProgramPath());
  EXPECT_EQ(starts[0].workingFolder, installation.Scratch());
  EXPECT_EQ(starts[0].commandLine, L"\"" + installation.ProgramPath() + L"\" /T \"a b\"");
}

// A batch file that the program starts through the shell and leaves running
// (as it does with its self-removal script) runs in cmd.exe, a child of the
// program: the run waits for it, and lets the test look at the machine in
// between. The script's environment names the test's own temporary folder.
TEST(Harness, ARunWaitsForTheBatchFileTheProgramLeftRunning) {
  Installation installation;
  const std::wstring marker = installation.PathOf(L"marker.txt");
  const std::wstring seenTemp = JoinPath(installation.Scratch(), L"seen-temp.txt");
  installation.WriteFile(marker, L"x");
  const std::wstring script = JoinPath(installation.Scratch(), L"later.bat");
  installation.WriteFile(
      script, L"timeout 2 >nul\r\necho %TEMP%>\"" + seenTemp + L"\"\r\ndel /q \"" + marker + L"\"\r\n");
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\n[ExecAfterUninstall]\r\n0=" + script +
                           L"*?*?HIDE*?NO*?NO\r\n");
  bool markerAtProgramExit = false;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = [&] { markerAtProgramExit = Machine::FileExists(marker); };
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(markerAtProgramExit);
  EXPECT_FALSE(Machine::FileExists(marker));
  EXPECT_TRUE(std::any_of(result.processes.begin(), result.processes.end(), [](const ProcessRecord& process) {
    return SameTextIgnoringCase(process.exeName, L"cmd.exe");
  })) << Describe(result);
  EXPECT_EQ(Machine::ReadBytes(seenTemp).value_or(""), Utf8(installation.TempFolder()) + "\r\n");
}

}  // namespace
}  // namespace e2e

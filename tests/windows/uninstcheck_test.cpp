// The example configuration of docs/example run by the real program on an
// arranged installation, and uninstcheck.exe --here looking at the same
// installation: it tells what is there, and the machine is the same after.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "example_configuration.h"
#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kVendorKey[] = L"Software\\Demo Vendor";
constexpr wchar_t kToolKey[] = L"Software\\Demo Vendor\\Demo Tool";

std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The example with its folders moved into the test's own: the installation
// folder, the vendor's shared data and the Start Menu's Programs folder.
struct ExampleSetup {
  std::wstring app, vendor, programs, config;
};

ExampleSetup ArrangeExample(Installation& installation) {
  ExampleSetup setup;
  setup.app = installation.Folder();
  setup.vendor = JoinPath(installation.Scratch(), L"Demo Vendor");
  setup.programs = JoinPath(installation.Scratch(), L"Start Menu\\Programs");
  std::wstring text = Wide(kExampleConfiguration);
  text = ReplaceAll(text, L"C:\\Program Files\\Demo Tool", setup.app);
  text = ReplaceAll(text, L"C:\\ProgramData\\Demo Vendor", setup.vendor);
  text = ReplaceAll(text, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", setup.programs);
  setup.config = text;

  installation.WriteFile(L"readme.txt", L"Read me.");
  installation.WriteFile(L"bin\\demo.dll", L"library");
  installation.WriteFile(L"bin\\user notes.txt", L"not listed");
  installation.InstallCommandProgram(installation.PathOf(L"cleanup.exe"));
  installation.WriteFile(JoinPath(setup.vendor, L"shared.ini"),
                         L"[Plugins]\r\nOther Tool=1\r\nDemo Tool=1\r\n");
  installation.WriteFile(JoinPath(setup.programs, L"Demo Tool\\Demo Tool.lnk"), L"shortcut");
  installation.SetValue(Root::CurrentUser, View::Default, kToolKey, L"Path", RegValue::String(setup.app));
  installation.SetValue(Root::CurrentUser, View::Default, std::wstring(kToolKey) + L"\\Recent", L"0",
                        RegValue::String(L"a.demo"));
  installation.SetValue(Root::CurrentUser, View::Default, kVendorKey, L"Demo Tool Last Run",
                        RegValue::String(L"today"));
  installation.SetValue(Root::CurrentUser, View::Default, kVendorKey, L"Other Tool",
                        RegValue::String(L"kept"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"PATH",
                        RegValue::ExpandString(L"C:\\windows;" + setup.app + L"\\bin"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"DEMO_TOOL_HOME",
                        RegValue::String(setup.app));
  installation.WriteConfig(setup.config);
  return setup;
}

// Every file and folder below `folder`, with size and attributes, and every
// value of the keys the example names.
void AddFolderLines(const std::wstring& folder, std::vector<std::string>& lines) {
  for (const std::wstring& name : Machine::FolderEntries(folder)) {
    const std::wstring path = JoinPath(folder, name);
    const auto bytes = Machine::ReadBytes(path);
    lines.push_back(Utf8(path) + " " + std::to_string(Machine::Attributes(path).value_or(0)) +
                    (bytes ? " " + *bytes : ""));
    if (Machine::FolderExists(path)) AddFolderLines(path, lines);
  }
}

void AddKeyLines(const std::wstring& key, std::vector<std::string>& lines) {
  for (const std::wstring& name : Machine::ValueNames(Root::CurrentUser, View::Default, key))
    lines.push_back(Utf8(key) + " [" + Utf8(name) + "] " +
                    Describe(*Machine::ReadValue(Root::CurrentUser, View::Default, key, name)));
  for (const std::wstring& name : Machine::SubkeyNames(Root::CurrentUser, View::Default, key))
    AddKeyLines(key + L"\\" + name, lines);
}

std::vector<std::string> MachineLines(const Installation& installation) {
  std::vector<std::string> lines;
  AddFolderLines(installation.Scratch(), lines);
  AddKeyLines(kVendorKey, lines);
  AddKeyLines(L"Environment", lines);
  lines.push_back("DemoTool.exe running: " + std::to_string(Machine::ProcessesNamed(L"DemoTool.exe").size()));
  return lines;
}

struct ConsoleRun {
  DWORD exitCode = 0;
  std::string output;
};

// Runs a console program and collects what it writes to its standard output.
ConsoleRun RunConsoleProgram(const std::wstring& program, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) FailWithLastError(L"CreatePipe");
  UniqueHandle reader(read), writer(write);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring command_line = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    FailWithLastError(L"CreateProcessW " + program);
  UniqueHandle process_handle(process.hProcess), thread(process.hThread);
  writer.Reset();  // the child holds the only write end now
  ConsoleRun run;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0) run.output.append(buffer, got);
  WaitForSingleObject(process.hProcess, 60000);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

// What uninstcheck tells about each entry of one list, in its walking order.
std::vector<std::string> HereOf(const nlohmann::json& report, const std::string& section) {
  std::vector<std::string> here;
  for (const auto& phase : report["phases"])
    if (phase.value("section", "") == section)
      for (const auto& entry : phase["entries"]) here.push_back(entry["onThisMachine"]);
  return here;
}

// What uninstcheck reads each entry of one list as, in its walking order.
std::vector<std::string> ReadingsOf(const nlohmann::json& report, const std::string& section) {
  std::vector<std::string> readings;
  for (const auto& phase : report["phases"])
    if (phase.value("section", "") == section)
      for (const auto& entry : phase["entries"]) readings.push_back(entry["reading"]);
  return readings;
}

// Each finding as "line code".
std::vector<std::string> FindingsOf(const nlohmann::json& report) {
  std::vector<std::string> findings;
  for (const auto& finding : report["findings"])
    findings.push_back(std::to_string(finding["line"].get<int>()) + " " + finding["code"].get<std::string>());
  return findings;
}

nlohmann::json CheckHere(const Installation& installation) {
  const ConsoleRun run =
      RunConsoleProgram(UninstcheckExePath(), L"--here --json \"" + installation.ConfigPath() + L"\"");
  if (run.exitCode > 1) throw HarnessError("uninstcheck failed: " + run.output);
  return nlohmann::json::parse(run.output);
}

}  // namespace

// The example, run silently: the main program is ended, the cleanup command
// runs with its parameters, and everything it lists goes, while what it does
// not list stays: the other tool's value and INI key, the vendor's folder
// that still holds the shared file.
TEST(ExampleConfiguration, RemovesWhatItListsAndNothingElse) {
  Installation installation;
  const ExampleSetup setup = ArrangeExample(installation);
  const RunningProgram main_program = installation.StartProgram(installation.PathOf(L"DemoTool.exe"));

  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  EXPECT_FALSE(main_program.Running());
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" /quiet \"Demo Tool\"")) << Utf8(starts[0].commandLine);

  EXPECT_FALSE(Machine::PathExists(setup.app)) << "the installation folder goes as a whole tree";
  EXPECT_FALSE(Machine::PathExists(JoinPath(setup.programs, L"Demo Tool")));
  EXPECT_TRUE(Machine::FolderExists(setup.programs));
  const auto shared = Machine::ReadBytes(JoinPath(setup.vendor, L"shared.ini"));
  ASSERT_TRUE(shared);
  EXPECT_EQ(*shared, "[Plugins]\r\nOther Tool=1\r\n");
  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kToolKey));
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, kVendorKey, L"Demo Tool Last Run"));
  EXPECT_TRUE(Machine::ValueExists(Root::CurrentUser, View::Default, kVendorKey, L"Other Tool"));
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"PATH"),
            RegValue::ExpandString(L"C:\\windows"));
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, L"Environment", L"DEMO_TOOL_HOME"));
}

// uninstcheck.exe --here on the same arranged installation: each entry with
// what the machine has, the running main program seen, and afterwards every
// file, key and value as before, the program still running.
TEST(Uninstcheck, HereTellsWhatTheMachineHasAndChangesNothing) {
  Installation installation;
  const ExampleSetup setup = ArrangeExample(installation);
  const RunningProgram main_program = installation.StartProgram(installation.PathOf(L"DemoTool.exe"));
  const std::vector<std::string> before = MachineLines(installation);

  const ConsoleRun run = RunConsoleProgram(UninstcheckExePath(),
                                           L"--here --json --strict \"" + installation.ConfigPath() + L"\"");

  EXPECT_EQ(run.exitCode, 0u) << run.output;
  const nlohmann::json report = nlohmann::json::parse(run.output);
  EXPECT_EQ(report["findings"].size(), 0u) << run.output;
  EXPECT_EQ(HereOf(report, "Files"), (std::vector<std::string>{"the file exists", "the file exists",
                                                               "the file exists", "the file exists"}));
  EXPECT_EQ(HereOf(report, "RegistryKeys"), std::vector<std::string>{"the key exists"});
  EXPECT_EQ(HereOf(report, "RegistryValues"), std::vector<std::string>{"the value exists"});
  EXPECT_EQ(HereOf(report, "INIValues"), std::vector<std::string>{"the key exists"});
  EXPECT_EQ(HereOf(report, "Folders"), (std::vector<std::string>{"the folder exists and holds 2 entries",
                                                                 "the folder exists and holds 1 entry"}));
  const std::vector<std::string> environment = HereOf(report, "Environment");
  ASSERT_EQ(environment.size(), 2u);
  EXPECT_EQ(environment[0], "the variable holds \"" + Utf8(setup.app) + "\"");
  EXPECT_TRUE(environment[1].ends_with("; the item is in it")) << environment[1];
  EXPECT_NE(run.output.find("a program of that file name runs"), std::string::npos) << run.output;

  EXPECT_EQ(MachineLines(installation), before);
  EXPECT_TRUE(main_program.Running());
}

// The same file with a mistake: the finding names the line, and --strict
// fails.
TEST(Uninstcheck, AMistakeIsReportedWithItsLine) {
  Installation installation;
  installation.WriteConfig(
      L"[General]\r\nAppName=Tool\r\n[RegistryKeys]\r\n0=dHKEY_CURRENT_USER\\Software\\V\r\n");

  const ConsoleRun run =
      RunConsoleProgram(UninstcheckExePath(), L"--strict \"" + installation.ConfigPath() + L"\"");

  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find(Utf8(installation.ConfigPath()) +
                            ":4: warning: passed over: view code 'd' is not D, 3 or 6 [registry-view-code]"),
            std::string::npos)
      << run.output;
}

// --- The checker and the run on one machine ----------------------------------------

// View codes D (without x64=1) and 3 name the program's own view, which is
// the build's: uninstcheck --here says which build answers and looks there,
// and the run of the same build acts there. One key only the 64-bit view
// holds, one only the 32-bit view holds; on 32-bit Windows the one view holds
// both, and every entry finds and removes its key.
TEST(BitnessCheckerAndRun, TheOwnRegistryViewIsTheBuildsInWordsLookAndRun) {
  const int checkerBits = ExecutableBits(UninstcheckExePath());
  ASSERT_EQ(checkerBits, ProgramBits()) << "the checker and the program under test are of one build";
  const bool twoViews = WindowsIs64Bit();
  const std::wstring vendor = L"Software\\Quarvel E2E Vendor";
  const std::wstring only64 = vendor + L"\\Only 64", only32 = vendor + L"\\Only 32";
  Installation installation;
  installation.SetValue(Root::LocalMachine, View::Bits64, only64, L"Bits", RegValue::String(L"64"));
  installation.SetValue(Root::LocalMachine, View::Bits32, only32, L"Bits", RegValue::String(L"32"));
  if (twoViews) {
    ASSERT_FALSE(Machine::KeyExists(Root::LocalMachine, View::Bits32, only64));
    ASSERT_FALSE(Machine::KeyExists(Root::LocalMachine, View::Bits64, only32));
  }
  const std::wstring hklm = L"HKEY_LOCAL_MACHINE\\";
  installation.WriteConfig(
      L"[General]\r\nAppName=Tool\r\n" +
      ListSection(L"RegistryKeys", {L"D" + hklm + only64, L"3" + hklm + only64, L"D" + hklm + only32,
                                    L"3" + hklm + only32, L"6" + hklm + only32}));

  const nlohmann::json report = CheckHere(installation);

  const std::string own =
      checkerBits == 64 ? "in the program's own view, here the 64-bit one: this is the 64-bit build"
      : twoViews
          ? "in the program's own view, here the 32-bit one: this is the 32-bit build on 64-bit Windows"
          : "in the program's own view, here the only one: this is the 32-bit build on 32-bit Windows";
  const std::vector<std::string> readings = ReadingsOf(report, "RegistryKeys");
  ASSERT_EQ(readings.size(), 5u) << report.dump(2);
  for (size_t at = 0; at < 4; ++at) EXPECT_NE(readings[at].find(own), std::string::npos) << readings[at];
  // 32-bit Windows has one view, which code 6 reaches too.
  EXPECT_NE(
      readings[4].find(twoViews ? " in the 64-bit view " : " in the only view this 32-bit Windows has "),
      std::string::npos)
      << readings[4];
  const bool own64 = checkerBits == 64;
  const std::string inOwn64 = !twoViews || own64 ? "the key exists" : "no such key";
  const std::string inOwn32 = !twoViews || !own64 ? "the key exists" : "no such key";
  const std::string in64 = !twoViews ? "the key exists" : "no such key";
  EXPECT_EQ(HereOf(report, "RegistryKeys"),
            (std::vector<std::string>{inOwn64, inOwn64, inOwn32, inOwn32, in64}));

  const RunResult run = RunUninstall(installation, L"/T /S");
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(Machine::KeyExists(Root::LocalMachine, View::Bits64, only64), twoViews && !own64);
  EXPECT_EQ(Machine::KeyExists(Root::LocalMachine, View::Bits32, only32), twoViews && own64);
}

// An installation folder longer than 260 characters is no folder of Windows
// or of the user: the checker does not refuse it, and the run removes it
// whole, as it does one of 200 characters.
class CheckerAndRunLongFolder : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckerAndRunLongFolder, IsRemovedWholeAndNotRefused) {
  Installation installation;
  std::wstring folder = JoinPath(installation.Scratch(), L"Installed");
  while (folder.size() + 51 < GetParam()) folder += L"\\" + std::wstring(50, L'd');
  folder += L"\\" + std::wstring(GetParam() - folder.size() - 1, L'e');
  ASSERT_EQ(folder.size(), GetParam());
  installation.WriteFile(JoinPath(folder, L"bin\\tool.dll"), L"x");
  installation.WriteFile(JoinPath(folder, L"readme.txt"), L"x");
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\nUninstallFull=1\r\nInstallDir=" + folder + L"\r\n");

  const nlohmann::json report = CheckHere(installation);
  EXPECT_EQ(FindingsOf(report), std::vector<std::string>{}) << report.dump(2);

  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult run = RunUninstall(installation, L"/S /WAIT \"/LOG=" + log + L"\"");
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_FALSE(Machine::PathExists(folder));
  EXPECT_TRUE(Machine::FolderExists(JoinPath(installation.Scratch(), L"Installed")));
  const std::vector<std::string> tree = LogLinesWith(log, "\tdelete tree\t");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_TRUE(tree[0].ends_with("\tdone")) << tree[0];
}

INSTANTIATE_TEST_SUITE_P(CheckerAndRun, CheckerAndRunLongFolder, ::testing::Values(size_t{200}, size_t{300}),
                         [](const auto& test) { return std::to_string(test.param); });

// RegAsmExe reached through a link another user could have made (the run's
// "data" link, scripts/run-e2e.sh): the checker tells it at the key, as the
// run passes over the assembly for it and starts nothing.
TEST(CheckerAndRun, ARegistrationToolBehindAUsersLinkIsToldAndNotStarted) {
  const std::wstring links = EnvironmentValue(L"E2E_LINKS"), targets = EnvironmentValue(L"E2E_LINK_TARGETS");
  if (links.empty() || targets.empty())
    GTEST_SKIP() << "the run prepared no links (scripts/run-e2e.sh makes them)";
  Installation installation;
  const std::wstring tool = JoinPath(links, L"data\\RegAsm e2e.exe");
  installation.InstallCommandProgram(JoinPath(targets, L"data\\RegAsm e2e.exe"));
  if (!Machine::FileExists(tool)) throw HarnessError("the link does not lead to the tool: " + Utf8(tool));
  const std::wstring assembly = installation.PathOf(L"Tool Interop.dll");
  installation.WriteFile(assembly, L"MZ");
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\nRegAsmExe=" + tool + L"\r\n" +
                           ListSection(L".NET-Assembly", {assembly}));

  const nlohmann::json report = CheckHere(installation);
  EXPECT_EQ(FindingsOf(report), std::vector<std::string>{"3 untrusted-link"}) << report.dump(2);

  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult run = RunUninstall(installation, L"/S /WAIT \"/LOG=" + log + L"\"");
  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(installation.RecordedStarts().size(), 0u);
  const std::vector<std::string> lines = LogLinesWith(log, "\tunregister assembly\t");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].ends_with("\tpassed over: reaches through a link that another user could have made: \"" +
                         Utf8(JoinPath(links, L"data")) + "\" [untrusted-link]"))
      << lines[0];
}

}  // namespace e2e

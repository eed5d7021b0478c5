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

}  // namespace e2e

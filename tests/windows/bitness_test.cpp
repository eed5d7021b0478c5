// What the program does that depends on its bitness and on Windows': the
// release is a 32-bit program, which 64-bit Windows redirects from System32
// to SysWOW64 and shows the 32-bit registry view unless it asks otherwise;
// the 64-bit build answers as the release does on 64-bit Windows (IsWow64
// true, switches of the redirection that do nothing), but reaches the 64-bit
// folders and view as its own; on 32-bit Windows there is one system folder
// and one view, and the release runs its X86 brackets and has no redirection
// verbs. Each test asserts what the program under test does where it runs
// (ProgramBits, WindowsIs64Bit): these suites also run on 32-bit Windows,
// with the 32-bit test program.
#include <windows.h>
// After windows.h, which they need.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";

// A command entry of five fields, waited for or not.
std::wstring Entry(const std::wstring& path, const std::wstring& parameters,
                   const std::wstring& wait = L"NO") {
  return path + L"*?" + parameters + L"*?HIDE*?" + wait + L"*?NO";
}

std::vector<std::string> LogLinesWith(const std::wstring& log, const std::string& part) {
  std::vector<std::string> lines;
  const std::optional<std::string> bytes = Machine::ReadBytes(log);
  if (!bytes) throw HarnessError("no log at " + Utf8(log));
  for (size_t begin = 0; begin < bytes->size();) {
    const size_t end = std::min(bytes->find("\r\n", begin), bytes->size());
    const std::string line = bytes->substr(begin, end - begin);
    if (line.find(part) != std::string::npos) lines.push_back(line);
    begin = end + 2;
  }
  return lines;
}

std::string LogText(const std::wstring& log) { return Machine::ReadBytes(log).value_or("(no log)"); }

// The log's result of a redirection switch: what a system without one gives.
std::string SwitchResult() {
  return ProgramSees64BitWindows() ? "\tdone" : "\tfailed: the system has no such switch or refused it";
}

// The folder a program names as System32: the 64-bit one for this test
// program when it is a 64-bit one.
std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  return buffer;
}

// SysWOW64, where Windows leads a 32-bit program that names System32; empty
// on 32-bit Windows.
std::wstring Wow64Folder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = GetSystemWow64DirectoryW(buffer, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

// A folder of this test's own in System32 and, on 64-bit Windows, its twin
// of the same name in SysWOW64, each holding `file` with its folder's name as
// content; both go again with the installation. `system` is the path as the
// configuration names it.
struct SystemTwins {
  std::wstring system;
  std::wstring wow64;  // empty on 32-bit Windows
};

SystemTwins MakeSystemTwins(Installation& installation, const std::wstring& file) {
  static int made = 0;
  const std::wstring name =
      L"quarvel-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  SystemTwins twins{JoinPath(SystemFolder(), name), {}};
  installation.WriteFile(JoinPath(twins.system, file), L"System32");
  if (WindowsIs64Bit()) {
    twins.wow64 = JoinPath(Wow64Folder(), name);
    installation.WriteFile(JoinPath(twins.wow64, file), L"SysWOW64");
  }
  return twins;
}

// Whether the program reaches the folder the configuration names as
// System32, not its SysWOW64 twin: unless Windows redirects it, or with
// the redirection switched off.
bool ReachesSystem32(bool redirectionOff) { return !ProgramIsRedirected() || redirectionOff; }

std::vector<const ProcessRecord*> ProcessesNamed(const RunResult& result, const wchar_t* name) {
  std::vector<const ProcessRecord*> found;
  for (const ProcessRecord& process : result.processes)
    if (SameTextIgnoringCase(process.exeName, name)) found.push_back(&process);
  return found;
}

// A recorded start as its program's file name and the parameters after it.
std::wstring ProgramAndParameters(const RecordedStart& start) {
  const std::wstring& line = start.commandLine;
  size_t end = line.starts_with(L"\"") ? line.find(L'"', 1) : line.find(L' ');
  end = end == std::wstring::npos ? line.size() : end + (line.starts_with(L"\"") ? 1 : 0);
  const size_t parameters = line.find_first_not_of(L' ', end);
  return FileNameOf(start.program) +
         (parameters == std::wstring::npos ? L"" : L" " + line.substr(parameters));
}

// --- The file-system redirection ---------------------------------------------------------

struct RedirectionCase {
  const char* name;
  const wchar_t* general;  // added to [General]
  const wchar_t* verb;     // an entry of ExecBeforeUninstall, or none
  bool offForTheFiles;     // where the program believes it off (and on 64-bit Windows, it is)
  bool offAtTheEnd;        // the state the completion runs in
};

void PrintTo(const RedirectionCase& c, std::ostream* out) { *out << c.name; }

const RedirectionCase kRedirectionCases[] = {
    {"Default", L"", nullptr, false, false},
    {"X64", L"x64=1\r\n", nullptr, true, false},
    // The verb switches the run's "off" back on for the files; the removal
    // still switches back what it switched off.
    {"X64ThenWow64On", L"x64=1\r\n", L"WOW64ON", false, false},
    // Nobody switches it back: the completion runs with it off too.
    {"Wow64Off", L"", L"WOW64OFF", true, true},
};

class BitnessRedirection : public ::testing::TestWithParam<RedirectionCase> {};

// A listed file in System32 that has a twin in SysWOW64: the release, as a
// 32-bit program on 64-bit Windows, deletes the twin unless the redirection
// is off (x64=1, the WOW64OFF verb), then the file in System32; the 64-bit
// build always the file in System32, as the release does on 32-bit Windows,
// which has no twin and no switch (x64=1 fails to switch, the verbs are no
// verbs there). The log names the redirection as the program believes it,
// and the switches as the system answered them. The completion runs with the
// redirection back on after x64=1: the self-removal script's cmd is the one
// of the program's own bitness.
TEST_P(BitnessRedirection, AListedFileInSystem32OrItsTwin) {
  const RedirectionCase& c = GetParam();
  Installation installation;
  const SystemTwins twins = MakeSystemTwins(installation, L"twin.txt");
  const std::wstring listed = JoinPath(twins.system, L"twin.txt");
  std::wstring config = kGeneral + std::wstring(c.general);
  if (c.verb != nullptr) config += ListSection(L"ExecBeforeUninstall", {Entry(c.verb, L"")});
  installation.WriteConfig(config + ListSection(L"Files", {listed}));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult result = RunUninstall(installation, L"/T /S \"/LOG=" + log + L"\"");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  const bool system32 = ReachesSystem32(c.offForTheFiles);
  EXPECT_EQ(Machine::FileExists(listed), !system32) << LogText(log);
  if (WindowsIs64Bit()) {
    EXPECT_EQ(Machine::FileExists(JoinPath(twins.wow64, L"twin.txt")), system32) << LogText(log);
  }

  const bool namedOff = c.offForTheFiles && ProgramSees64BitWindows();
  EXPECT_EQ(LogLinesWith(log, "\tdelete file\t").size(), 1u) << LogText(log);
  for (const std::string& line : LogLinesWith(log, "\tdelete file\t"))
    EXPECT_TRUE(line.ends_with("\tdelete file\t" + Utf8(listed) +
                               (namedOff ? " (file-system redirection off)" : "") + "\tdone"))
        << line;
  const bool x64 = std::wstring(c.general).find(L"x64=1") != std::wstring::npos;
  const size_t verbSwitches = c.verb != nullptr && ProgramSees64BitWindows() ? 1 : 0;
  const std::vector<std::string> switches = LogLinesWith(log, "\tswitch file-system redirection ");
  EXPECT_EQ(switches.size(), (x64 ? 2 : 0) + verbSwitches) << LogText(log);
  for (const std::string& line : switches) EXPECT_TRUE(line.ends_with(SwitchResult())) << line;

  const int cmdBits = ProgramIsRedirected() && c.offAtTheEnd ? 64 : ProgramBits();
  const auto scripts = ProcessesNamed(result, L"cmd.exe");
  EXPECT_FALSE(scripts.empty()) << Describe(result);
  for (const ProcessRecord* cmd : scripts) EXPECT_EQ(cmd->bits, cmdBits) << Describe(result);
}

INSTANTIATE_TEST_SUITE_P(Bitness, BitnessRedirection, ::testing::ValuesIn(kRedirectionCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Registry views -------------------------------------------------------------------------

constexpr wchar_t kVendor[] = L"Software\\Quarvel E2E Vendor";
const std::wstring kTool = std::wstring(kVendor) + L"\\Tool";

struct ViewCase {
  const char* name;
  const wchar_t* general;
  const wchar_t* code;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

const ViewCase kViewCases[] = {
    {"D", L"", L"D"}, {"DWithX64", L"x64=1\r\n", L"D"}, {"3", L"", L"3"}, {"3WithX64", L"x64=1\r\n", L"3"},
    {"6", L"", L"6"}, {"6WithX64", L"x64=1\r\n", L"6"},
};

// The view a view code reaches: 6, and D with x64=1, the 64-bit one; D
// without x64=1, and 3, the program's own (the release's is the 32-bit one).
View ViewReached(const ViewCase& c) {
  const bool x64 = std::wstring(c.general).find(L"x64=1") != std::wstring::npos;
  const std::wstring code = c.code;
  if (code == L"6" || (code == L"D" && x64)) return View::Bits64;
  return ProgramOwnView();
}

std::string ViewWords(View view) {
  if (!WindowsIs64Bit()) return "";
  return view == View::Bits64 ? " (64-bit view)" : " (32-bit view)";
}

class BitnessRegistryViews : public ::testing::TestWithParam<ViewCase> {};

// A key and a value that both views hold: the entry's view code decides
// which view loses them, the other keeps its own. 32-bit Windows has one
// view, which every code reaches. The log names the view it acted in.
TEST_P(BitnessRegistryViews, TheViewCodeDecidesWhichViewLosesTheKeyAndValue) {
  const ViewCase& c = GetParam();
  Installation installation;
  for (View view : {View::Bits64, View::Bits32}) {
    const std::wstring mark = view == View::Bits64 ? L"64" : L"32";
    installation.SetValue(Root::LocalMachine, view, kTool, L"Bits", RegValue::String(mark));
    installation.SetValue(Root::LocalMachine, view, kTool + L"\\Sub", L"Bits", RegValue::String(mark));
    installation.SetValue(Root::LocalMachine, view, kVendor, L"Dir", RegValue::String(mark));
  }
  const std::wstring hklm = L"HKEY_LOCAL_MACHINE\\";
  installation.WriteConfig(kGeneral + std::wstring(c.general) +
                           ListSection(L"RegistryKeys", {c.code + hklm + kTool}) +
                           ListSection(L"RegistryValues", {c.code + hklm + kVendor + L"*?Dir"}));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult result = RunUninstall(installation, L"/T /S \"/LOG=" + log + L"\"");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  const View reached = ViewReached(c);
  EXPECT_FALSE(Machine::KeyExists(Root::LocalMachine, reached, kTool));
  EXPECT_FALSE(Machine::ValueExists(Root::LocalMachine, reached, kVendor, L"Dir"));
  EXPECT_TRUE(Machine::KeyExists(Root::LocalMachine, reached, kVendor));
  if (WindowsIs64Bit()) {
    const View other = reached == View::Bits64 ? View::Bits32 : View::Bits64;
    const std::wstring mark = other == View::Bits64 ? L"64" : L"32";
    EXPECT_EQ(Machine::ReadValue(Root::LocalMachine, other, kTool + L"\\Sub", L"Bits"),
              RegValue::String(mark));
    EXPECT_EQ(Machine::ReadValue(Root::LocalMachine, other, kVendor, L"Dir"), RegValue::String(mark));
  }
  const std::vector<std::string> keys = LogLinesWith(log, "\tdelete key\t");
  ASSERT_EQ(keys.size(), 1u) << LogText(log);
  EXPECT_NE(keys[0].find("\t" + Utf8(hklm + kTool) + ViewWords(reached) + "\t"), std::string::npos)
      << keys[0];
  const std::vector<std::string> values = LogLinesWith(log, "\tdelete value\t");
  ASSERT_EQ(values.size(), 1u) << LogText(log);
  EXPECT_NE(values[0].find("\t" + Utf8(hklm + kVendor) + ViewWords(reached) + ", value \"Dir\"\t"),
            std::string::npos)
      << values[0];
}

INSTANTIATE_TEST_SUITE_P(Bitness, BitnessRegistryViews, ::testing::ValuesIn(kViewCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Command lines and verbs ------------------------------------------------------------------

// The brackets of a question's command line choose by what the program sees:
// on 64-bit Windows (both builds) the X64 text, and a text with X86 or X32
// brackets alone goes to the shell whole, which starts nothing; on 32-bit
// Windows the first X86 text, else the X32 one, and a text with an X64
// bracket alone goes to the shell. The redirection verbs are verbs on 64-bit
// Windows only: there they start nothing, not even a program of their name in
// the current folder; on 32-bit Windows that program is what the shell opens.
TEST(BitnessCommandLines, TheBracketsAndVerbsOfTheWindowsTheProgramSees) {
  Installation installation;
  const std::wstring x86 = installation.PathOf(L"x86.exe");
  const std::wstring x32 = installation.PathOf(L"x32.exe");
  const std::wstring x64 = installation.PathOf(L"x64.exe");
  for (const std::wstring& program : {x86, x32, x64}) installation.InstallCommandProgram(program);
  // In the program's current folder.
  const std::wstring wow64Off = JoinPath(installation.Scratch(), L"WOW64OFF.exe");
  const std::wstring wow64On = JoinPath(installation.Scratch(), L"WOW64ON.exe");
  installation.InstallCommandProgram(wow64Off);
  installation.InstallCommandProgram(wow64On);
  installation.WriteConfig(
      kGeneral +
      ListSection(L"ExecBeforeUninstall",
                  {Entry(L"WOW64OFF", L"", L"YES"),
                   Entry(L"IFMSG(Both?)", L"X86[" + x86 + L" /both] X64[" + x64 + L" /both]", L"YES"),
                   Entry(L"IFMSG(X32 and X64?)", L"X32[" + x32 + L" /pair] X64[" + x64 + L" /pair]", L"YES"),
                   Entry(L"IFMSG(X32 alone?)", L"X32[" + x32 + L" /alone]", L"YES"),
                   Entry(L"IFMSG(X64 alone?)", L"X64[" + x64 + L" /alone]", L"YES"),
                   Entry(L"WOW64ON", L"", L"YES")}));
  RunOptions options;
  options.arguments = L"/T";
  options.answers = {kYes, kYes, kYes, kYes, kOk};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  std::vector<std::wstring> started;
  for (const RecordedStart& start : installation.RecordedStarts())
    started.push_back(ProgramAndParameters(start));
  const std::vector<std::wstring> expected =
      ProgramSees64BitWindows()
          ? std::vector<std::wstring>{L"x64.exe /both", L"x64.exe /pair", L"x64.exe /alone"}
          : std::vector<std::wstring>{L"WOW64OFF.exe", L"x86.exe /both", L"x32.exe /pair", L"x32.exe /alone",
                                      L"WOW64ON.exe"};
  EXPECT_EQ(started, expected) << Describe(result);
}

}  // namespace
}  // namespace e2e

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

std::string LogText(const std::wstring& log) { return Machine::ReadBytes(log).value_or("(no log)"); }

// The log's result of a redirection switch: on 32-bit Windows, which has no
// redirection, a switch that changes nothing and fails nothing.
std::string SwitchResult() {
  return ProgramSees64BitWindows() ? "\tdone"
                                   : "\tnothing to switch: 32-bit Windows has no file-system redirection";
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
// the current folder, and their switches succeed, with x64=1's around them
// too; on 32-bit Windows that program is what the shell opens, and x64=1's
// switches fail. Nothing of this depends on x64=1.
class BitnessCommandLines : public ::testing::TestWithParam<bool> {};

TEST_P(BitnessCommandLines, TheBracketsAndVerbsOfTheWindowsTheProgramSees) {
  const bool x64 = GetParam();
  Installation installation;
  const std::wstring x86 = installation.PathOf(L"x86.exe");
  const std::wstring x32 = installation.PathOf(L"x32.exe");
  const std::wstring x64Program = installation.PathOf(L"x64.exe");
  for (const std::wstring& program : {x86, x32, x64Program}) installation.InstallCommandProgram(program);
  // In the program's current folder.
  installation.InstallCommandProgram(JoinPath(installation.Scratch(), L"WOW64OFF.exe"));
  installation.InstallCommandProgram(JoinPath(installation.Scratch(), L"WOW64ON.exe"));
  installation.WriteConfig(
      kGeneral + std::wstring(x64 ? L"x64=1\r\n" : L"") +
      ListSection(
          L"ExecBeforeUninstall",
          {Entry(L"WOW64OFF", L"", L"YES"),
           Entry(L"IFMSG(Both?)", L"X86[" + x86 + L" /both] X64[" + x64Program + L" /both]", L"YES"),
           Entry(L"IFMSG(X32 and X64?)", L"X32[" + x32 + L" /pair] X64[" + x64Program + L" /pair]", L"YES"),
           Entry(L"IFMSG(X32 alone?)", L"X32[" + x32 + L" /alone]", L"YES"),
           Entry(L"IFMSG(X64 alone?)", L"X64[" + x64Program + L" /alone]", L"YES"),
           Entry(L"WOW64ON", L"", L"YES")}));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  RunOptions options;
  options.arguments = L"/T \"/LOG=" + log + L"\"";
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
  const std::vector<std::string> switches = LogLinesWith(log, "\tswitch file-system redirection ");
  EXPECT_EQ(switches.size(), (x64 ? 2u : 0u) + (ProgramSees64BitWindows() ? 2u : 0u)) << LogText(log);
  for (const std::string& line : switches) EXPECT_TRUE(line.ends_with(SwitchResult())) << line;
  // No switch fails: on 32-bit Windows there is nothing to switch.
  EXPECT_NE(LogText(log).find("failed 0,"), std::string::npos) << LogText(log);
}

INSTANTIATE_TEST_SUITE_P(Bitness, BitnessCommandLines, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "WithX64" : "WithoutX64"); });

// --- COM servers ----------------------------------------------------------------------------

// The class that e2e_comserver.dll and e2e_comserver32.dll register (see
// comserver/e2e_comserver.cpp).
constexpr wchar_t kServerClassKey[] = L"CLSID\\{6F1D2A47-3C58-4E0B-9A21-5D7E3B8C4F10}";

// Splits at CR LF.
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

struct ComServerCase {
  const char* name;
  int serverBits;
  bool x64;
};

void PrintTo(const ComServerCase& c, std::ostream* out) { *out << c.name; }

const ComServerCase kComServerCases[] = {
    {"Server32", 32, false},
    {"Server32WithX64", 32, true},
    {"Server64", 64, false},
    {"Server64WithX64", 64, true},
};

class BitnessComServers : public ::testing::TestWithParam<ComServerCase> {};

// The program starts the regsvr32 of the folder it names as System32: the
// release without x64=1 the 32-bit one of SysWOW64, where Windows leads it;
// with x64=1, and the 64-bit build always, the 64-bit one. A server of the
// other bitness is handed on to the regsvr32 of its own, which unregisters it
// in its view of the registry; the class key of the other view stays.
TEST_P(BitnessComServers, TheRegsvr32ThatRunsAndTheViewItUnregistersIn) {
  const ComServerCase& c = GetParam();
  if (c.serverBits == 64 && !WindowsIs64Bit()) GTEST_SKIP() << "32-bit Windows loads no 64-bit server";
  if (c.serverBits == 32 && !Runs32BitPrograms()) GTEST_SKIP() << "this Windows runs no 32-bit regsvr32";
  Installation installation;
  const std::wstring server = installation.PathOf(L"Com Server.dll");
  installation.CopyFileFrom(ComServerPath(c.serverBits), server);
  const View serverView = c.serverBits == 64 ? View::Bits64 : View::Bits32;
  for (View view : {View::Bits64, View::Bits32})
    installation.SetValue(Root::ClassesRoot, view, kServerClassKey + std::wstring(L"\\InprocServer32"), L"",
                          RegValue::String(server));
  installation.WriteConfig(kGeneral + std::wstring(c.x64 ? L"x64=1\r\n" : L"") +
                           ListSection(L"ActiveX", {server}));
  const std::wstring markFile = JoinPath(installation.Scratch(), L"unregistered.txt");
  RunOptions options;
  options.arguments = L"/T /S";
  options.environment = {{L"E2E_COM_MARK", markFile}};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  const auto regsvr32 = ProcessesNamed(result, L"regsvr32.exe");
  ASSERT_FALSE(regsvr32.empty()) << Describe(result);
  const int startedBits = WindowsIs64Bit() && ReachesSystem32(c.x64) ? 64 : 32;
  // Each bitness's regsvr32, as Windows names the file it runs.
  const auto regsvr32Of = [](int bits) {
    return JoinPath(bits == 32 && WindowsIs64Bit() ? Wow64Folder() : SystemFolder(), L"regsvr32.exe");
  };
  EXPECT_EQ(regsvr32.front()->bits, startedBits) << Describe(result);
  EXPECT_TRUE(SameTextIgnoringCase(regsvr32.front()->imagePath, regsvr32Of(startedBits))) << Describe(result);
  EXPECT_EQ(regsvr32.back()->bits, c.serverBits) << Describe(result);
  EXPECT_EQ(regsvr32.size(), startedBits == c.serverBits ? 1u : 2u) << Describe(result);
  const auto mark = Machine::ReadBytes(markFile);
  ASSERT_TRUE(mark) << "DllUnregisterServer did not run\n" << Describe(result);
  const std::vector<std::wstring> lines = Lines(Wide(*mark));
  ASSERT_EQ(lines.size(), 2u) << *mark;
  EXPECT_TRUE(SameTextIgnoringCase(lines[0], regsvr32Of(c.serverBits))) << Utf8(lines[0]);
  EXPECT_TRUE(lines[1].ends_with(L" /s /u \"" + server + L"\"")) << Utf8(lines[1]);
  EXPECT_FALSE(Machine::KeyExists(Root::ClassesRoot, serverView, kServerClassKey)) << Describe(result);
  if (WindowsIs64Bit()) {
    const View other = serverView == View::Bits64 ? View::Bits32 : View::Bits64;
    EXPECT_TRUE(Machine::KeyExists(Root::ClassesRoot, other, kServerClassKey)) << Describe(result);
  }
}

INSTANTIATE_TEST_SUITE_P(Bitness, BitnessComServers, ::testing::ValuesIn(kComServerCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- The .NET registration tool --------------------------------------------------------------

struct AssemblyToolCase {
  const char* name;
  bool x64;
  bool twin;  // a tool of the same name in SysWOW64 too
};

void PrintTo(const AssemblyToolCase& c, std::ostream* out) { *out << c.name; }

const AssemblyToolCase kAssemblyToolCases[] = {
    {"WithTwin", false, true},
    {"WithTwinAndX64", true, true},
    {"WithoutTwin", false, false},
    {"WithoutTwinWithX64", true, false},
};

class BitnessAssemblyTool : public ::testing::TestWithParam<AssemblyToolCase> {};

// RegAsmExe names a tool in System32: the release reaches the SysWOW64 one
// of that name unless x64=1 switches the redirection off, and starts nothing
// where SysWOW64 has none; the 64-bit build, and the release on 32-bit
// Windows, start the one named.
TEST_P(BitnessAssemblyTool, TheToolInSystem32OrItsTwinIsStarted) {
  const AssemblyToolCase& c = GetParam();
  Installation installation;
  const SystemTwins twins = MakeSystemTwins(installation, L"readme.txt");
  const std::wstring tool = JoinPath(twins.system, L"RegAsm.exe");
  installation.InstallCommandProgram(tool);
  if (c.twin && WindowsIs64Bit()) installation.InstallCommandProgram(JoinPath(twins.wow64, L"RegAsm.exe"));
  const std::wstring assembly = installation.PathOf(L"Tool Interop.dll");
  installation.WriteFile(assembly, L"MZ");
  installation.WriteConfig(kGeneral + std::wstring(c.x64 ? L"x64=1\r\n" : L"") + L"RegAsmExe=" + tool +
                           L"\r\n" + ListSection(L".NET-Assembly", {assembly}));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult result = RunUninstall(installation, L"/T /S \"/LOG=" + log + L"\"");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  const bool system32 = ReachesSystem32(c.x64);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  const std::vector<std::string> lines = LogLinesWith(log, "\tunregister assembly\t");
  ASSERT_EQ(lines.size(), 1u) << LogText(log);
  if (!system32 && !c.twin) {
    EXPECT_TRUE(starts.empty()) << Describe(result);
    EXPECT_TRUE(lines[0].ends_with("\tnot there (the registration tool " + Utf8(tool) + ")")) << lines[0];
    return;
  }
  EXPECT_TRUE(lines[0].ends_with("\tran, exit code 0")) << lines[0];
  ASSERT_EQ(starts.size(), 1u) << Describe(result);
  const std::wstring ran = JoinPath(system32 ? twins.system : twins.wow64, L"RegAsm.exe");
  EXPECT_TRUE(SameTextIgnoringCase(starts[0].program, ran)) << Utf8(starts[0].program);
  EXPECT_EQ(starts[0].commandLine, L"\"" + tool + L"\" \"" + assembly + L"\" /s /u");
}

INSTANTIATE_TEST_SUITE_P(Bitness, BitnessAssemblyTool, ::testing::ValuesIn(kAssemblyToolCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Type libraries ---------------------------------------------------------------------------

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// A type library made and registered by the test, for one system kind, with
// one dispatch interface; unregistered again at the end if the program under
// test left it.
class RegisteredTypeLibrary {
 public:
  RegisteredTypeLibrary(const std::wstring& path, SYSKIND kind, const GUID& library, const GUID& dispatch)
      : kind_(kind), library_(library), dispatch_(dispatch) {
    ICreateTypeLib2* created = nullptr;
    if (FAILED(CreateTypeLib2(kind, path.c_str(), &created))) throw HarnessError("CreateTypeLib2");
    created->SetGuid(library);
    created->SetVersion(3, 1);
    created->SetLcid(LOCALE_NEUTRAL);
    created->SetName(const_cast<LPOLESTR>(L"QuarvelBitnessTest"));
    AddDispatchInterface(*created);
    const HRESULT saved = created->SaveAllChanges();
    created->Release();
    if (FAILED(saved)) throw HarnessError("SaveAllChanges");
    ITypeLib* loaded = nullptr;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &loaded))) throw HarnessError("LoadTypeLibEx");
    const HRESULT registered = RegisterTypeLib(loaded, const_cast<LPOLESTR>(path.c_str()), nullptr);
    loaded->Release();
    if (FAILED(registered)) throw HarnessError("RegisterTypeLib");
  }
  ~RegisteredTypeLibrary() {
    if (Registered()) UnRegisterTypeLib(library_, 3, 1, LOCALE_NEUTRAL, kind_);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, InterfaceKey().c_str());
  }
  RegisteredTypeLibrary(const RegisteredTypeLibrary&) = delete;
  RegisteredTypeLibrary& operator=(const RegisteredTypeLibrary&) = delete;

  // Its registration for its system kind: TypeLib\{guid}\3.1\0\win32 or win64.
  std::wstring KindKey() const {
    return L"TypeLib\\" + GuidText(library_) + L"\\3.1\\0\\" + (kind_ == SYS_WIN64 ? L"win64" : L"win32");
  }
  std::wstring InterfaceKey() const { return L"Interface\\" + GuidText(dispatch_); }
  bool Registered() const { return Machine::KeyExists(Root::ClassesRoot, View::Default, KindKey()); }

 private:
  void AddDispatchInterface(ICreateTypeLib2& library) const {
    ITypeLib* stdole = nullptr;
    if (FAILED(LoadTypeLibEx(L"stdole2.tlb", REGKIND_NONE, &stdole))) throw HarnessError("load stdole2.tlb");
    ITypeInfo* dispatchInfo = nullptr;
    const HRESULT found = stdole->GetTypeInfoOfGuid(IID_IDispatch, &dispatchInfo);
    stdole->Release();
    if (FAILED(found)) throw HarnessError("IDispatch in stdole2.tlb");
    ICreateTypeInfo* info = nullptr;
    if (FAILED(library.CreateTypeInfo(const_cast<LPOLESTR>(L"IQuarvelProbe"), TKIND_DISPATCH, &info))) {
      dispatchInfo->Release();
      throw HarnessError("CreateTypeInfo");
    }
    info->SetGuid(dispatch_);
    HREFTYPE reference = 0;
    const bool laidOut = SUCCEEDED(info->AddRefTypeInfo(dispatchInfo, &reference)) &&
                         SUCCEEDED(info->AddImplType(0, reference)) && SUCCEEDED(info->LayOut());
    info->Release();
    dispatchInfo->Release();
    if (!laidOut) throw HarnessError("lay out the dispatch interface");
  }

  SYSKIND kind_;
  GUID library_;
  GUID dispatch_;
};

class BitnessTypeLibraries : public ::testing::TestWithParam<SYSKIND> {};

// One library, registered for 32-bit and for 64-bit Windows from two files:
// the listed file's system kind decides which registration goes, whatever
// the program's own bitness, with its interface; the other kind's stays, and
// so does the library's version key that still holds it.
TEST_P(BitnessTypeLibraries, TheListedFilesSystemKindGoesAndTheOtherStays) {
  const SYSKIND listedKind = GetParam();
  const SYSKIND otherKind = listedKind == SYS_WIN64 ? SYS_WIN32 : SYS_WIN64;
  Installation installation;
  const GUID library{0x3B9E1C52, 0x7A40, 0x4D2F, {0x91, 0x6E, 0x2A, 0x58, 0xC4, 0x0D, 0x7B, 0x20}};
  const std::wstring listedPath = installation.PathOf(L"Tool Types.tlb");
  const RegisteredTypeLibrary listed(
      listedPath, listedKind, library,
      {0x3B9E1C52, 0x7A40, 0x4D2F, {0x91, 0x6E, 0x2A, 0x58, 0xC4, 0x0D, 0x7B, 0x21}});
  const RegisteredTypeLibrary other(
      installation.PathOf(L"Other Kind.tlb"), otherKind, library,
      {0x3B9E1C52, 0x7A40, 0x4D2F, {0x91, 0x6E, 0x2A, 0x58, 0xC4, 0x0D, 0x7B, 0x22}});
  ASSERT_TRUE(listed.Registered() && other.Registered());
  ASSERT_TRUE(Machine::KeyExists(Root::ClassesRoot, View::Default, listed.InterfaceKey()));
  installation.WriteConfig(kGeneral + ListSection(L"TypeLibrary", {listedPath}));
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(listed.Registered()) << Utf8(listed.KindKey());
  EXPECT_FALSE(Machine::KeyExists(Root::ClassesRoot, ProgramOwnView(), listed.InterfaceKey()));
  EXPECT_TRUE(other.Registered()) << Utf8(other.KindKey());
  EXPECT_TRUE(Machine::KeyExists(Root::ClassesRoot, View::Default, other.InterfaceKey()));
}

INSTANTIATE_TEST_SUITE_P(Bitness, BitnessTypeLibraries, ::testing::Values(SYS_WIN32, SYS_WIN64),
                         [](const auto& test) {
                           return std::string(test.param == SYS_WIN64 ? "Win64" : "Win32");
                         });

}  // namespace
}  // namespace e2e

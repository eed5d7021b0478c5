// The end of a second stage: the closing box, the question about files that
// stayed with the script that deletes them at the next logon, the question
// about the configured address, the restart question, and the program's own
// removal by a script (or one command) that runs after it has exited. The
// scripts run for real; each test looks at the machine the moment the program
// has exited and again when everything it left running has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installation.h"
#include "process_start.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
constexpr wchar_t kTitle[] = L"Uninstall Tool 2.0";
constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRunOnceValue[] = L"Uninstall Tool";

// Under Wine every run is elevated: the scripts are in folders of their own
// (see Installation::ScriptFolders), and the self-removal script waits with
// the system folder's timeout.exe and removes its folder last.

// Script lines as the program writes them: in the OEM code page, which cmd
// reads them in, CR LF after every line.
std::string Lines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\r\n";
  return Narrow(text, CP_OEMCP);
}

// True when the OEM code page has every character of `text`.
bool OemHas(const std::wstring& text) {
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
  return !lossy;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

bool Ran(const RunResult& result, const wchar_t* exeName) {
  return std::any_of(result.processes.begin(), result.processes.end(), [&](const ProcessRecord& process) {
    return SameTextIgnoringCase(process.exeName, exeName);
  });
}

// A yes/no question of the end: owned by the main window, titled with the
// application title, the question icon, No the default.
void ExpectQuestion(const Box& box, const std::wstring& text) {
  EXPECT_EQ(box.owner, BoxOwner::MainWindow) << Describe(box);
  EXPECT_EQ(box.icon, BoxIcon::Question) << Describe(box);
  EXPECT_EQ(box.title, kTitle) << Describe(box);
  EXPECT_EQ(box.text, text) << Describe(box);
  EXPECT_EQ(box.ButtonIds(), (std::vector<int>{kYes, kNo})) << Describe(box);
  EXPECT_EQ(box.defaultButton, kNo) << Describe(box);
}

// What the machine looked like the moment the program had exited.
struct AtExit {
  bool program = false;
  bool config = false;
  bool folder = false;
  std::wstring script;  // the self-removal script; empty for none
  std::optional<std::string> scriptBytes;
  std::vector<std::wstring> folderEntries;
};

std::function<void()> Observe(const Installation& installation, AtExit& atExit) {
  return [&installation, &atExit] {
    atExit.program = Machine::FileExists(installation.ProgramPath());
    atExit.config = Machine::FileExists(installation.ConfigPath());
    atExit.folder = Machine::FolderExists(installation.Folder());
    atExit.script = installation.SelfRemovalScript();
    if (!atExit.script.empty()) atExit.scriptBytes = Machine::ReadBytes(atExit.script);
    atExit.folderEntries = Machine::FolderEntries(installation.Folder());
  };
}

// The name of the run's own that the `n`th file it moved aside got, as the
// script's bytes name it: "~Uninstall-<16 hex digits>-<n>.tmp".
std::wstring AsideName(const std::optional<std::string>& scriptBytes, int n) {
  const std::string bytes = scriptBytes.value_or("");
  const size_t at = bytes.find("~Uninstall-");
  const std::string digits = at == std::string::npos ? "(none)" : bytes.substr(at + 11, 16);
  return L"~Uninstall-" + Wide(digits) + L"-" + std::to_wstring(n) + L".tmp";
}

// The line that deletes the `n`th file the run moved aside in `folder`.
std::wstring AsideLine(const std::wstring& folder, const std::optional<std::string>& scriptBytes, int n) {
  return L"del /q " + Quoted(JoinPath(folder, AsideName(scriptBytes, n)));
}

// True when the run's log says that `path`, held open, could not be moved
// aside.
bool LoggedHeldOpen(const std::wstring& log, const std::wstring& path) {
  const std::string text = Machine::ReadBytes(log).value_or("");
  return text.find("\tmove aside\t" + Utf8(path) + "\tfailed: 32 ") != std::string::npos;
}

// The self-removal script as an elevated run writes it: the wait, the
// configuration and the program under the names they were moved aside to
// (the first and second of the run's own), the given lines, then its own
// folder.
std::string SelfRemovalLines(const Installation& installation, const std::wstring& script,
                             const std::optional<std::string>& bytes,
                             const std::vector<std::wstring>& folderLines = {}) {
  std::vector<std::wstring> lines = {
      SystemWaitLine(), L"del /q \"" + JoinPath(installation.Folder(), AsideName(bytes, 1)) + L"\"",
      L"del /q \"" + JoinPath(installation.Folder(), AsideName(bytes, 2)) + L"\""};
  lines.insert(lines.end(), folderLines.begin(), folderLines.end());
  lines.push_back(FolderRemovalLine(ParentOf(script)));
  return Lines(lines);
}

// Runs a shown second stage whose only box is the closing one, answered OK,
// and notes the machine the moment the program has exited.
RunResult RunShownAnsweringOk(const Installation& installation, AtExit& atExit) {
  RunOptions options;
  options.arguments = L"/T";
  options.answers = {kOk};
  options.afterProgramExit = Observe(installation, atExit);
  return RunUninstall(installation, options);
}

// --- The closing box and the self-removal ------------------------------------------------------

struct CompleteCase {
  const char* name;
  const wchar_t* messages;  // [Messages] lines
  bool installDirListed;    // [Folders] names the installation folder
  const wchar_t* successText;
};

void PrintTo(const CompleteCase& c, std::ostream* out) { *out << c.name; }

const CompleteCase kCompleteCases[] = {
    {"DefaultTextFolderNotListed", L"", false, kSuccessText},
    {"DefaultTextFolderListed", L"", true, kSuccessText},
    {"OwnTextWithPlaceholders", L"2=%s is gone.%nThank you, <AppName>.\r\n", false,
     L"Tool 2.0 is gone.\r\nThank you, Tool."},
};

class CompleteSecondStage : public ::testing::TestWithParam<CompleteCase> {};

// A listed file goes during the run; the program and its configuration are
// still there when it exits, and its script deletes them (and the folder,
// when [Folders] names it and it is empty by then) and then itself.
TEST_P(CompleteSecondStage, EndsWithTheClosingBoxAndRemovesItselfAfterExit) {
  const CompleteCase& c = GetParam();
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  std::wstring config = kGeneral + std::wstring(L"InstallDir=") + installation.Folder() +
                        L"\r\n[Messages]\r\n" + c.messages + L"[Files]\r\n0=" +
                        installation.PathOf(L"data.txt") + L"\r\n";
  if (c.installDirListed) config += L"[Folders]\r\n0=" + installation.Folder() + L"\r\n";
  installation.WriteConfig(config);
  AtExit atExit;
  const RunResult result = RunShownAnsweringOk(installation, atExit);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], kTitle, c.successText);
  EXPECT_EQ(result.boxes[0].defaultButton, kOk) << Describe(result);
  EXPECT_EQ(result.boxes[0].mainProgress, 100) << Describe(result);

  // Their names are free once the program has exited: both were moved aside.
  EXPECT_FALSE(atExit.program);
  EXPECT_FALSE(atExit.config);
  EXPECT_TRUE(atExit.folder);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
  std::vector<std::wstring> folderLines;
  if (c.installDirListed) folderLines.push_back(L"rmdir " + Quoted(installation.Folder()));
  ASSERT_FALSE(atExit.script.empty()) << "no self-removal script";
  EXPECT_EQ(atExit.scriptBytes.value_or("(none)"),
            SelfRemovalLines(installation, atExit.script, atExit.scriptBytes, folderLines));

  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  // The script took its folder with it.
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  EXPECT_EQ(Machine::FolderExists(installation.Folder()), !c.installDirListed);
  EXPECT_TRUE(Ran(result, L"cmd.exe")) << Describe(result);
}

INSTANTIATE_TEST_SUITE_P(Completion, CompleteSecondStage, ::testing::ValuesIn(kCompleteCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A silent run shows nothing and still removes itself.
TEST(SelfRemoval, ASilentRunRemovesItselfWithoutABox) {
  Installation installation;
  installation.WriteConfig(kGeneral);
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  EXPECT_TRUE(Machine::FolderExists(installation.Folder()));
}

// A run with the user's rights takes the script's name in the temporary
// folder as it finds it there: an earlier script is deleted and its name
// used again, one held open gives way to "Uninstall1.bat", a folder of that
// name to "Uninstall3.bat" (host tests show it). An elevated run, as every
// run under Wine, leaves all of that alone, whoever made it: its script is
// "Uninstall.bat" in a folder of its own.
enum class Earlier { Script, ScriptHeldOpen, Folder };

struct ScriptNameCase {
  const char* name;
  Earlier earlier;
};

void PrintTo(const ScriptNameCase& c, std::ostream* out) { *out << c.name; }

const ScriptNameCase kScriptNameCases[] = {
    {"AnEarlierScriptStays", Earlier::Script},
    {"OneHeldOpenStays", Earlier::ScriptHeldOpen},
    {"AFolderOfThatNameStays", Earlier::Folder},
};

class ScriptName : public ::testing::TestWithParam<ScriptNameCase> {};

TEST_P(ScriptName, OfAnElevatedRunIsItsOwnWhateverTheTemporaryFolderHolds) {
  const ScriptNameCase& c = GetParam();
  Installation installation;
  installation.WriteConfig(kGeneral);
  const std::wstring marker = installation.PathOf(L"marker.txt");
  installation.WriteFile(marker, L"x");
  const std::wstring earlier = JoinPath(installation.TempFolder(), L"Uninstall.bat");
  const std::wstring earlierLines = L"del /q " + Quoted(marker) + L"\r\n";
  if (c.earlier == Earlier::Folder) {
    installation.CreateFolder(earlier);
  } else {
    installation.WriteFile(earlier, earlierLines);
    if (c.earlier == Earlier::ScriptHeldOpen) installation.LockFile(earlier);
  }
  for (const wchar_t* other : {L"Uninstall1.bat", L"Uninstall3.bat"})
    installation.WriteFile(JoinPath(installation.TempFolder(), other), earlierLines);
  AtExit atExit;
  RunOptions options;
  options.arguments = L"/T /S";
  options.afterProgramExit = Observe(installation, atExit);
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_FALSE(atExit.script.empty()) << "no self-removal script";
  EXPECT_EQ(atExit.scriptBytes.value_or("(none)"),
            SelfRemovalLines(installation, atExit.script, atExit.scriptBytes));
  EXPECT_TRUE(Machine::FileExists(marker));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  if (c.earlier == Earlier::Folder) {
    EXPECT_TRUE(Machine::FolderExists(earlier));
  } else {
    EXPECT_EQ(Machine::ReadBytes(earlier).value_or("(none)"), Narrow(earlierLines, CP_ACP));
  }
  for (const wchar_t* other : {L"Uninstall1.bat", L"Uninstall3.bat"})
    EXPECT_EQ(Machine::ReadBytes(JoinPath(installation.TempFolder(), other)).value_or("(none)"),
              Narrow(earlierLines, CP_ACP));
}

INSTANTIATE_TEST_SUITE_P(SelfRemoval, ScriptName, ::testing::ValuesIn(kScriptNameCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A path with letters that the OEM code page lacks is written in its short
// form, which cmd.exe can be given in that code page.
TEST(SelfRemoval, AFolderNameOutsideTheOemCodePageIsWrittenShort) {
  InstallationOptions options;
  options.folderName = L"\u0394\u03b5\u03bb\u03c4\u03b1 Tool";
  Installation installation(options);
  if (OemHas(options.folderName) || GetOEMCP() == CP_UTF8)
    GTEST_SKIP() << "the OEM code page " << GetOEMCP() << " has these letters";
  auto shortPath = [](const std::wstring& path) {
    std::wstring result(32768, L'\0');
    result.resize(GetShortPathNameW(path.c_str(), result.data(), static_cast<DWORD>(result.size())));
    return result;
  };
  installation.WriteConfig(kGeneral);
  const std::wstring shortConfig = shortPath(installation.ConfigPath());
  const std::wstring shortProgram = shortPath(installation.ProgramPath());
  ASSERT_FALSE(shortConfig.empty());
  ASSERT_NE(shortConfig, installation.ConfigPath()) << "this system makes no short names";
  AtExit atExit;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = Observe(installation, atExit);
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_EQ(atExit.scriptBytes.value_or("(none)"),
            Lines({SystemWaitLine(),
                   L"del /q " + Quoted(JoinPath(ParentOf(shortConfig), AsideName(atExit.scriptBytes, 1))),
                   L"del /q " + Quoted(JoinPath(ParentOf(shortProgram), AsideName(atExit.scriptBytes, 2))),
                   FolderRemovalLine(ParentOf(atExit.script))}));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
}

// --- Scripts in the OEM code page ------------------------------------------------------------------

// cmd reads a script in the OEM code page: "ä" written in the ANSI code
// page (E4 in 1252) would be another letter there (Σ in 437), the script
// would miss the folder and it would stay. Listed in [Folders], the folder
// goes with the program in it.
TEST(ScriptCodePage, AFolderWithAnUmlautGoesAfterTheProgram) {
  InstallationOptions options;
  options.folderName = L"G\u00e4rtner";
  Installation installation(options);
  if (!OemHas(options.folderName)) GTEST_SKIP() << "the OEM code page " << GetOEMCP() << " lacks \u00e4";
  installation.WriteConfig(kGeneral + std::wstring(L"[Folders]\r\n0=") + installation.Folder() + L"\r\n");
  AtExit atExit;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = Observe(installation, atExit);
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(atExit.folder);
  EXPECT_EQ(atExit.scriptBytes.value_or("(none)"),
            SelfRemovalLines(installation, atExit.script, atExit.scriptBytes,
                             {L"rmdir " + Quoted(installation.Folder())}));
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
}

// A temporary folder with "\u00fc" in its name: the leftovers script, which
// an elevated run keeps there when it is to start with the user's rights
// (Admin=0), deletes what it names and then itself when it runs at the next
// logon (here: through cmd once the held file is free). The held file, which
// could not be moved aside, has no line and stays, and with it the folder.
// The self-removal script of an elevated run has a folder of its own and
// takes it with it.
TEST(ScriptCodePage, ScriptsInATemporaryFolderWithAnUmlautDeleteThemselves) {
  Installation installation;
  const std::wstring temp = JoinPath(installation.Scratch(), L"J\u00fcrgen\\Temp");
  if (!OemHas(temp)) GTEST_SKIP() << "the OEM code page " << GetOEMCP() << " lacks \u00fc";
  installation.CreateFolder(temp);
  installation.WriteFile(L"held.txt", L"x");
  installation.LockFile(L"held.txt");
  installation.WriteConfig(kGeneral + std::wstring(L"Admin=0\r\n[Files]\r\n0=") +
                           installation.PathOf(L"held.txt") + L"\r\n[Folders]\r\n0=" + installation.Folder() +
                           L"\r\n");
  RunOptions run;
  run.arguments = L"/T /S";
  run.environment = {{L"TEMP", temp}, {L"TMP", temp}};
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  EXPECT_EQ(Machine::FolderEntries(temp), std::vector<std::wstring>{L"ZephList.bat"});
  const std::wstring script = JoinPath(temp, L"ZephList.bat");
  // The held file could not be moved aside and gets no line; the program
  // was, as the run's second.
  const std::optional<std::string> bytes = Machine::ReadBytes(script);
  EXPECT_EQ(bytes.value_or("(none)"),
            Lines({AsideLine(installation.Folder(), bytes, 2), L"rmdir " + Quoted(installation.Folder()),
                   L"del /q \"" + script}));

  installation.UnlockFile(L"held.txt");
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = JoinPath(system, L"cmd.exe");
  StartedProcess logon = StartProcess(cmd, Quoted(cmd) + L" /q /c " + Quoted(script), nullptr, system);
  ASSERT_EQ(WaitForSingleObject(logon.process.Get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(Machine::FolderEntries(installation.Folder()), std::vector<std::wstring>{L"held.txt"});
  EXPECT_FALSE(Machine::PathExists(script));
}

// A reinstall shows the end's boxes unless DontInformOnReinstall says not to.
struct ReinstallCase {
  const char* name;
  const wchar_t* settings;
  size_t boxes;
};

void PrintTo(const ReinstallCase& c, std::ostream* out) { *out << c.name; }

const ReinstallCase kReinstallCases[] = {
    {"InformedByDefault", L"", 1},
    {"DontInformOnReinstall0", L"DontInformOnReinstall=0\r\n", 1},
    {"DontInformOnReinstall1", L"DontInformOnReinstall=1\r\n", 0},
};

class Reinstall : public ::testing::TestWithParam<ReinstallCase> {};

TEST_P(Reinstall, ShowsTheClosingBoxUnlessToldNotTo) {
  const ReinstallCase& c = GetParam();
  Installation installation;
  installation.WriteConfig(kGeneral + std::wstring(c.settings));
  const RunResult result = RunUninstall(installation, L"/T /R", std::deque<int>(c.boxes, kOk));

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), c.boxes) << Describe(result);
  if (c.boxes == 1) ExpectSuccessBox(result.boxes[0], kTitle);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

INSTANTIATE_TEST_SUITE_P(Completion, Reinstall, ::testing::ValuesIn(kReinstallCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The other method: one hidden cmd.exe waits and removes the whole
// installation folder; no script is written.
TEST(SelfRemoval, TheAlternativeMethodRemovesTheWholeFolderThroughCmd) {
  Installation installation;
  installation.WriteFile(L"kept by the removal.txt", L"x");
  installation.WriteFile(L"sub\\deeper.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"AltMethod=1\r\nInstallDir=") + installation.Folder() +
                           L"\r\n");
  AtExit atExit;
  const RunResult result = RunShownAnsweringOk(installation, atExit);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], kTitle);
  EXPECT_FALSE(atExit.program);
  EXPECT_FALSE(atExit.config);
  EXPECT_TRUE(atExit.script.empty());
  EXPECT_TRUE(Machine::FolderEntries(installation.TempFolder()).empty());
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  // The tree went during the run but for the program, moved aside; the
  // command deletes that and removes the folder once empty. (Under Wine the
  // program moved aside is gone already when it has exited: Wine carries out
  // the tree's deletion through a handle when that handle closes, by the
  // file's new name.)
  for (const std::wstring& entry : atExit.folderEntries)
    EXPECT_EQ(entry.rfind(L"~Uninstall-", 0), 0u) << Utf8(entry);
  EXPECT_TRUE(Ran(result, L"cmd.exe")) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
}

// cmd expands "%USERNAME%" on its command line even inside double quotes,
// and nothing escapes it there: an installation folder of that name is
// removed by a script, where the "%" is doubled, and the folder that cmd's
// expansion would name, never listed, keeps its content.
TEST(SelfRemoval, TheAlternativeMethodRemovesAFolderWithAPercentAndNothingElse) {
  InstallationOptions options;
  options.folderName = L"%USERNAME%";
  Installation installation(options);
  wchar_t user[256] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"USERNAME", user, 256), 0u);
  const std::wstring expanded = JoinPath(installation.Scratch(), user);
  installation.WriteFile(JoinPath(expanded, L"work.txt"), L"years of work");
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"AltMethod=1\r\nInstallDir=") + installation.Folder() +
                           L"\r\n");
  AtExit atExit;
  const RunResult result = RunShownAnsweringOk(installation, atExit);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(atExit.program);
  EXPECT_FALSE(atExit.config);
  EXPECT_FALSE(Machine::PathExists(installation.Folder())) << Describe(result);
  EXPECT_TRUE(Machine::FileExists(JoinPath(expanded, L"work.txt"))) << Describe(result);
}

// --- Files that stayed ---------------------------------------------------------------------------

struct LeftoversCase {
  const char* name;
  const wchar_t* settings;  // further [General] lines
  bool runOnceKey;          // the RunOnce key exists before the run
  int answer;               // to the leftovers question
  // The RunOnce value afterwards, where "<script>" stands for the script's
  // path, "<ps-script>" for it with each "'" doubled and "<powershell>" for
  // the system folder's PowerShell.
  const wchar_t* runOnceData;  // nullptr: no value
  // The runs' temporary folder, inside the test's folder; nullptr: the usual.
  const wchar_t* temp = nullptr;
};

void PrintTo(const LeftoversCase& c, std::ostream* out) { *out << c.name; }

const LeftoversCase kLeftoversCases[] = {
    {"YesRegistersThroughPowerShell", L"", true, kYes,
     L"\"<powershell>\" \"Start-Process '<ps-script>' -Verb RunAs\""},
    {"YesWithAdmin1", L"Admin=1\r\n", true, kYes,
     L"\"<powershell>\" \"Start-Process '<ps-script>' -Verb RunAs\""},
    // The path in quotes, so that a temporary folder with blanks names the script.
    {"YesWithoutAdminRegistersThePath", L"Admin=0\r\n", true, kYes, L"\"<script>\""},
    {"YesWithoutTheKeyCreatesNothingAndDeletesTheScript", L"", false, kYes, nullptr},
    {"NoDeletesTheScript", L"", true, kNo, nullptr},
    {"YesWithAQuoteAndABlankInTheTemporaryFolder", L"", true, kYes,
     L"\"<powershell>\" \"Start-Process '<ps-script>' -Verb RunAs\"", L"it's temp"},
    {"YesWithoutAdminAndAQuoteAndABlankInTheTemporaryFolder", L"Admin=0\r\n", true, kYes, L"\"<script>\"",
     L"it's temp"},
};

class Leftovers : public ::testing::TestWithParam<LeftoversCase> {};

// A file held open cannot be deleted. The user is told which files stayed;
// the script that would delete them is written first. A running program
// (under a name without ".exe", so that the run does not end it) is moved
// aside and gets its line; a file held open without delete sharing cannot be
// moved aside either, and gets none: by its own name the script could delete
// what a new installation put there by then. Yes registers it to run
// at the next logon and leads to the restart question (answered No here: a
// real restart request would end the Wine prefix); No deletes it. Started
// elevated at the next logon (Admin), the script of an elevated run waits in
// a folder of its own in ProgramData; started with the user's rights, in the
// temporary folder. At the logon (here: through cmd once the held file is
// free and the program has ended) it deletes what it names and itself, its
// folder with it.
TEST_P(Leftovers, TheQuestionListsTheFileAndTheAnswerDecidesTheScript) {
  const LeftoversCase& c = GetParam();
  const bool ownFolder = std::wstring(c.settings).find(L"Admin=0") == std::wstring::npos;
  Installation installation;
  installation.WriteFile(L"locked.txt", L"x");
  installation.WriteFile(L"gone.txt", L"x");
  installation.LockFile(L"locked.txt");
  const RunningProgram program = installation.StartProgram(installation.PathOf(L"service.bin"));
  if (c.runOnceKey)
    installation.CreateKey(Root::CurrentUser, View::Default, kRunOnceKey);
  else
    installation.RemoveKey(Root::CurrentUser, View::Default, kRunOnceKey);
  installation.RemoveValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  const std::wstring temp =
      c.temp != nullptr ? JoinPath(installation.Scratch(), c.temp) : installation.TempFolder();
  installation.CreateFolder(temp);
  installation.WriteConfig(kGeneral + std::wstring(c.settings) + L"InstallDir=" + installation.Folder() +
                           L"\r\n[Messages]\r\n9=These files stay until the next start:\r\n[Files]\r\n0=" +
                           installation.PathOf(L"locked.txt") + L"\r\n1=" + installation.PathOf(L"gone.txt") +
                           L"\r\n2=" + program.Path() + L"\r\n[Folders]\r\n0=" + installation.Folder() +
                           L"\r\n");
  std::wstring script;
  std::optional<std::string> scriptWhenAsked;
  RunOptions options;
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  options.arguments = L"/T \"/LOG=" + log + L"\"";
  options.environment = {{L"TEMP", temp}, {L"TMP", temp}};
  options.answerer = [&](const Box& box) -> std::optional<int> {
    if (box.text.starts_with(L"These files")) {
      script = ownFolder ? installation.LeftoversScript() : JoinPath(temp, L"ZephList.bat");
      scriptWhenAsked = Machine::ReadBytes(script);
      return c.answer;
    }
    if (box.text == L"Restart required.") return kNo;
    return std::nullopt;
  };
  AtExit atExit;
  options.afterProgramExit = Observe(installation, atExit);
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), c.answer == kYes ? 2u : 1u) << Describe(result);
  ExpectQuestion(result.boxes[0], L"These files stay until the next start:\r\n\r\n" +
                                      installation.PathOf(L"locked.txt") + L"\r\n" + program.Path() +
                                      L"\r\n");
  if (c.answer == kYes) {
    const Box& restart = result.boxes[1];
    EXPECT_EQ(restart.owner, BoxOwner::MainWindow) << Describe(restart);
    EXPECT_EQ(restart.icon, BoxIcon::Warning) << Describe(restart);
    EXPECT_EQ(restart.title, kTitle) << Describe(restart);
    EXPECT_EQ(restart.text, L"Restart required.") << Describe(restart);
    EXPECT_EQ(restart.ButtonIds(), (std::vector<int>{kYes, kNo})) << Describe(restart);
    EXPECT_EQ(restart.defaultButton, kNo) << Describe(restart);
  }

  ASSERT_FALSE(script.empty()) << "no leftovers script";
  EXPECT_EQ(
      scriptWhenAsked.value_or("(none)"),
      Lines({AsideLine(installation.Folder(), scriptWhenAsked, 2),
             AsideLine(installation.Folder(), scriptWhenAsked, 3), L"rmdir " + Quoted(installation.Folder()),
             ownFolder ? FolderRemovalLine(ParentOf(script)) : L"del /q \"" + script}));
  EXPECT_TRUE(LoggedHeldOpen(log, installation.PathOf(L"locked.txt")))
      << Machine::ReadBytes(log).value_or("");
  // A script nothing would start is deleted again, its folder with it.
  const bool registered = c.answer == kYes && c.runOnceKey;
  EXPECT_EQ(Machine::FileExists(script), registered);
  // The self-removal script took its folder with it; the leftovers script's
  // stays with it until the next logon, unless refused.
  const bool folderKept = ownFolder && registered;
  EXPECT_EQ(installation.ScriptFolders(),
            folderKept ? std::vector<std::wstring>{ParentOf(script)} : std::vector<std::wstring>{});

  const auto value = Machine::ReadValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  if (c.runOnceData == nullptr) {
    EXPECT_FALSE(value.has_value()) << Describe(*value);
  } else {
    std::wstring psScript;
    for (wchar_t letter : script) psScript += letter == L'\'' ? std::wstring(L"''") : std::wstring(1, letter);
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring data = c.runOnceData;
    for (const auto& [placeholder, text] :
         {std::pair<std::wstring, std::wstring>{L"<script>", script},
          {L"<ps-script>", psScript},
          {L"<powershell>", JoinPath(system, L"WindowsPowerShell\\v1.0\\powershell.exe")}})
      if (const size_t at = data.find(placeholder); at != std::wstring::npos)
        data.replace(at, placeholder.size(), text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value->Text().value_or(L"(none)"), data);
  }
  EXPECT_EQ(Machine::KeyExists(Root::CurrentUser, View::Default, kRunOnceKey), c.runOnceKey);

  // The locked file keeps the folder; the rest of the self-removal happens.
  // The program was moved aside: its name is free the moment it has exited.
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"locked.txt")));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"gone.txt")));
  EXPECT_FALSE(atExit.program);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  EXPECT_FALSE(Machine::PathExists(JoinPath(temp, L"Uninstall.bat")));
  if (!registered) return;

  // The next logon.
  installation.UnlockFile(L"locked.txt");
  program.End();
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = JoinPath(system, L"cmd.exe");
  StartedProcess logon = StartProcess(cmd, Quoted(cmd) + L" /q /c " + Quoted(script), nullptr, system);
  ASSERT_EQ(WaitForSingleObject(logon.process.Get(), 30000), WAIT_OBJECT_0);
  // The program moved aside is gone; the file it could not move aside is
  // where it was, and keeps the folder, which the script removes only when
  // empty.
  EXPECT_EQ(Machine::FolderEntries(installation.Folder()), std::vector<std::wstring>{L"locked.txt"});
  EXPECT_FALSE(Machine::PathExists(script));
  // The script removes its folder last. Wine's cmd holds the script open to
  // its end, so that here the folder stays, empty; Windows' cmd reads the
  // script line by line, closing it in between, and the folder goes.
  for (const std::wstring& folder : installation.ScriptFolders())
    EXPECT_EQ(Machine::FolderEntries(folder), std::vector<std::wstring>{}) << Utf8(folder);
}

INSTANTIATE_TEST_SUITE_P(Completion, Leftovers, ::testing::ValuesIn(kLeftoversCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The question lists names while its list is shorter than 300 characters:
// paths of 150 characters (152 with the line break) give two names; the
// script deletes all of them (running programs under names without ".exe",
// moved aside, the run's first six; the program is the seventh).
// Runs a shown second stage and answers No to the leftovers question, which
// is its only box; `script` receives the leftovers script's path and
// `bytes` the script as it was then.
RunResult RunAnsweringTheLeftoversNo(const Installation& installation, std::wstring& script,
                                     std::optional<std::string>& bytes) {
  RunOptions options;
  options.arguments = L"/T";
  options.answerer = [&](const Box&) -> std::optional<int> {
    script = installation.LeftoversScript();
    bytes = Machine::ReadBytes(script);
    return kNo;
  };
  return RunUninstall(installation, options);
}

TEST(LeftoversQuestion, ListsNamesUpTo300CharactersAndTheScriptDeletesAll) {
  Installation installation;
  std::vector<std::wstring> locked;
  std::wstring files = L"[Files]\r\n";
  for (int i = 0; i < 6; ++i) {
    std::wstring path = installation.PathOf(L"file" + std::to_wstring(i) + L"-");
    if (path.size() > 146) throw HarnessError("the installation folder is too long for the paths");
    path += std::wstring(146 - path.size(), L'x') + L".bin";
    locked.push_back(installation.StartProgram(path).Path());
    files += std::to_wstring(i) + L"=" + path + L"\r\n";
  }
  installation.WriteConfig(kGeneral + std::wstring(L"[Messages]\r\n9=Stayed:\r\n") + files);
  std::wstring script;
  std::optional<std::string> scriptWhenAsked;
  const RunResult result = RunAnsweringTheLeftoversNo(installation, script, scriptWhenAsked);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectQuestion(result.boxes[0], L"Stayed:\r\n\r\n" + locked[0] + L"\r\n" + locked[1] + L"\r\n");
  std::vector<std::wstring> lines;
  for (int n = 1; n <= 7; ++n) lines.push_back(AsideLine(installation.Folder(), scriptWhenAsked, n));
  lines.push_back(FolderRemovalLine(ParentOf(script)));
  EXPECT_EQ(scriptWhenAsked.value_or("(none)"), Lines(lines));
}

// A silent run asks nothing: the script for the files that stayed is written
// and left where it was written, neither registered nor deleted. An elevated
// run's (every run under Wine) waits in a folder of its own in the Windows
// folder's Temp, where the system's clean-up of temporary files reaches it,
// not in ProgramData, which nothing cleans.
TEST(LeftoversScript, ASilentRunLeavesItUnregistered) {
  Installation installation;
  installation.WriteFile(L"locked.txt", L"x");
  installation.LockFile(L"locked.txt");
  installation.CreateKey(Root::CurrentUser, View::Default, kRunOnceKey);
  installation.RemoveValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallRestart=1\r\n[Files]\r\n0=") +
                           installation.PathOf(L"locked.txt") + L"\r\n");
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult result = RunUninstall(installation, L"/T /S \"/LOG=" + log + L"\"");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  const std::wstring script = installation.LeftoversScript();
  ASSERT_FALSE(script.empty()) << "no leftovers script";
  // The locked file could not be moved aside: no line names it, the log
  // says why.
  const std::optional<std::string> bytes = Machine::ReadBytes(script);
  EXPECT_EQ(bytes.value_or("(none)"),
            Lines({AsideLine(installation.Folder(), bytes, 2), FolderRemovalLine(ParentOf(script))}));
  EXPECT_TRUE(LoggedHeldOpen(log, installation.PathOf(L"locked.txt")))
      << Machine::ReadBytes(log).value_or("");
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{ParentOf(script)});
  EXPECT_TRUE(SameTextIgnoringCase(ParentOf(ParentOf(script)), WindowsTempFolder())) << Utf8(script);
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

// A second run of the same application before the next logon (files stayed
// in both): its script gets a RunOnce value of its own, so that the first
// run's script runs at the logon too and neither stays for good.
TEST(LeftoversScript, ASecondRunOfTheSameApplicationGetsARunOnceValueOfItsOwn) {
  const std::wstring second = std::wstring(kRunOnceValue) + L" (2)";
  const auto runAnsweringYes = [](Installation& installation) {
    installation.WriteFile(L"locked.txt", L"x");
    installation.LockFile(L"locked.txt");
    installation.WriteConfig(kGeneral + std::wstring(L"[Files]\r\n0=") + installation.PathOf(L"locked.txt") +
                             L"\r\n");
    RunOptions options;
    options.arguments = L"/T";
    options.answerer = [](const Box& box) -> std::optional<int> {
      if (box.text == L"Restart required.") return kNo;
      if (box.text.find(L"locked.txt") != std::wstring::npos) return kYes;
      return std::nullopt;
    };
    const RunResult result = RunUninstall(installation, options);
    EXPECT_EQ(result.exitCode, 0u) << Describe(result);
    return installation.LeftoversScript();
  };
  Installation first;
  first.CreateKey(Root::CurrentUser, View::Default, kRunOnceKey);
  // Whatever the values were, they are again after the test.
  for (const std::wstring& name : {std::wstring(kRunOnceValue), second}) {
    first.SetValue(Root::CurrentUser, View::Default, kRunOnceKey, name, RegValue::String(L"(none)"));
    first.RemoveValue(Root::CurrentUser, View::Default, kRunOnceKey, name);
  }
  const std::wstring firstScript = runAnsweringYes(first);
  Installation again;
  const std::wstring secondScript = runAnsweringYes(again);

  ASSERT_FALSE(firstScript.empty());
  ASSERT_FALSE(secondScript.empty());
  EXPECT_NE(ParentOf(firstScript), ParentOf(secondScript));
  EXPECT_TRUE(Machine::FileExists(firstScript));
  EXPECT_TRUE(Machine::FileExists(secondScript));
  const auto data = [](const std::wstring& name) {
    const auto value = Machine::ReadValue(Root::CurrentUser, View::Default, kRunOnceKey, name);
    return value ? value->Text().value_or(L"(none)") : L"(no value)";
  };
  EXPECT_NE(data(kRunOnceValue).find(firstScript), std::wstring::npos) << Utf8(data(kRunOnceValue));
  EXPECT_NE(data(second).find(secondScript), std::wstring::npos) << Utf8(data(second));
}

// "%" in a path is doubled in the script, where cmd reads "%%" as one "%".
// The question passes through the placeholders: "%n" in a name shows as a
// line break there. The file that stays is a running program (under a name
// without ".exe", so that the run does not end it) in a folder with the
// "%": the script names it by the name it was moved aside to in that folder.
struct PercentCase {
  const char* name;
  const wchar_t* folder;
  const wchar_t* inScript;  // the folder as the script names it
  const wchar_t* shown;     // the folder as the question shows it
};

void PrintTo(const PercentCase& c, std::ostream* out) { *out << c.name; }

const PercentCase kPercentCases[] = {
    {"APercentSign", L"100% done", L"100%% done", L"100% done"},
    {"APercentN", L"report%n2", L"report%%n2", L"report\r\n2"},
};

class LeftoverName : public ::testing::TestWithParam<PercentCase> {};

TEST_P(LeftoverName, HasItsPercentSignsDoubledInTheScript) {
  const PercentCase& c = GetParam();
  Installation installation;
  const RunningProgram program =
      installation.StartProgram(JoinPath(installation.PathOf(c.folder), L"service.bin"));
  const std::wstring locked = program.Path();
  installation.WriteConfig(kGeneral + std::wstring(L"[Files]\r\n0=") + locked + L"\r\n");
  std::wstring script;
  std::optional<std::string> scriptWhenAsked;
  const RunResult result = RunAnsweringTheLeftoversNo(installation, script, scriptWhenAsked);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectQuestion(result.boxes[0],
                 L"\r\n\r\n" + JoinPath(installation.PathOf(c.shown), L"service.bin") + L"\r\n");
  ASSERT_FALSE(script.empty()) << "no leftovers script";
  EXPECT_EQ(
      scriptWhenAsked.value_or("(none)"),
      Lines({AsideLine(installation.PathOf(c.inScript), scriptWhenAsked, 1),
             AsideLine(installation.Folder(), scriptWhenAsked, 2), FolderRemovalLine(ParentOf(script))}));
  EXPECT_FALSE(Machine::PathExists(script));
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  // After the No nothing stays under a name of the run's own: the program's
  // file has its name back (under Wine it is gone: Wine unlinks a running
  // program's file, which the run's first attempt opened to delete, when
  // the handle that moved it closes).
  for (const std::wstring& entry : Machine::FolderEntries(installation.PathOf(c.folder)))
    EXPECT_EQ(entry, L"service.bin");
}

INSTANTIATE_TEST_SUITE_P(LeftoversScript, LeftoverName, ::testing::ValuesIn(kPercentCases),
                         [](const auto& test) { return std::string(test.param.name); });

// UninstallRestart asks for the restart without any file left; No ends the
// run normally.
TEST(RestartQuestion, UninstallRestartAsksAfterTheClosingBox) {
  Installation installation;
  installation.WriteConfig(kGeneral +
                           std::wstring(L"UninstallRestart=1\r\n[Messages]\r\n5=Restart %s now?\r\n"));
  const RunResult result = RunUninstall(installation, L"/T", {kOk, kNo});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], kTitle);
  EXPECT_EQ(result.boxes[1].text, L"Restart Tool 2.0 now?") << Describe(result);
  EXPECT_EQ(result.boxes[1].icon, BoxIcon::Warning) << Describe(result);
  EXPECT_EQ(result.boxes[1].ButtonIds(), (std::vector<int>{kYes, kNo})) << Describe(result);
  EXPECT_EQ(result.boxes[1].defaultButton, kNo) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

// --- The configured address ------------------------------------------------------------------------

struct AddressCase {
  const char* name;
  bool leftover;
  std::vector<int> answers;
  bool opens;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

const AddressCase kAddressCases[] = {
    {"YesOpensIt", false, {kYes}, true},
    {"NoOpensNothing", false, {kNo}, false},
    {"AfterTheLeftoversQuestionAskedAlone", true, {kNo, kYes}, true},
};

class Address : public ::testing::TestWithParam<AddressCase> {};

// With [General] UninstallURL the closing box becomes a question: the success
// text, an empty line and [Messages] 3. After a leftovers question, [Messages]
// 3 is asked alone. The address here is a local program: it is started
// without waiting.
TEST_P(Address, TheQuestionDecidesWhetherItIsOpened) {
  const AddressCase& c = GetParam();
  Installation installation;
  const std::wstring browser = JoinPath(installation.Scratch(), L"browser.exe");
  installation.InstallCommandProgram(browser);
  std::wstring config =
      kGeneral + std::wstring(L"UninstallURL=") + browser + L"\r\n[Messages]\r\n3=Tell us why you left?\r\n";
  if (c.leftover) {
    installation.WriteFile(L"locked.txt", L"x");
    installation.LockFile(L"locked.txt");
    config += L"[Files]\r\n0=" + installation.PathOf(L"locked.txt") + L"\r\n";
  }
  installation.WriteConfig(config);
  const RunResult result =
      RunUninstall(installation, L"/T", std::deque<int>(c.answers.begin(), c.answers.end()));

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), c.answers.size()) << Describe(result);
  if (c.leftover) {
    ExpectQuestion(result.boxes[0], L"\r\n\r\n" + installation.PathOf(L"locked.txt") + L"\r\n");
    ExpectQuestion(result.boxes[1], L"Tell us why you left?");
  } else {
    ExpectQuestion(result.boxes[0], std::wstring(kSuccessText) + L"\r\n\r\nTell us why you left?");
  }
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), c.opens ? 1u : 0u);
  if (c.opens) {
    EXPECT_TRUE(SameTextIgnoringCase(starts[0].program, browser)) << Utf8(starts[0].program);
  }
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

INSTANTIATE_TEST_SUITE_P(Completion, Address, ::testing::ValuesIn(kAddressCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A [Files] entry written as a relative path names a file in the program's
// current folder; the leftovers script runs at logon in another folder,
// where the same text would name another file, so it gets no line there.
TEST(LeftoversScript, ARelativeEntryThatStayedGetsNoLine) {
  Installation installation;
  installation.WriteFile(L"held.txt", L"x");
  installation.LockFile(L"held.txt");
  installation.WriteConfig(kGeneral + std::wstring(L"[Files]\r\n0=held.txt\r\n"));
  RunOptions options;
  options.arguments = L"/T /S";
  options.workingFolder = installation.Folder();
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"held.txt")));
  const std::wstring script = installation.LeftoversScript();
  ASSERT_FALSE(script.empty()) << "no leftovers script";
  const std::optional<std::string> bytes = Machine::ReadBytes(script);
  EXPECT_EQ(bytes.value_or("(none)"),
            Lines({AsideLine(installation.Folder(), bytes, 1), FolderRemovalLine(ParentOf(script))}));
}

}  // namespace
}  // namespace e2e

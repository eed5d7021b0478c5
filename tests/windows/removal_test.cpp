// The removal run by the second stage: deleting the listed files with the
// progress bar, getting past read-only files and running programs, closing
// the running application, and entries that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <ostream>
#include <utility>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
// The application title, which titles the boxes of the removal: the default
// of [Messages] 0, "Uninstall %s".
constexpr wchar_t kTitle[] = L"Uninstall Tool 2.0";
// The question about a running program; "%s" in either letter case is the
// program's name.
constexpr wchar_t kRunningQuestion[] = L"4=%s is running. Close %S?\r\n";

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// A [Files] section with its keys in the order given.
std::wstring FilesSection(const Entries& entries) {
  std::wstring section = L"[Files]\r\n";
  for (const auto& [key, value] : entries) section += key + L"=" + value + L"\r\n";
  return section;
}

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

bool Silent(std::wstring_view arguments) { return arguments.find(L"/S") != std::wstring_view::npos; }

std::string NameOfMode(std::wstring_view arguments) { return Silent(arguments) ? "Silent" : "Shown"; }

// The positions the bar was set to during the run, in order.
std::vector<int> ProgressOf(const RunResult& result) {
  if (result.forms.size() != 1) {
    ADD_FAILURE() << "expected one main window\n" << Describe(result);
    return {};
  }
  return result.forms.front().progress;
}

// The question about a running program: owned by the main window, titled
// with the application title, Abort/Retry/Ignore with Retry the default.
void ExpectRunningQuestion(const RunResult& result, const Box& box, const std::wstring& text,
                           const std::wstring& title = kTitle) {
  EXPECT_EQ(box.processId, result.processes.front().processId) << Describe(box);
  EXPECT_EQ(box.owner, BoxOwner::MainWindow) << Describe(box);
  EXPECT_EQ(box.title, title);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.ButtonIds(), (std::vector<int>{kAbort, kRetry, kIgnore})) << Describe(box);
  EXPECT_EQ(box.defaultButton, kRetry) << Describe(box);
}

// Ends a program the way another program (or the user) would.
void EndProgram(const RunningProgram& program, DWORD exitCode) {
  UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, program.ProcessId()));
  if (!process || !TerminateProcess(process.Get(), exitCode)) FailWithLastError(L"end " + program.Path());
  if (!program.WaitForExit(10000)) throw HarnessError("the program did not end: " + Utf8(program.Path()));
}

// A path of exactly `length` characters below `folder`: folders of 100
// characters, then a file name that makes up the rest.
std::wstring PathOfLength(const std::wstring& folder, size_t length) {
  if (length < folder.size() + 10) throw HarnessError("the installation folder is too long for the path");
  std::wstring path = folder;
  while (length - path.size() > 121) path += L"\\" + std::wstring(100, L'd');
  const size_t nameLength = length - path.size() - 1;
  return path + L"\\" + std::wstring(nameLength - 4, L'f') + L".txt";
}

const wchar_t* const kModes[] = {L"/T", L"/T /S"};

// --- Deleting the listed files --------------------------------------------------------

class FileRemoval : public ::testing::TestWithParam<const wchar_t*> {};

// Keys 0 to 7 with gaps: the bound is 7, so each entry that is deleted moves
// the bar to index * 100 / 8, rounded half to even (12.5 gives 12, 87.5 88).
// Skipped entries (a missing file, the program's own files) do not move it.
// The program's own files are still there when it exits; the script it
// leaves behind deletes them afterwards.
TEST_P(FileRemoval, DeletesTheListedFilesAndKeepsItsOwn) {
  Installation installation;
  installation.WriteFile(L"plain.txt", L"x");
  installation.WriteFile(L"read-only.txt", L"x", Encoding::Ansi, FILE_ATTRIBUTE_READONLY);
  installation.WriteFile(L"data\\Uninstall notes.txt", L"x");
  installation.WriteFile(L"last.txt", L"x");
  installation.WriteFile(L"unlisted.txt", L"x");
  installation.WriteConfig(kGeneral + FilesSection({
                                          {L"0", installation.PathOf(L"plain.txt")},
                                          {L"1", installation.PathOf(L"read-only.txt")},
                                          // Its own files, written in another ASCII letter case.
                                          {L"2", AsciiUpper(installation.ProgramPath())},
                                          {L"3", installation.PathOf(L"missing.txt")},
                                          // "Uninstall" in the name alone does not keep a file.
                                          {L"4", installation.PathOf(L"data\\Uninstall notes.txt")},
                                          {L"5", installation.ConfigPath()},
                                          {L"7", installation.PathOf(L"last.txt")},
                                      }));
  RunOptions options;
  options.arguments = GetParam();
  if (!Silent(options.arguments)) options.answers = {kOk};
  bool ownFilesAtExit = false;
  options.afterProgramExit = [&] {
    // Both were moved aside for the script: their names are free.
    ownFilesAtExit =
        !Machine::PathExists(installation.ProgramPath()) && !Machine::PathExists(installation.ConfigPath());
  };
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  if (Silent(options.arguments)) {
    EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  } else {
    ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
    ExpectSuccessBox(result.boxes[0], kTitle);
  }
  for (const wchar_t* gone : {L"plain.txt", L"read-only.txt", L"data\\Uninstall notes.txt", L"last.txt"})
    EXPECT_FALSE(Machine::PathExists(installation.PathOf(gone))) << Utf8(gone);
  EXPECT_TRUE(ownFilesAtExit);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"unlisted.txt")));
  EXPECT_TRUE(Machine::FolderExists(installation.PathOf(L"data")));
  EXPECT_EQ(ProgressOf(result), (std::vector<int>{0, 12, 50, 88, 100})) << Describe(result);
}

INSTANTIATE_TEST_SUITE_P(Removal, FileRemoval, ::testing::ValuesIn(kModes),
                         [](const auto& test) { return NameOfMode(test.param); });

// The last key of a list decides its bound. Walking every index up to a
// bound of 2147483647 would keep the run going for hours; the keys that are
// there are walked, and the run ends as any other.
TEST(HugeListBound, TheKeysThatAreThereAreWalkedAndTheRunEnds) {
  Installation installation;
  for (const wchar_t* name : {L"first.txt", L"last.txt", L"first\\x.txt"}) installation.WriteFile(name, L"x");
  installation.CreateFolder(installation.PathOf(L"last"));
  const std::wstring huge = L"2147483647=";
  installation.WriteConfig(std::wstring(kGeneral) +
                           FilesSection({{L"0", installation.PathOf(L"first.txt")},
                                         {L"2147483647", installation.PathOf(L"last.txt")}}) +
                           L"[Fonts]\r\n0=" + installation.PathOf(L"none.ttf") + L"\r\n" + huge +
                           installation.PathOf(L"none.ttf") + L"\r\n[Folders]\r\n0=" +
                           installation.PathOf(L"first") + L"\r\n" + huge + installation.PathOf(L"last") +
                           L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  for (const wchar_t* gone : {L"first.txt", L"last.txt", L"last"})
    EXPECT_FALSE(Machine::PathExists(installation.PathOf(gone))) << Utf8(gone);
  // Not empty: it stays.
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"first\\x.txt")));
}

// A file that another program holds open cannot be deleted: it stays, nobody
// is asked about it during the walk (it is no running program of that name),
// and the walk goes on. At the end the user is told which files stayed.
TEST(FileRemovalLocked, AFileHeldOpenStaysAndTheWalkGoesOn) {
  Installation installation;
  installation.WriteFile(L"locked.txt", L"x");
  installation.WriteFile(L"locked.exe", L"x");
  installation.WriteFile(L"after.txt", L"x");
  installation.LockFile(L"locked.txt", 0);
  installation.LockFile(L"locked.exe", FILE_SHARE_READ);
  installation.WriteConfig(kGeneral + std::wstring(L"[Messages]\r\n") + kRunningQuestion +
                           FilesSection({
                               {L"0", installation.PathOf(L"locked.txt")},
                               {L"1", installation.PathOf(L"locked.exe")},
                               {L"2", installation.PathOf(L"after.txt")},
                           }));
  const RunResult result = RunUninstall(installation, L"/T", {kNo});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  EXPECT_EQ(result.boxes[0].text, L"\r\n\r\n" + installation.PathOf(L"locked.txt") + L"\r\n" +
                                      installation.PathOf(L"locked.exe") + L"\r\n")
      << Describe(result);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"locked.txt")));
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"locked.exe")));
  // Refused, the script that would delete them at the next logon is deleted,
  // with the folder it had to itself.
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"after.txt")));
  EXPECT_EQ(ProgressOf(result), (std::vector<int>{0, 33, 67, 100})) << Describe(result);
}

// --- A listed program that is running ---------------------------------------------------

// [Files] lists a file before the running program and one after it.
class RunningFile : public ::testing::Test {
 protected:
  RunningFile() : program_(installation_.StartProgram(L"bin\\Tool.exe")) {
    installation_.WriteFile(L"before.txt", L"x");
    installation_.WriteFile(L"after.txt", L"x");
    installation_.WriteConfig(kGeneral + std::wstring(L"[Messages]\r\n") + kRunningQuestion +
                              FilesSection({
                                  {L"0", installation_.PathOf(L"before.txt")},
                                  {L"1", program_.Path()},
                                  {L"2", installation_.PathOf(L"after.txt")},
                              }));
  }

  void ExpectEveryFileGone() const {
    EXPECT_FALSE(Machine::PathExists(installation_.PathOf(L"before.txt")));
    EXPECT_FALSE(Machine::PathExists(program_.Path()));
    EXPECT_FALSE(Machine::PathExists(installation_.PathOf(L"after.txt")));
  }

  // The program was ended with exit code `code`: 0 when the uninstaller
  // ended it.
  void ExpectEndedWith(DWORD code) const {
    ASSERT_TRUE(program_.WaitForExit(10000)) << "the program still runs";
    EXPECT_EQ(program_.ExitCode(), code);
  }

  // The question names the file and comes up while the bar stands at the
  // program's entry: index 1 of bound 2.
  void ExpectQuestion(const RunResult& result, const Box& box) const {
    ExpectRunningQuestion(result, box, L"Tool.exe is running. Close Tool.exe?");
    EXPECT_EQ(box.mainProgress, 33) << Describe(box);
  }

  Installation installation_;
  RunningProgram program_;
};

TEST_F(RunningFile, IgnoreEndsTheProgramAndDeletesItsFile) {
  const RunResult result = RunUninstall(installation_, L"/T", {kIgnore, kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectQuestion(result, result.boxes.front());
  ExpectSuccessBox(result.boxes[1], kTitle);
  ExpectEndedWith(0);
  ExpectEveryFileGone();
  EXPECT_EQ(ProgressOf(result), (std::vector<int>{0, 33, 67, 100})) << Describe(result);
}

// The user, or another program, asks the window to close while the question
// is open. The request is ignored: the answer counts, and the run goes on to
// its closing box, which is still shown and answered.
TEST_F(RunningFile, ACloseRequestWhileTheQuestionIsOpenIsIgnored) {
  RunOptions options;
  options.arguments = L"/T";
  options.answerer = [](const Box& box) -> std::optional<int> {
    if (box.text == kSuccessText) return kOk;
    if (box.text != L"Tool.exe is running. Close Tool.exe?") return std::nullopt;
    PostToMainWindow(box, WM_CLOSE);
    return kIgnore;
  };
  const RunResult result = RunUninstall(installation_, options);

  EXPECT_FALSE(result.timedOut) << Describe(result);
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectQuestion(result, result.boxes.front());
  ExpectSuccessBox(result.boxes[1], kTitle);
  ExpectEndedWith(0);
  ExpectEveryFileGone();
}

TEST_F(RunningFile, RetryWhileItRunsAsksAgain) {
  const RunResult result = RunUninstall(installation_, L"/T", {kRetry, kRetry, kIgnore, kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 4u) << Describe(result);
  for (size_t i = 0; i < 3; ++i) ExpectQuestion(result, result.boxes[i]);
  ExpectSuccessBox(result.boxes[3], kTitle);
  ExpectEndedWith(0);
  ExpectEveryFileGone();
}

TEST_F(RunningFile, RetryAfterTheProgramWasClosedDeletesWithoutAnotherQuestion) {
  RunOptions options;
  options.arguments = L"/T";
  // The user closes the program while the question is open, then retries.
  options.answerer = [this](const Box& box) -> std::optional<int> {
    if (box.text == kSuccessText) return kOk;
    EndProgram(program_, 7);
    return kRetry;
  };
  const RunResult result = RunUninstall(installation_, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectQuestion(result, result.boxes.front());
  ExpectSuccessBox(result.boxes[1], kTitle);
  ExpectEndedWith(7);
  ExpectEveryFileGone();
}

TEST_F(RunningFile, AbortEndsTheRunWithCode1AndRemovesNothingFurther) {
  const RunResult result = RunUninstall(installation_, L"/T", {kAbort});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectQuestion(result, result.boxes.front());
  EXPECT_TRUE(program_.Running());
  EXPECT_FALSE(Machine::PathExists(installation_.PathOf(L"before.txt")));
  EXPECT_TRUE(Machine::FileExists(program_.Path()));
  EXPECT_TRUE(Machine::FileExists(installation_.PathOf(L"after.txt")));
  // No later phase ran: the bar never reached the end.
  EXPECT_EQ(ProgressOf(result), (std::vector<int>{0, 33})) << Describe(result);
}

TEST_F(RunningFile, SilentEndsTheProgramWithoutAsking) {
  const RunResult result = RunUninstall(installation_, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  ExpectEndedWith(0);
  ExpectEveryFileGone();
}

// Wine's ntdll tells its version; Windows' has no such function.
bool RunsUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Only programs ending in ".exe" are asked about; another running program
// file (a screen saver) gets its attempts and stays, and is reported at the
// end as a file that stayed.
TEST(FileRemovalRunning, AProgramWithAnotherExtensionIsNotAskedAbout) {
  Installation installation;
  const RunningProgram program = installation.StartProgram(L"Tool.scr");
  installation.WriteConfig(kGeneral + std::wstring(L"[Messages]\r\n") + kRunningQuestion +
                           FilesSection({{L"0", program.Path()}}));
  const RunResult result = RunUninstall(installation, L"/T", {kNo});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  EXPECT_EQ(result.boxes[0].text, L"\r\n\r\n" + program.Path() + L"\r\n") << Describe(result);
  EXPECT_TRUE(program.Running());
  // Moved aside for the leftovers script and, after the No, given its name
  // back. (Under Wine the file is gone instead: Wine unlinks a running
  // program's file, which the run's first attempt opened to delete through
  // its handle, when the later handle that renames it closes; Windows never
  // deletes a running program's file.)
  EXPECT_TRUE(Machine::FileExists(program.Path()) || RunsUnderWine());
}

// --- Closing the running application ------------------------------------------------------

// The main program runs from the installation folder; [Files] lists only a
// readme, so that the question cannot come from the file phase.
class RunningApplication : public ::testing::Test {
 protected:
  RunningApplication() : program_(installation_.StartProgram(L"DemoMain.exe")) {
    installation_.WriteFile(L"readme.txt", L"x");
    installation_.WriteConfig(
        L"[General]\r\nAppName=Demo Tool\r\nAppVersion=2.0\r\nCloseMainExe=1\r\nMainExe=" + program_.Path() +
        L"\r\n[Messages]\r\n" + kRunningQuestion +
        FilesSection({{L"0", installation_.PathOf(L"readme.txt")}}));
  }

  // The question comes first; a run that goes on ends with the closing box.
  void ExpectQuestion(const RunResult& result, size_t boxes = 1) const {
    ASSERT_EQ(result.boxes.size(), boxes) << Describe(result);
    const Box& box = result.boxes.front();
    ExpectRunningQuestion(result, box, L"Demo Tool is running. Close Demo Tool?", L"Uninstall Demo Tool 2.0");
    // Asked before anything is removed.
    EXPECT_EQ(box.mainProgress, 0) << Describe(box);
  }

  Installation installation_;
  RunningProgram program_;
};

TEST_F(RunningApplication, SilentEndsItWithoutAsking) {
  const RunResult result = RunUninstall(installation_, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  ASSERT_TRUE(program_.WaitForExit(10000)) << "the application still runs";
  EXPECT_EQ(program_.ExitCode(), 0u);
  EXPECT_FALSE(Machine::PathExists(installation_.PathOf(L"readme.txt")));
}

TEST_F(RunningApplication, IgnoreEndsItAndTheRemovalGoesOn) {
  const RunResult result = RunUninstall(installation_, L"/T", {kIgnore, kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ExpectQuestion(result, 2);
  ExpectSuccessBox(result.boxes.back(), L"Uninstall Demo Tool 2.0");
  ASSERT_TRUE(program_.WaitForExit(10000)) << "the application still runs";
  EXPECT_EQ(program_.ExitCode(), 0u);
  EXPECT_FALSE(Machine::PathExists(installation_.PathOf(L"readme.txt")));
  EXPECT_EQ(ProgressOf(result).back(), 100) << Describe(result);
}

TEST_F(RunningApplication, AbortLeavesItRunningAndRemovesNothing) {
  const RunResult result = RunUninstall(installation_, L"/T", {kAbort});

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ExpectQuestion(result);
  EXPECT_TRUE(program_.Running());
  EXPECT_TRUE(Machine::FileExists(installation_.PathOf(L"readme.txt")));
  const std::vector<int> progress = ProgressOf(result);
  EXPECT_TRUE(std::find(progress.begin(), progress.end(), 100) == progress.end()) << Describe(result);
}

// The further program is found by its file name alone, from any folder.
struct FurtherProgramCase {
  const char* name;
  const wchar_t* settings;  // [General] lines
  std::deque<int> answers;
  const wchar_t* question;  // nullptr: ended without a question
};

void PrintTo(const FurtherProgramCase& c, std::ostream* out) { *out << c.name; }

const FurtherProgramCase kFurtherPrograms[] = {
    {"ForceCloseApp", L"CloseApp=Helper Tray.exe\r\nForceCloseApp=1\r\n", {}, nullptr},
    {"CloseAppName",
     L"CloseApp=Helper Tray.exe\r\nCloseAppName=Tray\r\n",
     {kIgnore},
     L"Tray is running. Close Tray?"},
    {"NameIsThePathWhenUnnamed",
     L"CloseApp=Helper Tray.exe\r\nCloseAppName=\r\n",
     {kIgnore},
     L"Helper Tray.exe is running. Close Helper Tray.exe?"},
};

class FurtherProgram : public ::testing::TestWithParam<FurtherProgramCase> {};

TEST_P(FurtherProgram, IsEndedAfterTheAnswer) {
  const FurtherProgramCase& c = GetParam();
  Installation installation;
  const RunningProgram program = installation.StartProgram(L"elsewhere\\Helper Tray.exe");
  installation.WriteConfig(kGeneral + std::wstring(c.settings) + L"[Messages]\r\n" + kRunningQuestion);
  std::deque<int> answers = c.answers;
  answers.push_back(kOk);
  const RunResult result = RunUninstall(installation, L"/T", answers);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), answers.size()) << Describe(result);
  if (c.question != nullptr) ExpectRunningQuestion(result, result.boxes.front(), c.question);
  ExpectSuccessBox(result.boxes.back(), kTitle);
  ASSERT_TRUE(program.WaitForExit(10000)) << "the program still runs";
  EXPECT_EQ(program.ExitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Removal, FurtherProgram, ::testing::ValuesIn(kFurtherPrograms),
                         [](const auto& test) { return std::string(test.param.name); });

// --- The settings-removal command -------------------------------------------------------------

// The command runs through the system's cmd.exe after the files, started by
// the shell and waited for in either way; unless silent the user is asked
// first, and a reinstall never runs it.
struct SettingsCase {
  const char* name;
  const wchar_t* arguments;
  const wchar_t* waitForObject;
  std::deque<int> answers;
  bool runs;
  // The command's exit code: 259 is the code Windows reports for a program
  // that still runs, and a program that ends with it must not be waited
  // for forever.
  const wchar_t* exitCode = L"3";
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

const SettingsCase kSettingsCases[] = {
    {"SilentBlockingWait", L"/T /S", L"1", {}, true},
    {"SilentWaitProcessingMessages", L"/T /S", L"0", {}, true},
    {"WaitProcessingMessagesExitCode259", L"/T /S", L"0", {}, true, L"259"},
    {"Yes", L"/T", L"0", {kYes}, true},
    {"No", L"/T", L"1", {kNo}, false},
    {"Reinstall", L"/T /R", L"1", {}, false},
};

class SettingsCommand : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsCommand, RunsThroughCmdAfterTheFiles) {
  const SettingsCase& c = GetParam();
  Installation installation;
  // A path without blanks: cmd.exe is handed the command as written.
  const std::wstring command = installation.PathOf(L"settings-remover.exe");
  ASSERT_EQ(command.find(L' '), std::wstring::npos) << Utf8(command);
  installation.InstallCommandProgram(command);
  installation.WriteConfig(kGeneral + std::wstring(L"WaitForObject=") + c.waitForObject +
                           L"\r\nUninstallSettingsCommand=  " + command +
                           L" --settings <AppName>  \r\n[Messages]\r\n7=Remove the settings of %s?\r\n");
  RunOptions options;
  options.arguments = c.arguments;
  options.answers = c.answers;
  // A shown run ends with the closing box.
  if (!Silent(c.arguments)) options.answers.push_back(kOk);
  const std::wstring probe = JoinPath(installation.Scratch(), L"probe.txt");
  // The command gives the program a moment to settle into its wait, then
  // asks its window for an answer.
  options.environment = {{L"E2E_EXIT_CODE", c.exitCode}, {L"E2E_SLEEP_MS", L"1000"}, {L"E2E_PROBE", probe}};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_FALSE(result.timedOut) << Describe(result);
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), c.answers.size() + (Silent(c.arguments) ? 0 : 1)) << Describe(result);
  if (!Silent(c.arguments)) ExpectSuccessBox(result.boxes.back(), kTitle);
  for (size_t i = 0; i < c.answers.size(); ++i) {
    const Box& box = result.boxes[i];
    EXPECT_EQ(box.owner, BoxOwner::MainWindow) << Describe(box);
    EXPECT_EQ(box.title, kTitle);
    EXPECT_EQ(box.text, L"Remove the settings of Tool 2.0?");
    EXPECT_EQ(box.ButtonIds(), (std::vector<int>{kYes, kNo})) << Describe(box);
    EXPECT_EQ(box.defaultButton, kNo) << Describe(box);
  }
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  if (!c.runs) {
    EXPECT_TRUE(starts.empty());
    return;
  }
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(starts[0].program, command)) << Utf8(starts[0].program);
  const auto probed = Machine::ReadBytes(probe);
  ASSERT_TRUE(probed.has_value());
  // A message another program sends the window is answered in either wait.
  EXPECT_EQ("answers\r\n", std::string(probed->begin(), probed->end()));
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" --settings Tool")) << Utf8(starts[0].commandLine);
  // One cmd.exe for the command, one for the self-removal script.
  EXPECT_EQ(std::count_if(result.processes.begin(), result.processes.end(),
                          [](const ProcessRecord& process) {
                            return SameTextIgnoringCase(process.exeName, L"cmd.exe");
                          }),
            2)
      << Describe(result);
}

INSTANTIATE_TEST_SUITE_P(Removal, SettingsCommand, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Entries that cannot be used ------------------------------------------------------------

// An empty entry, a folder and a folder with a trailing backslash are passed
// over without moving the bar; a relative path is taken from the program's
// current folder (here the test's scratch folder), not from the installation
// folder.
TEST(FileRemovalEntries, UnusableEntriesArePassedOver) {
  Installation installation;
  installation.WriteFile(L"folder\\inside.txt", L"x");
  installation.WriteFile(L"relative.txt", L"in the installation folder");
  installation.WriteFile(JoinPath(installation.Scratch(), L"relative.txt"), L"in the current folder");
  installation.WriteFile(L"after.txt", L"x");
  installation.WriteConfig(kGeneral + FilesSection({
                                          {L"0", L""},
                                          {L"1", installation.PathOf(L"folder")},
                                          {L"2", installation.PathOf(L"folder") + L"\\"},
                                          {L"3", L"relative.txt"},
                                          {L"4", installation.PathOf(L"after.txt")},
                                      }));
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], kTitle);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"folder\\inside.txt")));
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"relative.txt")));
  EXPECT_FALSE(Machine::PathExists(JoinPath(installation.Scratch(), L"relative.txt")));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"after.txt")));
  EXPECT_EQ(ProgressOf(result), (std::vector<int>{0, 60, 80, 100})) << Describe(result);
}

// The last key is no number: the bound is the number of keys minus one, so
// keys 0 to 3 are read and key 5 is not.
TEST(FileRemovalEntries, ALastKeyThatIsNoNumberBoundsTheListByTheKeyCount) {
  Installation installation;
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"}) installation.WriteFile(name, L"x");
  installation.WriteConfig(kGeneral + FilesSection({
                                          {L"0", installation.PathOf(L"a.txt")},
                                          {L"2", installation.PathOf(L"b.txt")},
                                          {L"5", installation.PathOf(L"c.txt")},
                                          {L"note", installation.PathOf(L"d.txt")},
                                      }));
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"a.txt")));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"b.txt")));
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"c.txt")));
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"d.txt")));
  EXPECT_EQ(ProgressOf(result), (std::vector<int>{0, 50, 100})) << Describe(result);
}

// 259 characters is the longest path that needs no long-path form. Wine's
// file calls also take longer paths without it, so here the longer cases show
// that such a path is deleted; that the prefix is used shows over the
// simulated Windows, which refuses them as Windows does.
class LongFilePath : public ::testing::TestWithParam<size_t> {};

TEST_P(LongFilePath, IsDeleted) {
  Installation installation;
  const std::wstring path = PathOfLength(installation.Folder(), GetParam());
  ASSERT_EQ(path.size(), GetParam());
  installation.WriteFile(path, L"x");
  installation.WriteConfig(kGeneral + FilesSection({{L"0", path}}));
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(path));
  EXPECT_TRUE(Machine::FolderExists(ParentOf(path)));
}

INSTANTIATE_TEST_SUITE_P(Removal, LongFilePath, ::testing::Values(size_t{259}, size_t{260}, size_t{300}),
                         [](const auto& test) { return std::to_string(test.param); });

// Names with letters that no single-byte code page holds, in a configuration
// written in UTF-8 or UTF-16.
class UnicodeFileName : public ::testing::TestWithParam<Encoding> {};

TEST_P(UnicodeFileName, IsDeleted) {
  Installation installation;
  const std::wstring listed =
      installation.PathOf(L"\u0394 data\\\u03a9mega \u0444\u0430\u0439\u043b \u6587.txt");
  const std::wstring unlisted = installation.PathOf(L"\u0394 data\\\u03a9mega.txt");
  installation.WriteFile(listed, L"x");
  installation.WriteFile(unlisted, L"x");
  installation.WriteConfig(kGeneral + FilesSection({{L"0", listed}}), GetParam());
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(listed));
  EXPECT_TRUE(Machine::FileExists(unlisted));
}

INSTANTIATE_TEST_SUITE_P(Removal, UnicodeFileName,
                         ::testing::Values(Encoding::Utf8Bom, Encoding::Utf16LeBom, Encoding::Utf16BeBom),
                         [](const auto& test) { return std::string(EncodingName(test.param)); });

}  // namespace
}  // namespace e2e

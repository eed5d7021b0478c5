// The first stage's question and relaunch, and command entries run by the
// real program: programs waited for, conditions on their exit codes,
// questions, the current folder, stop requests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
constexpr wchar_t kCaption[] = L"Uninstall Tool 2.0";

// A command entry of five fields.
std::wstring Entry(const std::wstring& path, const std::wstring& parameters,
                   const std::wstring& show = L"NORMAL", const std::wstring& wait = L"NO") {
  return path + L"*?" + parameters + L"*?" + show + L"*?" + wait + L"*?NO";
}

// Boxes of the first stage and of command entries: no owner, the window's
// caption as title.
void ExpectCommandBox(const Box& box, const std::wstring& text, const std::vector<int>& buttons) {
  EXPECT_EQ(box.owner, BoxOwner::None) << Describe(box);
  EXPECT_EQ(box.title, kCaption) << Describe(box);
  EXPECT_EQ(box.text, text) << Describe(box);
  EXPECT_EQ(box.ButtonIds(), buttons) << Describe(box);
}

}  // namespace

// --- First stage ------------------------------------------------------------------------------

TEST(FirstStage, NoEndsWith1AndStartsNothing) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"[Files]\r\n0=") + installation.PathOf(L"data.txt") +
                           L"\r\n");
  RunOptions options;
  options.answers = {kNo};
  options.waitFor = WaitFor::ProgramCopies;
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectCommandBox(result.boxes[0], L"Uninstall Tool 2.0?", {kYes, kNo});
  EXPECT_EQ(result.boxes[0].defaultButton, kNo) << Describe(result.boxes[0]);
  EXPECT_TRUE(result.CopyExitCodes().empty()) << Describe(result);
  EXPECT_FALSE(result.AnyFormVisible()) << Describe(result);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"data.txt")));
}

// Yes: the first copy runs the start commands, starts a second copy with
// "/T" and ends with 0; the second copy removes the listed files and ends
// with its closing box. Under Wine
// the "runas" request starts the copy with the same rights, which hold the
// Administrators group: the second copy's rights check lets it run.
TEST(FirstStage, YesStartsTheSecondCopyWhichRemovesTheFiles) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  const std::wstring command = installation.PathOf(L"start-command.exe");
  installation.InstallCommandProgram(command);
  installation.WriteConfig(kGeneral + std::wstring(L"Admin=1\r\n[ExecAtUninstallStart]\r\n0=") +
                           Entry(command, L"--at-start", L"HIDE", L"YES") + L"\r\n[Files]\r\n0=" +
                           installation.PathOf(L"data.txt") + L"\r\n");
  RunOptions options;
  options.answers = {kYes, kOk};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_FALSE(result.timedOut) << Describe(result);
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectCommandBox(result.boxes[0], L"Uninstall Tool 2.0?", {kYes, kNo});
  ExpectSuccessBox(result.boxes[1], kCaption);
  EXPECT_NE(result.boxes[1].processId, result.processes.front().processId) << Describe(result);
  const auto copies = result.CopyExitCodes();
  ASSERT_EQ(copies.size(), 1u) << Describe(result);
  EXPECT_EQ(copies[0].value_or(99), 0u) << Describe(result);
  EXPECT_FALSE(Machine::FileExists(installation.PathOf(L"data.txt")));

  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" --at-start")) << Utf8(starts[0].commandLine);
}

// --- Command entries of the second stage ---------------------------------------------------------

// A program waited for ends with 3; the next entry's condition on its exit
// code asks to stop: the warning shows and the run ends with 1 before
// anything is removed.
TEST(CommandEntries, AnExitCodeConditionStopsTheRunBeforeTheRemoval) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  const std::wstring command = installation.PathOf(L"check.exe");
  installation.InstallCommandProgram(command);
  installation.WriteConfig(
      kGeneral + std::wstring(L"[ExecBeforeUninstall]\r\n0=") + Entry(command, L"--check", L"HIDE", L"YES") +
      L"\r\n1=" + Entry(L"IF <ExitCode>=3", L"HALT(Cannot remove Tool: code <ExitCode>.)") + L"\r\n2=" +
      Entry(command, L"--never") + L"\r\n[Files]\r\n0=" + installation.PathOf(L"data.txt") + L"\r\n");
  RunOptions options;
  options.arguments = L"/T";
  options.answers = {kOk};
  options.environment = {{L"E2E_EXIT_CODE", L"3"}};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectCommandBox(result.boxes[0], L"Cannot remove Tool: code 3.", {kOk});
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"data.txt")));
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u) << "the entry after the stop never runs";
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" --check")) << Utf8(starts[0].commandLine);
}

// A question whose Yes runs a command line with parameters, waited for.
TEST(CommandEntries, AQuestionsYesRunsItsCommandLine) {
  Installation installation;
  const std::wstring command = installation.PathOf(L"settings.exe");
  installation.InstallCommandProgram(command);
  installation.WriteConfig(kGeneral + std::wstring(L"[ExecBeforeUninstall]\r\n0=") +
                           Entry(L"IFMSG(Remove the settings of <AppName>?)",
                                 command + L" /settings \"<AppName>\"", L"NORMAL", L"YES") +
                           L"\r\n1=" + Entry(L"IF <ExitCode>=0", L"MSG(Settings removed.)") + L"\r\n");
  RunOptions options;
  options.arguments = L"/T";
  options.answers = {kYes, kOk, kOk};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 3u) << Describe(result);
  ExpectCommandBox(result.boxes[0], L"Remove the settings of Tool?", {kYes, kNo});
  ExpectCommandBox(result.boxes[1], L"Settings removed.", {kOk});
  ExpectSuccessBox(result.boxes[2], kCaption);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(starts[0].program, command)) << Utf8(starts[0].program);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" /settings \"Tool\"")) << Utf8(starts[0].commandLine);
}

// "SetCurrentDir" makes a later relative program name point into that folder.
TEST(CommandEntries, SetCurrentDirThenARelativeProgram) {
  Installation installation;
  const std::wstring folder = installation.PathOf(L"bin");
  installation.InstallCommandProgram(JoinPath(folder, L"remover.exe"));
  installation.WriteConfig(kGeneral + std::wstring(L"[ExecBeforeUninstall]\r\n0=") +
                           Entry(L"SetCurrentDir", L"\"" + folder + L"\"") + L"\r\n1=" +
                           Entry(L"remover.exe", L"--relative", L"HIDE", L"YES") + L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T", {kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 1u) << Describe(result);
  ExpectSuccessBox(result.boxes[0], kCaption);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(SameTextIgnoringCase(starts[0].program, JoinPath(folder, L"remover.exe")))
      << Utf8(starts[0].program);
  EXPECT_TRUE(SameTextIgnoringCase(starts[0].workingFolder, folder)) << Utf8(starts[0].workingFolder);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" --relative")) << Utf8(starts[0].commandLine);
}

// After the removal a stop request is too late: its message shows and the
// run completes.
TEST(CommandEntries, AHaltAfterTheRemovalOnlyShowsItsMessage) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"[Files]\r\n0=") + installation.PathOf(L"data.txt") +
                           L"\r\n[ExecAfterUninstall]\r\n0=" +
                           Entry(L"IF a=a", L"HALT(Tool was removed; restart.)") + L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T", {kOk, kOk});

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectCommandBox(result.boxes[0], L"Tool was removed; restart.", {kOk});
  ExpectSuccessBox(result.boxes[1], kCaption);
  EXPECT_FALSE(Machine::FileExists(installation.PathOf(L"data.txt")));
  ASSERT_EQ(result.forms.size(), 1u) << Describe(result);
  EXPECT_EQ(result.forms[0].progress.back(), 100) << Describe(result);
}

// --- A program waited for that sends messages to every window ---------------------------------

// A setup program that announces a changed environment sends WM_SETTINGCHANGE
// to every top-level window, the uninstaller's hidden one included, and waits
// without a time limit until each has answered. The uninstaller waits for
// that program: it must answer while it waits, in either way of waiting, or
// neither ever ends.
struct BroadcastCase {
  const char* name;
  const wchar_t* waitForObject;
};

void PrintTo(const BroadcastCase& c, std::ostream* out) { *out << c.name; }

const BroadcastCase kBroadcastCases[] = {
    {"BlockingWait", L"1"},
    {"WaitProcessingMessages", L"0"},
};

class BroadcastingCommand : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastingCommand, IsAnsweredAndTheSilentRunEnds) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  const std::wstring command = installation.PathOf(L"announce.exe");
  installation.InstallCommandProgram(command);
  installation.WriteConfig(kGeneral + std::wstring(L"WaitForObject=") + GetParam().waitForObject +
                           L"\r\n[ExecBeforeUninstall]\r\n0=" +
                           Entry(command, L"--broadcast", L"HIDE", L"YES") + L"\r\n[Files]\r\n0=" +
                           installation.PathOf(L"data.txt") + L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_FALSE(result.timedOut) << Describe(result);
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" --broadcast")) << Utf8(starts[0].commandLine);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
}

INSTANTIATE_TEST_SUITE_P(CommandEntries, BroadcastingCommand, ::testing::ValuesIn(kBroadcastCases),
                         [](const auto& test) { return std::string(test.param.name); });

// While the program waits for a command and keeps its window answering, the
// user clicks the window's close box (here the command asks for it, as the
// close box does). The request is ignored: the wait lasts until the command
// has ended, its exit code counts, and the later boxes are still shown and
// answered.
TEST(CommandEntries, ACloseRequestWhileWaitingIsIgnored) {
  Installation installation;
  installation.WriteFile(L"data.txt", L"x");
  const std::wstring command = installation.PathOf(L"closer.exe");
  installation.InstallCommandProgram(command);
  installation.WriteConfig(kGeneral + std::wstring(L"WaitForObject=0\r\n[ExecBeforeUninstall]\r\n0=") +
                           Entry(command, L"--close-uninstaller", L"HIDE", L"YES") + L"\r\n1=" +
                           Entry(L"IF <ExitCode>=5", L"MSG(The command ended with <ExitCode>.)") +
                           L"\r\n[Files]\r\n0=" + installation.PathOf(L"data.txt") + L"\r\n");
  RunOptions options;
  options.arguments = L"/T";
  options.answers = {kOk, kOk};
  // The command ends a moment after its request, so that the window has
  // handled it while the program still waits.
  options.environment = {{L"E2E_EXIT_CODE", L"5"}, {L"E2E_SLEEP_MS", L"1000"}};
  const RunResult result = RunUninstall(installation, options);

  EXPECT_FALSE(result.timedOut) << Describe(result);
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  ASSERT_EQ(result.boxes.size(), 2u) << Describe(result);
  ExpectCommandBox(result.boxes[0], L"The command ended with 5.", {kOk});
  ExpectSuccessBox(result.boxes[1], kCaption);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L" --close-uninstaller")) << Utf8(starts[0].commandLine);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"data.txt")));
}

}  // namespace e2e

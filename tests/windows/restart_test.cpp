// /REBOOTOK as a deployment tool uses it: a silent run that waits, a file
// that another program holds, the exit code 3010 the caller sees, the system's
// list of pending deletions, and the restart that carries it out. Wine's
// wineboot carries out the list whenever it runs (it deletes each file, and
// each folder that is empty by then, and removes the list), so `wineboot -r`
// stands in for the restart here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installation.h"
#include "process_start.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// The texts of the list of pending deletions and renames, in order; empty
// when there is none.
std::vector<std::wstring> PendingList() {
  const std::optional<RegValue> value =
      Machine::ReadValue(Root::LocalMachine, View::Bits64, kSessionManager, kPendingValue);
  std::vector<std::wstring> texts;
  if (!value || value->type != REG_MULTI_SZ) return texts;
  std::wstring all(value->data.size() / 2, L'\0');
  for (size_t at = 0; at < all.size(); ++at)
    all[at] = wchar_t(value->data[2 * at] | (value->data[2 * at + 1] << 8));
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find(L'\0', at);
    if (end == std::wstring::npos) break;
    texts.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  // The list ends with one more NUL.
  while (!texts.empty() && texts.size() % 2 == 1 && texts.back().empty()) texts.pop_back();
  return texts;
}

// What a failed test leaves in the list would be carried out by a later
// restart of the prefix: the list is taken away at the end of the test.
struct ListTakenAwayAtTheEnd {
  ~ListTakenAwayAtTheEnd() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPendingValue); }
};

// What the system does at its next start, before any program runs.
void RestartTheMachine() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring wineboot = JoinPath(system, L"wineboot.exe");
  const StartedProcess started = StartProcess(wineboot, L"\"" + wineboot + L"\" -r", nullptr, system);
  ASSERT_EQ(WaitForSingleObject(started.process.Get(), 60000), WAIT_OBJECT_0) << "wineboot -r did not end";
}

// A running program's file stays: it is moved aside to a name of the run's
// own, and that name, then the installation folder, wait for the restart.
TEST(RebootOk, ASilentWaitingRunLeavesAHeldFileToTheRestartAndEndsWith3010) {
  ASSERT_TRUE(PendingList().empty()) << "a list of pending deletions before the test";
  const ListTakenAwayAtTheEnd taken_away;
  Installation installation;
  const std::wstring running = installation.PathOf(L"service.bin");
  const RunningProgram program = installation.StartProgram(running);
  installation.WriteFile(L"gone.txt", L"y");
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Files]\r\n0=" + running +
                           L"\r\n1=" + installation.PathOf(L"gone.txt") + L"\r\n[Folders]\r\n0=" +
                           installation.Folder() + L"\r\n");
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  const RunResult result = RunUninstall(installation, L"/S /WAIT /REBOOTOK /LOG=" + log);

  EXPECT_EQ(result.exitCode, 3010u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
  // The file that stayed under its name of the run's own, then the
  // installation folder that goes with it.
  const std::vector<std::wstring> pending = PendingList();
  ASSERT_EQ(pending.size(), 4u);
  const std::wstring aside_prefix = L"\\??\\" + installation.Folder() + L"\\~Uninstall-";
  EXPECT_TRUE(pending[0].starts_with(aside_prefix) && pending[0].ends_with(L".tmp")) << Utf8(pending[0]);
  EXPECT_EQ(pending[2], L"\\??\\" + installation.Folder());
  EXPECT_TRUE(installation.LeftoversScript().empty()) << "the restart alone deletes it";
  EXPECT_FALSE(Machine::FileExists(running)) << "its name is free for a new version";
  EXPECT_FALSE(Machine::FileExists(installation.PathOf(L"gone.txt")));
  EXPECT_FALSE(Machine::FileExists(installation.ProgramPath())) << "the self-removal script ran";
  const std::string bytes = Machine::ReadBytes(log).value_or("");
  EXPECT_NE(bytes.find("\tregister for deletion at the next restart\t" + Utf8(installation.Folder()) +
                       "\\~Uninstall-"),
            std::string::npos)
      << bytes;
  EXPECT_NE(
      bytes.find(", pending deletion at the next restart 2 (HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                 "Control\\Session Manager, value PendingFileRenameOperations)"),
      std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("\t1\tRelaunch\t\texit\t\texit code 3010: the second copy's exit code: a restart "
                       "completes the removal\r\n"),
            std::string::npos)
      << bytes;

  // The restart: no program holds the file any more when the list runs.
  program.End();
  RestartTheMachine();
  EXPECT_FALSE(Machine::PathExists(pending[0].substr(4)));
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
  EXPECT_TRUE(PendingList().empty());
}

// [Files] lists held.dll, which the test holds open without delete sharing.
void ListAFileHeldWithoutDeleteSharing(Installation& installation) {
  installation.WriteFile(L"held.dll", L"x");
  installation.LockFile(L"held.dll");
  installation.WriteConfig(L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n[Files]\r\n0=" +
                           installation.PathOf(L"held.dll") + L"\r\n");
}

// A file held open without delete sharing cannot be moved aside, and its
// own name is never registered: it stays, and the run ends with 1.
TEST(RebootOk, AFileThatCannotBeMovedAsideEndsTheRunWith1) {
  ASSERT_TRUE(PendingList().empty()) << "a list of pending deletions before the test";
  const ListTakenAwayAtTheEnd taken_away;
  Installation installation;
  ListAFileHeldWithoutDeleteSharing(installation);
  const RunResult result = RunUninstall(installation, L"/S /WAIT /REBOOTOK");
  EXPECT_EQ(result.exitCode, 1u) << Describe(result);
  for (const std::wstring& entry : PendingList())
    EXPECT_EQ(entry.find(L"held.dll"), std::wstring::npos) << Utf8(entry);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"held.dll")));
}

// Without the switch the run ends as it always has: 0, nothing pending, the
// leftovers script left unregistered.
TEST(RebootOk, WithoutTheSwitchASilentRunEndsWith0AndLeavesNothingPending) {
  ASSERT_TRUE(PendingList().empty()) << "a list of pending deletions before the test";
  const ListTakenAwayAtTheEnd taken_away;
  Installation installation;
  ListAFileHeldWithoutDeleteSharing(installation);
  const RunResult result = RunUninstall(installation, L"/S /WAIT");
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(PendingList().empty());
  EXPECT_FALSE(installation.LeftoversScript().empty());
}

}  // namespace
}  // namespace e2e

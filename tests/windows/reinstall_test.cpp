// A new version installed at the worst moment, as a deployment tool or a
// user does it: the moment `/S /WAIT` returns, while the self-removal script
// or the alternative method's command still waits; and before the command
// registered for the next logon runs. Every byte of the new version is there
// afterwards, and nothing of the old one is.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "installation.h"
#include "process_start.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRunOnceValue[] = L"Uninstall Tool";

// What the new version's installer writes, and a file its user makes.
const std::vector<std::pair<std::wstring, std::wstring>> kNewVersion = {
    {L"Uninstall.exe", L"MZ new uninstaller"},
    {L"Uninstall.ini", L"[General]\r\nAppName=Tool\r\nAppVersion=3.0\r\n"},
    {L"tool.exe", L"MZ new tool"},
    {L"data\\a.txt", L"new data"},
    {L"data\\notes.txt", L"the user's notes"},
};

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

void InstallNewVersion(Installation& installation) {
  for (const auto& [name, text] : kNewVersion) installation.WriteFile(name, text);
}

void ExpectTheNewVersionWhole(const Installation& installation) {
  for (const auto& [name, text] : kNewVersion)
    EXPECT_EQ(Machine::ReadBytes(installation.PathOf(name)).value_or("(none)"), Narrow(text, CP_ACP))
        << Utf8(name);
}

// The names of the old version's files moved aside, in the folder and in
// the given folders below it.
std::vector<std::wstring> MovedAside(const Installation& installation,
                                     const std::vector<std::wstring>& below) {
  std::vector<std::wstring> left;
  std::vector<std::wstring> folders = {installation.Folder()};
  for (const std::wstring& folder : below) folders.push_back(installation.PathOf(folder));
  for (const std::wstring& folder : folders)
    for (const std::wstring& name : Machine::FolderEntries(folder))
      if (name.rfind(L"~Uninstall-", 0) == 0) left.push_back(JoinPath(folder, name));
  return left;
}

struct AfterWaitCase {
  const char* name;
  const wchar_t* config;  // after [General]
};

void PrintTo(const AfterWaitCase& c, std::ostream* out) { *out << c.name; }

const AfterWaitCase kAfterWaitCases[] = {
    {"TheFolderStays", L""},
    {"TheFolderListed", L"[Folders]\r\n0=<dir>\r\n1=<dir>\\data\r\n"},
    {"FullRemoval", L"UninstallFull=1\r\n"},
    {"AlternativeMethod", L"AltMethod=1\r\n"},
};

std::wstring WithFolder(std::wstring text, const std::wstring& folder) {
  for (size_t at = text.find(L"<dir>"); at != std::wstring::npos; at = text.find(L"<dir>"))
    text.replace(at, 5, folder);
  return text;
}

class ReinstallRightAfterWait : public ::testing::TestWithParam<AfterWaitCase> {};

// The new version goes in the moment the first stage returns: the script
// (or the one command) still waits, and then deletes only what the run
// moved aside.
TEST_P(ReinstallRightAfterWait, KeepsEveryByteOfTheNewVersion) {
  Installation installation;
  installation.WriteFile(L"tool.exe", L"MZ old tool");
  installation.WriteFile(L"data\\a.txt", L"old data");
  installation.WriteConfig(kGeneral + WithFolder(GetParam().config, installation.Folder()) +
                           L"[Files]\r\n0=" + installation.PathOf(L"tool.exe") + L"\r\n1=" +
                           installation.PathOf(L"data\\a.txt") + L"\r\n");
  bool namesFree = false;
  RunOptions options;
  options.arguments = L"/S /WAIT";
  options.afterProgramExit = [&installation, &namesFree] {
    namesFree =
        !Machine::PathExists(installation.ProgramPath()) && !Machine::PathExists(installation.ConfigPath());
    InstallNewVersion(installation);
  };
  const RunResult result = RunUninstall(installation, options);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(namesFree) << "the program's own names are free when /WAIT returns";
  ExpectTheNewVersionWhole(installation);
  EXPECT_EQ(MovedAside(installation, {L"data"}), std::vector<std::wstring>{});
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Reinstall, ReinstallRightAfterWait, ::testing::ValuesIn(kAfterWaitCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct BeforeLogonCase {
  const char* name;
  const wchar_t* config;  // after [General]
};

void PrintTo(const BeforeLogonCase& c, std::ostream* out) { *out << c.name; }

const BeforeLogonCase kBeforeLogonCases[] = {
    {"TheFolderListed", L"[Folders]\r\n0=<dir>\r\n"},
    {"FullRemoval", L"UninstallFull=1\r\n"},
};

class ReinstallBeforeTheNextLogon : public ::testing::TestWithParam<BeforeLogonCase> {};

// A program of the old version runs (under a name without ".exe", so that
// the run does not end it): it stays, is moved aside, and a Yes registers
// the script that deletes it at the next logon. The user ends the program
// and installs the new version first; then the registered command runs.
TEST_P(ReinstallBeforeTheNextLogon, KeepsEveryByteOfTheNewVersion) {
  Installation installation;
  installation.CreateKey(Root::CurrentUser, View::Default, kRunOnceKey);
  installation.RemoveValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  installation.WriteFile(L"tool.exe", L"MZ old tool");
  installation.WriteFile(L"data\\a.txt", L"old data");
  const std::wstring running = installation.PathOf(L"bin\\service.bin");
  const RunningProgram program = installation.StartProgram(running);
  installation.WriteConfig(kGeneral + std::wstring(L"Admin=0\r\n") +
                           WithFolder(GetParam().config, installation.Folder()) + L"[Files]\r\n0=" +
                           installation.PathOf(L"tool.exe") + L"\r\n1=" +
                           installation.PathOf(L"data\\a.txt") + L"\r\n2=" + running + L"\r\n");
  RunOptions options;
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  options.arguments = L"/T \"/LOG=" + log + L"\"";
  options.answerer = [](const Box& box) -> std::optional<int> {
    if (box.text == L"Restart required.") return kNo;
    if (box.text.find(L"service.bin") != std::wstring::npos) return kYes;
    return std::nullopt;
  };
  options.waitFor = WaitFor::ProgramCopies;
  const RunResult first = RunUninstall(installation, options);
  ASSERT_EQ(first.exitCode, 0u) << Describe(first);
  // The self-removal script has its two seconds and more.
  Sleep(4000);
  // Its name is free. (Under Wine the file moved aside is gone already once
  // the program has exited: Wine carries out the deletion through a handle
  // that the run's first attempt opened, by the file's new name, when that
  // handle closes.)
  EXPECT_FALSE(Machine::PathExists(running)) << Machine::ReadBytes(log).value_or("(no log)");

  program.End();
  ASSERT_TRUE(program.WaitForExit(10000));
  InstallNewVersion(installation);
  installation.WriteFile(L"bin\\service.bin", L"MZ new service");

  const std::optional<RegValue> command =
      Machine::ReadValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  ASSERT_TRUE(command.has_value()) << "no command for the next logon";
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = JoinPath(system, L"cmd.exe");
  StartedProcess logon =
      StartProcess(cmd, Quoted(cmd) + L" /q /c " + command->Text().value_or(L""), nullptr, system);
  ASSERT_EQ(WaitForSingleObject(logon.process.Get(), 30000), WAIT_OBJECT_0);

  ExpectTheNewVersionWhole(installation);
  EXPECT_EQ(Machine::ReadBytes(running).value_or("(none)"), "MZ new service");
  EXPECT_EQ(MovedAside(installation, {L"bin", L"data"}), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Reinstall, ReinstallBeforeTheNextLogon, ::testing::ValuesIn(kBeforeLogonCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e

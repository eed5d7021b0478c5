// Folders removed by the second stage: the empty folders that [Folders]
// lists, the installation folder left to the script that runs after the
// program has exited, and with UninstallFull the program group and the whole
// installation folder tree.
#include <windows.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";

// --- [Folders] ------------------------------------------------------------------------------------

// The list is walked from its last entry to its first: a parent listed before
// its subfolders is empty by its turn; listed after them, it is not.
struct ListedCase {
  const char* name;
  std::vector<const wchar_t*> listed;  // relative to the installation folder
  std::vector<const wchar_t*> gone;
  std::vector<const wchar_t*> kept;
};

void PrintTo(const ListedCase& c, std::ostream* out) { *out << c.name; }

const ListedCase kListedCases[] = {
    {"ParentFirstGoesBottomUp", {L"a", L"a\\b", L"a\\b\\c"}, {L"a"}, {}},
    {"ParentLastStays", {L"a\\b\\c", L"a\\b", L"a"}, {L"a\\b\\c"}, {L"a\\b", L"a"}},
    {"AFolderHoldingAFileStays", {L"full", L"empty"}, {L"empty"}, {L"full\\file.txt"}},
    {"AMissingFolderIsPassedOver", {L"missing", L"empty"}, {L"empty", L"missing"}, {}},
    // With a trailing "\" it is not the installation folder, just a folder
    // that is not empty during the run.
    {"InstallDirWithABackslashIsAnyFolder", {L"empty", L"\\"}, {L"empty"}, {}},
};

class ListedFolders : public ::testing::TestWithParam<ListedCase> {};

TEST_P(ListedFolders, EmptyOnesAreRemovedInListOrderFromTheEnd) {
  const ListedCase& c = GetParam();
  Installation installation;
  installation.CreateFolder(L"a\\b\\c");
  installation.CreateFolder(L"empty");
  installation.WriteFile(L"full\\file.txt", L"x");
  std::vector<std::wstring> entries;
  for (const wchar_t* entry : c.listed)
    entries.push_back(std::wstring(entry) == L"\\" ? installation.Folder() + L"\\"
                                                   : installation.PathOf(entry));
  installation.WriteConfig(kGeneral + std::wstring(L"InstallDir=") + installation.Folder() + L"\r\n" +
                           ListSection(L"Folders", entries));
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  for (const wchar_t* gone : c.gone)
    EXPECT_FALSE(Machine::PathExists(installation.PathOf(gone))) << Utf8(gone);
  for (const wchar_t* kept : c.kept)
    EXPECT_TRUE(Machine::PathExists(installation.PathOf(kept))) << Utf8(kept);
  // The installation folder is not named without the "\": the script leaves it.
  EXPECT_TRUE(Machine::FolderExists(installation.Folder()));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

INSTANTIATE_TEST_SUITE_P(Folders, ListedFolders, ::testing::ValuesIn(kListedCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The installation folder, listed in other letter case, is recognised: it
// stays during the run (it holds the running program) and the script's
// "rmdir" removes it after the program and its configuration, once empty.
// A file nobody listed keeps it.
struct InstallDirCase {
  const char* name;
  bool unlistedFile;
};

void PrintTo(const InstallDirCase& c, std::ostream* out) { *out << c.name; }

const InstallDirCase kInstallDirCases[] = {{"EmptyAfterTheScriptGoes", false}, {"HoldingAFileStays", true}};

class ListedInstallDir : public ::testing::TestWithParam<InstallDirCase> {};

TEST_P(ListedInstallDir, IsRemovedByTheScriptOnceEmpty) {
  const InstallDirCase& c = GetParam();
  InstallationOptions options;
  options.folderName = L"Tool Folder";
  Installation installation(options);
  installation.CreateFolder(L"sub");
  if (c.unlistedFile) installation.WriteFile(L"notes.txt", L"x");
  std::wstring otherCase = installation.Folder();
  for (wchar_t& letter : otherCase)
    letter = static_cast<wchar_t>(iswlower(letter) ? towupper(letter) : towlower(letter));
  installation.WriteConfig(kGeneral + std::wstring(L"InstallDir=") + installation.Folder() + L"\r\n" +
                           ListSection(L"Folders", {otherCase, installation.PathOf(L"sub")}));
  bool folderAtExit = false;
  std::optional<std::string> script;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = [&] {
    folderAtExit = Machine::FolderExists(installation.Folder());
    script = SelfRemovalScriptBody(installation);
  };
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(folderAtExit);
  ASSERT_TRUE(script.has_value()) << "no self-removal script that removes its own folder last";
  // The line names the folder as InstallDir gives it, right before the
  // script's own folder goes.
  EXPECT_TRUE(script->ends_with(Narrow(L"\r\nrmdir \"" + installation.Folder() + L"\"\r\n", CP_OEMCP)))
      << *script;
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"sub")));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
  EXPECT_EQ(Machine::FolderExists(installation.Folder()), c.unlistedFile);
}

INSTANTIATE_TEST_SUITE_P(Folders, ListedInstallDir, ::testing::ValuesIn(kInstallDirCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- UninstallFull ----------------------------------------------------------------------------------

// The whole tree goes: files that are read-only, hidden or both, nested
// folders, everything while the program runs but the program itself, which
// the script deletes under the name it was moved aside to, and then the
// folder, once empty, after the program has exited.
TEST(FullRemoval, TheInstallationTreeGoesWithReadOnlyAndHiddenFiles) {
  Installation installation;
  installation.WriteFile(L"read-only.txt", L"x", Encoding::Ansi, FILE_ATTRIBUTE_READONLY);
  installation.WriteFile(L"hidden.txt", L"x", Encoding::Ansi, FILE_ATTRIBUTE_HIDDEN);
  installation.WriteFile(L"sub\\deeper\\both.txt", L"x", Encoding::Ansi,
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  installation.WriteFile(L"sub\\plain.txt", L"x");
  installation.CreateFolder(L"sub\\empty");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=") +
                           installation.Folder() + L"\r\n");
  std::vector<std::wstring> entriesAtExit;
  std::optional<std::string> script;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = [&] {
    entriesAtExit = Machine::FolderEntries(installation.Folder());
    script = SelfRemovalScriptBody(installation);
  };
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  // At most the program stays, under a name of the run's own. (Under Wine
  // it is gone already: Wine unlinks a running program's file through the
  // handle the tree's removal opened.)
  for (const std::wstring& entry : entriesAtExit)
    EXPECT_EQ(entry.rfind(L"~Uninstall-", 0), 0u) << Utf8(entry);
  ASSERT_TRUE(script.has_value()) << "no self-removal script that removes its own folder last";
  // Nothing goes with its tree after the program has exited.
  EXPECT_EQ(script->find("rmdir /s"), std::string::npos) << *script;
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
  EXPECT_EQ(installation.ScriptFolders(), std::vector<std::wstring>{});
}

// The installation folder is the program's current folder, which Windows
// keeps open without sharing its deletion: everything in it goes all the
// same, and the folder with the program after it has exited.
TEST(FullRemoval, TheProgramsCurrentFolderIsEmptiedAndGoesAfterItsExit) {
  Installation installation;
  installation.WriteFile(L"read-only.txt", L"x", Encoding::Ansi, FILE_ATTRIBUTE_READONLY);
  installation.WriteFile(L"sub\\deeper\\file.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=") +
                           installation.Folder() + L"\r\n");
  std::vector<std::wstring> entriesAtExit;
  RunOptions run;
  run.arguments = L"/T /S";
  run.workingFolder = installation.Folder();
  run.afterProgramExit = [&] { entriesAtExit = Machine::FolderEntries(installation.Folder()); };
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  // The program stays, moved aside to a name of the run's own.
  ASSERT_EQ(entriesAtExit.size(), 1u);
  EXPECT_EQ(entriesAtExit[0].rfind(L"~Uninstall-", 0), 0u) << Utf8(entriesAtExit[0]);
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
}

// An installation folder given relative to the program's working folder:
// the script runs in the temporary folder, where the same name is another
// folder, so it names the folder by the full path the removal took it for.
TEST(FullRemoval, ARelativeInstallationFolderIsTheOneTheProgramRemovedNotOneInTheTemporaryFolder) {
  Installation installation;
  installation.WriteFile(L"sub\\plain.txt", L"x");
  const std::wstring decoy = JoinPath(installation.TempFolder(), L"Tool\\another program's.txt");
  installation.WriteFile(decoy, L"keep");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=Tool\r\n"));
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
  EXPECT_TRUE(Machine::FileExists(decoy));
}

// A reinstall keeps the tree; only the listed files would go.
TEST(FullRemoval, AReinstallKeepsTheTree) {
  Installation installation;
  installation.WriteFile(L"sub\\plain.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=") +
                           installation.Folder() + L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T /S /R");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"sub\\plain.txt")));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

// The user's and the common application-data folders are never removed as a
// tree, even when InstallDir names them; a folder inside them is, while the
// program runs: the script after it has exited names neither.
struct ProtectedCase {
  const char* name;
  const wchar_t* variable;   // the environment variable that names the folder
  const wchar_t* subfolder;  // below it, or empty
  bool removed;
};

void PrintTo(const ProtectedCase& c, std::ostream* out) { *out << c.name; }

const ProtectedCase kProtectedCases[] = {
    {"UserApplicationData", L"APPDATA", L"", false},
    {"CommonApplicationData", L"ProgramData", L"", false},
    {"AFolderInsideUserApplicationData", L"APPDATA", L"Quarvel E2E Tool", true},
};

class ProtectedFolder : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedFolder, IsRemovedAsATreeOnlyBelowTheApplicationDataFolders) {
  const ProtectedCase& c = GetParam();
  Installation installation;
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(c.variable, value, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH) << Utf8(c.variable) << " is not set";
  std::wstring folder = value;
  if (*c.subfolder != L'\0') folder = JoinPath(folder, c.subfolder);
  const std::wstring marker = JoinPath(folder, L"Quarvel E2E marker.txt");
  installation.WriteFile(marker, L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=") + folder + L"\r\n");
  std::optional<std::string> script;
  bool folderAtExit = false;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = [&] {
    script = SelfRemovalScriptBody(installation);
    folderAtExit = Machine::FolderExists(folder);
  };
  const RunResult result = RunUninstall(installation, run);

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_EQ(folderAtExit, !c.removed);
  EXPECT_EQ(Machine::FileExists(marker), !c.removed);
  EXPECT_EQ(Machine::FolderExists(folder), !c.removed);
  ASSERT_TRUE(script.has_value()) << "no self-removal script that removes its own folder last";
  EXPECT_EQ(script->find("rmdir"), std::string::npos) << *script;
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

INSTANTIATE_TEST_SUITE_P(Folders, ProtectedFolder, ::testing::ValuesIn(kProtectedCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A program group goes only from inside a "Start Menu\Programs\" folder, and
// never the Programs folder itself.
struct GroupCase {
  const char* name;
  const wchar_t* group;  // below the test's scratch folder
  bool removed;
};

void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

const GroupCase kGroupCases[] = {
    {"InsideStartMenuPrograms", L"Start Menu\\Programs\\Tool", true},
    {"InOtherLetterCase", L"START MENU\\programs\\Tool", true},
    {"Outside", L"Shortcuts\\Tool", false},
    {"TheProgramsFolderItself", L"Start Menu\\Programs\\", false},
};

class ProgramGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ProgramGroup, IsRemovedOnlyInsideAStartMenu) {
  const GroupCase& c = GetParam();
  Installation installation;
  const std::wstring group = JoinPath(installation.Scratch(), c.group);
  const std::wstring shortcut = JoinPath(group, L"Tool.lnk");
  installation.WriteFile(shortcut, L"x", Encoding::Ansi, FILE_ATTRIBUTE_READONLY);
  installation.WriteFile(JoinPath(group, L"Help\\Manual.lnk"), L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nProgramGroupDir=") + group + L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_EQ(Machine::PathExists(group), !c.removed);
  EXPECT_EQ(Machine::FileExists(shortcut), !c.removed);
  EXPECT_FALSE(Machine::PathExists(installation.Folder()));
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramGroup, ::testing::ValuesIn(kGroupCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder link inside the tree is removed as a link, or, where the run may
// not trust it (an elevated run, a link that no administrator made), passed
// over: the folder it points to keeps its files either way.
TEST(FullRemoval, AFolderLinkGoesAndItsTargetStays) {
  Installation installation;
  const std::wstring target = JoinPath(installation.Scratch(), L"Shared Data");
  installation.WriteFile(JoinPath(target, L"outside.txt"), L"x");
  installation.WriteFile(JoinPath(target, L"deeper\\outside too.txt"), L"x");
  installation.CreateFolder(L"sub");
  if (const std::string failure = MakeFolderLink(installation.PathOf(L"sub\\link"), target, L"outside.txt");
      !failure.empty())
    GTEST_SKIP() << "this system makes no folder links: " << failure;
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=") +
                           installation.Folder() + L"\r\n");
  const RunResult result = RunUninstall(installation, L"/T /S");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(Machine::FileExists(JoinPath(target, L"outside.txt")));
  EXPECT_TRUE(Machine::FileExists(JoinPath(target, L"deeper\\outside too.txt")));
  // A link passed over keeps the folders that hold it, and nothing else.
  if (Machine::PathExists(installation.Folder())) {
    EXPECT_EQ(Machine::FolderEntries(installation.Folder()), std::vector<std::wstring>{L"sub"});
    EXPECT_EQ(Machine::FolderEntries(installation.PathOf(L"sub")), std::vector<std::wstring>{L"link"});
  }
}

}  // namespace
}  // namespace e2e

// Folders that are never removed as a tree, however InstallDir or
// ProgramGroupDir spells them: drive roots, the system's and the user's own
// folders, a folder that holds one, and what a folder link leads to. Each
// test leaves a marker file there, runs a complete uninstall and checks that
// the marker is still there and that the rest of the run went as usual.
//
// A drive root is only ever named on the drive of the run's own that
// scripts/run-e2e.sh makes, and known folders are those of the run's Wine
// prefix: a protection that failed removes nothing outside the run.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <optional>
#include <string>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
constexpr wchar_t kMarker[] = L"Quarvel E2E marker.txt";
// The file at the root of the run's own drive.
constexpr wchar_t kScratchDriveMark[] = L"quarvel-e2e-scratch-drive.txt";

// The drive of the run's own ("T:"), or nullopt where the run made none.
// Where it was made, Windows must see it.
std::optional<std::wstring> ScratchDrive() {
  const std::wstring drive = EnvironmentValue(L"E2E_SCRATCH_DRIVE");
  if (drive.empty()) return std::nullopt;
  if (!Machine::FileExists(drive + L"\\" + kScratchDriveMark))
    throw HarnessError("the system does not see the run's drive " + Utf8(drive));
  return drive;
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw HarnessError("the shell has no folder " + std::to_string(csidl));
  return path;
}

// `pattern` with %F replaced by `folder`, %S by `folder` with "/" for "\",
// and %N by the folder's own name.
std::wstring Spelled(std::wstring pattern, const std::wstring& folder) {
  std::wstring slashed = folder;
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  for (const auto& [placeholder, value] :
       {std::pair<std::wstring, std::wstring>{L"%F", folder}, {L"%S", slashed}, {L"%N", FileNameOf(folder)}})
    for (size_t at = pattern.find(placeholder); at != std::wstring::npos; at = pattern.find(placeholder, at))
      pattern.replace(at, placeholder.size(), value);
  return pattern;
}

// Whether Windows opens the path as written as a folder: then only the
// protection keeps it.
bool OpensAsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct Outcome {
  RunResult result;
  // The self-removal script as the program left it, without its last line,
  // which removes the script's own folder.
  std::optional<std::string> script;
};

// A silent complete uninstall with further [General] lines: a listed file
// of the installation goes, and the script removes the program.
Outcome RunCompleteUninstall(Installation& installation, const std::wstring& settings) {
  installation.WriteFile(L"listed.txt", L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\n") + settings + L"[Files]\r\n0=" +
                           installation.PathOf(L"listed.txt") + L"\r\n");
  Outcome outcome;
  RunOptions run;
  run.arguments = L"/T /S";
  run.afterProgramExit = [&] { outcome.script = SelfRemovalScriptBody(installation); };
  outcome.result = RunUninstall(installation, run);
  return outcome;
}

// The run went on without the refused removal: the listed file went, and the
// script, not a removal of the folder, took the program and its configuration.
void ExpectTheRunWentOn(const Outcome& outcome, const Installation& installation) {
  EXPECT_EQ(outcome.result.exitCode, 0u) << Describe(outcome.result);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
  ASSERT_TRUE(outcome.script.has_value()) << "no self-removal script that removes its own folder last";
  EXPECT_EQ(outcome.script->find("rmdir"), std::string::npos) << *outcome.script;
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_FALSE(Machine::PathExists(installation.ConfigPath()));
}

// --- Drive roots --------------------------------------------------------------------------------

struct DriveRootCase {
  const char* name;
  const wchar_t* spelling;  // %F: the drive, as "T:"
  bool altMethod;
};

void PrintTo(const DriveRootCase& c, std::ostream* out) { *out << c.name; }

const DriveRootCase kDriveRootCases[] = {
    {"Dot", L"%F\\.", false},
    {"UpFromAFolder", L"%F\\Apps\\..", false},
    {"LongPathPrefix", L"\\\\?\\%F\\", false},
    {"DevicePrefix", L"\\\\.\\%F\\", false},
    {"Slash", L"%F/", false},
    {"DotsAndBlanks", L"%F\\. .", false},
    {"AlternativeMethodDot", L"%F\\.", true},
    {"AlternativeMethodLongPathPrefix", L"\\\\?\\%F\\", true},
};

class DriveRoot : public ::testing::TestWithParam<DriveRootCase> {};

TEST_P(DriveRoot, IsNeverRemovedAsATree) {
  const DriveRootCase& c = GetParam();
  const std::optional<std::wstring> drive = ScratchDrive();
  if (!drive) GTEST_SKIP() << "no drive of the run's own (scripts/run-e2e.sh makes one)";
  Installation installation;
  const std::wstring marker = *drive + L"\\" + kMarker;
  const std::wstring deeper = *drive + L"\\Apps\\" + kMarker;
  installation.WriteFile(marker, L"x");
  installation.WriteFile(deeper, L"x");
  const std::wstring installDir = Spelled(c.spelling, *drive);
  ASSERT_TRUE(OpensAsFolder(installDir)) << Utf8(installDir);

  const Outcome outcome =
      RunCompleteUninstall(installation, std::wstring(c.altMethod ? L"AltMethod=1\r\n" : L"") +
                                             L"InstallDir=" + installDir + L"\r\n");

  ExpectTheRunWentOn(outcome, installation);
  EXPECT_TRUE(Machine::FileExists(marker));
  EXPECT_TRUE(Machine::FileExists(deeper));
  EXPECT_TRUE(Machine::FileExists(*drive + L"\\" + kScratchDriveMark));
}

INSTANTIATE_TEST_SUITE_P(ProtectedFolders, DriveRoot, ::testing::ValuesIn(kDriveRootCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Known folders ----------------------------------------------------------------------------------

struct KnownFolderCase {
  const char* name;
  const wchar_t* key;       // InstallDir or ProgramGroupDir
  int csidl;                // the shell folder that %F stands for
  const wchar_t* spelling;  // the key's value
  const wchar_t* markedIn;  // the folder that holds the marker
  bool removed;
};

void PrintTo(const KnownFolderCase& c, std::ostream* out) { *out << c.name; }

const KnownFolderCase kKnownFolderCases[] = {
    {"Documents", L"InstallDir", CSIDL_PERSONAL, L"%F", L"%F", false},
    {"DocumentsWithADot", L"InstallDir", CSIDL_PERSONAL, L"%F\\.", L"%F", false},
    {"DocumentsWithSlashes", L"InstallDir", CSIDL_PERSONAL, L"%S/", L"%F", false},
    {"DocumentsWithTheLongPathPrefix", L"InstallDir", CSIDL_PERSONAL, L"\\\\?\\%F", L"%F", false},
    {"DocumentsThroughItsParent", L"InstallDir", CSIDL_PERSONAL, L"%F\\..\\%N", L"%F", false},
    {"DesktopWithABackslash", L"InstallDir", CSIDL_DESKTOPDIRECTORY, L"%F\\", L"%F", false},
    {"PublicFolder", L"InstallDir", CSIDL_COMMON_DOCUMENTS, L"%F\\..", L"%F", false},
    {"ProgramFiles", L"InstallDir", CSIDL_PROGRAM_FILES, L"%F\\Common Files\\..", L"%F", false},
    {"FolderThatHoldsTheStartMenu", L"InstallDir", CSIDL_PROGRAMS, L"%F\\..\\..", L"%F", false},
    {"AFolderInsideDocuments", L"InstallDir", CSIDL_PERSONAL, L"%F\\Quarvel E2E Tool",
     L"%F\\Quarvel E2E Tool", true},
    {"ProgramsFolderAsTheGroup", L"ProgramGroupDir", CSIDL_PROGRAMS, L"%F\\.", L"%F", false},
    {"StartupAsTheGroup", L"ProgramGroupDir", CSIDL_STARTUP, L"%F", L"%F", false},
    {"AGroupInsidePrograms", L"ProgramGroupDir", CSIDL_PROGRAMS, L"%F\\Quarvel E2E Tool",
     L"%F\\Quarvel E2E Tool", true},
};

class KnownFolder : public ::testing::TestWithParam<KnownFolderCase> {};

TEST_P(KnownFolder, IsNeverRemovedAsATreeAndAFolderInsideItIs) {
  const KnownFolderCase& c = GetParam();
  Installation installation;
  const std::wstring folder = ShellFolder(c.csidl);
  const std::wstring marker = JoinPath(Spelled(c.markedIn, folder), kMarker);
  installation.WriteFile(marker, L"x");
  const std::wstring spelling = Spelled(c.spelling, folder);
  ASSERT_TRUE(OpensAsFolder(spelling)) << Utf8(spelling);

  const Outcome outcome = RunCompleteUninstall(installation, c.key + (L"=" + spelling) + L"\r\n");

  EXPECT_EQ(Machine::FileExists(marker), !c.removed);
  EXPECT_TRUE(Machine::FolderExists(folder));
  EXPECT_EQ(outcome.result.exitCode, 0u) << Describe(outcome.result);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  ASSERT_TRUE(outcome.script.has_value()) << "no self-removal script that removes its own folder last";
  // Unless the case names another, InstallDir is the installation folder,
  // and goes as a tree: what stays of it goes, once empty, after the program
  // has exited; nothing with its tree. (A folder the case names goes during
  // the run, as its marker shows.)
  const bool installationFolderGoes = std::wstring(c.key) == L"ProgramGroupDir";
  EXPECT_EQ(Machine::FolderExists(installation.Folder()), !installationFolderGoes) << *outcome.script;
  EXPECT_EQ(outcome.script->find("rmdir /s /q \"" + Narrow(installation.Folder(), CP_OEMCP)),
            std::string::npos)
      << *outcome.script;
}

INSTANTIATE_TEST_SUITE_P(ProtectedFolders, KnownFolder, ::testing::ValuesIn(kKnownFolderCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Folder links ---------------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  const wchar_t* prepared;  // the run's link of this name (see scripts/run-e2e.sh)
  bool toTheRunsDrive;      // else to the Public Documents folder
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

const LinkCase kLinkCases[] = {
    {"ToAKnownFolder", L"public-documents", false},
    {"ToADriveRoot", L"scratch-drive", true},
};

class LinkAsInstallDir : public ::testing::TestWithParam<LinkCase> {};

// The tree removal enters a link at its top: a link that leads to a protected
// folder is refused as that folder would be.
TEST_P(LinkAsInstallDir, ThatLeadsToAProtectedFolderIsNeverRemovedAsATree) {
  const LinkCase& c = GetParam();
  Installation installation;
  std::wstring target;
  if (c.toTheRunsDrive) {
    const std::optional<std::wstring> drive = ScratchDrive();
    if (!drive) GTEST_SKIP() << "no drive of the run's own (scripts/run-e2e.sh makes one)";
    target = *drive + L"\\";
  } else {
    target = ShellFolder(CSIDL_COMMON_DOCUMENTS);
  }
  const std::wstring marker = JoinPath(target, kMarker);
  installation.WriteFile(marker, L"x");
  // A link of the test's own where the system makes one, else the run's.
  std::wstring link = JoinPath(installation.Scratch(), L"link");
  if (const std::string failure = MakeFolderLink(link, target, kMarker); !failure.empty()) {
    link = JoinPath(EnvironmentValue(L"E2E_LINKS"), c.prepared);
    if (!Machine::FileExists(JoinPath(link, kMarker)))
      GTEST_SKIP() << "this system makes no folder links (" << failure << ") and the run prepared none";
  }

  const Outcome outcome = RunCompleteUninstall(installation, L"InstallDir=" + link + L"\r\n");

  ExpectTheRunWentOn(outcome, installation);
  EXPECT_TRUE(Machine::FileExists(marker));
  EXPECT_TRUE(Machine::FileExists(JoinPath(link, kMarker)));
}

INSTANTIATE_TEST_SUITE_P(ProtectedFolders, LinkAsInstallDir, ::testing::ValuesIn(kLinkCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e

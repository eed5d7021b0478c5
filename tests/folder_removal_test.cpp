#include "removal/folder_removal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/list_sections.h"
#include "system/paths.h"
#include "tests/sim_fixture.h"

namespace {

// The folder of the running program. A run whose configuration names no InstallDir takes this one.
const Text kInstallDir = u"C:\\Program Files\\Tool";
// The user's own Programs folder. A program group has to lie inside it, or inside the one for all
// users, to be deleted.
const Text kPrograms = u"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

}  // namespace

class FolderRemovalTest : public SimTest {
 protected:
  // This file also keeps the installation folder from ever being empty, which the tests of listed
  // folders depend on.
  FolderRemovalTest() { sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ"); }

  // Runs a silent second stage; `config` goes on after [General].
  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args = {u"/T", u"/S"}) {
    // The [General] section is still open where `config` begins: "UninstallFull=1" is read as one
    // of its keys, while a text that begins with "[Folders]" opens a section of its own.
    WriteConfig("[General]\nAppName=Tool\n" + config);
    return sim.RunProgram(std::move(args));
  }

  // The self-removal script the last run left.
  std::string Script() const {
    const SimFile* script = sim.GetFile(u"C:\\Users\\User\\AppData\\Local\\Temp\\Uninstall.bat");
    return script ? script->bytes : "(none)";
  }

  // Whether the self-removal script the last run left removes the
  // installation folder (when empty).
  bool ScriptRemovesInstallDir() const {
    return Script().find("\r\nrmdir \"" + U8(kInstallDir) + "\"\r\n") != std::string::npos;
  }

  // The full removal once more, on the machine as the last run left it and
  // with the run's settings (`config` after [General]): what it hands the
  // scripts, starting from `earlier`.
  FolderDisposition FullRemovalAgain(const std::string& config, FolderDisposition earlier = {}) {
    UseConfig("[General]\nAppName=Tool\n" + config);
    RemoveProgramGroupAndInstallDir(earlier);
    return earlier;
  }
};

TEST_F(FolderRemovalTest, ListedFoldersGoWhenEmptyFromTheLastEntryToTheFirst) {
  sim.AddFolder(u"C:\\Data\\Tool\\Cache\\Old");
  sim.AddFolder(u"C:\\Data\\Tool\\Logs");
  sim.AddFile(u"C:\\Data\\Tool\\Logs\\today.log", "x");
  sim.AddFolder(u"C:\\Data\\Other");
  // The parent comes first in the list, so it is empty by its turn; a
  // folder that still holds a file stays, and so does its parent.
  EXPECT_EQ(RunSecondStage("[Folders]\n0=C:\\Data\\Tool\\Cache\n1=C:\\Data\\Tool\\Cache\\Old\n"
                           "2=\n3=C:\\Data\\Tool\\Logs\n4=C:\\Data\\Tool\n5=C:\\Data\\Missing\n"
                           "6=C:\\Data\\Tool\\Logs\\today.log\n"),
            0u);
  EXPECT_FALSE(sim.HasFolder(u"C:\\Data\\Tool\\Cache\\Old"));
  EXPECT_FALSE(sim.HasFolder(u"C:\\Data\\Tool\\Cache"));
  EXPECT_TRUE(sim.HasFile(u"C:\\Data\\Tool\\Logs\\today.log"));
  EXPECT_TRUE(sim.HasFolder(u"C:\\Data\\Tool"));
  EXPECT_TRUE(sim.HasFolder(u"C:\\Data\\Other")) << "not listed";
  EXPECT_FALSE(ScriptRemovesInstallDir());
}

TEST_F(FolderRemovalTest, InstallDirIsMarkedNotRemovedWhenListedInAnyLetterCase) {
  struct Case {
    std::string entry;
    bool listed;
  } cases[] = {
      {"C:\\Program Files\\Tool", true},
      {"c:\\PROGRAM FILES\\tool", true},
      // Another text for the same folder is an ordinary entry: the folder
      // is not empty, so it stays.
      {"C:\\Program Files\\Tool\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    sim.log.clear();
    EXPECT_EQ(RunSecondStage("[Folders]\n0=" + c.entry + "\n"), 0u);
    EXPECT_EQ(ScriptRemovesInstallDir(), c.listed);
    EXPECT_TRUE(sim.HasFolder(kInstallDir));
    EXPECT_EQ(LogLines(u"remove folder").size(), 0u);
  }
}

TEST_F(FolderRemovalTest, EveryEntryThatWasLookedAtLetsMessagesThrough) {
  sim.AddFolder(u"C:\\Data\\A");
  UseConfig("[Folders]\n0=C:\\Data\\A\n1=\n2=C:\\Program Files\\Tool\n3=C:\\Data\\Missing\n");
  State().InstallDir = kInstallDir;
  FolderDisposition folders;
  EndListedFolders(WalkListSection(ListSectionOf(ListId::Folders)), folders);
  // Entries 3 and 0 were looked at; the empty entry and the installation
  // folder were not. Then once for the phase.
  const std::vector<Text> expected = {u"messages", u"remove folder C:\\Data\\A", u"messages", u"messages"};
  EXPECT_EQ(sim.log, expected);
  EXPECT_TRUE(folders.InstallDirListed);
}

TEST_F(FolderRemovalTest, FullRemovalDeletesTheInstallationTreeExceptWhatIsInUse) {
  sim.AddFile(kInstallDir + u"\\Uninstall.ini", "");
  sim.AddFile(kInstallDir + u"\\tool.exe", "MZ", true);
  sim.AddFile(kInstallDir + u"\\data\\hidden.dat", "h");
  sim.GetFile(kInstallDir + u"\\data\\hidden.dat")->hidden = true;
  sim.AddFile(kInstallDir + u"\\data\\deep\\er\\a.txt", "a");
  sim.AddFolder(kInstallDir + u"\\empty");
  sim.AddFile(kInstallDir + u"\\plugins\\busy\\in use.dll", "MZ");
  sim.GetFile(kInstallDir + u"\\plugins\\busy\\in use.dll")->locked = true;
  sim.AddFile(kInstallDir + u"\\plugins\\free.dll", "MZ");

  WriteConfig("[General]\nAppName=Tool\nUninstallFull=1\n");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);

  for (const char16_t* gone : {u"\\Uninstall.ini", u"\\tool.exe", u"\\data\\hidden.dat",
                               u"\\data\\deep\\er\\a.txt", u"\\plugins\\free.dll"})
    EXPECT_FALSE(sim.HasFile(kInstallDir + gone)) << U8(gone);
  for (const char16_t* gone : {u"\\data", u"\\empty"})
    EXPECT_FALSE(sim.HasFolder(kInstallDir + gone)) << U8(gone);
  // The running program stays under a name of the run's own, the locked
  // file under its name, with the folders that hold them; the scripts
  // finish the folder after the program has ended, each folder only when
  // empty, deepest first.
  EXPECT_FALSE(sim.HasFile(kInstallDir + u"\\Uninstall.exe"));
  EXPECT_TRUE(sim.HasFile(MovedAside(kInstallDir + u"\\Uninstall.exe")));
  EXPECT_TRUE(sim.HasFile(kInstallDir + u"\\plugins\\busy\\in use.dll"));
  EXPECT_TRUE(sim.HasFolder(kInstallDir + u"\\plugins\\busy"));
  // What the tree's removal handed the script: the file moved aside, then
  // the folders that stayed (the machine lists names case folded).
  EXPECT_EQ(Script(), ScriptOf({"timeout 2 >nul", DeleteMovedAside(kInstallDir + u"\\Uninstall.exe"),
                                "rmdir \"C:\\Program Files\\Tool\\PLUGINS\\BUSY\"",
                                "rmdir \"C:\\Program Files\\Tool\\PLUGINS\"",
                                "rmdir \"C:\\Program Files\\Tool\"", "del /q Uninstall.bat"}));
}

// The length of a path is no protection: an installation folder of 200 or
// 300 characters is removed whole, in a run with the user's rights and in one
// that guards its places.
TEST_F(FolderRemovalTest, FullRemovalDeletesAnInstallationFolderOfAnyLength) {
  for (const size_t length : {size_t{200}, size_t{300}}) {
    for (const bool elevated : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (elevated ? " elevated" : ""));
      Text folder = u"C:\\Apps";
      while (folder.size() + 31 < length) folder += u"\\" + Text(30, u'd');
      folder += u"\\" + Text(length - folder.size() - 1, u'e');
      ASSERT_EQ(folder.size(), length);
      sim.AddFile(u"\\\\?\\" + folder + u"\\sub\\data.txt", "x");
      sim.token.elevated = elevated;
      const std::string config = "UninstallFull=1\nInstallDir=" + U8(folder) + "\n";
      WriteConfig("[General]\nAppName=Tool\n" + config);
      EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
      EXPECT_FALSE(sim.HasFolder(u"\\\\?\\" + folder));
      EXPECT_TRUE(sim.HasFolder(u"C:\\Apps"));
      // What the removal hands the scripts: the tree was removed.
      sim.AddFile(u"\\\\?\\" + folder + u"\\sub\\data.txt", "x");
      EXPECT_TRUE(FullRemovalAgain(config).InstallDirTreeRemoved);
      EXPECT_FALSE(sim.HasFolder(u"\\\\?\\" + folder));
    }
  }
}

TEST_F(FolderRemovalTest, FullRemovalNeedsUninstallFullAndNoReinstall) {
  struct Case {
    std::string config;
    std::vector<Text> args;
  } cases[] = {
      {"", {u"/T", u"/S"}},
      {"UninstallFull=0\n", {u"/T", u"/S"}},
      {"UninstallFull=1\n", {u"/T", u"/S", u"/R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config + U8(c.args.back()));
    sim.AddFile(kInstallDir + u"\\tool.exe", "MZ");
    sim.AddFile(kPrograms + u"\\Tool\\Tool.lnk", "L");
    const std::string config = c.config + "ProgramGroupDir=" + U8(kPrograms) + "\\Tool\n";
    EXPECT_EQ(RunSecondStage(config, c.args), 0u);
    // A value left from an earlier run must not survive either.
    FolderDisposition earlier;
    earlier.InstallDirTreeRemoved = true;
    EXPECT_FALSE(FullRemovalAgain(config, earlier).InstallDirTreeRemoved);
    EXPECT_TRUE(sim.HasFile(kInstallDir + u"\\tool.exe"));
    EXPECT_TRUE(sim.HasFile(kPrograms + u"\\Tool\\Tool.lnk"));
  }
}

// `group` is the text in the configuration and `folder` the place it reaches; "Programs\Tool\.."
// for example reaches Programs itself and is refused. In "Start Menu\ProgramsTool" the name merely
// begins with "Programs", so a comparison of prefixes without the separator would wrongly accept
// it.
TEST_F(FolderRemovalTest, OnlyAFolderInsideAStartMenuProgramsFolderIsDeletedAsTheProgramGroup) {
  const Text common_programs = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  struct Case {
    Text group;
    Text folder;  // the folder Windows opens for it
    bool deleted;
  } cases[] = {
      {kPrograms + u"\\Tool", kPrograms + u"\\Tool", true},
      {u"C:\\ProgramData\\Microsoft\\Windows\\start menu\\programs\\Tool\\", common_programs + u"\\Tool",
       true},
      {u"D:\\Shortcuts\\Tool", u"D:\\Shortcuts\\Tool", false},
      {u"D:\\Start Menu\\ProgramsTool", u"D:\\Start Menu\\ProgramsTool", false},
      {u"\\\\?\\" + kPrograms + u"\\Tool", kPrograms + u"\\Tool", true},
      {kPrograms + u"/Tool/./", kPrograms + u"\\Tool", true},
      // The Programs folder itself holds every other program's group, however
      // it is spelled.
      {kPrograms, kPrograms, false},
      {kPrograms + u"\\", kPrograms, false},
      {kPrograms + u"\\\\", kPrograms, false},
      {kPrograms + u"\\.", kPrograms, false},
      {kPrograms + u"\\Tool\\..", kPrograms, false},
      {kPrograms + u"/", kPrograms, false},
      {kPrograms + u". .", kPrograms, false},
      {u"\\\\?\\" + kPrograms, kPrograms, false},
      {u"\\\\.\\" + common_programs + u"\\Tool\\..", common_programs, false},
      // Startup lies inside it and is a folder of the system's own.
      {kPrograms + u"\\Startup", kPrograms + u"\\Startup", false},
      {common_programs + u"\\StartUp\\", common_programs + u"\\StartUp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.group));
    // The shortcut goes into the folder that is really reached, so a deletion shows up there
    // whatever the spelling was.
    sim.AddFile(c.folder + u"\\Tool.lnk", "L");
    // Another program's group. It would be lost if the Programs folder itself were ever taken for
    // the group.
    sim.AddFile(kPrograms + u"\\Other\\Other.lnk", "L");
    EXPECT_EQ(RunSecondStage("UninstallFull=1\nProgramGroupDir=" + U8(c.group) + "\n"), 0u);
    EXPECT_EQ(!sim.HasFile(c.folder + u"\\Tool.lnk"), c.deleted);
    EXPECT_EQ(!sim.HasFolder(c.folder), c.deleted);
    EXPECT_TRUE(sim.HasFile(kPrograms + u"\\Other\\Other.lnk"));
  }
}

// By its text this group is as good as the first row of the table above. Only following the link
// shows that deleting it would empty the user's documents.
TEST_F(FolderRemovalTest, AProgramGroupThatLeadsToAProtectedFolderIsNotDeleted) {
  sim.AddFile(u"C:\\Users\\User\\Documents\\letter.txt", "x");
  sim.AddFolderLink(kPrograms + u"\\Tool", u"C:\\Users\\User\\Documents");
  EXPECT_EQ(RunSecondStage("UninstallFull=1\nProgramGroupDir=" + U8(kPrograms) + "\\Tool\n"), 0u);
  EXPECT_TRUE(sim.HasFile(u"C:\\Users\\User\\Documents\\letter.txt"));
  // Read through the link, so the link itself has to be left in place as well.
  EXPECT_TRUE(sim.HasFile(kPrograms + u"\\Tool\\letter.txt"));
}

// Three reasons for a refusal are mixed here: the path is a drive root or a protected folder, it
// does not exist, as with "C:\Nowhere", or it names a file, as with Uninstall.exe.
TEST_F(FolderRemovalTest, RootsAndApplicationDataFoldersAreNeverRemovableTrees) {
  // The row that expects true for this folder needs it on the disk, since a missing folder is
  // refused.
  sim.AddFolder(u"C:\\Users\\User\\AppData\\Roaming\\Tool");
  struct Case {
    Text path;
    bool removable;
  } cases[] = {
      {u"C:\\Program Files\\Tool", true},
      {u"C:\\Users\\User\\AppData\\Roaming\\Tool", true},
      {u"C:\\", false},
      {u"C:", false},
      {u"C:\\\\", false},
      {u"C:\\Nowhere", false},
      {u"C:\\Program Files\\Tool\\Uninstall.exe", false},
      {u"C:\\Users\\User\\AppData\\Roaming", false},
      {u"c:\\users\\user\\appdata\\roaming", false},
      {u"C:\\Users\\User\\AppData\\Roaming\\", false},
      {u"C:\\ProgramData", false},
      {u"C:\\PROGRAMDATA\\\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRemovableFolder(c.path), c.removable) << U8(c.path);
}

TEST_F(FolderRemovalTest, InstallDirOfAnApplicationDataFolderIsNeverDeleted) {
  for (const Text& folder : {Text(u"C:\\ProgramData"), Text(u"C:\\Users\\User\\AppData\\Roaming")}) {
    SCOPED_TRACE(U8(folder));
    sim.AddFile(folder + u"\\Other Vendor\\settings.xml", "x");
    const std::string config = "UninstallFull=1\nInstallDir=" + U8(folder) + "\n";
    EXPECT_EQ(RunSecondStage(config), 0u);
    EXPECT_FALSE(FullRemovalAgain(config).InstallDirTreeRemoved);
    EXPECT_TRUE(sim.HasFile(folder + u"\\Other Vendor\\settings.xml"));
  }
}

// Windows drops dots and spaces at the end of a name, so "C:\. ." is the drive root and
// "Documents. ." is Documents. A folder that merely holds a protected one, such as
// "C:\Users\User\AppData", is refused too, because deleting it would take the protected one along.
TEST_F(FolderRemovalTest, ProtectedFoldersAreNeverRemovableTreesHoweverTheyAreSpelled) {
  // Relative rows start from here: "..\..\." climbs to the drive root and is refused, while
  // "..\Tool\." comes back to this folder and is accepted. A path with a single leading backslash
  // starts at the root of this drive.
  sim.current_folder = u"C:\\Program Files\\Tool";
  sim.AddFolder(u"\\\\server\\share\\Tool");
  // The administrative share C$ is the root of drive C, so this is a second way to the local
  // Windows folder.
  sim.AddFolder(u"\\\\localhost\\C$\\Windows");
  sim.AddFolder(u"C:\\Users\\User\\Documents\\Tool");
  sim.AddFolder(u"C:\\Windows\\system32\\Vendor");
  struct Case {
    Text path;
    bool removable;
  } cases[] = {
      // The drive root.
      {u"C:\\.", false},
      {u"C:\\Apps\\..", false},
      {u"C:/", false},
      {u"C:\\...", false},
      {u"C:\\. .", false},
      {u"\\\\?\\C:\\", false},
      {u"\\\\.\\C:\\", false},
      {u"..\\..\\.", false},
      {u"\\.\\.", false},
      // Known folders, and folders that hold one.
      {u"C:\\Users\\User\\Documents\\.", false},
      {u"c:/users/user/documents/", false},
      {u"C:\\Users\\User\\Documents. .", false},
      {u"C:\\Users\\User\\Desktop\\..\\Documents", false},
      {u"\\\\?\\C:\\USERS\\USER\\DOCUMENTS", false},
      {u"\\\\.\\C:\\Users\\User\\Documents", false},
      {u"..\\..\\Users\\User\\Documents", false},
      {u"\\Users\\User\\Documents", false},
      {u"C:\\Program Files\\Tool\\..", false},
      {u"..\\.", false},
      {u"C:\\Users\\User\\AppData", false},
      {u"C:\\Users\\User\\AppData\\Roaming\\Microsoft", false},
      {u"C:\\Windows\\SysWOW64\\", false},
      // Shares: the share root, and a known folder through an
      // administrative share.
      {u"\\\\server\\share", false},
      {u"\\\\server\\share\\.", false},
      {u"\\\\server\\share\\Tool\\..", false},
      {u"\\\\?\\UNC\\server\\share", false},
      {u"\\\\localhost\\C$\\Windows", false},
      // Folders inside them go.
      {u"C:\\Program Files\\Tool", true},
      {u"..\\Tool\\.", true},
      {u"C:\\Users\\User\\Documents\\Tool\\.", true},
      {u"\\\\?\\C:\\Windows\\system32\\Vendor", true},
      {u"\\\\server\\share\\Tool", true},
      {u"\\\\?\\UNC\\server\\share\\Tool", true},
  };
  for (const Case& c : cases) {
    // Every one of them exists: a refusal is the protection's.
    ASSERT_TRUE(sim.FolderExists(LongPath(c.path))) << U8(c.path);
    // The rows that expect true lie directly inside protected folders or a share root, so a check
    // that also refused everything below them would fail here.
    EXPECT_EQ(IsRemovableFolder(c.path), c.removable) << U8(c.path);
  }
}

// Protection covers the folder and not what lies inside it: a program installed directly in any of
// these folders can still be removed.
TEST_F(FolderRemovalTest, EveryKnownFolderOfTheUserAndOfAllUsersIsProtectedAndWhatIsInsideItIsNot) {
  const Text profile = u"C:\\Users\\User";
  const Text start_menu = profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
  const Text common_start_menu = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
  const Text protected_folders[] = {
      u"C:\\Windows",
      u"C:\\Windows\\system32",
      u"C:\\Windows\\SysWOW64",
      u"C:\\Program Files",  // a 32-bit program finds it in the registry only
      u"C:\\Program Files\\Common Files",
      u"C:\\Program Files (x86)",
      u"C:\\Program Files (x86)\\Common Files",
      u"C:\\ProgramData",
      u"C:\\Users",
      profile,
      profile + u"\\AppData\\Roaming",
      profile + u"\\AppData\\Local",
      profile + u"\\Desktop",
      profile + u"\\Documents",
      profile + u"\\Downloads",
      profile + u"\\Music",
      profile + u"\\Pictures",
      profile + u"\\Videos",
      start_menu,
      start_menu + u"\\Programs",
      start_menu + u"\\Programs\\Startup",
      common_start_menu,
      common_start_menu + u"\\Programs",
      common_start_menu + u"\\Programs\\Startup",
      u"C:\\Users\\Public",
      u"C:\\Users\\Public\\Desktop",
      u"C:\\Users\\Public\\Documents",
      u"C:\\Users\\Public\\Downloads",
      u"C:\\Users\\Public\\Music",
      u"C:\\Users\\Public\\Pictures",
      u"C:\\Users\\Public\\Videos",
  };
  for (const Text& folder : protected_folders) {
    // Adding the inner folder creates the outer one as well, so the refusal below cannot come from
    // a missing folder.
    sim.AddFolder(folder + u"\\Vendor Tool");
    EXPECT_FALSE(IsRemovableFolder(folder)) << U8(folder);
    EXPECT_TRUE(IsRemovableFolder(folder + u"\\Vendor Tool")) << U8(folder);
  }
}

TEST_F(FolderRemovalTest, FoldersTheShellCannotLookUpAreProtectedWhereWindowsPutsThem) {
  // A system without SHGetKnownFolderPath, with the profiles elsewhere.
  sim.known_folders.clear();
  // The refusals in the table follow from these two paths: the users' folder is the parent of the
  // first, the downloads lie below the first, and the folder all users share is the parent of the
  // second.
  sim.shell_folders[0x28] = u"D:\\Profiles\\Anna";
  sim.shell_folders[0x2E] = u"D:\\Profiles\\All Users\\Documents";
  struct Case {
    Text path;
    bool removable;
  } cases[] = {
      {u"D:\\Profiles", false},                   // the users' folder holds every profile
      {u"D:\\Profiles\\Anna\\Downloads", false},  // the user's downloads
      {u"D:\\Profiles\\All Users", false},        // the folder all users share
      {u"D:\\Profiles\\Anna\\Downloads\\Tool", true},
      {u"D:\\Profiles\\Other", true},
  };
  // The last two rows mark the limits: a folder inside the downloads and one merely next to the
  // profile are both removable.
  for (const Case& c : cases) {
    // Has to come before the check, since a missing folder would be refused for that reason alone.
    sim.AddFolder(c.path);
    EXPECT_EQ(IsRemovableFolder(c.path), c.removable) << U8(c.path);
  }
}

TEST_F(FolderRemovalTest, ProtectedFoldersLongerThan260CharactersInEverySpelling) {
  // Grows from 13 characters in steps of 31, a separator and 30 letters, and stops at 292. A check
  // that cut paths at 260 characters would compare only part of it.
  Text documents = u"D:\\Redirected";
  while (documents.size() < 280) documents += u"\\" + Text(30, u'd');
  // The prefix lets the path exceed the usual length limit. The folder above Tool, which is the
  // protected one, comes into being with it.
  sim.AddFolder(u"\\\\?\\" + documents + u"\\Tool");
  // Makes the long path the protected folder. The folders above it, down to "D:\Redirected", are
  // then refused because they hold it.
  sim.shell_folders[0x05] = documents;
  struct Case {
    Text path;
    bool removable;
  } cases[] = {
      {documents, false},
      {AsciiUpper(documents), false},
      {u"\\\\?\\" + documents, false},
      {FolderPart(documents), false},
      {u"D:\\Redirected", false},
      {documents + u"\\Tool", true},
  };
  for (const Case& c : cases) {
    // Without this, a row that expects false would also pass if the folder simply could not be
    // found.
    ASSERT_TRUE(sim.FolderExists(LongPath(c.path))) << U8(c.path);
    EXPECT_EQ(IsRemovableFolder(c.path), c.removable) << U8(c.path);
  }
}

// Links are followed on both sides of the comparison. "C:\Apps\Home\User" ends at the user's
// profile, and "D:\Docs" is refused although its text names nothing protected, because the
// documents folder leads there.
TEST_F(FolderRemovalTest, AFolderThatLeadsThroughALinkIsJudgedByWhereItLeads) {
  sim.AddFolder(u"D:\\");
  sim.AddFolder(u"D:\\Docs\\Tool");
  sim.AddFolderLink(u"C:\\Apps\\Documents", u"C:\\Users\\User\\Documents");
  sim.AddFolderLink(u"C:\\Apps\\Drive", u"D:\\");
  sim.AddFolderLink(u"C:\\Apps\\Home", u"C:\\Users");
  // A link is no reason to refuse by itself: this one ends at an ordinary installation folder and
  // is accepted.
  sim.AddFolderLink(u"C:\\Apps\\Tool", u"C:\\Program Files\\Tool");
  // The user keeps the documents on another drive, through a link.
  sim.AddFolderLink(u"C:\\Users\\User\\Documents", u"D:\\Docs");
  struct Case {
    Text path;
    bool removable;
  } cases[] = {
      {u"C:\\Apps\\Documents", false},  {u"C:\\Apps\\Drive", false}, {u"C:\\Apps\\Drive\\.", false},
      {u"C:\\Apps\\Home\\User", false}, {u"D:\\Docs", false},        {u"D:\\Docs\\Tool", true},
      {u"C:\\Apps\\Tool", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRemovableFolder(c.path), c.removable) << U8(c.path);
}

TEST(FolderRemovalOnAMachineThatCannotFollowLinksTest, AFolderWhoseEndCannotBeToldIsNoRemovableTree) {
  // The folder cannot be opened to ask where it leads (a failing call, a
  // volume without a drive letter): it may lead to Documents or a drive.
  class Machine : public SimWindows {
   public:
    // No path gets an answer, not even one without a link in it.
    std::optional<Text> FinalPath(const Text&) override { return std::nullopt; }
  } machine;
  // Installed by hand, because the override needs a machine of its own type instead of the one the
  // fixture brings.
  SetPlatform(&machine);
  ResetRunState();
  machine.AddFolderLink(u"C:\\Apps\\Documents", u"C:\\Users\\User\\Documents");
  machine.AddFolder(u"C:\\Apps\\Tool");
  EXPECT_FALSE(IsRemovableFolder(u"C:\\Apps\\Documents"));
  // This is an ordinary folder, but without an answer it cannot be told apart from a link, so it
  // is refused as well.
  EXPECT_FALSE(IsRemovableFolder(u"C:\\Apps\\Tool"));
  EXPECT_FALSE(IsRemovableFolder(u"C:\\Apps\\Missing"));
}

namespace {

// Every file of the machine below `folder`, with its bytes.
void CollectFiles(SimWindows& sim, const Text& folder, std::map<Text, std::string>& files) {
  const auto entries = sim.ListFolder(LongPath(folder + u"\\*.*"));
  // A folder or drive that cannot be listed adds nothing to the map.
  if (!entries) return;
  for (const FolderEntry& entry : *entries) {
    // Following these two entries would walk the same folders without end.
    if (entry.name == u"." || entry.name == u"..") continue;
    const Text path = folder + u"\\" + entry.name;
    // Links are not entered: their files would be counted a second time under another path, and a
    // link to a folder above itself would never end.
    if ((entry.attributes & kAttributeReparsePoint) != 0) continue;
    if ((entry.attributes & kAttributeFolder) != 0)
      CollectFiles(sim, path, files);
    else
      files[path] = sim.GetFile(LongPath(path))->bytes;
  }
}

// Covers the two drives the test below puts files on. Empty folders and links leave no trace in
// the map.
std::map<Text, std::string> AllFiles(SimWindows& sim) {
  std::map<Text, std::string> files;
  CollectFiles(sim, u"C:", files);
  CollectFiles(sim, u"D:", files);
  return files;
}

}  // namespace

TEST_F(FolderRemovalTest, AProtectedInstallDirChangesNothingElseOfTheRun) {
  sim.AddFolder(u"D:\\");
  sim.AddFile(u"C:\\boot.ini", "b");
  sim.AddFile(u"D:\\Data\\data.bin", "d");
  sim.AddFile(u"C:\\Users\\User\\Documents\\letter.txt", "l");
  sim.AddFile(u"C:\\Users\\User\\AppData\\Roaming\\Other\\settings.xml", "s");
  sim.AddFile(u"C:\\Program Files\\Other\\other.exe", "MZ");
  sim.AddFile(kInstallDir + u"\\tool.exe", "MZ");
  sim.AddFolderLink(u"C:\\Apps\\Documents", u"C:\\Users\\User\\Documents");
  sim.AddFolderLink(u"C:\\Apps\\Drive", u"D:\\");
  const char* spellings[] = {
      "C:\\.",
      "\\\\?\\C:\\",
      "C:\\Users\\User\\Documents\\.",
      "c:/program files/",
      "C:\\Users\\User\\AppData",
      "C:\\Apps\\Documents",
      "C:\\Apps\\Drive",
  };
  // The run the program makes when InstallDir is its own folder and the
  // full removal is not asked for: the listed file goes, and the script
  // deletes the configuration and the program and no folder.
  const Text script_path = u"C:\\Users\\User\\AppData\\Local\\Temp\\Uninstall.bat";
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    const std::string config = std::string("UninstallFull=1\nInstallDir=") + spelling +
                               "\n[Files]\n0=C:\\Program Files\\Tool\\tool.exe\n";
    WriteConfig("[General]\nAppName=Tool\n" + config);
    std::map<Text, std::string> expected = AllFiles(sim);
    for (const char16_t* gone : {u"\\tool.exe", u"\\Uninstall.exe", u"\\Uninstall.ini"})
      expected.erase(FoldCase(kInstallDir + gone));

    EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);

    EXPECT_FALSE(FullRemovalAgain(config).InstallDirTreeRemoved);
    ASSERT_TRUE(sim.HasFile(script_path));
    EXPECT_EQ(sim.GetFile(script_path)->bytes,
              ScriptOf({"timeout 2 >nul", DeleteMovedAside(kInstallDir + u"\\Uninstall.ini"),
                        DeleteMovedAside(kInstallDir + u"\\Uninstall.exe"), "del /q Uninstall.bat"}));
    ASSERT_TRUE(sim.RunBatchFile(script_path, FolderPart(script_path)));
    EXPECT_EQ(AllFiles(sim), expected);
    sim.AddFile(kInstallDir + u"\\tool.exe", "MZ");
  }
}

// A tree deletion that walked into a link would empty a folder outside the tree. The link itself
// has to go, or the folder that holds it could not be removed.
TEST_F(FolderRemovalTest, DeleteTreeRemovesALinkAsALinkAndNeverWhatItPointsTo) {
  sim.AddFile(u"D:\\Shared\\library.dll", "MZ");
  sim.AddFile(u"D:\\Shared\\sub\\x.txt", "x");
  sim.AddFile(u"C:\\Tree\\own.txt", "o");
  sim.AddFolderLink(u"C:\\Tree\\shared", u"D:\\Shared");
  // A second link, one level down, shows that the rule holds in subfolders and not just at the
  // top.
  sim.AddFolderLink(u"C:\\Tree\\nested\\shared too", u"D:\\Shared\\sub");
  ASSERT_TRUE(sim.HasFile(u"C:\\Tree\\shared\\library.dll")) << "the link reaches the target";

  // The backslash at the end is deliberate; the other test of DeleteTree passes the folder without
  // one.
  DeleteTree(u"C:\\Tree\\");

  // This can hold only if both links were removed, since either would have kept its parent from
  // being empty.
  EXPECT_FALSE(sim.HasFolder(u"C:\\Tree"));
  EXPECT_TRUE(sim.HasFile(u"D:\\Shared\\library.dll"));
  EXPECT_TRUE(sim.HasFile(u"D:\\Shared\\sub\\x.txt"));
}

TEST_F(FolderRemovalTest, DeleteTreeClearsReadOnlyOnPathsOfAnyLength) {
  // Grows from 7 characters in steps of 31 and stops at 255. The file name adds a separator, 40
  // letters and ".txt", which makes 300.
  Text folder = u"C:\\Tree";
  while (folder.size() < 240) folder += u"\\" + Text(30, u'd');
  const Text file = folder + u"\\" + Text(40, u'f') + u".txt";
  // Keeps the test honest if the lengths above are changed: with a short path it would prove
  // nothing about long ones.
  ASSERT_GT(file.size(), 260u);
  // Read-only and too long at once: the attribute has to be cleared through the long form as well,
  // or the deletion fails.
  sim.AddFile(u"\\\\?\\" + file, "x", true);

  // The argument is short and has no prefix, so DeleteTree itself has to change to the long form
  // on the way down.
  DeleteTree(u"C:\\Tree");

  EXPECT_FALSE(sim.HasFile(u"\\\\?\\" + file));
  EXPECT_FALSE(sim.HasFolder(u"C:\\Tree"));
}

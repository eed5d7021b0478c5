#include "removal/folder_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim_fixture.h"

namespace {

const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kPrograms = u"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

}  // namespace

class FolderRemovalTest : public SimTest {
 protected:
  FolderRemovalTest() { sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ"); }

  // Runs a silent second stage; `config` goes on after [General].
  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args = {u"/T", u"/S"}) {
    WriteConfig("[General]\nAppName=Tool\n" + config);
    return sim.RunProgram(std::move(args));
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
  EXPECT_FALSE(State().Folders.InstallDirListed);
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
    EXPECT_EQ(State().Folders.InstallDirListed, c.listed);
    EXPECT_TRUE(sim.HasFolder(kInstallDir));
    EXPECT_EQ(LogLines(u"remove folder").size(), 0u);
  }
}

TEST_F(FolderRemovalTest, EveryEntryThatWasLookedAtLetsMessagesThrough) {
  sim.AddFolder(u"C:\\Data\\A");
  UseConfig("[Folders]\n0=C:\\Data\\A\n1=\n2=C:\\Program Files\\Tool\n3=C:\\Data\\Missing\n");
  State().InstallDir = kInstallDir;
  RemoveListedFolders();
  // Entries 3 and 0 were looked at; the empty entry and the installation
  // folder were not. Then once for the phase.
  const std::vector<Text> expected = {u"messages", u"remove folder C:\\Data\\A", u"messages", u"messages"};
  EXPECT_EQ(sim.log, expected);
  EXPECT_TRUE(State().Folders.InstallDirListed);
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

  EXPECT_TRUE(State().Folders.InstallDirTreeRemoved);
  for (const char16_t* gone : {u"\\Uninstall.ini", u"\\tool.exe", u"\\data\\hidden.dat",
                               u"\\data\\deep\\er\\a.txt", u"\\plugins\\free.dll"})
    EXPECT_FALSE(sim.HasFile(kInstallDir + gone)) << U8(gone);
  for (const char16_t* gone : {u"\\data", u"\\empty"})
    EXPECT_FALSE(sim.HasFolder(kInstallDir + gone)) << U8(gone);
  // The running program and the locked file stay, with the folders that
  // hold them; the scripts finish the folder after the program has ended.
  EXPECT_TRUE(sim.HasFile(kInstallDir + u"\\Uninstall.exe"));
  EXPECT_TRUE(sim.HasFile(kInstallDir + u"\\plugins\\busy\\in use.dll"));
  EXPECT_TRUE(sim.HasFolder(kInstallDir + u"\\plugins\\busy"));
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
    // A value left from an earlier run must not survive either.
    State().Folders.InstallDirTreeRemoved = true;
    EXPECT_EQ(RunSecondStage(c.config + "ProgramGroupDir=" + U8(kPrograms) + "\\Tool\n", c.args), 0u);
    EXPECT_FALSE(State().Folders.InstallDirTreeRemoved);
    EXPECT_TRUE(sim.HasFile(kInstallDir + u"\\tool.exe"));
    EXPECT_TRUE(sim.HasFile(kPrograms + u"\\Tool\\Tool.lnk"));
  }
}

TEST_F(FolderRemovalTest, OnlyAFolderInsideAStartMenuProgramsFolderIsDeletedAsTheProgramGroup) {
  struct Case {
    Text group;
    bool deleted;
  } cases[] = {
      {kPrograms + u"\\Tool", true},
      {u"C:\\ProgramData\\Microsoft\\Windows\\start menu\\programs\\Tool\\", true},
      {u"D:\\Shortcuts\\Tool", false},
      {u"D:\\Start Menu\\ProgramsTool", false},
      // The Programs folder itself holds every other program's group.
      {kPrograms, false},
      {kPrograms + u"\\", false},
      {kPrograms + u"\\\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.group));
    sim.AddFile(c.group + u"\\Tool.lnk", "L");
    sim.AddFile(kPrograms + u"\\Other\\Other.lnk", "L");
    EXPECT_EQ(RunSecondStage("UninstallFull=1\nProgramGroupDir=" + U8(c.group) + "\n"), 0u);
    EXPECT_EQ(!sim.HasFile(c.group + u"\\Tool.lnk"), c.deleted);
    EXPECT_EQ(!sim.HasFolder(c.group), c.deleted);
    EXPECT_TRUE(sim.HasFile(kPrograms + u"\\Other\\Other.lnk"));
  }
}

TEST_F(FolderRemovalTest, RootsAndApplicationDataFoldersAreNeverRemovableTrees) {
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
    EXPECT_EQ(RunSecondStage("UninstallFull=1\nInstallDir=" + U8(folder) + "\n"), 0u);
    EXPECT_FALSE(State().Folders.InstallDirTreeRemoved);
    EXPECT_TRUE(sim.HasFile(folder + u"\\Other Vendor\\settings.xml"));
  }
}

TEST_F(FolderRemovalTest, DeleteTreeRemovesALinkAsALinkAndNeverWhatItPointsTo) {
  sim.AddFile(u"D:\\Shared\\library.dll", "MZ");
  sim.AddFile(u"D:\\Shared\\sub\\x.txt", "x");
  sim.AddFile(u"C:\\Tree\\own.txt", "o");
  sim.AddFolderLink(u"C:\\Tree\\shared", u"D:\\Shared");
  sim.AddFolderLink(u"C:\\Tree\\nested\\shared too", u"D:\\Shared\\sub");
  ASSERT_TRUE(sim.HasFile(u"C:\\Tree\\shared\\library.dll")) << "the link reaches the target";

  DeleteTree(u"C:\\Tree\\");

  EXPECT_FALSE(sim.HasFolder(u"C:\\Tree"));
  EXPECT_TRUE(sim.HasFile(u"D:\\Shared\\library.dll"));
  EXPECT_TRUE(sim.HasFile(u"D:\\Shared\\sub\\x.txt"));
}

TEST_F(FolderRemovalTest, DeleteTreeClearsReadOnlyOnPathsOfAnyLength) {
  Text folder = u"C:\\Tree";
  while (folder.size() < 240) folder += u"\\" + Text(30, u'd');
  const Text file = folder + u"\\" + Text(40, u'f') + u".txt";
  ASSERT_GT(file.size(), 260u);
  sim.AddFile(u"\\\\?\\" + file, "x", true);

  DeleteTree(u"C:\\Tree");

  EXPECT_FALSE(sim.HasFile(u"\\\\?\\" + file));
  EXPECT_FALSE(sim.HasFolder(u"C:\\Tree"));
}

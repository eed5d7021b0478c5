#include "removal/file_removal.h"

#include <gtest/gtest.h>

#include <string>

#include "app/list_sections.h"
#include "tests/sim_fixture.h"

namespace {
const Text kFolder = u"C:\\Program Files\\Tool\\";
}

class FileRemovalTest : public SimTest {
 protected:
  FileRemovalTest() { sim.SetApplicationTitle(u"Uninstall Tool 2.0"); }

  // Runs the Files phase over `files` (the body of [Files]).
  void Run(const std::string& files, const std::string& messages = "4=%s is running\n") {
    UseConfig("[General]\nAppName=Tool\n[Messages]\n" + messages + "[Files]\n" + files);
    leftovers.clear();
    try {
      leftovers = WalkListSection(ListSectionOf(ListId::Files));
      exit_code = -1;
    } catch (const SimProcessEnded& end) {
      exit_code = int(end.code);
    }
  }

  int Attempts(const Text& path) { return sim.delete_attempts[*sim.Resolve(path)]; }

  TextList leftovers;
  int exit_code = -1;
};

TEST_F(FileRemovalTest, DeletesListedFilesAndSkipsWhatIsNotThere) {
  sim.AddFile(kFolder + u"a.txt", "a");
  sim.AddFile(kFolder + u"b.txt", "b", /*read_only=*/true);
  sim.AddFile(kFolder + u"kept.txt", "k");
  sim.AddFolder(kFolder + u"Data");
  Run("0=C:\\Program Files\\Tool\\a.txt\n"
      "1=\n"
      "2=C:\\Program Files\\Tool\\missing.txt\n"
      "3=C:\\Program Files\\Tool\\Data\n"
      "5=C:\\Program Files\\Tool\\b.txt\n");
  EXPECT_FALSE(sim.HasFile(kFolder + u"a.txt"));
  EXPECT_FALSE(sim.HasFile(kFolder + u"b.txt"));  // read-only: the second attempt
  EXPECT_TRUE(sim.HasFile(kFolder + u"kept.txt"));
  EXPECT_TRUE(sim.FolderExists(kFolder + u"Data"));
  EXPECT_TRUE(leftovers.empty());
  EXPECT_EQ(Attempts(kFolder + u"b.txt"), 2);
  // Only the entries that are deleted move the bar: 0 / 6 and 5 / 6.
  EXPECT_EQ(sim.window.progress_history, std::vector<int>{83});
  EXPECT_EQ(exit_code, -1);
}

TEST_F(FileRemovalTest, ProgressRoundsHalfToEven) {
  struct Case {
    int64_t index;
    int32_t bound;
    int position;
  } cases[] = {{0, 3, 0},
               {1, 3, 25},
               {2, 3, 50},
               {3, 3, 75},
               {1, 7, 12},
               {3, 7, 38},
               {5, 7, 62},
               {7, 7, 88},
               {0, 0, 0},
               {1, 2, 33},
               {2, 2, 67},
               {1, 199, 0},
               {2147483646, 2147483647, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(FileProgressPosition(c.index, c.bound), c.position) << c.index << "/" << c.bound;

  for (const char16_t* name : {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"})
    sim.AddFile(kFolder + name, "x");
  Run("1=C:\\Program Files\\Tool\\1\n3=C:\\Program Files\\Tool\\3\n"
      "5=C:\\Program Files\\Tool\\5\n7=C:\\Program Files\\Tool\\7\n");
  EXPECT_EQ(sim.window.progress_history, (std::vector<int>{12, 38, 62, 88}));
}

TEST_F(FileRemovalTest, LockedFileGetsThreeAttemptsAndIsListedAsWritten) {
  sim.AddFile(kFolder + u"in use.dll", "x");
  sim.GetFile(kFolder + u"in use.dll")->locked = true;
  Run("0=C:\\PROGRAM FILES\\Tool\\in use.dll\n1=C:\\PROGRAM FILES\\Tool\\in use.dll\n");
  EXPECT_TRUE(sim.HasFile(kFolder + u"in use.dll"));
  EXPECT_EQ(Attempts(kFolder + u"in use.dll"), 6);
  // Duplicates stay.
  EXPECT_EQ(leftovers,
            (TextList{u"C:\\PROGRAM FILES\\Tool\\in use.dll", u"C:\\PROGRAM FILES\\Tool\\in use.dll"}));
  EXPECT_TRUE(sim.boxes.empty());
}

// The program's own file and its configuration are left to the script in
// every spelling that Windows reads as them. A program whose name lacks
// "UNINSTALL" skips nothing of its own.
TEST_F(FileRemovalTest, OwnFilesAreSkippedInEverySpellingOfTheirPaths) {
  const std::vector<Text> files = {
      u"C:\\Program Files\\Tool\\Uninstall.exe", u"C:\\Program Files\\Tool\\Uninstall.ini",
      u"C:\\Program Files\\Tool\\uninstall.dat", u"C:\\Program Files\\Tool\\MyUninstaller.exe",
      u"C:\\Program Files\\Tool\\Setup.exe"};
  for (const Text& file : files) sim.AddFile(file, "x");
  sim.module_path = u"C:\\Program Files\\Tool\\Setup.exe";
  sim.AddFile(u"C:\\Program Files\\Tool\\Setup.ini", "x");
  Run("0=c:\\program files\\tool\\SETUP.EXE\n");
  // The running program's file cannot go, so it stays behind.
  EXPECT_GT(sim.delete_attempts[*sim.Resolve(u"C:\\Program Files\\Tool\\Setup.exe")], 0);
  EXPECT_EQ(leftovers, TextList{u"c:\\program files\\tool\\SETUP.EXE"});
  leftovers.clear();

  sim.module_path = u"C:\\Program Files\\Tool\\Uninstall.exe";
  sim.short_names[u"C:\\Program Files\\Tool\\Uninstall.exe"] = u"C:\\PROGRA~1\\Tool\\UNINST~1.EXE";
  sim.AddFolderLink(u"C:\\Link", u"C:\\Program Files\\Tool");
  sim.AddFolder(u"C:\\Program Files\\Tool\\sub");
  Run("0=c:\\program files\\tool\\UNINSTALL.EXE\n"
      "1=C:\\Program Files\\Tool\\.\\Uninstall.ini\n"
      "2=C:\\Program Files\\Tool\\sub\\..\\Uninstall.exe\n"
      "3=C:/Program Files/Tool/Uninstall.exe\n"
      "4=C:\\PROGRA~1\\Tool\\UNINST~1.EXE\n"
      "5=C:\\Link\\Uninstall.ini\n"
      "6=C:\\Program Files\\Tool\\Uninstall.ini. \n"
      "7=\\\\?\\C:\\Program Files\\Tool\\Uninstall.ini\n"
      "8=C:\\Program Files\\Tool\\uninstall.dat\n"
      "9=C:\\Program Files\\Tool\\MyUninstaller.exe\n");
  EXPECT_TRUE(sim.HasFile(u"C:\\Program Files\\Tool\\Uninstall.ini"));
  EXPECT_EQ(sim.delete_attempts[*sim.Resolve(u"C:\\Program Files\\Tool\\Uninstall.exe")], 0);
  EXPECT_FALSE(sim.HasFile(u"C:\\Program Files\\Tool\\uninstall.dat"));
  EXPECT_FALSE(sim.HasFile(u"C:\\Program Files\\Tool\\MyUninstaller.exe"));
  EXPECT_TRUE(leftovers.empty());
}

// A second name of the program or its configuration (a hard link) under one
// of their names is the program's own file too; a second name under another
// name is deleted as a name, which leaves the file under its own for the
// script.
TEST_F(FileRemovalTest, SecondNamesOfTheOwnFilesAreToldByWhatTheFileIs) {
  const Text program = u"C:\\Program Files\\Tool\\Uninstall.exe";
  const Text config = u"C:\\Program Files\\Tool\\Uninstall.ini";
  sim.module_path = program;
  sim.AddFile(program, "MZ");
  sim.AddFile(config, "[General]\r\n");
  sim.AddFile(u"C:\\Other\\Uninstall.ini", "another program's");
  sim.AddHardLink(u"C:\\Backup\\UNINSTALL.EXE", program);
  sim.AddHardLink(u"C:\\Backup\\Uninstall.ini", config);
  sim.AddHardLink(u"C:\\Program Files\\Tool\\settings.ini", config);
  Run("0=C:\\Backup\\UNINSTALL.EXE\n1=C:\\Backup\\Uninstall.ini\n2=C:\\Other\\Uninstall.ini\n"
      "3=C:\\Program Files\\Tool\\settings.ini\n");
  EXPECT_EQ(Attempts(u"C:\\Backup\\UNINSTALL.EXE"), 0);
  EXPECT_TRUE(sim.HasFile(u"C:\\Backup\\Uninstall.ini"));
  EXPECT_FALSE(sim.HasFile(u"C:\\Other\\Uninstall.ini"));
  EXPECT_FALSE(sim.HasFile(u"C:\\Program Files\\Tool\\settings.ini"));
  EXPECT_EQ(sim.GetFile(config)->bytes, "[General]\r\n");
  EXPECT_TRUE(leftovers.empty());
}

// A listed file of the program's own name never ends this process or the
// first stage that started it and waits for its exit code; another program
// of that name still is.
TEST_F(FileRemovalTest, TheRunItselfIsNeverEndedForAFileOfItsName) {
  sim.module_path = u"C:\\Program Files\\Tool\\Setup.exe";
  sim.AddFile(sim.module_path, "MZ");
  sim.AddFile(u"C:\\Other\\Setup.exe", "MZ");
  const int32_t first_stage = sim.StartProcess(sim.module_path).id;
  SimProcess& own = sim.StartProcess(sim.module_path);
  own.parent_id = first_stage;
  sim.own_process_id = own.id;
  const int32_t other = sim.StartProcess(u"C:\\Other\\Setup.exe").id;
  State().Silent = true;
  Run("0=C:\\Other\\Setup.exe\n");
  EXPECT_TRUE(sim.FindProcess(first_stage)->running);
  EXPECT_TRUE(sim.FindProcess(sim.own_process_id)->running);
  EXPECT_FALSE(sim.FindProcess(other)->running);
  EXPECT_FALSE(sim.HasFile(u"C:\\Other\\Setup.exe"));

  // The program's own file, listed under a name without "UNINSTALL": it
  // runs, so it stays, and nothing of the run is ended for it.
  Run("0=C:\\Program Files\\Tool\\Setup.exe\n");
  EXPECT_TRUE(sim.FindProcess(first_stage)->running);
  EXPECT_TRUE(sim.FindProcess(sim.own_process_id)->running);
  EXPECT_EQ(leftovers, TextList{u"C:\\Program Files\\Tool\\Setup.exe"});
}

TEST_F(FileRemovalTest, RunningProgramAnswers) {
  const Text tool = kFolder + u"tool.exe";
  const std::string files = "0=C:\\Program Files\\Tool\\tool.exe\n1=C:\\Program Files\\Tool\\after.txt\n";

  // Ignore: the program is ended and the final attempt deletes the file.
  sim.AddFile(tool, "MZ");
  sim.AddFile(kFolder + u"after.txt", "x");
  int32_t id = sim.StartProcess(tool).id;
  sim.answers = {mb::IdIgnore};
  Run(files);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"tool.exe is running");
  EXPECT_EQ(sim.boxes[0].title, u"Uninstall Tool 2.0");
  EXPECT_EQ(sim.boxes[0].style, 0x40132u);
  EXPECT_EQ(sim.boxes[0].owner, BoxOwner::MainWindow);
  EXPECT_FALSE(sim.FindProcess(id)->running);
  EXPECT_FALSE(sim.HasFile(tool));
  EXPECT_FALSE(sim.HasFile(kFolder + u"after.txt"));
  EXPECT_TRUE(leftovers.empty());

  // Retry while it runs asks again; Retry after the user ended it deletes
  // the file without a further question.
  sim.boxes.clear();
  sim.delete_attempts.clear();
  sim.AddFile(tool, "MZ");
  id = sim.StartProcess(tool).id;
  int asked = 0;
  sim.answer = [&](const SimBox&) {
    if (++asked == 2) sim.FindProcess(id)->running = false;
    return mb::IdRetry;
  };
  Run(files);
  sim.answer = nullptr;
  EXPECT_EQ(sim.boxes.size(), 2u);
  EXPECT_FALSE(sim.HasFile(tool));
  // Two attempts, one for each Retry; the file is gone before the last.
  EXPECT_EQ(Attempts(tool), 4);

  // Any other answer: the final attempt fails and the file is listed.
  sim.boxes.clear();
  sim.AddFile(tool, "MZ");
  id = sim.StartProcess(tool).id;
  sim.answers = {mb::IdCancel};
  Run(files);
  EXPECT_TRUE(sim.FindProcess(id)->running);
  EXPECT_EQ(leftovers, TextList{u"C:\\Program Files\\Tool\\tool.exe"});

  // Abort: exit code 1, later entries untouched, the lists released.
  sim.boxes.clear();
  sim.AddFile(kFolder + u"after.txt", "x");
  State().LeftoverList = std::make_unique<TextList>();
  sim.answers = {mb::IdAbort};
  Run(files);
  EXPECT_EQ(exit_code, 1);
  EXPECT_TRUE(sim.HasFile(kFolder + u"after.txt"));
  EXPECT_TRUE(sim.FindProcess(id)->running);
  EXPECT_FALSE(State().LeftoverList);
  EXPECT_FALSE(ConfigStore());
}

TEST_F(FileRemovalTest, SilentRunEndsTheProgramWithoutAsking) {
  State().Silent = true;
  const Text tool = kFolder + u"tool.exe";
  sim.AddFile(tool, "MZ");
  SimProcess& process = sim.StartProcess(tool);
  // Not quite gone at the first delete after it was ended.
  process.lingers = 1;
  Run("0=C:\\Program Files\\Tool\\tool.exe\n");
  EXPECT_TRUE(sim.boxes.empty());
  EXPECT_FALSE(sim.HasFile(tool));
  EXPECT_TRUE(leftovers.empty());
  EXPECT_EQ(Attempts(tool), 4);
}

TEST_F(FileRemovalTest, ProgramsThatAreNotAskedAbout) {
  // Only ".EXE" files are asked about; another running file gets its three
  // attempts and is listed.
  const Text saver = kFolder + u"tool.scr";
  sim.AddFile(saver, "MZ");
  sim.StartProcess(saver);
  // A running program that cannot be ended stays.
  State().Silent = true;
  const Text guarded = kFolder + u"guard.EXE";
  sim.AddFile(guarded, "MZ");
  sim.StartProcess(guarded).refuses_to_end = true;
  Run("0=C:\\Program Files\\Tool\\tool.scr\n1=C:\\Program Files\\Tool\\guard.EXE\n");
  EXPECT_TRUE(sim.boxes.empty());
  EXPECT_EQ(Attempts(saver), 3);
  EXPECT_EQ(leftovers,
            (TextList{u"C:\\Program Files\\Tool\\tool.scr", u"C:\\Program Files\\Tool\\guard.EXE"}));
}

TEST_F(FileRemovalTest, UnusualEntriesNeverCrash) {
  // A long path reaches the disk through its long form; a relative path is
  // taken from the current folder; other scripts' letters are kept.
  const Text deep = u"C:\\Deep\\" + Text(280, u'd') + u"\\file.txt";
  sim.AddFile(u"\\\\?\\" + deep, "x");
  sim.current_folder = u"C:\\Program Files\\Tool";
  sim.AddFile(kFolder + u"relative.txt", "x");
  sim.AddFile(kFolder + u"Файл 文件.txt", "x");
  Run(U8(u"0=" + deep +
         u"\n1=relative.txt\n2=C:\\Program Files\\Tool\\Файл 文件.txt\n3=C:\\\n"
         u"4=C:\\Program Files\\Tool\\\nlast"));
  EXPECT_FALSE(sim.HasFile(u"\\\\?\\" + deep));
  EXPECT_FALSE(sim.HasFile(kFolder + u"relative.txt"));
  EXPECT_FALSE(sim.HasFile(kFolder + u"Файл 文件.txt"));
  EXPECT_TRUE(sim.FolderExists(u"C:\\Program Files\\Tool"));
  EXPECT_TRUE(leftovers.empty());
}

// /REBOOTOK: what a run that asks nothing leaves goes into Windows' list of
// pending deletions, the run ends with 3010, and the next restart carries
// the list out.
#include "completion/restart_deletion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/end_event.h"
#include "tests/faulty_platform.h"
#include "tests/sim_fixture.h"

namespace {

const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kHeld = kInstallDir + u"\\held.dll";
const Text kLeftoversScript = u"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat";
const Text kLog = u"C:\\Logs\\run.log";
const Text kPendingKey = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const std::string kListWords =
    "pending deletion at the next restart %d "
    "(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session "
    "Manager, value PendingFileRenameOperations)";

// The name Windows keeps in its list for a path.
Text Pending(const Text& path) { return u"\\??\\" + path; }

}  // namespace

class RestartDeletionTest : public SimTest {
 protected:
  RestartDeletionTest() {
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    sim.AddFolder(u"C:\\Logs");
  }

  // A library of the installation that another program has loaded: it
  // cannot be deleted while that program runs, but it can be moved aside.
  void AddHeldFile(const Text& path) {
    sim.AddFile(path, "held");
    sim.GetFile(path)->loaded = true;
  }

  // `expected` with each of `paths` as the run moved it aside: the list and
  // the log name the files that stayed by the names of the run's own.
  std::vector<Text> AsMoved(std::vector<Text> expected, const std::vector<Text>& paths) const {
    for (Text& entry : expected)
      for (const Text& path : paths)
        if (entry == Pending(path)) entry = Pending(MovedAside(path));
    return expected;
  }
  std::vector<std::string> AsMoved(std::vector<std::string> expected, const Text& path) const {
    for (std::string& line : expected)
      if (line.starts_with(U8(path) + "\t")) line = U8(MovedAside(path)) + line.substr(U8(path).size());
    return expected;
  }

  // Runs a second stage with a log; `config` goes on after [General].
  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args) {
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    args.push_back(u"/LOG=" + kLog);
    return sim.RunProgram(std::move(args));
  }

  // The log's lines of the second stage whose action is `action`, each as
  // "target\tresult".
  std::vector<std::string> Logged(const std::string& action) const {
    std::vector<std::string> found;
    const SimFile* file = sim.GetFile(kLog);
    if (!file) return found;
    const std::string& bytes = file->bytes;
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) end = bytes.size();
      const std::string line = bytes.substr(at, end - at);
      at = end + 2;
      const std::string marker = "\t" + action + "\t";
      const size_t found_at = line.find(marker);
      if (line.find("\t2\t") == std::string::npos || found_at == std::string::npos) continue;
      found.push_back(line.substr(found_at + marker.size()));
    }
    return found;
  }

  static std::string ListWords(int count) {
    std::string words = kListWords;
    words.replace(words.find("%d"), 2, std::to_string(count));
    return words;
  }
};

// Silent runs and runs that ask nothing, with and without the switch,
// elevated or not, with and without files that stay: the exit code, the
// list, the leftovers script and the log.
TEST_F(RestartDeletionTest, ARunThatAsksNothingLeavesWhatStaysToTheNextRestart) {
  struct Case {
    const char* name;
    std::vector<Text> args;
    std::string general;
    bool held;
    bool administrator;
    uint32_t exit_code;
    std::vector<Text> pending;
    bool leftovers_script;
    size_t boxes;
    std::vector<std::string> registrations;  // the log's lines
    std::string cause;
  } cases[] = {
      {"silent, without the switch",
       {u"/T", u"/S"},
       "",
       true,
       true,
       0,
       {},
       true,
       0,
       {},
       "exit code 0: the removal ran to its end"},
      {"silent, with the switch",
       {u"/T", u"/S", u"/REBOOTOK"},
       "",
       true,
       true,
       kRestartCompletes,
       {Pending(kHeld)},
       false,
       0,
       {U8(kHeld) + "\tdone"},
       "exit code 3010: the removal ran to its end; a restart completes it"},
      {"the switch in any case, before the others",
       {u"/T", u"/rebootok", u"/s"},
       "",
       true,
       true,
       kRestartCompletes,
       {Pending(kHeld)},
       false,
       0,
       {U8(kHeld) + "\tdone"},
       "exit code 3010: the removal ran to its end; a restart completes it"},
      {"a reinstall that informs of nothing",
       {u"/T", u"/R", u"/REBOOTOK"},
       "DontInformOnReinstall=1\n",
       true,
       true,
       kRestartCompletes,
       {Pending(kHeld)},
       false,
       0,
       {U8(kHeld) + "\tdone"},
       "exit code 3010: the removal ran to its end; a restart completes it"},
      {"not elevated: the list refuses",
       {u"/T", u"/S", u"/REBOOTOK"},
       "",
       true,
       false,
       1,
       {},
       false,
       0,
       {U8(kHeld) + "\tfailed: 5 Access is denied."},
       "exit code 1: the removal ran to its end, but what stayed could not all be left to the next restart"},
      {"nothing stays",
       {u"/T", u"/S", u"/REBOOTOK"},
       "",
       false,
       true,
       0,
       {},
       false,
       0,
       {},
       "exit code 0: the removal ran to its end"},
      {"a run that asks: the answer decides, as without the switch",
       {u"/T", u"/REBOOTOK"},
       "",
       true,
       true,
       0,
       {},
       false,  // answered No: the script goes
       1,
       {},
       "exit code 0: the removal ran to its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.RemoveFile(kLog);
    sim.RemoveFile(kLeftoversScript);
    sim.boxes.clear();
    sim.administrator = c.administrator;
    if (c.held) AddHeldFile(kHeld);
    EXPECT_EQ(RunSecondStage(c.general + "[Files]\n0=" + U8(kHeld) + "\n", c.args), c.exit_code);
    EXPECT_EQ(sim.PendingDeletions(), AsMoved(c.pending, {kHeld}));
    EXPECT_EQ(sim.HasFile(kLeftoversScript), c.leftovers_script);
    EXPECT_EQ(sim.boxes.size(), c.boxes);
    EXPECT_EQ(Logged("register for deletion at the next restart"), AsMoved(c.registrations, kHeld));
    const std::vector<std::string> summary = Logged("summary");
    ASSERT_EQ(summary.size(), 1u);
    const bool switched = std::any_of(c.args.begin(), c.args.end(),
                                      [](const Text& arg) { return AsciiUpper(arg) == u"/REBOOTOK"; });
    EXPECT_EQ(summary[0].find(ListWords(int(c.pending.size()))) != std::string::npos, switched) << summary[0];
    EXPECT_EQ(Logged("exit"), std::vector<std::string>{"\t" + c.cause});
    sim.Restart();
    sim.administrator = true;
  }
}

// The installation folder goes at the restart after the files in it, when
// the run left it to the scripts; after a full removal the folders between
// it and a file that stayed go first, the deepest first.
TEST_F(RestartDeletionTest, TheFoldersThatGoWithTheFilesAreRegisteredAfterThemTheDeepestFirst) {
  const Text deep = kInstallDir + u"\\lib\\x86\\held.dll";
  struct Case {
    const char* name;
    std::string config;
    std::vector<Text> pending;
  } cases[] = {
      {"the folder not listed", "[Files]\n0=" + U8(kHeld) + "\n", {Pending(kHeld)}},
      {"the folder listed",
       "[Files]\n0=" + U8(kHeld) + "\n[Folders]\n0=" + U8(kInstallDir) + "\n",
       {Pending(kHeld), Pending(kInstallDir)}},
      {"the full removal",
       "InstallDir=" + U8(kInstallDir) + "\nUninstallFull=1\n[Files]\n0=" + U8(kHeld) + "\n1=" + U8(deep) +
           "\n",
       {Pending(kHeld), Pending(deep), Pending(kInstallDir + u"\\lib\\x86"), Pending(kInstallDir + u"\\lib"),
        Pending(kInstallDir)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddHeldFile(kHeld);
    AddHeldFile(deep);
    EXPECT_EQ(RunSecondStage(c.config, {u"/T", u"/S", u"/REBOOTOK"}), kRestartCompletes);
    if (std::string(c.name) != "the full removal") {
      EXPECT_EQ(sim.PendingDeletions(), AsMoved(c.pending, {kHeld, deep}));
    } else {
      // The tree's removal moved aside what stayed of it (the held files,
      // the program): each goes by its name of the run's own, then the
      // folders, the deepest first. The machine keeps names case folded.
      const std::vector<Text> pending = sim.PendingDeletions();
      ASSERT_GE(pending.size(), 5u);
      const std::vector<Text> folders(pending.end() - 3, pending.end());
      EXPECT_EQ(AsciiUpper(folders[0]), AsciiUpper(Pending(kInstallDir + u"\\lib\\x86")));
      EXPECT_EQ(AsciiUpper(folders[1]), AsciiUpper(Pending(kInstallDir + u"\\lib")));
      EXPECT_EQ(AsciiUpper(folders[2]), AsciiUpper(Pending(kInstallDir)));
      for (auto file = pending.begin(); file != pending.end() - 3; ++file)
        EXPECT_TRUE(StartsWith(FileNamePart(*file), u"~Uninstall-")) << U8(*file);
      for (const Text& held : {kHeld, deep})
        EXPECT_TRUE(std::any_of(pending.begin(), pending.end() - 3, [&](const Text& file) {
          return AsciiUpper(file) == AsciiUpper(Pending(MovedAside(held)));
        })) << U8(held);
    }
    sim.Restart();
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
  }
}

// A refused registration, of a file or of a folder, leaves the others
// registered, is logged with the system's reason, and ends the run with 1:
// never with 3010, nor with the 0 of a removal that is done.
TEST_F(RestartDeletionTest, EachRefusedRegistrationEndsTheRunWith1) {
  const std::string config = "[Files]\n0=" + U8(kHeld) + "\n[Folders]\n0=" + U8(kInstallDir) + "\n";
  const std::vector<Text> args = {u"/T", u"/S", u"/REBOOTOK", u"/LOG=" + kLog};
  // The same machine before each run, so that the calls count alike.
  const uint64_t random = sim.next_random;
  const auto arrange = [this, random, &config] {
    // The same random number each run: the same names of the run's own.
    sim.next_random = random;
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    AddHeldFile(kHeld);
    sim.RemoveFile(kLog);
    sim.RemoveFile(u"C:\\Users\\User\\AppData\\Local\\Temp\\Uninstall.bat");
  };
  arrange();
  FaultyPlatform counting(sim, 0);
  ASSERT_EQ(sim.RunProgram(args, &counting), kRestartCompletes);
  const Text held = MovedAside(kHeld);
  ASSERT_FALSE(held.empty());
  sim.Restart();
  for (const Text& refused : {held, kInstallDir}) {
    SCOPED_TRACE(U8(refused));
    const uint64_t call = counting.FirstCallOf("DeleteAtNextRestart(" + U8(refused) + ")");
    ASSERT_NE(call, 0u);
    arrange();
    FaultyPlatform failing(sim, call);
    EXPECT_EQ(sim.RunProgram(args, &failing), 1u);
    EXPECT_EQ(failing.Failed(), "DeleteAtNextRestart(" + U8(refused) + ")");
    std::vector<Text> pending = {Pending(held), Pending(kInstallDir)};
    std::erase(pending, Pending(refused));
    EXPECT_EQ(sim.PendingDeletions(), pending);
    const std::vector<std::string> lines = Logged("register for deletion at the next restart");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[refused == held ? 0 : 1].starts_with(U8(refused) + "\tfailed: ")) << lines[1];
    EXPECT_NE(Logged("summary").at(0).find(ListWords(1)), std::string::npos);
    EXPECT_FALSE(sim.HasFile(kLeftoversScript)) << "nothing else deletes it twice";
    sim.Restart();
    // What a refusal left under the name of its own would take the next
    // run's same name.
    sim.RemoveFile(held);
  }
}

// A file held open without delete sharing cannot be moved aside, and its own
// name is never registered: by the restart a new version may have put its
// file there. It stays, and the run does not say a restart completes it.
TEST_F(RestartDeletionTest, AFileThatCannotBeMovedAsideIsNotRegisteredByItsName) {
  sim.AddFile(kHeld, "held");
  sim.GetFile(kHeld)->locked = true;
  EXPECT_EQ(RunSecondStage("[Files]\n0=" + U8(kHeld) + "\n", {u"/T", u"/S", u"/REBOOTOK"}), 1u);
  EXPECT_TRUE(sim.PendingDeletions().empty());
  EXPECT_TRUE(sim.HasFile(kHeld));
  std::vector<std::string> moves = Logged("move aside");
  std::erase_if(moves, [](const std::string& line) { return !line.starts_with(U8(kHeld) + "\t"); });
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_TRUE(moves[0].starts_with(U8(kHeld) + "\tfailed")) << moves[0];
}

// An elevated run registers no path whose folders others could change: by
// the restart they could lead the system's deletion anywhere.
TEST_F(RestartDeletionTest, AnElevatedRunLeavesInPlaceWhatOthersCouldRedirect) {
  sim.token.elevated = true;
  const Text open_folder = u"C:\\Shared";
  const Text held = open_folder + u"\\held.dll";
  sim.AddFolder(open_folder);
  sim.SetSecurity(open_folder, SimSecurity{SimSid::Administrators(), {{SimSid::Users(), 0x1F01FF}}});
  AddHeldFile(held);
  EXPECT_EQ(RunSecondStage("[Files]\n0=" + U8(held) + "\n", {u"/T", u"/S", u"/REBOOTOK"}), 1u);
  EXPECT_TRUE(sim.PendingDeletions().empty());
  // Neither moved aside nor registered: it stays where it is.
  EXPECT_TRUE(Logged("register for deletion at the next restart").empty());
  const std::vector<std::string> lines = Logged("left in place");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("passed over: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("[changeable-by-others]"), std::string::npos) << lines[0];
}

// The restart deletes what the run left, after the self-removal script has
// run; a reinstall between the two keeps every byte of its own files, and
// the folder it lies in, which is no longer empty.
TEST_F(RestartDeletionTest, TheRestartDeletesWhatTheRunLeftAndNothingOfAReinstall) {
  const std::string config = "[Files]\n0=" + U8(kHeld) + "\n[Folders]\n0=" + U8(kInstallDir) + "\n";
  for (const bool reinstalled : {false, true}) {
    SCOPED_TRACE(reinstalled ? "reinstalled before the restart" : "restarted at once");
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    AddHeldFile(kHeld);
    const size_t first_start = sim.starts.size();
    ASSERT_EQ(RunSecondStage(config, {u"/T", u"/S", u"/REBOOTOK"}), kRestartCompletes);
    sim.RunWhatWasLeftBehind(first_start);
    const Text aside = MovedAside(kHeld);
    EXPECT_FALSE(sim.HasFile(kHeld)) << "moved aside, its name free for a new version";
    EXPECT_TRUE(sim.HasFile(aside)) << "still held until the restart";
    EXPECT_FALSE(sim.HasFile(kInstallDir + u"\\Uninstall.exe"));
    const std::vector<std::pair<Text, std::string>> new_files = {
        {kInstallDir + u"\\Uninstall.exe", "MZ new"},
        {kInstallDir + u"\\Uninstall.ini", "[General]\r\nAppName=Tool\r\nAppVersion=3.0\r\n"},
        {kInstallDir + u"\\tool.exe", "MZ 3.0"},
        {kInstallDir + u"\\notes of the user.txt", "mine"}};
    if (reinstalled)
      for (const auto& [path, bytes] : new_files) sim.AddFile(path, bytes);
    sim.Restart();
    EXPECT_FALSE(sim.HasFile(aside));
    EXPECT_TRUE(sim.PendingDeletions().empty()) << "the list goes with the restart";
    EXPECT_EQ(sim.HasFolder(kInstallDir), reinstalled);
    if (reinstalled)
      for (const auto& [path, bytes] : new_files) {
        ASSERT_TRUE(sim.HasFile(path)) << U8(path);
        EXPECT_EQ(sim.GetFile(path)->bytes, bytes) << U8(path);
        sim.RemoveFile(path);
      }
    sim.RemoveFile(kLog);
  }
}

// With /WAIT the first stage hands the switch to the second copy and its
// 3010 to the caller as it is.
TEST_F(RestartDeletionTest, TheWaitingFirstStageHandsOnTheSwitchAndThe3010) {
  AddHeldFile(kHeld);
  ASSERT_EQ(RunSecondStage("[Files]\n0=" + U8(kHeld) + "\n", {u"/T", u"/S", u"/REBOOTOK"}),
            kRestartCompletes);
  ResetRunState();
  // The run moved the program and its configuration aside; a new copy of
  // both is where the first stage starts.
  WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n[Files]\n0=" + U8(kHeld) + "\n");
  std::vector<Text> second_copy;
  sim.start_script = [this, &second_copy](const SimStart& start) {
    if (start.file != sim.module_path) return SimStartScript{};
    second_copy.push_back(start.parameters);
    const size_t at = start.parameters.find(kEndEventSwitch);
    if (at != Text::npos)
      sim.SetNamedEvent(EndEventName(start.parameters.substr(at + kEndEventSwitch.size(), 16)));
    return SimStartScript{.exit_code = kRestartCompletes};
  };
  sim.RemoveFile(kLog);
  EXPECT_EQ(sim.RunProgram({u"/S", u"/WAIT", u"/REBOOTOK", u"/LOG=" + kLog}), kRestartCompletes);
  ASSERT_EQ(second_copy.size(), 1u);
  EXPECT_TRUE(StartsWith(second_copy[0], u"/T /S /REBOOTOK /LOG=\"" + kLog + u"\" /ENDEVENT="))
      << U8(second_copy[0]);
  const std::string bytes = sim.GetFile(kLog)->bytes;
  EXPECT_TRUE(
      bytes.ends_with("\t1\tRelaunch\t\texit\t\texit code 3010: the second copy's exit code: a restart "
                      "completes the removal\r\n"))
      << bytes;
}

// The simulated restart does what Windows does with its list: in order, a
// file deleted, a folder only once it is empty, what fails left, the list
// gone; every process ended first, so that nothing holds a file.
TEST_F(RestartDeletionTest, TheSimulatedRestartCarriesOutTheListAsWindowsDoes) {
  sim.AddFile(u"C:\\Data\\kept\\mine.txt", "mine");
  sim.AddFile(u"C:\\Data\\gone\\a.txt", "a");
  sim.AddFile(u"C:\\Data\\held.txt", "h");
  sim.GetFile(u"C:\\Data\\held.txt")->locked = true;
  sim.StartProcess(u"C:\\Data\\gone\\run.exe");
  sim.AddFile(u"C:\\Data\\gone\\run.exe", "MZ");
  for (const TextView path : {u"C:\\Data\\gone", u"C:\\Data\\gone\\a.txt", u"C:\\Data\\gone\\run.exe",
                              u"C:\\Data\\kept", u"C:\\Data\\held.txt", u"C:\\Data\\missing.txt"})
    ASSERT_TRUE(sim.DeleteAtNextRestart(Text(path))) << U8(path);
  ASSERT_TRUE(sim.DeleteAtNextRestart(u"\\\\?\\C:\\Data\\gone"));
  EXPECT_EQ(sim.PendingDeletions(),
            (std::vector<Text>{u"\\??\\C:\\Data\\gone", u"\\??\\C:\\Data\\gone\\a.txt",
                               u"\\??\\C:\\Data\\gone\\run.exe", u"\\??\\C:\\Data\\kept",
                               u"\\??\\C:\\Data\\held.txt", u"\\??\\C:\\Data\\missing.txt",
                               u"\\??\\C:\\Data\\gone"}));
  sim.Restart();
  EXPECT_FALSE(sim.HasFile(u"C:\\Data\\gone\\a.txt"));
  EXPECT_FALSE(sim.HasFile(u"C:\\Data\\gone\\run.exe"));
  EXPECT_FALSE(sim.HasFile(u"C:\\Data\\held.txt"));
  EXPECT_FALSE(sim.HasFolder(u"C:\\Data\\gone")) << "empty by its second entry";
  EXPECT_TRUE(sim.HasFolder(u"C:\\Data\\kept")) << "never empty";
  EXPECT_EQ(sim.GetFile(u"C:\\Data\\kept\\mine.txt")->bytes, "mine");
  EXPECT_TRUE(sim.PendingDeletions().empty());
  EXPECT_FALSE(
      sim.GetValue(RegistryRoot::LocalMachine, SimView::Bits64, kPendingKey, u"PendingFileRenameOperations"));

  sim.administrator = false;
  EXPECT_FALSE(sim.DeleteAtNextRestart(u"C:\\Data\\kept"));
  EXPECT_EQ(sim.last_error, kErrorAccessDenied);
  EXPECT_TRUE(sim.PendingDeletions().empty());
}

// One run per installation at a time: the second stage holds a lock named
// after its configuration until its process ends; a run that finds it held
// changes nothing and ends with 1618; the first stage looks before it asks.
#include "app/run_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "system/registry.h"
#include "tests/sim_fixture.h"

namespace {

const std::string kGeneral = "[General]\nAppName=Tool\nAppVersion=2.0\n";
const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kListed = kInstallDir + u"\\data.txt";
const Text kCommand = u"C:\\Cmd\\before.exe";
const Text kOtherUninstaller = u"C:\\Program Files\\Tool\\Uninstall.exe";
const Text kLog = u"C:\\Logs\\run.log";
constexpr uint32_t kAlreadyRunningStyle = 0x40030;  // OK, warning icon, topmost

// An installation with something for each kind of change a run makes before
// and during its removal: a start command, a command before the removal, a
// file, a registry key.
const std::string kLists =
    "[ExecAtUninstallStart]\n0=C:\\Cmd\\start.exe*?*?*?YES*?*?\n"
    "[ExecBeforeUninstall]\n0=C:\\Cmd\\before.exe*?*?*?YES*?*?\n"
    "[Files]\n0=C:\\Program Files\\Tool\\data.txt\n"
    "[RegistryKeys]\n0=DHKEY_CURRENT_USER\\Software\\Tool\n";
const std::string kInstallation = kGeneral + kLists;

// "Global\Quarvel-Uninstall-..." or "Local\..." of the configuration next to
// the simulated program.
Text LockOf(TextView space) { return Text(space) + RunLockName(kInstallDir + u"\\Uninstall.ini"); }

}  // namespace

class RunLockTest : public SimTest {
 protected:
  RunLockTest() {
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(kListed, "x");
    sim.AddFile(u"C:\\Cmd\\start.exe", "MZ");
    sim.AddFile(kCommand, "MZ");
    sim.AddFolder(u"C:\\Logs");
    sim.AddKey(RegistryRoot::CurrentUser, SimView::Bits64, u"Software\\Tool");
    WriteConfig(kInstallation);
  }
};

// Every spelling of one configuration names one lock: the file as Windows
// resolves it, case ignored. Another installation's is another lock.
TEST_F(RunLockTest, EverySpellingOfTheConfigurationNamesTheSameLock) {
  sim.short_names[kInstallDir] = u"C:\\PROGRA~1\\Tool";
  sim.AddFolderLink(u"C:\\Link", kInstallDir);
  sim.current_folder = u"C:\\Program Files";
  const Text name = RunLockName(kInstallDir + u"\\Uninstall.ini");
  EXPECT_TRUE(StartsWith(name, u"Quarvel-Uninstall-")) << U8(name);
  EXPECT_EQ(name.size(), 18u + 16u) << U8(name);
  for (const Text spelling :
       {u"C:\\PROGRAM FILES\\tool\\UNINSTALL.INI", u"C:\\PROGRA~1\\Tool\\Uninstall.ini",
        u"C:\\Link\\Uninstall.ini", u"Tool\\Uninstall.ini",
        u"C:\\Program Files\\Tool\\sub\\..\\Uninstall.ini", u"C:/Program Files/Tool/Uninstall.ini",
        u"\\\\?\\C:\\Program Files\\Tool\\Uninstall.ini"})
    EXPECT_EQ(RunLockName(spelling), name) << U8(spelling);
  sim.AddFile(u"C:\\Program Files\\Other\\Uninstall.ini", kGeneral);
  for (const Text other :
       {u"C:\\Program Files\\Other\\Uninstall.ini", u"C:\\Program Files\\Tool\\Uninstall.in"})
    EXPECT_NE(RunLockName(other), name) << U8(other);

  // A run started through another spelling finds the lock held.
  sim.HoldNamedLock(LockOf(u"Global\\"), kOtherUninstaller);
  sim.module_path = u"C:\\Link\\Uninstall.exe";
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), kAnotherRunGoingOn);
  EXPECT_TRUE(sim.HasFile(kListed));
}

// Another run holds the lock: the second stage changes nothing, runs no
// command, shows no window, tells so unless silent, and ends with 1618.
TEST_F(RunLockTest, ASecondStageThatFindsTheLockHeldChangesNothing) {
  struct Case {
    const char* name;
    std::vector<Text> args;
    size_t boxes;
  } cases[] = {{"shown", {u"/T"}, 1}, {"silent", {u"/T", u"/S"}, 0}};
  const int32_t holder = sim.HoldNamedLock(LockOf(u"Global\\"), kOtherUninstaller).id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.boxes.clear();
    sim.starts.clear();
    sim.RemoveFile(kLog);
    const SimMachine before = sim.Snapshot();
    std::vector<Text> args = c.args;
    args.push_back(u"/LOG=" + kLog);
    EXPECT_EQ(sim.RunProgram(args), kAnotherRunGoingOn);
    sim.RemoveFile(kLog);
    for (const SimChange& change : MachineChanges(before, sim.Snapshot())) ADD_FAILURE() << Describe(change);
    EXPECT_TRUE(sim.starts.empty());
    EXPECT_FALSE(sim.window.shown);
    ASSERT_EQ(sim.boxes.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(sim.boxes[0].text, u"An uninstall of Tool is already running.");
      EXPECT_EQ(sim.boxes[0].title, u"Uninstall Tool 2.0");
      EXPECT_EQ(sim.boxes[0].style, kAlreadyRunningStyle);
      EXPECT_EQ(sim.boxes[0].owner, BoxOwner::None);
    }
    EXPECT_TRUE(sim.NamedLockHeld(LockOf(u"Global\\"))) << "still the other run's";
    EXPECT_EQ(sim.named_locks.at(LockOf(u"Global\\")).holder, holder);
  }
}

// A free lock is the run's from before its first change to its end, and
// free again once its process has ended.
TEST_F(RunLockTest, AFreeLockIsHeldFromBeforeTheFirstChangeToTheEnd) {
  const Text lock = LockOf(u"Global\\");
  bool held_while_commands_run = false;
  sim.start_script = [&](const SimStart& start) {
    if (start.file == kCommand) held_while_commands_run = sim.NamedLockHeld(lock);
    return SimStartScript{};
  };
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
  EXPECT_TRUE(held_while_commands_run);
  EXPECT_FALSE(sim.NamedLockHeld(lock));
  EXPECT_FALSE(sim.HasFile(kListed));
  // Taken before the rights check and the first command: nothing of the
  // removal comes before it.
  ASSERT_FALSE(LogLines(u"take lock").empty());
  EXPECT_EQ(LogLines(u"take lock"), std::vector<Text>{u"take lock " + lock});
  EXPECT_TRUE(LogLines(u"look at lock").empty()) << "the second stage takes, it does not look";
}

// The lock goes with its holder's process, however that ends: a run ended
// from outside holds nothing.
TEST_F(RunLockTest, TheLockIsFreeOnceItsHolderHasEnded) {
  const int32_t holder = sim.HoldNamedLock(LockOf(u"Global\\"), kOtherUninstaller).id;
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), kAnotherRunGoingOn);
  EXPECT_TRUE(sim.HasFile(kListed));
  ASSERT_TRUE(sim.EndProcessById(holder, 1));
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
  EXPECT_FALSE(sim.HasFile(kListed));
}

// Another user may have made an object of the lock's name first, in the
// namespace every session shares, to keep the run from ever starting: a lock
// made by anyone but SYSTEM, Administrators or the run's own user is not
// waited for, and the run takes the one of its own session instead. Where
// Windows gives no lock at all, the run goes on without one.
TEST_F(RunLockTest, ALockAnotherUserMadeNeitherStopsNorFoolsTheRun) {
  const Text global = LockOf(u"Global\\");
  const Text local = LockOf(u"Local\\");
  struct Case {
    const char* name;
    std::function<void(SimWindows&)> arrange;
    uint32_t exit_code;
    std::vector<std::string> lines;  // the log's lines of the lock: action, target, result
  } cases[] = {
      {"made by another user, held",
       [&](SimWindows& machine) {
         machine.HoldNamedLock(global, u"C:\\Users\\Eve\\squat.exe", SimSid::OtherUser());
       },
       0,
       {"take lock\t" + U8(global) + "\tnot used: made by another user, who could hold it for ever",
        "take lock\t" + U8(local) + "\tdone"}},
      {"made by another user, free",
       [&](SimWindows& machine) {
         machine.named_locks[global] = SimLock{0, SimSid::OtherUser()};
       },
       0,
       {"take lock\t" + U8(global) + "\tnot used: made by another user, who could hold it for ever",
        "take lock\t" + U8(local) + "\tdone"}},
      {"shuts the user out",
       [&](SimWindows& machine) {
         machine.named_locks[global] = SimLock{0, SimSid::OtherUser(), true};
       },
       0,
       {"take lock\t" + U8(global) + "\tnot used: refused: 5 Access is denied.",
        "take lock\t" + U8(local) + "\tdone"}},
      {"held in this session by a run that was shut out too",
       [&](SimWindows& machine) {
         machine.named_locks[global] = SimLock{0, SimSid::OtherUser(), true};
         machine.HoldNamedLock(local, kOtherUninstaller);
       },
       kAnotherRunGoingOn,
       {"take lock\t" + U8(global) + "\tnot used: refused: 5 Access is denied.",
        "take lock\t" + U8(local) + "\theld by another run of this uninstall"}},
      {"no lock anywhere",
       [&](SimWindows& machine) {
         machine.named_locks[global] = SimLock{0, SimSid::OtherUser(), true};
         machine.named_locks[local] = SimLock{0, SimSid::OtherUser()};
       },
       0,
       {"take lock\t" + U8(global) + "\tnot used: refused: 5 Access is denied.",
        "take lock\t" + U8(local) + "\tnot used: made by another user, who could hold it for ever",
        "take lock\t\tno lock to be had: the run goes on without one"}},
      {"made by Administrators, held",
       [&](SimWindows& machine) {
         machine.HoldNamedLock(global, kOtherUninstaller, SimSid::Administrators());
       },
       kAnotherRunGoingOn,
       {"take lock\t" + U8(global) + "\theld by another run of this uninstall"}},
      {"made by SYSTEM, held",
       [&](SimWindows& machine) { machine.HoldNamedLock(global, kOtherUninstaller, SimSid::System()); },
       kAnotherRunGoingOn,
       {"take lock\t" + U8(global) + "\theld by another run of this uninstall"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWindows machine;
    SetPlatform(&machine);
    machine.AddFile(machine.module_path, "MZ");
    machine.AddFile(ChangeExtension(machine.module_path, u".ini"),
                    kGeneral + "[Files]\n0=" + U8(kListed) + "\n");
    machine.AddFile(kListed, "x");
    machine.AddFolder(u"C:\\Logs");
    c.arrange(machine);
    EXPECT_EQ(machine.RunProgram({u"/T", u"/S", u"/LOG=" + kLog}), c.exit_code);
    EXPECT_EQ(machine.HasFile(kListed), c.exit_code != 0);
    std::vector<std::string> lines;
    // After the time, the stage, the phase and the empty line number.
    for (const Text& line : SplitLines(Utf8ToText(machine.GetFile(kLog)->bytes)))
      if (const size_t at = line.find(u"\tLock\t\ttake lock\t"); at != Text::npos)
        lines.push_back(U8(line.substr(at + 7)));
    EXPECT_EQ(lines, c.lines);
  }
  SetPlatform(&sim);
}

// The first stage looks for the lock before its start commands and its
// question: nobody confirms a run that cannot start. It ends as the second
// stage would, with /WAIT too; a free lock it leaves free.
TEST_F(RunLockTest, TheFirstStageLooksBeforeItAsksOrStartsAnything) {
  const Text lock = LockOf(u"Global\\");
  struct Case {
    const char* name;
    std::vector<Text> args;
    std::string general;
    size_t boxes;
  } cases[] = {
      {"shown", {}, "", 1},
      {"silent", {u"/S"}, "", 0},
      {"silent by its setting", {}, "SilentMode=1\n", 0},
      {"waiting", {u"/S", u"/WAIT"}, "", 0},
  };
  sim.HoldNamedLock(lock, kOtherUninstaller);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(kGeneral + c.general + kLists);
    sim.boxes.clear();
    sim.starts.clear();
    EXPECT_EQ(sim.RunProgram(c.args), kAnotherRunGoingOn);
    EXPECT_TRUE(sim.starts.empty()) << "no start command and no second copy";
    ASSERT_EQ(sim.boxes.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(sim.boxes[0].text, u"An uninstall of Tool is already running.");
      EXPECT_EQ(sim.boxes[0].title, u"Uninstall Tool 2.0");
      EXPECT_EQ(sim.boxes[0].style, kAlreadyRunningStyle);
    }
  }

  // Free: the look gives it back before anything else, so that the second
  // copy can take it.
  sim.named_locks.clear();
  sim.log.clear();
  bool free_for_the_second_copy = false;
  sim.start_script = [&](const SimStart& start) {
    if (start.file == sim.module_path) free_for_the_second_copy = !sim.NamedLockHeld(lock);
    return SimStartScript{};
  };
  WriteConfig(kInstallation);
  sim.answers = {mb::IdYes};
  EXPECT_EQ(sim.RunProgram({}), 0u);
  EXPECT_TRUE(free_for_the_second_copy);
  EXPECT_TRUE(sim.named_locks.empty());
  EXPECT_EQ(LogLines(u"look at lock"), std::vector<Text>{u"look at lock " + lock});
  EXPECT_TRUE(LogLines(u"take lock").empty());
  ASSERT_FALSE(sim.log.empty());
  EXPECT_LT(std::find(sim.log.begin(), sim.log.end(), u"look at lock " + lock) - sim.log.begin(),
            std::find(sim.log.begin(), sim.log.end(), u"start C:\\Cmd\\start.exe ") - sim.log.begin());
}

#include "app/uninstall_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/list_sections.h"
#include "tests/sim_fixture.h"

namespace {

// What the recording handlers saw, in order: "Phase:entry".
std::vector<std::string> seen;

template <const char* Phase>
void Record(const ListEntry& entry) {
  seen.push_back(std::string(Phase) + ":" + U8(entry.text));
}

// A command entry "abort" asks to give the uninstall up.
template <const char* Phase>
void RecordCommand(const ListEntry& entry) {
  Record<Phase>(entry);
  if (entry.text == u"abort") State().AbortRequested = true;
}

constexpr char kCommand[] = "Command";
constexpr char kEnvironment[] = "Environment";
constexpr char kFont[] = "Font";
constexpr char kActiveX[] = "ActiveX";
constexpr char kAssembly[] = "Assembly";
constexpr char kTypeLibrary[] = "TypeLibrary";
constexpr char kIniValue[] = "IniValue";
constexpr char kRegistryKey[] = "RegistryKey";
constexpr char kRegistryValue[] = "RegistryValue";

}  // namespace

class UninstallSequenceTest : public SimTest {
 protected:
  UninstallSequenceTest() {
    seen.clear();
    // The files and folders of the lists are the real ones: the tests
    // watch them on the machine.
    ListHandlers& handlers = Handlers();
    handlers.ExecuteCommand = RecordCommand<kCommand>;
    handlers.RemoveEnvironmentEntry = Record<kEnvironment>;
    handlers.RemoveFontFile = Record<kFont>;
    handlers.UnregisterActiveX = Record<kActiveX>;
    handlers.UnregisterAssembly = Record<kAssembly>;
    handlers.UnregisterTypeLibrary = Record<kTypeLibrary>;
    handlers.DeleteIniValue = Record<kIniValue>;
    handlers.DeleteRegistryKey = Record<kRegistryKey>;
    handlers.DeleteRegistryValue = Record<kRegistryValue>;
  }
  ~UninstallSequenceTest() override { RestoreHandlers(); }

  // Runs a second stage; `config` may go on with more [General] keys.
  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args = {u"/T"}) {
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    return sim.RunProgram(std::move(args));
  }
};

TEST_F(UninstallSequenceTest, PhasesRunInOrderEachListInItsDirection) {
  std::string config;
  for (const char* section :
       {"ExecBeforeUninstall", "Environment", "Fonts", "ActiveX", ".NET-Assembly", "TypeLibrary", "INIValues",
        "RegistryKeys", "RegistryValues", "ExecAfterUninstall"}) {
    config += std::string("[") + section + "]\n0=" + section + "0\n1=" + section + "1\n";
  }
  EXPECT_EQ(RunSecondStage(config), 0u);
  const std::vector<std::string> expected = {"Command:ExecBeforeUninstall0",
                                             "Command:ExecBeforeUninstall1",
                                             "Environment:Environment1",
                                             "Environment:Environment0",
                                             "Font:Fonts1",
                                             "Font:Fonts0",
                                             "ActiveX:ActiveX1",
                                             "ActiveX:ActiveX0",
                                             "Assembly:.NET-Assembly1",
                                             "Assembly:.NET-Assembly0",
                                             "TypeLibrary:TypeLibrary1",
                                             "TypeLibrary:TypeLibrary0",
                                             "IniValue:INIValues1",
                                             "IniValue:INIValues0",
                                             "RegistryKey:RegistryKeys0",
                                             "RegistryKey:RegistryKeys1",
                                             "RegistryValue:RegistryValues0",
                                             "RegistryValue:RegistryValues1",
                                             "Command:ExecAfterUninstall0",
                                             "Command:ExecAfterUninstall1"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(sim.window.closed);
  EXPECT_EQ(sim.window.progress_history, std::vector<int>{100});
}

// The row is the one place of a list's direction, [Files] and [Folders]
// included: every handler gets each entry with its index and the list's
// bound, in the order the row gives.
TEST_F(UninstallSequenceTest, EveryListIsWalkedAsItsRowSays) {
  for (const ListSection& list : ListSections())
    Handlers().*list.handler = [](const ListEntry& entry) {
      seen.push_back(U8(entry.text) + "@" + std::to_string(entry.index) + "/" + std::to_string(entry.bound));
    };
  std::string config;
  std::vector<std::string> expected;
  for (const ListSection& list : ListSections()) {
    if (list.stage != Stage::Second) continue;
    const std::string name = U8(Text(list.name));
    config += "[" + name + "]\n0=" + name + "0\n2=" + name + "2\n";
    const std::string first = name + "0@0/2";
    const std::string last = name + "2@2/2";
    expected.push_back(list.walk == Walk::Upwards ? first : last);
    expected.push_back(list.walk == Walk::Upwards ? last : first);
  }
  EXPECT_EQ(RunSecondStage(config), 0u);
  EXPECT_EQ(seen, expected);
}

TEST_F(UninstallSequenceTest, ListsAreWalkedToTheBoundOverTheKeysTheyHave) {
  // An index without a key is an empty entry, which every handler passes
  // over; one with a key is handed over even when empty. A last key that is
  // no number bounds the list by the number of keys.
  EXPECT_EQ(RunSecondStage("[RegistryKeys]\n0=a\n2=\n3=d\n[Environment]\n1=b\nlast=x\n"), 0u);
  const std::vector<std::string> expected = {"Environment:b", "RegistryKey:a",
                                             "RegistryKey:", "RegistryKey:d"};
  EXPECT_EQ(seen, expected);
}

TEST_F(UninstallSequenceTest, AHugeLastIndexCostsNoMoreThanTheKeysThereAre) {
  // Walking every index up to 2147483647 would keep the run going for
  // hours; only the keys there are cost anything.
  const std::string huge = "0=first\n2147483647=last\n";
  std::string config;
  for (const char* section :
       {"ExecBeforeUninstall", "Environment", "Fonts", "ActiveX", ".NET-Assembly", "TypeLibrary", "INIValues",
        "RegistryKeys", "RegistryValues", "Folders", "Files", "ExecAfterUninstall"})
    config += std::string("[") + section + "]\n" + huge;
  EXPECT_EQ(RunSecondStage(config), 0u);
  const std::vector<std::string> expected = {
      "Command:first",       "Command:last",       "Environment:last",  "Environment:first",
      "Font:last",           "Font:first",         "ActiveX:last",      "ActiveX:first",
      "Assembly:last",       "Assembly:first",     "TypeLibrary:last",  "TypeLibrary:first",
      "IniValue:last",       "IniValue:first",     "RegistryKey:first", "RegistryKey:last",
      "RegistryValue:first", "RegistryValue:last", "Command:first",     "Command:last"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(sim.window.closed);
}

TEST_F(UninstallSequenceTest, NoListsMovesTheBarStraightToTheEndWithoutBroadcasts) {
  EXPECT_EQ(RunSecondStage(""), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(LogLines(u"broadcast").empty());
  EXPECT_EQ(sim.window.progress_history, std::vector<int>{100});
  EXPECT_TRUE(sim.window.closed);
  EXPECT_FALSE(sim.ended_at_once);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Uninstall successful.");
}

TEST_F(UninstallSequenceTest, BroadcastsFollowTheirSectionsEvenWhenEmpty) {
  EXPECT_EQ(RunSecondStage("[Fonts]\n[Environment]\n[ExecAfterUninstall]\n0=last\n"), 0u);
  const std::vector<Text> broadcasts = LogLines(u"broadcast");
  ASSERT_EQ(broadcasts.size(), 2u);
  EXPECT_EQ(broadcasts[0], u"broadcast font change");
  EXPECT_EQ(broadcasts[1], u"broadcast setting change Environment 5000");

  // The setting change comes after the commands that follow the removal.
  sim.log.clear();
  // A command that posts a broadcast of its own marks where the commands ran.
  Handlers().ExecuteCommand = [](const ListEntry&) { Sys().BroadcastFontChange(); };
  RunSecondStage("[Environment]\n[ExecAfterUninstall]\n0=last\n");
  const std::vector<Text> order = LogLines(u"broadcast");
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], u"broadcast font change");
  EXPECT_EQ(order[1], u"broadcast setting change Environment 5000");
}

TEST_F(UninstallSequenceTest, AbortBeforeTheRemovalEndsTheRunWithExitCode1) {
  sim.AddFile(u"C:\\Program Files\\Tool\\data.txt", "x");
  EXPECT_EQ(RunSecondStage("x64=1\n"
                           "[ExecBeforeUninstall]\n0=first\n1=\n2=abort\n3=never\n"
                           "[Files]\n0=C:\\Program Files\\Tool\\data.txt\n"
                           "[RegistryKeys]\n0=key\n"),
            1u);
  EXPECT_TRUE(sim.ended_at_once);
  const std::vector<std::string> expected = {"Command:first", "Command:", "Command:abort"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(sim.HasFile(u"C:\\Program Files\\Tool\\data.txt"));
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_TRUE(sim.boxes.empty());
  EXPECT_FALSE(ConfigStore());
}

TEST_F(UninstallSequenceTest, AbortAfterTheRemovalChangesNothing) {
  EXPECT_EQ(RunSecondStage("[ExecAfterUninstall]\n0=abort\n1=next\n"), 0u);
  const std::vector<std::string> expected = {"Command:abort", "Command:next"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(sim.window.closed);
  EXPECT_FALSE(sim.ended_at_once);
}

TEST_F(UninstallSequenceTest, RedirectionIsOffDuringTheRemovalUnder64BitView) {
  static bool off_during_commands = false;
  Handlers().ExecuteCommand = [](const ListEntry&) {
    off_during_commands = static_cast<SimWindows&>(Sys()).redirection_off;
  };
  EXPECT_EQ(RunSecondStage("x64=1\n[ExecAfterUninstall]\n0=x\n"), 0u);
  EXPECT_TRUE(off_during_commands);
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_TRUE(State().Use64BitView);

  // On 32-bit Windows the switch fails and the run goes on.
  sim.is_64bit_windows = false;
  sim.has_is_wow64_process = false;
  sim.log.clear();
  EXPECT_EQ(RunSecondStage("x64=1\n"), 0u);
  EXPECT_TRUE(sim.window.closed);

  // Without x64 nothing is switched.
  sim.log.clear();
  sim.is_64bit_windows = true;
  sim.has_is_wow64_process = true;
  EXPECT_EQ(RunSecondStage(""), 0u);
  EXPECT_TRUE(LogLines(u"disable").empty());
  EXPECT_FALSE(State().Use64BitView);
}

// Command entries switch redirection themselves on 64-bit Windows. With x64
// the removal has switched it off already: WOW64OFF then saves "off", and
// WOW64ON hands that back, so redirection stays off for the removal, as x64
// asks. The removal's own switch back still restores the state from before
// the run: the completion (the self-removal script) runs with redirection on.
TEST_F(UninstallSequenceTest, RedirectionVerbsLeaveTheCompletionWithRedirectionOn) {
  RestoreHandlers();  // the real command entries
  for (const char16_t* program : {u"C:\\Tools\\first.exe", u"C:\\Tools\\second.exe", u"C:\\Tools\\after.exe"})
    sim.AddFile(program, "MZ");
  // Whether redirection was off at each start, by the started file's name.
  std::vector<std::pair<Text, bool>> starts;
  sim.start_script = [&](const SimStart& start) {
    starts.emplace_back(FileNamePart(start.file), sim.redirection_off);
    SimStartScript script;
    script.refused = !sim.FileExists(start.file);
    return script;
  };
  const std::string commands =
      "[ExecBeforeUninstall]\n0=WOW64OFF*?*?NORMAL*?NO*?NO\n1=C:\\Tools\\first.exe*?*?HIDE*?YES*?NO\n"
      "2=WOW64ON*?*?NORMAL*?NO*?NO\n3=C:\\Tools\\second.exe*?*?HIDE*?YES*?NO\n"
      "[ExecAfterUninstall]\n0=C:\\Tools\\after.exe*?*?HIDE*?YES*?NO\n";
  struct Case {
    std::string x64;
    std::vector<std::pair<Text, bool>> starts;
  } cases[] = {
      {"x64=1\n",
       {{u"first.exe", true}, {u"second.exe", true}, {u"after.exe", true}, {u"Uninstall.bat", false}}},
      {"x64=0\n",
       {{u"first.exe", true}, {u"second.exe", false}, {u"after.exe", false}, {u"Uninstall.bat", false}}},
  };
  for (const auto& c : cases) {
    starts.clear();
    EXPECT_EQ(RunSecondStage(c.x64 + commands, {u"/T", u"/S"}), 0u);
    EXPECT_EQ(starts, c.starts) << c.x64;
    EXPECT_FALSE(sim.redirection_off) << c.x64;
  }
}

TEST_F(UninstallSequenceTest, RunSettingsFollowTheConfiguration) {
  sim.AddFolder(u"D:\\Apps\\Tool");
  struct Case {
    std::string install_dir;
    Text expected;
  } cases[] = {
      {"InstallDir=D:\\Apps\\Tool\n", u"D:\\Apps\\Tool"},
      {"InstallDir=D:\\Apps\\Missing\n", u"C:\\Program Files\\Tool"},
      {"InstallDir=\n", u"C:\\Program Files\\Tool"},
      {"", u"C:\\Program Files\\Tool"},
  };
  for (const auto& c : cases) {
    RunSecondStage(c.install_dir);
    EXPECT_EQ(State().InstallDir, c.expected) << c.install_dir;
    EXPECT_EQ(State().TempDir, u"C:\\Users\\User\\AppData\\Local\\Temp");
  }

  // A program in a drive's root keeps the root's backslash.
  sim.module_path = u"E:\\Uninstall.exe";
  RunSecondStage("");
  EXPECT_EQ(State().InstallDir, u"E:\\");
}

TEST_F(UninstallSequenceTest, Message10RenamesTheWindowButNotTheBoxes) {
  sim.AddFile(u"C:\\Program Files\\Tool\\tool.exe", "MZ");
  sim.StartProcess(u"C:\\Program Files\\Tool\\tool.exe");
  sim.answers = {mb::IdIgnore};
  RunSecondStage(
      "MainExe=C:\\Program Files\\Tool\\tool.exe\nCloseMainExe=1\n"
      "[Messages]\n0=Removing %s\n10=Cleaning <AppName>\n4=%s runs\n");
  EXPECT_EQ(sim.window.caption, u"Cleaning Tool");
  ASSERT_EQ(sim.boxes.size(), 2u) << "the question and the closing box";
  EXPECT_EQ(sim.boxes[0].title, u"Removing Tool 2.0");
  EXPECT_EQ(sim.boxes[1].title, u"Removing Tool 2.0");

  sim.boxes.clear();
  RunSecondStage("[Messages]\n0=Removing %s\n10=\n");
  EXPECT_EQ(sim.window.caption, u"Removing Tool 2.0");
}

TEST_F(UninstallSequenceTest, SettingsCommandRunsThroughCmdAfterAQuestion) {
  const std::string config =
      "UninstallSettingsCommand= \t reg delete HKCU\\Software\\<AppName> /f \n"
      "[Messages]\n7=Remove the settings of <AppName>?\n";
  struct Case {
    std::vector<Text> args;
    std::vector<int> answers;
    size_t boxes;
    bool runs;
  } cases[] = {
      {{u"/T"}, {mb::IdYes}, 1, true}, {{u"/T"}, {mb::IdNo}, 1, false},       {{u"/T", u"/S"}, {}, 0, true},
      {{u"/T", u"/R"}, {}, 0, false},  {{u"/T", u"/S", u"/R"}, {}, 0, false},
  };
  for (const auto& c : cases) {
    sim.starts.clear();
    sim.boxes.clear();
    sim.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(RunSecondStage(config, c.args), 0u);
    // A run that is not silent closes with the success box.
    const bool silent = c.args.size() > 1 && c.args[1] == u"/S";
    ASSERT_EQ(sim.boxes.size(), c.boxes + (silent ? 0 : 1));
    if (c.boxes == 1) {
      EXPECT_EQ(sim.boxes[0].text, u"Remove the settings of Tool?");
      EXPECT_EQ(sim.boxes[0].style, 0x124u);
      EXPECT_EQ(sim.boxes[0].owner, BoxOwner::MainWindow);
      EXPECT_EQ(sim.boxes[0].title, u"Uninstall Tool 2.0");
    }
    // The last start is the self-removal script.
    ASSERT_EQ(sim.starts.size(), c.runs ? 2u : 1u);
    if (c.runs) {
      EXPECT_EQ(sim.starts[0].file, u"C:\\Windows\\system32\\cmd.exe");
      EXPECT_EQ(sim.starts[0].parameters, u"/C reg delete HKCU\\Software\\Tool /f");
      EXPECT_EQ(sim.starts[0].show, kShowNormal);
      EXPECT_TRUE(sim.starts[0].want_process);
      EXPECT_FALSE(sim.starts[0].elevated);
    }
  }
}

// The user asks to close the window while the program waits for the
// settings command and handles messages: the window ignores it, and the run
// goes on to its closing box, ends with 0 and closes the window itself.
TEST_F(UninstallSequenceTest, ACloseRequestWhileWaitingChangesNothing) {
  sim.start_script = [](const SimStart& start) {
    SimStartScript script;
    script.messages_before_end = 1;
    script.close_requested_meanwhile = FileNamePart(start.file) == u"cmd.exe";
    return script;
  };
  sim.answers = {mb::IdYes};
  EXPECT_EQ(RunSecondStage("WaitForObject=0\nUninstallSettingsCommand=del settings.dat\n"), 0u);
  EXPECT_EQ(sim.window.close_requests, 1);
  ASSERT_EQ(sim.boxes.size(), 2u);
  EXPECT_EQ(sim.boxes[1].text, u"Uninstall successful.");
  EXPECT_EQ(State().ExitCodeText, u"0") << "waited for until the command ended";
  EXPECT_TRUE(sim.window.closed);
  EXPECT_FALSE(sim.ended_at_once);
}

TEST_F(UninstallSequenceTest, BlankSettingsCommandAsksNothing) {
  EXPECT_EQ(RunSecondStage("UninstallSettingsCommand=  \t \n"), 0u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Uninstall successful.");
  ASSERT_EQ(sim.starts.size(), 1u);
  EXPECT_EQ(FileNamePart(sim.starts[0].file), u"Uninstall.bat");
}

TEST_F(UninstallSequenceTest, MessagesAreProcessedBetweenThePhases) {
  sim.AddFile(u"C:\\Program Files\\Tool\\a.txt", "a");
  RunSecondStage("[Files]\n1=C:\\Program Files\\Tool\\a.txt\n");
  // Before the first command, after the files (after setting the bar and
  // after the last attempt), at the end of the folder phase and after it, at
  // the end of the removal and after the closing dialogs.
  std::vector<Text> trace;
  for (const Text& line : sim.log)
    if (line == u"messages" || StartsWith(line, u"progress") || StartsWith(line, u"delete"))
      trace.push_back(line);
  const std::vector<Text> expected = {
      u"messages",     u"progress 50", u"messages", u"delete C:\\Program Files\\Tool\\a.txt",
      u"messages",     u"messages",    u"messages", u"messages",
      u"progress 100", u"messages",    u"messages"};
  EXPECT_EQ(trace, expected);
}

TEST_F(UninstallSequenceTest, StartsOnlyOnceWhenTheWindowIsShown) {
  EXPECT_EQ(RunSecondStage("[RegistryKeys]\n0=k\n"), 0u);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(sim.window.shown);
}

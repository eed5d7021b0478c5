// The start without "/T": start commands, the confirmation, and the start of
// the second copy.
#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

namespace {
// Ends in a newline so that a test can append either more [General] keys or a new section header.
// Name and version together give the "Tool 2.0" seen in the boxes.
const std::string kGeneral = "[General]\nAppName=Tool\nAppVersion=2.0\n";
constexpr uint32_t kConfirmStyle = 0x40124;
}  // namespace

// Each test writes a configuration, sets the answers for the message boxes, runs the program
// without "/T" and then checks its exit code and what the machine recorded in `boxes` and
// `starts`.
class FirstStageTest : public SimTest {
 protected:
  FirstStageTest() { sim.AddFile(sim.module_path, "MZ"); }

  // The requests made to the shell for the second copy.
  std::vector<SimStart> Relaunches() const {
    // Start commands land in `sim.starts` too, so the second copy is told apart by its file, the
    // program's own path. Declined or refused requests are recorded as well and count here.
    std::vector<SimStart> found;
    for (const SimStart& start : sim.starts)
      if (start.file == sim.module_path) found.push_back(start);
    return found;
  }
};

TEST_F(FirstStageTest, QuestionAndTheSecondCopysSwitches) {
  // `general` is appended to [General]. `parameters` has a fixed order and upper case whatever the
  // user typed: "/rebootok /S /R" becomes "/T /S /R /REBOOTOK". "/RUNAS" is not handed on; it only
  // overrides Admin=0. SilentMode=1 acts like "/S", but SilentMode=0 does not cancel a given "/S",
  // and DontAskOnReinstall counts only together with "/R".
  struct Case {
    std::vector<Text> args;
    std::string general;
    bool asked;
    Text parameters;
    bool elevated;
  } cases[] = {
      {{}, "", true, u"/T", true},
      {{u"/S"}, "", false, u"/T /S", true},
      {{}, "SilentMode=1\n", false, u"/T /S", true},
      {{u"/S"}, "SilentMode=0\n", false, u"/T /S", true},
      {{u"/s", u"/r"}, "", false, u"/T /S /R", true},
      {{u"/rebootok", u"/S", u"/R"}, "", false, u"/T /S /R /REBOOTOK", true},
      {{u"/REBOOTOK"}, "", true, u"/T /REBOOTOK", true},
      {{u"/R"}, "DontAskOnReinstall=1\n", false, u"/T /R", true},
      {{u"/R"}, "", true, u"/T /R", true},
      {{}, "DontAskOnReinstall=1\n", true, u"/T", true},
      {{}, "DontAskUninstall=1\n", false, u"/T", true},
      {{}, "Admin=0\n", true, u"/T", false},
      {{u"/RUNAS"}, "Admin=0\n", true, u"/T", true},
      {{u"/RUNAS", u"/S"}, "Admin=1\n", false, u"/T /S", true},
      {{}, "Admin=yes\n", true, u"/T", true},  // not a number: the default
  };
  for (const Case& c : cases) {
    WriteConfig(kGeneral + c.general);
    // The machine is shared by all cases and keeps its records between runs, so without clearing
    // them the counts below would include earlier cases.
    sim.boxes.clear();
    sim.starts.clear();
    sim.answer = [](const SimBox&) { return mb::IdYes; };
    EXPECT_EQ(sim.RunProgram(c.args), 0u) << c.general;
    EXPECT_EQ(sim.boxes.size(), c.asked ? 1u : 0u) << c.general;
    const std::vector<SimStart> relaunches = Relaunches();
    ASSERT_EQ(relaunches.size(), 1u) << c.general;
    EXPECT_EQ(relaunches[0].parameters, c.parameters) << c.general;
    EXPECT_EQ(relaunches[0].elevated, c.elevated) << c.general;
    EXPECT_EQ(relaunches[0].show, kShowNormal);
    EXPECT_FALSE(relaunches[0].want_process) << "not waited for";
    EXPECT_FALSE(relaunches[0].plain_open);
    EXPECT_FALSE(sim.window.shown);
    EXPECT_FALSE(ConfigStore());
  }
}

TEST_F(FirstStageTest, TheConfirmationAndItsAnswers) {
  WriteConfig(kGeneral + "[Messages]\n0=Removing %s\n1=Remove <AppName> (%s)?\n");
  sim.answers = {mb::IdNo};
  EXPECT_EQ(sim.RunProgram({}), 1u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  // <AppName> gives the bare name, while %s gives name and version: "Remove <AppName> (%s)?"
  // becomes "Remove Tool (Tool 2.0)?". Message 0 is the title, message 1 the question.
  EXPECT_EQ(sim.boxes[0].text, u"Remove Tool (Tool 2.0)?");
  EXPECT_EQ(sim.boxes[0].title, u"Removing Tool 2.0");
  EXPECT_EQ(sim.boxes[0].style, kConfirmStyle);
  EXPECT_EQ(sim.boxes[0].owner, BoxOwner::None);
  EXPECT_TRUE(sim.starts.empty());
  EXPECT_FALSE(ConfigStore());

  // Only No stops: a box closed some other way goes on.
  WriteConfig(kGeneral);
  sim.boxes.clear();
  sim.answers = {mb::IdCancel};
  EXPECT_EQ(sim.RunProgram({}), 0u);
  // The configuration was rewritten without [Messages], so this is the built-in text.
  EXPECT_EQ(sim.boxes.at(0).text, u"Uninstall Tool 2.0?");
  // The starts were not cleared after the first run, which made none, so this one belongs to the
  // second run.
  EXPECT_EQ(Relaunches().size(), 1u);
}

TEST_F(FirstStageTest, StartCommandsRunInOrderWithGaps) {
  for (const char* name : {"a", "b", "f"})
    sim.AddFile(Utf8ToText(std::string("C:\\Cmd\\") + name + ".exe"), "MZ");
  // The keys are out of order and key 2 is absent on purpose: commands run by number, a gap is
  // passed over, and the bound comes from the key written last, not from the highest.
  WriteConfig(kGeneral +
              "[ExecAtUninstallStart]\n"
              "5=C:\\Cmd\\f.exe*?*?*?*?*?\n"
              "0=C:\\Cmd\\a.exe*?/0*?*?YES*?*?\n"
              "1=C:\\Cmd\\b.exe*?/1*?*?*?*?\n"
              "3=C:\\Cmd\\missing.exe*?*?*?*?*?\n");
  // The last key is 3: entries 0 to 3 run, 5 is beyond the bound.
  sim.answer = [](const SimBox&) { return mb::IdYes; };
  EXPECT_EQ(sim.RunProgram({}), 0u);
  std::vector<Text> files;
  for (const SimStart& start : sim.starts) files.push_back(start.file);
  // The missing program is still requested, and its failure stops neither the run nor the second
  // copy, which comes after all commands.
  EXPECT_EQ(files, (std::vector<Text>{u"C:\\Cmd\\a.exe", u"C:\\Cmd\\b.exe", u"C:\\Cmd\\missing.exe",
                                      sim.module_path}));
  EXPECT_EQ(State().ExitCodeText, u"0") << "the relaunch is not waited for";
}

TEST_F(FirstStageTest, AStartCommandCanStopTheUninstall) {
  sim.AddFile(u"C:\\Cmd\\a.exe", "MZ");
  sim.AddFile(u"C:\\Cmd\\c.exe", "MZ");
  struct Case {
    std::vector<Text> args;
    size_t boxes;
  } cases[] = {{{}, 1}, {{u"/S"}, 0}};
  // The silent case shows that HALT still ends the run with 1 when its message is not displayed.
  for (const Case& c : cases) {
    WriteConfig(kGeneral +
                "[ExecAtUninstallStart]\n"
                "0=C:\\Cmd\\a.exe*?*?*?YES*?*?\n"
                "1=IF <ExitCode>=0*?HALT(Cannot remove now.)*?*?*?*?\n"
                "2=C:\\Cmd\\c.exe*?*?*?*?*?\n");
    sim.boxes.clear();
    sim.starts.clear();
    sim.answers = {mb::IdOk};
    EXPECT_EQ(sim.RunProgram(c.args), 1u);
    // Entry 1 starts nothing itself; its condition holds after a.exe, so the only request is the
    // one for a.exe.
    ASSERT_EQ(sim.starts.size(), 1u) << "entry 2 and the second copy never start";
    EXPECT_EQ(sim.starts[0].file, u"C:\\Cmd\\a.exe");
    ASSERT_EQ(sim.boxes.size(), c.boxes) << "the stop message, and no question";
    if (c.boxes > 0) {
      EXPECT_EQ(sim.boxes[0].text, u"Cannot remove now.");
    }
    EXPECT_FALSE(ConfigStore());
  }
}

TEST_F(FirstStageTest, AnEmptyStartSectionRunsNothingAndAsks) {
  WriteConfig(kGeneral + "[ExecAtUninstallStart]\n");
  sim.answers = {mb::IdYes};
  EXPECT_EQ(sim.RunProgram({}), 0u);
  EXPECT_EQ(sim.boxes.size(), 1u);
  // The single start is the second copy.
  EXPECT_EQ(sim.starts.size(), 1u);
}

TEST_F(FirstStageTest, ADeclinedElevationStartsTheSecondCopyUnelevated) {
  WriteConfig(kGeneral + "Admin=1\n");
  sim.declines_elevation = true;
  sim.answers = {mb::IdYes};
  EXPECT_EQ(sim.RunProgram({u"/R"}), 0u);
  // The declined elevated request comes first, then a plain one with the same file and switches,
  // so "/R" is not lost on the way.
  ASSERT_EQ(sim.starts.size(), 2u);
  EXPECT_TRUE(sim.starts[0].elevated);
  EXPECT_FALSE(sim.starts[1].elevated);
  EXPECT_TRUE(sim.starts[1].plain_open);
  EXPECT_EQ(sim.starts[1].file, sim.module_path);
  EXPECT_EQ(sim.starts[1].parameters, u"/T /R");
  EXPECT_EQ(sim.starts[1].show, kShowNormal);
}

TEST_F(FirstStageTest, ASecondCopyThatCannotStartStillEndsWith0) {
  WriteConfig(kGeneral);
  // Applies to every start, so both the elevated request and the plain one after it fail. There is
  // no third try, and the exit code stays 0.
  sim.start_script = [](const SimStart&) { return SimStartScript{.refused = true}; };
  sim.answers = {mb::IdYes};
  EXPECT_EQ(sim.RunProgram({}), 0u);
  EXPECT_EQ(sim.starts.size(), 2u);
}

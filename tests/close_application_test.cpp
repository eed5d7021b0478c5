#include "removal/close_application.h"

#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

namespace {
const Text kMain = u"C:\\Program Files\\Tool\\tool.exe";
const Text kHelper = u"C:\\Program Files\\Tool\\helper.exe";
}  // namespace

class CloseApplicationTest : public SimTest {
 protected:
  CloseApplicationTest() {
    sim.AddFile(kMain, "MZ");
    sim.SetApplicationTitle(u"Uninstall Tool 2.0");
  }

  void Run(const std::string& general, const std::string& messages = "4=%s is running\n") {
    UseConfig("[General]\nAppName=Tool\n" + general + "[Messages]\n" + messages);
    sim.boxes.clear();
    try {
      CloseRunningApplication();
      exit_code = -1;
    } catch (const SimProcessEnded& end) {
      exit_code = int(end.code);
    }
  }

  bool Running(int32_t id) { return sim.FindProcess(id)->running; }

  int exit_code = -1;  // -1: the procedure returned
};

TEST_F(CloseApplicationTest, MainProgramIsLookedForOnlyWhenAllConditionsHold) {
  const int32_t id = sim.StartProcess(kMain).id;
  struct Case {
    std::string general;
    bool looked_for;
  } cases[] = {
      {"MainExe=" + U8(kMain) + "\nCloseMainExe=1\n", true},
      {"MainExecutable=" + U8(kMain) + "\nCloseMainExe=1\n", true},
      {"MainExe=" + U8(kMain) + "\n", false},
      {"MainExe=" + U8(kMain) + "\nCloseMainExe=0\n", false},
      // MainExe wins when present, even empty.
      {"MainExe=\nMainExecutable=" + U8(kMain) + "\nCloseMainExe=1\n", false},
      // A file that no longer exists is not looked for, even if a process
      // of that name runs.
      {"MainExe=C:\\Old\\tool.exe\nCloseMainExe=1\n", false},
  };
  for (const auto& c : cases) {
    sim.answers = {mb::IdOk};  // an answer outside the three ends the check
    Run(c.general);
    EXPECT_EQ(sim.boxes.size(), c.looked_for ? 1u : 0u) << c.general;
    EXPECT_TRUE(Running(id));
    EXPECT_EQ(exit_code, -1);
  }
}

TEST_F(CloseApplicationTest, QuestionNamesTheApplication) {
  sim.StartProcess(kMain);
  sim.answers = {mb::IdIgnore};
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\n", "4=Close %S (<AppName>) and %s?\n");
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Close Tool (Tool) and Tool?");
  EXPECT_EQ(sim.boxes[0].title, u"Uninstall Tool 2.0");
  EXPECT_EQ(sim.boxes[0].style, 0x40132u);
  EXPECT_EQ(sim.boxes[0].owner, BoxOwner::MainWindow);

  // Without the message the question is empty.
  sim.answers = {mb::IdIgnore};
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\n", "");
  EXPECT_EQ(sim.boxes.size(), 0u);  // the process was ended by the first run
  sim.StartProcess(kMain);
  sim.answers = {mb::IdIgnore};
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\n", "");
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"");
}

TEST_F(CloseApplicationTest, AnswersAboutTheMainProgram) {
  const std::string general = "MainExe=" + U8(kMain) + "\nCloseMainExe=1\n";

  const int32_t ignored = sim.StartProcess(kMain).id;
  sim.answers = {mb::IdIgnore};
  Run(general);
  EXPECT_FALSE(Running(ignored));
  EXPECT_EQ(exit_code, -1);

  // Retry while it runs asks again; Retry after the user closed it goes on.
  SimProcess& retried = sim.StartProcess(kMain);
  const int32_t retried_id = retried.id;
  int asked = 0;
  sim.answer = [&](const SimBox&) {
    if (++asked == 2) sim.FindProcess(retried_id)->running = false;
    return mb::IdRetry;
  };
  Run(general);
  EXPECT_EQ(sim.boxes.size(), 2u);
  EXPECT_EQ(exit_code, -1);
  sim.answer = nullptr;

  // Abort gives the uninstall up and ends nothing.
  const int32_t aborted = sim.StartProcess(kMain).id;
  sim.answers = {mb::IdAbort};
  Run(general);
  EXPECT_EQ(exit_code, 1);
  EXPECT_TRUE(Running(aborted));
  EXPECT_FALSE(ConfigStore());
}

TEST_F(CloseApplicationTest, SilentRunEndsTheFirstMainProgramFoundWithoutAsking) {
  State().Silent = true;
  const int32_t first = sim.StartProcess(kMain).id;
  const int32_t second = sim.StartProcess(u"D:\\Copy\\TOOL.exe").id;
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\n");
  EXPECT_TRUE(sim.boxes.empty());
  EXPECT_FALSE(Running(first));
  EXPECT_TRUE(Running(second));
}

TEST_F(CloseApplicationTest, FurtherProgramByBareNameFromAnyFolder) {
  const int32_t other = sim.StartProcess(u"E:\\Elsewhere\\helper.exe").id;
  struct Case {
    std::string general;
    bool silent;
    std::vector<int> answers;
    size_t boxes;
    Text name;
    bool ended;
  } cases[] = {
      {"CloseApp=helper.exe\n", false, {mb::IdIgnore}, 1, u"helper.exe", true},
      {"CloseApp=" + U8(kHelper) + "\nCloseAppName=Tool Helper\n",
       false,
       {mb::IdIgnore},
       1,
       u"Tool Helper",
       true},
      {"CloseApp=helper.exe\nCloseAppName=\n", false, {mb::IdNo}, 1, u"helper.exe", false},
      {"CloseApp=helper.exe\nForceCloseApp=1\n", false, {}, 0, u"", true},
      {"CloseApp=helper.exe\n", true, {}, 0, u"", true},
      {"CloseApp=\n", false, {}, 0, u"", false},
      {"CloseApp=nothing.exe\n", false, {}, 0, u"", false},
  };
  for (const auto& c : cases) {
    sim.FindProcess(other)->running = true;
    State().Silent = c.silent;
    sim.answers.assign(c.answers.begin(), c.answers.end());
    Run(c.general);
    ASSERT_EQ(sim.boxes.size(), c.boxes) << c.general;
    if (c.boxes) {
      EXPECT_EQ(sim.boxes[0].text, c.name + u" is running");
    }
    EXPECT_EQ(Running(other), !c.ended) << c.general;
    EXPECT_EQ(exit_code, -1);
  }
}

TEST_F(CloseApplicationTest, ForceCloseAppLeavesTheMainProgramToItsQuestion) {
  const int32_t main = sim.StartProcess(kMain).id;
  const int32_t other = sim.StartProcess(kHelper).id;
  sim.answers = {mb::IdNo};
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\nCloseApp=helper.exe\nForceCloseApp=1\n");
  EXPECT_EQ(sim.boxes.size(), 1u);
  EXPECT_TRUE(Running(main));
  EXPECT_FALSE(Running(other));
}

TEST_F(CloseApplicationTest, RetryAboutTheFurtherProgramLooksAtBothAgain) {
  const int32_t main = sim.StartProcess(kMain).id;
  const int32_t other = sim.StartProcess(kHelper).id;
  // Main: Ignore. Further: Retry. Main again (it was ended: no question).
  // Further again: Ignore.
  sim.answers = {mb::IdIgnore, mb::IdRetry, mb::IdIgnore};
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\nCloseApp=helper.exe\n", "4=<%s>\n");
  ASSERT_EQ(sim.boxes.size(), 3u);
  EXPECT_EQ(sim.boxes[0].text, u"<Tool>");
  EXPECT_EQ(sim.boxes[1].text, u"<helper.exe>");
  EXPECT_EQ(sim.boxes[2].text, u"<helper.exe>");
  EXPECT_FALSE(Running(main));
  EXPECT_FALSE(Running(other));

  // Abort about the further program ends the run.
  sim.FindProcess(other)->running = true;
  sim.answers = {mb::IdAbort};
  Run("CloseApp=helper.exe\n");
  EXPECT_EQ(exit_code, 1);
  EXPECT_TRUE(Running(other));
}

TEST_F(CloseApplicationTest, ProgramThatCannotBeEndedIsPassedOver) {
  SimProcess& guarded = sim.StartProcess(kMain);
  guarded.refuses_to_end = true;
  const int32_t id = guarded.id;
  State().Silent = true;
  Run("MainExe=" + U8(kMain) + "\nCloseMainExe=1\nCloseApp=tool.exe\n");
  EXPECT_TRUE(Running(id));
  EXPECT_EQ(exit_code, -1);
}

#include <gtest/gtest.h>

#include "run/run_process.h"
#include "system/process_control.h"
#include "system/process_runner.h"
#include "tests/sim_fixture.h"

namespace {
const Text kTool = u"C:\\Program Files\\Tool\\tool.exe";
}

class ProcessRunnerTest : public SimTest {
 protected:
  ProcessRunnerTest() { sim.AddFile(kTool, "MZ"); }

  // Every started program ends with `code` after `messages` window
  // messages have arrived.
  void ScriptExit(uint32_t code, int messages = 0) {
    sim.start_script = [=](const SimStart&) {
      SimStartScript script;
      script.exit_code = code;
      script.messages_before_end = messages;
      return script;
    };
  }
};

TEST_F(ProcessRunnerTest, WaitedForExitCodeIsKeptAsUnsignedDecimal) {
  struct Case {
    uint32_t code;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {3, u"3"}, {0xFFFFFFFFu, u"4294967295"}, {0x80000000u, u"2147483648"}};
  for (bool blocking : {true, false}) {
    State().WaitForObject = blocking;
    for (const auto& c : cases) {
      ScriptExit(c.code);
      const ProgramRun run = RunProcess(kTool, u"/x", kShowNormal, true, false);
      EXPECT_TRUE(run.started);
      EXPECT_EQ(run.exit_code, c.code) << "handed back to the caller";
      EXPECT_EQ(State().ExitCodeText, c.text) << c.code << (blocking ? " blocking" : " polling");
    }
  }
  EXPECT_EQ(sim.open_process_handles, 0);
}

TEST_F(ProcessRunnerTest, RequestReachesTheShellAsGiven) {
  RunProcess(kTool, u"/a \"b c\"", 7, true, true);
  ASSERT_EQ(sim.starts.size(), 1u);
  EXPECT_EQ(sim.starts[0].file, kTool);
  EXPECT_EQ(sim.starts[0].parameters, u"/a \"b c\"");
  EXPECT_EQ(sim.starts[0].show, 7);
  EXPECT_TRUE(sim.starts[0].elevated);
  EXPECT_TRUE(sim.starts[0].want_process);

  RunProcess(kTool, u"", kShowHide, false, false);
  EXPECT_FALSE(sim.starts[1].elevated);
  EXPECT_FALSE(sim.starts[1].want_process);
}

TEST_F(ProcessRunnerTest, RefusedStartSetsMinusOneOnlyWhenWaiting) {
  const Text missing = u"C:\\nowhere\\missing.exe";
  State().ExitCodeText = u"7";
  EXPECT_FALSE(RunProcess(missing, u"", kShowNormal, false, false).started);
  EXPECT_EQ(State().ExitCodeText, u"7");
  const ProgramRun waited = RunProcess(missing, u"", kShowNormal, true, false);
  EXPECT_FALSE(waited.started);
  EXPECT_EQ(waited.exit_code, std::nullopt);
  EXPECT_EQ(State().ExitCodeText, u"-1");

  // A declined elevation prompt is a refusal too.
  sim.start_script = [](const SimStart& start) {
    SimStartScript script;
    script.refused = start.elevated;
    return script;
  };
  State().ExitCodeText = u"7";
  EXPECT_FALSE(RunProcess(kTool, u"", kShowNormal, true, true).started);
  EXPECT_EQ(State().ExitCodeText, u"-1");
}

TEST_F(ProcessRunnerTest, StartWithoutWaitingKeepsTheLastExitCode) {
  ScriptExit(5);
  State().ExitCodeText = u"12";
  const ProgramRun run = RunProcess(kTool, u"", kShowNormal, false, false);
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.exit_code, std::nullopt) << "nothing was waited for";
  EXPECT_EQ(State().ExitCodeText, u"12");
  EXPECT_EQ(sim.open_process_handles, 0);
}

TEST_F(ProcessRunnerTest, NoProcessOrFailedWaitGivesNoExitCode) {
  sim.start_script = [](const SimStart&) {
    SimStartScript script;
    script.no_process = true;
    return script;
  };
  const ProgramRun handed_on = RunProcess(u"https://example.com/", u"", kShowNormal, true, false);
  EXPECT_TRUE(handed_on.started);
  EXPECT_EQ(handed_on.exit_code, std::nullopt);
  EXPECT_EQ(State().ExitCodeText, u"-1");

  sim.start_script = [](const SimStart&) {
    SimStartScript script;
    script.wait_fails = true;
    return script;
  };
  const ProgramRun failed_wait = RunProcess(kTool, u"", kShowNormal, true, false);
  EXPECT_TRUE(failed_wait.started);
  EXPECT_EQ(failed_wait.exit_code, std::nullopt);
  EXPECT_EQ(State().ExitCodeText, u"-1");
  EXPECT_EQ(sim.open_process_handles, 0);
}

TEST_F(ProcessRunnerTest, PollingWaitHandlesMessagesUntilTheProgramEnds) {
  State().WaitForObject = false;
  ScriptExit(2, 3);
  sim.message_pumps = 0;
  EXPECT_TRUE(RunProcess(kTool, u"", kShowNormal, true, false).started);
  EXPECT_EQ(State().ExitCodeText, u"2");
  // Once before the first wait, and once for each message that arrived.
  EXPECT_EQ(sim.message_pumps, 4);

  // The blocking wait lets no message through.
  State().WaitForObject = true;
  sim.message_pumps = 0;
  RunProcess(kTool, u"", kShowNormal, true, false);
  EXPECT_EQ(sim.message_pumps, 0);
}

TEST_F(ProcessRunnerTest, PollingWaitSeesExitCode259AsEnded) {
  State().WaitForObject = false;
  ScriptExit(kStillActive, 2);
  EXPECT_TRUE(RunProcess(kTool, u"", kShowNormal, true, false).started);
  EXPECT_EQ(State().ExitCodeText, u"259");
  ASSERT_FALSE(sim.processes.empty());
  EXPECT_FALSE(sim.processes.back().running);
}

// A waited-for program sends a message to every window and waits for the
// answers (a setup program announcing a changed environment does): either
// wait answers it, and the blocking one handles nothing else.
TEST_F(ProcessRunnerTest, BothWaitsAnswerAProgramThatSendsToEveryWindow) {
  sim.start_script = [](const SimStart&) {
    SimStartScript script;
    script.exit_code = 4;
    script.sends_to_all_windows = true;
    return script;
  };
  for (bool blocking : {true, false}) {
    State().WaitForObject = blocking;
    sim.sent_messages_answered = 0;
    sim.message_pumps = 0;
    EXPECT_TRUE(RunProcess(kTool, u"", kShowHide, true, false).started);
    EXPECT_EQ(State().ExitCodeText, u"4") << (blocking ? "blocking" : "polling");
    EXPECT_EQ(sim.sent_messages_answered, 1) << (blocking ? "blocking" : "polling");
    EXPECT_FALSE(sim.processes.back().running);
    if (blocking) {
      EXPECT_EQ(sim.message_pumps, 0) << "posted messages, input and painting wait";
    }
  }
  EXPECT_EQ(sim.open_process_handles, 0);

  // A wait that went on without answering would never end: the simulated
  // machine reports it instead.
  ProcessHandle handle = 0;
  ASSERT_TRUE(sim.ShellStart(kTool, u"", kShowHide, false, true, handle));
  EXPECT_EQ(sim.WaitForProcessOrSentMessage(handle), WaitResult::MessageArrived);
  EXPECT_THROW(sim.WaitForProcessOrSentMessage(handle), std::logic_error);
  sim.CloseProcess(handle);
}

// The user asks to close the window while the program waits and handles
// messages: the window ignores it and the wait goes on to the program's end.
// Told to quit (the session ends), the wait stops at once.
TEST_F(ProcessRunnerTest, PollingWaitGoesOnAfterACloseRequestAndStopsOnQuit) {
  State().WaitForObject = false;
  struct Case {
    bool quit;
    const char16_t* exit_code;
    bool still_running;
  } cases[] = {{false, u"2", false}, {true, u"259", true}};
  for (const auto& c : cases) {
    sim.start_script = [&](const SimStart&) {
      SimStartScript script;
      script.exit_code = 2;
      script.messages_before_end = 1;
      script.close_requested_meanwhile = !c.quit;
      script.quit_meanwhile = c.quit;
      return script;
    };
    EXPECT_TRUE(RunProcess(kTool, u"", kShowNormal, true, false).started);
    EXPECT_EQ(State().ExitCodeText, c.exit_code) << (c.quit ? "quit" : "close request");
    EXPECT_EQ(sim.processes.back().running, c.still_running);
  }
  EXPECT_EQ(sim.window.close_requests, 1);
  EXPECT_FALSE(sim.window.closed);
  EXPECT_EQ(sim.open_process_handles, 0);
}

class ProcessControlTest : public SimTest {};

TEST_F(ProcessControlTest, FindsTheFirstProcessByFileNameInAnyFolderAndCase) {
  sim.StartProcess(u"C:\\Other\\notes.exe");
  const int32_t first = sim.StartProcess(u"D:\\Elsewhere\\TOOL.EXE").id;
  sim.StartProcess(u"C:\\Program Files\\Tool\\tool.exe");
  const int32_t accented = sim.StartProcess(u"C:\\App\\ÉDITEUR.EXE").id;

  struct Case {
    Text path;
    int32_t id;
  } cases[] = {
      {u"C:\\Program Files\\Tool\\tool.exe", first},
      {u"tool.exe", first},
      {u"X:tool.EXE", first},
      {u"C:\\App\\éditeur.exe", accented},
      {u"C:\\Tool\\tool", -1},
      {u"C:\\Tool\\", -1},
      {u"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindProcessByExe(c.path), c.id) << U8(c.path);
    EXPECT_EQ(IsExeRunning(c.path), c.id == -1 ? std::nullopt : std::optional<int32_t>(c.id)) << U8(c.path);
  }
}

TEST_F(ProcessControlTest, UnreadableProcessListFindsNothing) {
  sim.StartProcess(u"C:\\Tool\\tool.exe");
  sim.process_list_fails = true;
  EXPECT_EQ(FindProcessByExe(u"tool.exe"), -1);
  EXPECT_EQ(IsExeRunning(u"tool.exe"), std::nullopt);
}

TEST_F(ProcessControlTest, KillProcessEndsOnlyWhatItMay) {
  SimProcess& tool = sim.StartProcess(u"C:\\Tool\\tool.exe");
  const int32_t tool_id = tool.id;
  SimProcess& guarded = sim.StartProcess(u"C:\\Tool\\service.exe");
  guarded.refuses_to_end = true;
  const int32_t guarded_id = guarded.id;

  EXPECT_TRUE(KillProcess(tool_id));
  EXPECT_FALSE(sim.FindProcess(tool_id)->running);
  EXPECT_EQ(sim.FindProcess(tool_id)->exit_code, 0u);
  EXPECT_FALSE(KillProcess(tool_id));
  EXPECT_FALSE(KillProcess(guarded_id));
  EXPECT_TRUE(sim.FindProcess(guarded_id)->running);
  EXPECT_FALSE(KillProcess(424242));
}

// Of two programs with one file name, the process a look-up handed over is
// the one that is ended, whatever was looked up since.
TEST_F(ProcessControlTest, EndFoundProcessEndsTheProcessItIsHanded) {
  const int32_t first = sim.StartProcess(u"C:\\Tool\\tool.exe").id;
  const int32_t second = sim.StartProcess(u"D:\\Other\\tool.exe").id;
  SimProcess& guarded = sim.StartProcess(u"C:\\Tool\\service.exe");
  guarded.refuses_to_end = true;
  const int32_t guarded_id = guarded.id;

  ASSERT_EQ(IsExeRunning(u"tool.exe"), first);
  EXPECT_EQ(IsExeRunning(u"service.exe"), guarded_id);
  EXPECT_TRUE(EndFoundProcess(second, u"tool.exe"));
  EXPECT_FALSE(sim.FindProcess(second)->running);
  EXPECT_TRUE(sim.FindProcess(first)->running);
  EXPECT_TRUE(sim.FindProcess(guarded_id)->running);

  EXPECT_FALSE(EndFoundProcess(guarded_id, u"service.exe"));
  EXPECT_TRUE(sim.FindProcess(guarded_id)->running);
}

// The log's words for a start come from what the start handed back.
TEST(ProcessLogTest, TheStartsResultGivesTheLogsWords) {
  struct Case {
    ProgramRun run;
    bool waited;
    LogResult::Kind kind;
    const char16_t* words;
  } cases[] = {
      {{false, std::nullopt}, true, LogResult::Kind::Failed, u""},
      {{false, std::nullopt}, false, LogResult::Kind::Failed, u""},
      {{true, 3}, true, LogResult::Kind::Ran, u"3"},
      {{true, 0xFFFFFFFFu}, true, LogResult::Kind::Ran, u"4294967295"},
      {{true, std::nullopt}, true, LogResult::Kind::Ran, u"-1"},
      {{true, std::nullopt}, false, LogResult::Kind::Started, u""},
  };
  for (const auto& c : cases) {
    const LogResult result = LogOfStart(c.run, c.waited);
    EXPECT_EQ(result.kind, c.kind) << U8(c.words) << (c.waited ? " waited" : "");
    EXPECT_EQ(result.words, c.words) << (c.waited ? "waited" : "");
    EXPECT_FALSE(result.counts_exit_code);
  }
  const LogResult tool = LogOfTool({true, 2});
  EXPECT_EQ(tool.kind, LogResult::Kind::Ran);
  EXPECT_EQ(tool.words, u"2");
  EXPECT_TRUE(tool.counts_exit_code);
  EXPECT_EQ(LogOfTool({false, std::nullopt}).kind, LogResult::Kind::Failed);
}

// Running command lines: which program starts, with which parameters, and
// whether it goes to RunProcess or to the shell's plain open.
#include "commands/command_launcher.h"

#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

class CommandLauncherTest : public SimTest {
 protected:
  CommandLauncherTest() {
    for (const char16_t* path :
         {u"C:\\App\\a.exe", u"C:\\App\\b.exe", u"C:\\Program Files\\App\\u.exe", u"C:\\App\\u.exe"})
      sim.AddFile(path, "MZ");
    UseConfig("[General]\nAppName=Tool\n");
  }
};

TEST_F(CommandLauncherTest, ProgramPartParametersAndPathTaken) {
  struct Case {
    Text command_line;
    bool on_64bit;
    Text file, parameters;
    bool shell;  // the shell's plain open rather than RunProcess
  } cases[] = {
      {u"X86[C:\\App\\a.exe /S] X64[C:\\App\\b.exe /S]", false, u"C:\\App\\a.exe", u"/S", false},
      {u"X86[C:\\App\\a.exe /S] X64[C:\\App\\b.exe /S]", true, u"C:\\App\\b.exe", u"/S", false},
      {u"x32[C:\\App\\a.exe]", false, u"C:\\App\\a.exe", u"", false},
      {u"X86[C:\\App\\a.exe]", true, u"X86[C:\\App\\a.exe]", u"", true},
      {u"X64[C:\\App\\b.exe", true, u"X64[C:\\App\\b.exe", u"", true},
      {u"start X64[C:\\App\\b.exe] now", true, u"C:\\App\\b.exe", u"", false},
      {u"C:\\Program Files\\App\\u.exe /S /norestart", false, u"C:\\Program Files\\App\\u.exe",
       u"/S /norestart", false},
      {u"\"C:\\Program Files\\App\\u.exe\" /S", true, u"C:\\Program Files\\App\\u.exe", u"/S", false},
      {u"\"C:\\Program Files\\App\\u.exe\"", true, u"\"C:\\Program Files\\App\\u.exe\"", u"", true},
      {u"C:\\App\\u.exe \"C:\\doc.txt\"", false, u"C:\\App\\u.exe", u"\"C:\\doc.txt\"", false},
      {u"C:\\App\\u.exe -s", false, u"C:\\App\\u.exe -s", u"", true},
      // The parameters are lost on the shell's path.
      {u"msiexec /x {product code}", false, u"msiexec", u"", true},
      {u"https://example.com/uninstalled?app=tool", false, u"https://example.com/uninstalled?app=tool", u"",
       true},
      // A folder is no program.
      {u"C:\\App /x", false, u"C:\\App", u"", true},
      {u"", false, u"", u"", true},
  };
  for (const Case& c : cases) {
    sim.is_64bit_windows = c.on_64bit;
    sim.starts.clear();
    LaunchCommandLine(c.command_line, false, false);
    ASSERT_EQ(sim.starts.size(), 1u) << U8(c.command_line);
    const SimStart& start = sim.starts.back();
    EXPECT_EQ(start.file, c.file) << U8(c.command_line);
    EXPECT_EQ(start.parameters, c.parameters) << U8(c.command_line);
    EXPECT_EQ(start.plain_open, c.shell) << U8(c.command_line);
    EXPECT_EQ(start.show, kShowNormal) << U8(c.command_line);
    EXPECT_FALSE(start.elevated) << U8(c.command_line);
  }
}

TEST_F(CommandLauncherTest, WaitAndElevationReachOnlyRunProcess) {
  sim.start_script = [](const SimStart&) { return SimStartScript{.exit_code = 7}; };
  LaunchCommandLine(u"C:\\App\\a.exe /x", true, true);
  EXPECT_TRUE(sim.starts.back().elevated);
  EXPECT_TRUE(sim.starts.back().want_process);
  EXPECT_EQ(State().ExitCodeText, u"7");

  // The shell's path neither waits nor elevates and leaves the exit code.
  LaunchCommandLine(u"C:\\App\\missing.exe /x", true, true);
  EXPECT_TRUE(sim.starts.back().plain_open);
  EXPECT_FALSE(sim.starts.back().elevated);
  EXPECT_EQ(State().ExitCodeText, u"7");
}

TEST_F(CommandLauncherTest, SilentRunsStartHiddenUnlessAskedNotTo) {
  struct Case {
    bool silent;
    std::string general;
    uint16_t show;
  } cases[] = {
      {false, "", kShowNormal},
      {true, "", kShowHide},
      {true, "CmdNoHideIfSilent=0\n", kShowHide},
      {true, "CmdNoHideIfSilent=1\n", kShowNormal},
      {false, "CmdNoHideIfSilent=1\n", kShowNormal},
  };
  for (const Case& c : cases) {
    UseConfig("[General]\nAppName=Tool\n" + c.general);
    State().Silent = c.silent;
    LaunchCommandLine(u"C:\\App\\a.exe /x", false, false);
    EXPECT_EQ(sim.starts.back().show, c.show) << c.silent << " " << c.general;
    LaunchCommandLine(u"C:\\App\\missing.exe", false, false);
    EXPECT_EQ(sim.starts.back().show, c.show) << c.silent << " " << c.general;
  }
}

TEST_F(CommandLauncherTest, LongPathsAreFoundAndStartedAsWritten) {
  const Text folder = u"C:\\" + Text(250, u'd');
  const Text program = folder + u"\\tool.exe";
  sim.AddFile(u"\\\\?\\" + program, "MZ");
  LaunchCommandLine(program + u" /quiet", false, false);
  EXPECT_FALSE(sim.starts.back().plain_open);
  EXPECT_EQ(sim.starts.back().file, program);
}

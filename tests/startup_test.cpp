#include <gtest/gtest.h>

#include "system/paths.h"
#include "tests/sim_fixture.h"

namespace {
const char* kToolConfig = "[General]\nAppName=Tool\nAppVersion=2.0\n";
const Text kConfigPath = u"C:\\Program Files\\Tool\\Uninstall.ini";
}  // namespace

class StartupTest : public SimTest {};

TEST_F(StartupTest, SwitchesAreComparedWholeAndIgnoringCase) {
  struct Case {
    std::vector<Text> args;
    bool silent, reinstall, second_stage, runas;
  } cases[] = {
      {{}, false, false, false, false},
      {{u"/s"}, true, false, false, false},
      {{u"/S", u"/S"}, true, false, false, false},
      {{u"/r"}, false, true, false, false},
      {{u"/runas"}, false, false, false, true},
      {{u"-S", u"/Silent", u"S", u"/T2", u"/ S"}, false, false, false, false},
      {{u"/t", u"/s"}, true, false, true, false},
      {{u"/S", u"/T", u"/R", u"/RUNAS"}, true, true, true, true},
  };
  for (const auto& c : cases) {
    WriteConfig(kToolConfig);
    sim.RunProgram(c.args);
    EXPECT_EQ(State().Silent, c.silent);
    EXPECT_EQ(State().Reinstall, c.reinstall);
    EXPECT_EQ(State().SecondStage, c.second_stage);
    EXPECT_EQ(State().RunAsRequested, c.runas);
  }
}

TEST_F(StartupTest, StartStateIsResetOnEveryRun) {
  WriteConfig(kToolConfig);
  State().AbortRequested = true;
  State().ExitCodeText = u"5";
  State().Silent = true;
  sim.RunProgram({});
  EXPECT_FALSE(State().AbortRequested);
  EXPECT_EQ(State().ExitCodeText, u"-1");
  EXPECT_FALSE(State().Silent);
}

TEST_F(StartupTest, MissingConfigurationIsReportedUnlessSilent) {
  EXPECT_EQ(sim.RunProgram({u"/T"}), 1u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"File not found: " + kConfigPath);
  EXPECT_EQ(sim.boxes[0].title, u"Uninstall");
  EXPECT_EQ(sim.boxes[0].style, 0x40010u);
  EXPECT_EQ(sim.boxes[0].owner, BoxOwner::None);
  EXPECT_FALSE(sim.window.shown);

  sim.boxes.clear();
  EXPECT_EQ(sim.RunProgram({u"/S"}), 1u);
  EXPECT_EQ(sim.RunProgram({u"/T", u"/s"}), 1u);
  EXPECT_TRUE(sim.boxes.empty());
  EXPECT_TRUE(sim.ended_at_once);
}

TEST_F(StartupTest, AFolderNamedLikeTheConfigurationDoesNotCount) {
  sim.AddFolder(kConfigPath);
  EXPECT_EQ(sim.RunProgram({}), 1u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"File not found: " + kConfigPath);
}

TEST_F(StartupTest, ConfigurationWithoutApplicationNameIsRefused) {
  const char* configs[] = {"[General]\nAppVersion=2.0\n",
                           "[General]\nAppName=\n",
                           "[General]\nAppName\n",
                           "[General]\nAppName = \t\n",
                           "AppName=Tool\n[General]\n",
                           "[General]\n[General]\nAppName=Tool\n",
                           ""};
  for (const char* config : configs) {
    sim.boxes.clear();
    WriteConfig(config);
    EXPECT_EQ(sim.RunProgram({u"/T"}), 1u) << config;
    ASSERT_EQ(sim.boxes.size(), 1u) << config;
    EXPECT_EQ(sim.boxes[0].text, u"Incorrect configuration file: " + kConfigPath);
    EXPECT_EQ(sim.boxes[0].title, u"Uninstall");
    EXPECT_EQ(sim.boxes[0].style, 0x40010u);
    EXPECT_FALSE(ConfigStore()) << "released before the end";
    EXPECT_EQ(sim.RunProgram({u"/S"}), 1u);
    EXPECT_EQ(sim.boxes.size(), 1u) << "nothing shown in silent mode";
  }
}

TEST_F(StartupTest, UnreadableConfigurationIsAnIncorrectOne) {
  WriteConfig(kToolConfig);
  sim.GetFile(kConfigPath)->locked = true;
  EXPECT_EQ(sim.RunProgram({u"/T"}), 1u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Incorrect configuration file: " + kConfigPath);
}

TEST_F(StartupTest, CaptionAndApplicationTitleComeFromTheFirstMessage) {
  struct Case {
    const char* config;
    const char16_t* caption;
  } cases[] = {
      {"[General]\nAppName=Tool\nAppVersion=2.0\n", u"Uninstall Tool 2.0"},
      {"[General]\nAppName=Tool\n", u"Uninstall Tool "},
      {"[General]\nAppName=Tool\nAppVersion=2.0\n[Messages]\n0=Remove <AppName> (%s)\n",
       u"Remove Tool (Tool 2.0)"},
      {"[General]\nAppName=Tool\n[Messages]\n0=\n", u""},
      {"[General]\nAppName=Tool\n[Messages]\n0\n", u"Uninstall Tool "},
  };
  for (const auto& c : cases) {
    WriteConfig(c.config);
    EXPECT_EQ(sim.RunProgram({u"/T"}), 0u);
    EXPECT_EQ(sim.window.caption, c.caption) << c.config;
    EXPECT_EQ(sim.application_title, c.caption) << c.config;
    EXPECT_EQ(sim.application_titles.front(), u"Quarvel Uninstaller");
  }
}

TEST_F(StartupTest, RunSettingsAreRead) {
  struct Case {
    const char* general;
    bool wait_for_object, alt_method;
  } cases[] = {{"", true, false},
               {"WaitForObject=0\nAltMethod=1\n", false, true},
               {"WaitForObject=no\nAltMethod=true\n", true, false},
               {"WaitForObject=$0\nAltMethod=0x1\n", false, true}};
  for (const auto& c : cases) {
    WriteConfig(std::string("[General]\nAppName=Tool\n") + c.general);
    sim.RunProgram({});
    EXPECT_EQ(State().WaitForObject, c.wait_for_object) << c.general;
    EXPECT_EQ(State().AltMethod, c.alt_method) << c.general;
  }
}

TEST_F(StartupTest, FirstStageEndsWithoutShowingTheWindow) {
  WriteConfig(kToolConfig);
  sim.answers = {mb::IdYes};
  EXPECT_EQ(sim.RunProgram({}), 0u);
  EXPECT_TRUE(sim.ended_at_once);
  EXPECT_TRUE(sim.window.created);
  EXPECT_FALSE(sim.window.shown);
  EXPECT_EQ(sim.boxes.size(), 1u) << "only the confirmation";
  EXPECT_FALSE(ConfigStore()) << "released before the end";
}

TEST_F(StartupTest, SecondStageShowsTheWindowCentredFillsTheBarAndCloses) {
  WriteConfig(kToolConfig);
  EXPECT_EQ(sim.RunProgram({u"/T"}), 0u);
  EXPECT_FALSE(sim.ended_at_once);
  EXPECT_TRUE(sim.window.shown);
  EXPECT_TRUE(sim.window.centred);
  EXPECT_TRUE(sim.window.ever_on_screen);
  EXPECT_EQ(sim.window.client_width, 348);
  EXPECT_EQ(sim.window.client_height, 42);
  EXPECT_EQ(sim.window.progress_history, std::vector<int>{100});
  EXPECT_TRUE(sim.window.closed);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Uninstall successful.");
}

TEST_F(StartupTest, SilentSecondStageIsPlacedOffTheScreenAndHidden) {
  struct Case {
    int screen_width;
    int left;
  } cases[] = {{1366, 1366}, {1365, 1364}, {1920, 1920}};
  for (const auto& c : cases) {
    WriteConfig(kToolConfig);
    sim.screen_width = c.screen_width;
    EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
    EXPECT_FALSE(sim.window.centred);
    EXPECT_EQ(sim.window.left, c.left);
    EXPECT_EQ(sim.window.top, 200);
    EXPECT_FALSE(sim.window.shown) << "no window and no taskbar button, not even for a moment";
    EXPECT_FALSE(sim.window.ever_on_screen);
    EXPECT_EQ(sim.window.progress_history, std::vector<int>{100}) << "the removal still runs";
    EXPECT_TRUE(sim.window.closed);
  }
}

TEST_F(StartupTest, SilentModeFromTheConfigurationIsNotReadInTheSecondStage) {
  WriteConfig("[General]\nAppName=Tool\nSilentMode=1\n");
  EXPECT_EQ(sim.RunProgram({u"/T"}), 0u);
  EXPECT_FALSE(State().Silent);
  EXPECT_TRUE(sim.window.centred);
  EXPECT_TRUE(sim.window.ever_on_screen);
}

TEST_F(StartupTest, DeepFolderUsesTheLongPathFormOnDiskAndThePlainPathInMessages) {
  Text folder = u"C:\\Apps";
  while (folder.size() < 260) folder += u"\\deep folder name";
  sim.module_path = folder + u"\\Uninstall.exe";
  const Text config = folder + u"\\Uninstall.ini";
  ASSERT_GE(config.size(), 260u);

  EXPECT_EQ(sim.RunProgram({}), 1u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"File not found: " + config);

  sim.AddFile(LongPath(config), kToolConfig);
  EXPECT_EQ(sim.RunProgram({u"/T"}), 0u);
  EXPECT_EQ(sim.window.caption, u"Uninstall Tool 2.0");
  EXPECT_EQ(State().ConfigPath, config);
}

TEST_F(StartupTest, Utf16ConfigurationWorksLikeAnAnsiOne) {
  sim.AddFile(kConfigPath, Utf16LeBytes(u"[General]\r\nAppName=Тул\r\nAppVersion=2.0\r\n"));
  EXPECT_EQ(sim.RunProgram({u"/T"}), 0u);
  EXPECT_EQ(sim.window.caption, u"Uninstall Тул 2.0");
}

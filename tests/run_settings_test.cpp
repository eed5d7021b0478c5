// The run settings as the program and uninstcheck settle them from one rule.
#include "run/run_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/sim_fixture.h"

class RunSettingsTest : public SimTest {
 protected:
  RunSettingsTest() { sim.AddFolder(u"D:\\Apps\\Tool"); }
};

TEST_F(RunSettingsTest, TheInstallationFolderFallsBackOnlyWhenAFolderIsGiven) {
  const Text own = u"C:\\Program Files\\Tool";
  struct Case {
    std::string install_dir;
    std::optional<Text> own_folder;
    Text expected;
  } cases[] = {
      {"InstallDir=D:\\Apps\\Tool\n", own, u"D:\\Apps\\Tool"},
      {"InstallDir=D:\\Apps\\Missing\n", own, own},
      {"InstallDir=\n", own, own},
      {"", own, own},
      // Without a look at the machine the folder stays as written, missing
      // or not, and an empty one stays empty.
      {"InstallDir=D:\\Apps\\Tool\n", std::nullopt, u"D:\\Apps\\Tool"},
      {"InstallDir=D:\\Apps\\Missing\n", std::nullopt, u"D:\\Apps\\Missing"},
      {"", std::nullopt, u""},
  };
  for (const auto& c : cases) {
    UseConfig("[General]\n" + c.install_dir);
    const RunSettings settings = SettleRunSettings(c.own_folder);
    EXPECT_EQ(settings.InstallDir, c.expected) << c.install_dir << (c.own_folder ? "" : " as written");
    EXPECT_EQ(settings.TempDir, u"C:\\Users\\User\\AppData\\Local\\Temp");
  }
}

TEST_F(RunSettingsTest, X64ChoosesThe64BitView) {
  struct Case {
    std::string x64;
    bool expected;
  } cases[] = {
      {"x64=1\n", true}, {"x64=0x1\n", true}, {"x64=0\n", false}, {"x64=true\n", false}, {"", false}};
  for (const auto& c : cases) {
    UseConfig("[General]\n" + c.x64);
    EXPECT_EQ(SettleRunSettings(u"C:\\Program Files\\Tool").Use64BitView, c.expected) << c.x64;
    EXPECT_EQ(SettleRunSettings(std::nullopt).Use64BitView, c.expected) << c.x64;
  }
}

// The settling reads and keeps nothing of the run: the program keeps the
// value for its run itself.
TEST_F(RunSettingsTest, SettlingLeavesTheRunStateAlone) {
  UseConfig("[General]\nInstallDir=D:\\Apps\\Tool\nx64=1\n");
  SettleRunSettings(u"C:\\Program Files\\Tool");
  EXPECT_EQ(State().InstallDir, u"");
  EXPECT_EQ(State().TempDir, u"");
  EXPECT_FALSE(State().Use64BitView);
}

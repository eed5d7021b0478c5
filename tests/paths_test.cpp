#include "system/paths.h"

#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

namespace {
Text Repeat(char16_t c, size_t n) { return Text(n, c); }
}  // namespace

TEST(LongPath, PrefixesOnlyPathsOf260CharactersOrMore) {
  const Text local259 = u"C:\\" + Repeat(u'a', 256);
  const Text local260 = local259 + u"b";
  const Text unc300 = u"\\\\server\\share\\" + Repeat(u'f', 285);
  const Text device300 = u"\\\\.\\" + Repeat(u'd', 296);
  const Text prefixed300 = u"\\\\?\\C:\\" + Repeat(u'p', 293);
  const Text relative300 = u"folder\\..\\" + Repeat(u'r', 290);
  const Text slashes300 = u"C:/" + Repeat(u's', 297);
  struct Case {
    Text path;
    Text expected;
  } cases[] = {
      {u"", u""},
      {u"C:\\short", u"C:\\short"},
      {local259, local259},
      {local260, u"\\\\?\\" + local260},
      {unc300, u"\\\\?\\UNC\\server\\share\\" + Repeat(u'f', 285)},
      {device300, u"\\\\?\\UNC\\.\\" + Repeat(u'd', 296)},
      {prefixed300, prefixed300},
      {relative300, u"\\\\?\\" + relative300},
      {slashes300, u"\\\\?\\" + slashes300},
  };
  ASSERT_EQ(local259.size(), 259u);
  for (const auto& c : cases) EXPECT_EQ(LongPath(c.path), c.expected) << U8(c.path);
}

class SpecialFoldersTest : public SimTest {};

TEST_F(SpecialFoldersTest, TempSystemAndShellFoldersComeWithoutTrailingBackslash) {
  sim.temp_path = u"C:\\Users\\User\\AppData\\Local\\Temp\\";
  EXPECT_EQ(SpecialFolderPath(kTempFolder), u"C:\\Users\\User\\AppData\\Local\\Temp");
  EXPECT_EQ(SpecialFolderPath(kSystemFolder), u"C:\\Windows\\system32");
  EXPECT_EQ(SpecialFolderPath(kAppDataFolder), u"C:\\Users\\User\\AppData\\Roaming");
  EXPECT_EQ(SpecialFolderPath(kCommonAppDataFolder), u"C:\\ProgramData");
  sim.shell_folders[38] = u"D:\\";
  EXPECT_EQ(SpecialFolderPath(38), u"D:");
  EXPECT_EQ(SpecialFolderPath(99), u"");
  sim.temp_path = Text(u"C:\\Temp\\") + u'\0' + u"junk";
  EXPECT_EQ(SpecialFolderPath(kTempFolder), u"C:\\Temp");
}

TEST_F(SpecialFoldersTest, Wow64AnswersFalseWhenItCannotTell) {
  struct Case {
    bool is64;
    bool has_function;
    bool expected;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    sim.is_64bit_windows = c.is64;
    sim.has_is_wow64_process = c.has_function;
    EXPECT_EQ(IsWow64(), c.expected);
  }
}

TEST_F(SpecialFoldersTest, RedirectionIsSwitchedOffAndBackWithTheSavedState) {
  SavedRedirection saved{77, true};
  bool off = false;
  EXPECT_FALSE(RevertRedirection(saved, off));  // before any disable: nothing happens
  EXPECT_TRUE(sim.log.empty());
  EXPECT_FALSE(off);
  EXPECT_TRUE(DisableRedirection(saved, off));
  EXPECT_TRUE(sim.redirection_off);
  EXPECT_TRUE(off);
  EXPECT_EQ(saved.system_state, 0u) << "redirection was on";
  EXPECT_FALSE(saved.was_off);
  // Switched off once more, the state saved is "off", and switching back
  // with it leaves redirection off; the first saved state turns it on.
  SavedRedirection inner;
  EXPECT_TRUE(DisableRedirection(inner, off));
  EXPECT_NE(inner.system_state, 0u);
  EXPECT_TRUE(inner.was_off);
  EXPECT_TRUE(RevertRedirection(inner, off));
  EXPECT_TRUE(sim.redirection_off);
  EXPECT_TRUE(off);
  EXPECT_TRUE(RevertRedirection(saved, off));
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_FALSE(off);
  // A second revert hands the same state again.
  EXPECT_TRUE(RevertRedirection(saved, off));
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_EQ(sim.log.back(), u"revert redirection");
  // A state nobody saved stands for "on", as the system's 0 does: with it
  // the switch back turns redirection on, also where the removal had it off.
  EXPECT_TRUE(DisableRedirection(inner, off));
  EXPECT_TRUE(RevertRedirection(SavedRedirection{}, off));
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_FALSE(off);
}

TEST_F(SpecialFoldersTest, RedirectionOnA32BitSystemChangesNothing) {
  sim.is_64bit_windows = false;
  SavedRedirection saved{77, true};
  bool off = false;
  EXPECT_FALSE(DisableRedirection(saved, off));
  EXPECT_EQ(saved.system_state, 0u);
  EXPECT_FALSE(saved.was_off);
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_FALSE(off) << "a switch that failed changes nothing the program believes";
  EXPECT_FALSE(RevertRedirection(saved, off));
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_FALSE(off);
}

TEST_F(SpecialFoldersTest, RedirectionWithoutTheFunctionsDoesNothing) {
  sim.has_is_wow64_process = false;
  SavedRedirection saved;
  bool off = false;
  DisableRedirection(saved, off);
  RevertRedirection(saved, off);
  EXPECT_EQ(sim.log, (std::vector<Text>{u"find redirection functions"}));
  EXPECT_FALSE(off);
}

// The 64-bit program has no redirection to switch: its switches do nothing
// and succeed, and it believes them as the 32-bit program would, so that it
// takes the same paths and its log tells the same state.
TEST_F(SpecialFoldersTest, The64BitProgramBelievesItsSwitchesAsThe32BitOneWould) {
  sim.process_is_64bit = true;
  SavedRedirection outer;
  SavedRedirection inner;
  bool off = false;
  EXPECT_TRUE(DisableRedirection(outer, off));
  EXPECT_TRUE(off);
  EXPECT_TRUE(DisableRedirection(inner, off));
  EXPECT_TRUE(RevertRedirection(inner, off));
  EXPECT_TRUE(off) << "the inner switch found it off";
  EXPECT_TRUE(RevertRedirection(outer, off));
  EXPECT_FALSE(off);
  EXPECT_FALSE(sim.redirection_off);
  EXPECT_TRUE(sim.log.empty()) << "no system call";
}

// Two paths name the same file when they reach one file, whatever its names:
// spellings, short names, links, and the second name of a hard link, which
// keeps its own final path. A copy is another file.
TEST_F(SpecialFoldersTest, NamesSameFileComparesWhatTheFileIs) {
  const Text config = u"C:\\Program Files\\Tool\\Uninstall.ini";
  sim.AddFile(config, "[General]\r\n");
  sim.AddFile(u"C:\\Logs\\copy.ini", "[General]\r\n");
  sim.AddHardLink(u"C:\\Logs\\uninstall.log", config);
  sim.AddHardLink(u"C:\\Logs\\second.log", config);
  sim.AddFolderLink(u"C:\\Link", u"C:\\Program Files\\Tool");
  sim.short_names[config] = u"C:\\PROGRA~1\\Tool\\UNINST~1.INI";
  struct Case {
    Text path;
    bool same;
  } cases[] = {
      {u"c:\\program files\\tool\\.\\UNINSTALL.INI", true},
      {u"C:\\PROGRA~1\\Tool\\UNINST~1.INI", true},
      {u"C:\\Link\\Uninstall.ini", true},
      {u"C:\\Logs\\uninstall.log", true},
      {u"C:\\Logs\\copy.ini", false},
      {u"C:\\Logs\\missing.ini", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesSameFile(c.path, config), c.same) << U8(c.path);
  EXPECT_TRUE(NamesSameFile(u"C:\\Logs\\uninstall.log", u"C:\\Logs\\second.log"));
  // The file lives on under its other names, and is still what it was.
  ASSERT_TRUE(sim.RemoveFile(config));
  EXPECT_TRUE(NamesSameFile(u"C:\\Logs\\uninstall.log", u"C:\\Logs\\second.log"));
  EXPECT_EQ(sim.GetFile(u"C:\\Logs\\second.log")->bytes, "[General]\r\n");
}

// Values deleted from other applications' INI files, and the files written
// back whole in the encoding they were read in, over the simulated Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ini_store.h"
#include "removal/component_unregistration.h"
#include "system/paths.h"
#include "tests/sim_fixture.h"

namespace {

const Text kShared = u"C:\\ProgramData\\Vendor\\shared.ini";

std::string ReplaceWord(std::string text, const std::string& word) {
  const size_t at = text.find("<W>");
  return text.replace(at, 3, word);
}

// Another application's file: a comment, a line before the first section,
// blanks around "=", a key without "=", a repeated key, an empty section, a
// repeated section, and mixed line ends. "<W>" stands for a word that needs
// the file's encoding.
const std::string kOtherAppsFile =
    "; written by Other App\n"
    "top=before any section\r\n"
    "[Plugins]\n"
    "Tool = C:\\Tools\\tool.dll\r"
    "  Viewer=  view.exe  \n"
    "Flag\r\n"
    "\r\n"
    "tool=second\n"
    "[Empty]\n"
    "[plugins]\n"
    "Lost=in a repeated section\n"
    "[Other]\n"
    "; a comment\n"
    "Word=<W>";

// The same file after "Tool" was deleted from "Plugins".
const std::string kRewritten =
    "[Plugins]\r\n"
    "Viewer=view.exe\r\n"
    "Flag\r\n"
    "tool=second\r\n"
    "\r\n"
    "[Empty]\r\n"
    "\r\n"
    "[Other]\r\n"
    "Word=<W>\r\n"
    "\r\n";

// A file system that refuses every read but lets files be written, as with
// a file held open by a program that shares it for writing only.
class ReadRefusingSim : public SimWindows {
 public:
  std::optional<std::string> ReadWholeFile(const Text&) override { return std::nullopt; }
};

}  // namespace

class IniValueTest : public SimTest {
 protected:
  std::vector<Text> Writes() const { return LogLines(u"write "); }
};

TEST(IniValueEntry, ExactlyThreeLinesAfterSplittingAtTheSeparator) {
  struct Case {
    Text entry;
    std::optional<std::vector<Text>> fields;  // file, section, key
  } cases[] = {
      {u"C:\\ProgramData\\Vendor\\shared.ini*?Plugins*?Tool",
       std::vector<Text>{u"C:\\ProgramData\\Vendor\\shared.ini", u"Plugins", u"Tool"}},
      {u" a.ini *? S *? K ", std::vector<Text>{u" a.ini ", u" S ", u" K "}},  // never trimmed
      {u"a.ini**?S?*?K", std::vector<Text>{u"a.ini*", u"S?", u"K"}},
      {u"a.ini*?*?K", std::vector<Text>{u"a.ini", u"", u"K"}},
      // A separator at the end makes a final line break, which starts no line.
      {u"a.ini*?S*?K*?", std::vector<Text>{u"a.ini", u"S", u"K"}},
      {u"a.ini*?S*?", std::nullopt},  // an empty key
      {u"a.ini*?S", std::nullopt},
      {u"a.ini*?S*?K*?extra", std::nullopt},
      {u"a.ini*?S\r\nT*?K", std::nullopt},                          // a line break in a field
      {u"a.ini*?S*?K\n", std::vector<Text>{u"a.ini", u"S", u"K"}},  // a break at the very end too
      {u"a.ini", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<IniValueEntry> parsed = ParseIniValueEntry(c.entry);
    ASSERT_EQ(parsed.has_value(), c.fields.has_value()) << U8(c.entry);
    if (!parsed) continue;
    EXPECT_EQ((std::vector<Text>{parsed->File, parsed->Section, parsed->Key}), *c.fields) << U8(c.entry);
  }
}

TEST_F(IniValueTest, TheFirstOccurrenceGoesAndTheFileIsWrittenBackInItsOwnEncoding) {
  struct Case {
    const char* name;
    uint32_t code_page;
    std::string input;
    std::string expected;
  } cases[] = {
      {"ANSI 1252", 1252, ReplaceWord(kOtherAppsFile, "Caf\xE9"), ReplaceWord(kRewritten, "Caf\xE9")},
      {"ANSI 1251", 1251, ReplaceWord(kOtherAppsFile, "\xC6\xF3\xEA"),
       ReplaceWord(kRewritten, "\xC6\xF3\xEA")},
      {"ANSI 65001, no mark", 65001, ReplaceWord(kOtherAppsFile, "Caf\xC3\xA9"),
       ReplaceWord(kRewritten, "Caf\xC3\xA9")},
      {"UTF-8 with mark", 1252, "\xEF\xBB\xBF" + ReplaceWord(kOtherAppsFile, "Caf\xC3\xA9 \xE2\x82\xAC"),
       "\xEF\xBB\xBF" + ReplaceWord(kRewritten, "Caf\xC3\xA9 \xE2\x82\xAC")},
      {"UTF-16 LE with mark", 1252,
       Utf16LeBytes(Utf8ToText(ReplaceWord(kOtherAppsFile, "\xD0\x96 \xE2\x82\xAC"))),
       Utf16LeBytes(Utf8ToText(ReplaceWord(kRewritten, "\xD0\x96 \xE2\x82\xAC")))},
      {"UTF-16 BE with mark", 1252,
       Utf16BeBytes(Utf8ToText(ReplaceWord(kOtherAppsFile, "\xD0\x96 \xE2\x82\xAC"))),
       Utf16BeBytes(Utf8ToText(ReplaceWord(kRewritten, "\xD0\x96 \xE2\x82\xAC")))},
  };
  for (const Case& c : cases) {
    sim.code_page = c.code_page;
    sim.AddFile(kShared, c.input);
    sim.log.clear();
    // Section and key match whatever their case.
    DeleteIniValue(kShared + u"*?PLUGINS*?tOOL");
    EXPECT_EQ(sim.GetFile(kShared)->bytes, c.expected) << c.name;
    EXPECT_EQ(Writes().size(), 1u) << c.name;
    EXPECT_EQ(sim.log.back(), u"messages") << c.name;
  }
}

TEST_F(IniValueTest, ASmallUtf16FileStaysUtf16ByteForByte) {
  static const char kInput[] = "\xFF\xFE[\0S\0]\0\n\0A\0=\0\x16\x04\n\0B\0=\0\x32\0";
  static const char kOutput[] = "\xFF\xFE[\0S\0]\0\r\0\n\0B\0=\0\x32\0\r\0\n\0\r\0\n\0";
  sim.AddFile(kShared, std::string(kInput, sizeof kInput - 1));
  DeleteIniValue(kShared + u"*?S*?A");
  EXPECT_EQ(sim.GetFile(kShared)->bytes, std::string(kOutput, sizeof kOutput - 1));
}

TEST_F(IniValueTest, AnAbsentKeyStillRewritesTheFile) {
  const std::string original = "; keep me?\n[Plugins]\nTool = x.dll\n";
  const std::string rewritten = "[Plugins]\r\nTool=x.dll\r\n\r\n";
  for (const char16_t* entry :
       {u"*?Plugins*?Viewer", u"*?Missing*?Tool", u"*?Plugins*?Tool ", u"*?Plugins*?Tool=x.dll"}) {
    sim.AddFile(kShared, original);
    DeleteIniValue(kShared + entry);
    EXPECT_EQ(sim.GetFile(kShared)->bytes, rewritten) << U8(entry);
  }
}

TEST_F(IniValueTest, AKeyRepeatedInALargeSectionLosesOnlyItsFirstOccurrence) {
  std::string text = "[Big]\r\n";
  for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  text += "K777=again\r\n";
  sim.AddFile(kShared, text);

  DeleteIniValue(kShared + u"*?big*?K777");
  const IniStore after = IniStore::Open(kShared);
  EXPECT_EQ(after.ReadString(u"Big", u"k777", u"-"), u"again");
  EXPECT_EQ(after.ReadString(u"Big", u"k778", u"-"), u"778");
  EXPECT_EQ(after.ReadString(u"Big", u"k19999", u"-"), u"19999");
  EXPECT_EQ(after.ReadSection(u"Big").size(), 20000u);
  EXPECT_EQ(sim.GetFile(kShared)->bytes.find("k777="), std::string::npos);
}

TEST_F(IniValueTest, ALongPathIsFoundAndWrittenInItsLongForm) {
  Text path = u"C:\\ProgramData\\" + Text(120, u'v') + u"\\" + Text(120, u'w') + u"\\other.ini";
  ASSERT_GE(path.size(), 260u);
  sim.AddFile(LongPath(path), "[S]\nA=1\nB=2\n");
  DeleteIniValue(path + u"*?S*?A");
  EXPECT_EQ(sim.GetFile(LongPath(path))->bytes, "[S]\r\nB=2\r\n\r\n");
  EXPECT_EQ(Writes(), std::vector<Text>{u"write " + LongPath(path)});
}

// Entries that cannot be used, and files that cannot be read or written:
// nothing is changed, nothing is written, and the walk goes on.
TEST_F(IniValueTest, UnusableEntriesAndFilesChangeNothing) {
  const std::string original = "; comment\n[Plugins]\nTool = x.dll\n";
  const Text readOnly = u"C:\\ProgramData\\Vendor\\read-only.ini";
  const Text locked = u"C:\\ProgramData\\Vendor\\locked.ini";
  sim.AddFile(kShared, original);
  sim.AddFile(readOnly, original, /*read_only=*/true);
  sim.AddFile(locked, original);
  sim.GetFile(locked)->locked = true;

  struct Case {
    Text entry;
    bool tries_to_write;
  } cases[] = {
      {kShared + u"*?Plugins", false},
      {kShared + u"*?Plugins*?Tool*?x.dll", false},
      {kShared + u"*?Plugins*?", false},
      {kShared + u"*?Plu\ngins*?Tool", false},
      {kShared, false},
      {u"", false},
      {u"C:\\ProgramData\\Vendor\\missing.ini*?Plugins*?Tool", false},
      {u"C:\\ProgramData\\Vendor*?Plugins*?Tool", false},  // a folder
      {locked + u"*?Plugins*?Tool", false},                // cannot be read: never written empty
      {readOnly + u"*?Plugins*?Tool", true},               // the write is refused
  };
  for (const Case& c : cases) {
    sim.log.clear();
    DeleteIniValue(c.entry);
    EXPECT_EQ(Writes().size(), c.tries_to_write ? 1u : 0u) << U8(c.entry);
    for (const Text& file : {kShared, readOnly, locked})
      EXPECT_EQ(sim.GetFile(file)->bytes, original) << U8(c.entry);
  }
  EXPECT_FALSE(sim.HasFile(u"C:\\ProgramData\\Vendor\\missing.ini"));
}

TEST_F(IniValueTest, AFileThatCannotBeReadIsNeverWrittenBackEmpty) {
  ReadRefusingSim refusing;
  SetPlatform(&refusing);
  refusing.AddFile(kShared, "[Plugins]\nTool=x.dll\nViewer=v.exe\n");
  DeleteIniValue(kShared + u"*?Plugins*?Tool");
  EXPECT_EQ(refusing.GetFile(kShared)->bytes, "[Plugins]\nTool=x.dll\nViewer=v.exe\n");
  for (const Text& line : refusing.log) EXPECT_FALSE(StartsWith(line, u"write")) << U8(line);
  SetPlatform(&sim);
}

// The INIValues list is walked downwards: of two entries for the same key,
// the one with the higher number is used first.
TEST_F(IniValueTest, TheSecondStageDeletesTheListedValuesDownwards) {
  sim.AddFile(kShared, "[Plugins]\nTool=first\nTool=second\nTool=third\nViewer=v\n");
  WriteConfig(
      "[General]\nAppName=Tool\n"
      "[INIValues]\n"
      "0=C:\\ProgramData\\Vendor\\shared.ini*?Plugins*?Tool\n"
      "1=C:\\ProgramData\\Vendor\\shared.ini*?Plugins*?Tool\n"
      "2=C:\\ProgramData\\Vendor\\shared.ini*?Plugins\n");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
  EXPECT_EQ(sim.GetFile(kShared)->bytes, "[Plugins]\r\nTool=third\r\nViewer=v\r\n\r\n");
}

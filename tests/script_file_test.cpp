// The scripts as cmd reads them: in the OEM code page, which differs from the
// ANSI one on most systems. Each script is run afterwards by the simulated
// cmd, which must find every path it names.
#include "completion/script_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/sim_fixture.h"

namespace {

struct CodePages {
  uint32_t ansi;
  uint32_t oem;
};

// A name for the installation folder and for the user whose temporary
// folder the scripts go to.
struct Name {
  const char* label;
  Text text;
  // Its bytes in each OEM code page that has all its characters; in any
  // other the scripts must use short names.
  std::map<uint32_t, std::string> oem_bytes;
};

struct Case {
  CodePages pages;
  Name name;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name.label << " with ANSI " << c.pages.ansi << " and OEM " << c.pages.oem;
}

const CodePages kPages[] = {{1252, 437}, {1252, 850}, {1251, 866}, {932, 932}, {65001, 65001}};

const Name kNames[] = {
    {"aUmlaut", u"G\u00E4rtner", {{437, "G\x84rtner"}, {850, "G\x84rtner"}, {65001, "G\xC3\xA4rtner"}}},
    {"oUmlaut", u"B\u00F6se", {{437, "B\x94se"}, {850, "B\x94se"}, {65001, "B\xC3\xB6se"}}},
    {"Cyrillic",
     u"\u0421\u0430\u0434",
     {{866, "\x91\xA0\xA4"}, {932, "\x84\x52\x84\x70\x84\x74"}, {65001, "\xD0\xA1\xD0\xB0\xD0\xB4"}}},
    {"Japanese", u"\u65E5\u672C", {{932, "\x93\xFA\x96\x7B"}, {65001, "\xE6\x97\xA5\xE6\x9C\xAC"}}},
    // No OEM code page but UTF-8 has a snowman.
    {"Snowman", u"\u2603 Tool", {{65001, "\xE2\x98\x83 Tool"}}},
    {"ASCII", u"Tool", {{437, "Tool"}, {850, "Tool"}, {866, "Tool"}, {932, "Tool"}, {65001, "Tool"}}},
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const CodePages& pages : kPages)
    for (const Name& name : kNames) cases.push_back({pages, name});
  return cases;
}

}  // namespace

class ScriptCodePage : public SimTest, public ::testing::WithParamInterface<Case> {};

// The installation folder and the temporary folder carry the name. A file
// in use stays, moved aside, for the leftovers script; [Folders] lists the installation
// folder. The self-removal script runs after the program has exited, the
// leftovers script at the next logon, once the file is free: then nothing is
// left, the scripts included.
TEST_P(ScriptCodePage, NamesEveryPathSoThatCmdFindsIt) {
  const Case& c = GetParam();
  sim.code_page = c.pages.ansi;
  sim.oem_code_page = c.pages.oem;
  const Text folder = u"C:\\Programs\\" + c.name.text;
  const Text user = u"C:\\Users\\" + c.name.text;
  const Text temp = user + u"\\Temp";
  sim.temp_path = temp + u"\\";
  sim.AddFolder(temp);
  // Windows keeps short names whether or not they are needed.
  sim.short_names[folder] = u"C:\\Programs\\FOLDER~1";
  sim.short_names[user] = u"C:\\Users\\USER~1";
  sim.module_path = folder + u"\\Uninstall.exe";
  sim.AddFile(sim.module_path, "MZ");
  const Text held = folder + u"\\held.txt";
  sim.AddFile(held, "x");
  sim.GetFile(held)->loaded = true;
  sim.AddFile(folder + u"\\Uninstall.ini", Utf16LeBytes(u"[General]\nAppName=Tool\n[Files]\n0=" + held +
                                                        u"\n[Folders]\n0=" + folder + u"\n"));

  ASSERT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);

  const auto bytes = c.name.oem_bytes.find(c.pages.oem);
  const bool spelled = bytes != c.name.oem_bytes.end();
  const std::string in_folder = spelled ? "C:\\Programs\\" + bytes->second : "C:\\Programs\\FOLDER~1";
  const std::string in_temp =
      (spelled ? "C:\\Users\\" + bytes->second : std::string("C:\\Users\\USER~1")) + "\\Temp";
  const std::string mark = c.pages.oem == 65001 ? "\xEF\xBB\xBF\r\n" : "";
  const SimFile* leftovers = sim.GetFile(temp + u"\\ZephList.bat");
  const SimFile* self_removal = sim.GetFile(temp + u"\\Uninstall.bat");
  ASSERT_TRUE(leftovers && self_removal);
  // Each file under the name it was moved aside to.
  const auto in_folder_as = [&](const Text& path) {
    return "del /q \"" + in_folder + "\\" + U8(FileNamePart(MovedAside(path))) + "\"";
  };
  EXPECT_EQ(leftovers->bytes,
            mark + ScriptOf({in_folder_as(held), in_folder_as(sim.module_path), "rmdir \"" + in_folder + "\"",
                             "del /q \"" + in_temp + "\\ZephList.bat"}));
  EXPECT_EQ(self_removal->bytes, mark + ScriptOf({"timeout 2 >nul", in_folder_as(folder + u"\\Uninstall.ini"),
                                                  in_folder_as(sim.module_path),
                                                  "rmdir \"" + in_folder + "\"", "del /q Uninstall.bat"}));

  const Text held_aside = MovedAside(held);
  ASSERT_TRUE(sim.RunBatchFile(temp + u"\\Uninstall.bat", temp));
  EXPECT_FALSE(sim.HasFile(MovedAside(folder + u"\\Uninstall.ini")));
  EXPECT_FALSE(sim.HasFile(MovedAside(sim.module_path)));
  EXPECT_FALSE(sim.HasFile(temp + u"\\Uninstall.bat"));
  EXPECT_TRUE(sim.HasFolder(folder));  // the held file keeps it

  sim.GetFile(held_aside)->loaded = false;
  ASSERT_TRUE(sim.RunBatchFile(temp + u"\\ZephList.bat", u"C:\\Windows\\system32"));
  EXPECT_FALSE(sim.HasFile(held_aside));
  EXPECT_FALSE(sim.HasFolder(folder));
  EXPECT_FALSE(sim.HasFile(temp + u"\\ZephList.bat"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCodePage, ::testing::ValuesIn(AllCases()), [](const auto& test) {
  const Case& c = test.param;
  return std::string(c.name.label) + "_Ansi" + std::to_string(c.pages.ansi) + "_Oem" +
         std::to_string(c.pages.oem);
});

using ScriptPathTest = SimTest;

// cmd reads a quoted path as the one name meant only when it is a full path
// (a script runs in another folder than the program) without a double
// quote, a control character or a pattern; any other gets no line.
TEST_F(ScriptPathTest, OnlyAFullPathWithoutQuotesControlsOrPatternsIsWritten) {
  struct Case {
    Text path;
    std::optional<Text> written;
  } cases[] = {
      {u"C:\\Apps\\Tool\\a.txt", u"C:\\Apps\\Tool\\a.txt"},
      {u"C:/Apps/a.txt", u"C:/Apps/a.txt"},
      {u"\\\\server\\share\\a.txt", u"\\\\server\\share\\a.txt"},
      {u"\\\\?\\C:\\Apps\\a.txt", u"\\\\?\\C:\\Apps\\a.txt"},
      {u"C:\\Apps\\100%.txt", u"C:\\Apps\\100%%.txt"},
      {u"C:\\Apps\\a & b (1).txt", u"C:\\Apps\\a & b (1).txt"},
      {u"a.txt", std::nullopt},
      {u"Apps\\a.txt", std::nullopt},
      {u"\\Apps\\a.txt", std::nullopt},
      {u"C:a.txt", std::nullopt},
      {u"", std::nullopt},
      {u"C:\\Apps\\a\" & del /q \"C:\\b.txt", std::nullopt},
      {u"C:\\Apps\\a\r\ndel /q C:\\b.txt", std::nullopt},
      {u"C:\\Apps\\a\tb.txt", std::nullopt},
      {u"C:\\Apps\\*.txt", std::nullopt},
      {u"C:\\Apps\\a?.txt", std::nullopt},
      {u"\\\\?\\C:\\Apps\\*", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptPath(c.path), c.written) << U8(c.path);
}

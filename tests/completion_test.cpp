// What stayed, the closing dialogs and the entry that finishes the removal
// at the next logon.
#include "completion/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/registry.h"
#include "tests/sim_fixture.h"

namespace {

const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kTemp = u"C:\\Users\\User\\AppData\\Local\\Temp";
const Text kLeftoversScript = kTemp + u"\\ZephList.bat";
const Text kRunOnce = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr uint32_t kQuestion = 0x40124;
constexpr uint32_t kSuccess = 0x40040;
constexpr uint32_t kRestartQuestion = 0x40134;

struct ShownBox {
  Text text;
  uint32_t style;
  bool operator==(const ShownBox&) const = default;
};

void PrintTo(const ShownBox& box, std::ostream* out) {
  *out << U8(box.text) << " / 0x" << std::hex << box.style;
}

}  // namespace

class CompletionTest : public SimTest {
 protected:
  CompletionTest() {
    sim.AddFile(kInstallDir + u"\\Uninstall.exe", "MZ");
    sim.AddFile(kInstallDir + u"\\site.exe", "MZ");
  }

  // A file of the installation that is held open, so it cannot be deleted,
  // nor moved aside.
  void AddLockedFile(const Text& path) {
    sim.AddFile(path, "x");
    sim.GetFile(path)->locked = true;
  }
  // A file of the installation that a running program has loaded: it cannot
  // be deleted, but it can be moved aside.
  void AddFileInUse(const Text& path) {
    sim.AddFile(path, "x");
    sim.GetFile(path)->loaded = true;
  }

  // Runs a second stage; `config` goes on after [General]. The file is
  // written in UTF-16, so that any path can be named in it. The program is
  // installed again where an earlier run moved it aside.
  uint32_t RunSecondStage(const std::string& config, std::vector<Text> args = {u"/T"}) {
    if (!sim.HasFile(sim.module_path)) sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(ChangeExtension(sim.module_path, u".ini"),
                Utf16LeBytes(Utf8ToText("[General]\nAppName=Tool\nAppVersion=2.0\n" + config)));
    return sim.RunProgram(std::move(args));
  }

  std::vector<ShownBox> Boxes() const {
    std::vector<ShownBox> boxes;
    for (const SimBox& box : sim.boxes) {
      EXPECT_EQ(box.owner, BoxOwner::MainWindow);
      EXPECT_EQ(box.title, u"Uninstall Tool 2.0");
      boxes.push_back({box.text, box.style});
    }
    return boxes;
  }

  // Every start except the self-removal script's.
  std::vector<SimStart> OtherStarts() const {
    std::vector<SimStart> starts;
    for (const SimStart& start : sim.starts)
      if (FileNamePart(start.file) != u"Uninstall.bat") starts.push_back(start);
    return starts;
  }

  std::optional<RegistryValue> RunOnceValue(const Text& name = u"Uninstall Tool") const {
    return sim.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce, name);
  }
  // The next logon has run what the RunOnce key held.
  void ClearRunOnce() {
    const RegistryKey key = sim.OpenRegistryKey(RegistryRoot::CurrentUser, kRunOnce, kKeyAllAccess);
    for (const Text& name : sim.ValuesOf(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce))
      sim.RemoveRegistryValue(key, name);
    sim.CloseRegistryKey(key);
  }
};

TEST_F(CompletionTest, TheClosingDialogsDependOnTheAddressAndWhatStayed) {
  const std::string messages = "[Messages]\n2=<AppName> is gone.\n3=Visit the site?\n9=These files stay:\n";
  const Text leftovers_question = u"These files stay:\r\n\r\nC:\\Program Files\\Tool\\in use.dll\r\n";
  struct Case {
    const char* name;
    bool address;
    bool leftovers;
    std::vector<int> answers;
    std::vector<ShownBox> boxes;
    bool opened;
  } cases[] = {
      {"nothing", false, false, {}, {{u"Tool is gone.", kSuccess}}, false},
      {"leftovers", false, true, {mb::IdNo}, {{leftovers_question, kQuestion}}, false},
      {"address yes", true, false, {mb::IdYes}, {{u"Tool is gone.\r\n\r\nVisit the site?", kQuestion}}, true},
      {"address no", true, false, {mb::IdNo}, {{u"Tool is gone.\r\n\r\nVisit the site?", kQuestion}}, false},
      {"both, yes to the address",
       true,
       true,
       {mb::IdNo, mb::IdYes},
       {{leftovers_question, kQuestion}, {u"Visit the site?", kQuestion}},
       true},
      {"both, no to the address",
       true,
       true,
       {mb::IdNo, mb::IdNo},
       {{leftovers_question, kQuestion}, {u"Visit the site?", kQuestion}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.boxes.clear();
    sim.starts.clear();
    sim.answers.assign(c.answers.begin(), c.answers.end());
    std::string config = c.address ? "UninstallURL=C:\\Program Files\\Tool\\site.exe\n" : "";
    if (c.leftovers) {
      AddLockedFile(kInstallDir + u"\\in use.dll");
      config += "[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n";
    }
    EXPECT_EQ(RunSecondStage(config + messages), 0u);
    EXPECT_EQ(Boxes(), c.boxes);
    const std::vector<SimStart> starts = OtherStarts();
    ASSERT_EQ(starts.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      // A local program runs with the show mode 1, not waited for and not
      // elevated.
      EXPECT_EQ(starts[0].file, kInstallDir + u"\\site.exe");
      EXPECT_EQ(starts[0].show, kShowNormal);
      EXPECT_FALSE(starts[0].elevated);
      EXPECT_FALSE(starts[0].want_process);
    }
  }
}

TEST_F(CompletionTest, MissingTextsLeaveTheirPlaceEmpty) {
  // [Messages] 3 and 9 have no default; 2 has one.
  AddLockedFile(kInstallDir + u"\\in use.dll");
  sim.answers = {mb::IdNo, mb::IdNo};
  RunSecondStage("UninstallURL=https://example.com/bye\n[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n");
  EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{u"\r\n\r\nC:\\Program Files\\Tool\\in use.dll\r\n", kQuestion},
                                            {u"", kQuestion}}));

  sim.boxes.clear();
  sim.answers = {mb::IdYes};
  sim.starts.clear();
  sim.GetFile(kInstallDir + u"\\in use.dll")->locked = false;
  RunSecondStage("UninstallURL=https://example.com/bye\n");
  EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{u"Uninstall successful.\r\n\r\n", kQuestion}}));
  // An address goes to the shell's plain open.
  const std::vector<SimStart> starts = OtherStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].file, u"https://example.com/bye");
  EXPECT_TRUE(starts[0].plain_open);
}

TEST_F(CompletionTest, TheQuestionListsNamesUntil300CharactersTheScriptAllOfThem) {
  std::string files = "[Files]\n";
  for (int index = 0; index < 40; ++index) {
    // 60 characters each, CR LF included in the question: 62.
    std::string name = "C:\\Program Files\\Tool\\" + std::string(34, char('a' + index % 26)) + "_" +
                       std::to_string(100 + index);
    ASSERT_EQ(name.size(), 60u);
    AddFileInUse(Utf8ToText(name));
    files += std::to_string(index) + "=" + name + "\n";
  }
  sim.answers = {mb::IdNo};
  RunSecondStage("[Messages]\n9=Left:\n" + files, {u"/T"});
  ASSERT_EQ(sim.boxes.size(), 1u);
  Text expected = u"Left:\r\n\r\n";
  // 0, 62, 124, 186, 248: still below 300, so a fifth name is added.
  for (int index = 0; index < 5; ++index)
    expected += u"C:\\Program Files\\Tool\\" + Text(34, char16_t(u'a' + index)) + u"_" +
                DecimalText(100 + index) + u"\r\n";
  EXPECT_EQ(sim.boxes[0].text, expected);

  // Written before the question; answered No, so it is gone now, and the
  // files have their names back. A silent run keeps it.
  EXPECT_FALSE(sim.HasFile(kLeftoversScript));
  RunSecondStage(files, {u"/T", u"/S"});
  std::vector<std::string> lines;
  for (int index = 0; index < 40; ++index)
    lines.push_back(DeleteMovedAside(u"C:\\Program Files\\Tool\\" + Text(34, char16_t(u'a' + index % 26)) +
                                     u"_" + DecimalText(100 + index)));
  lines.push_back(DeleteMovedAside(sim.module_path));
  lines.push_back("del /q \"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat");
  ASSERT_TRUE(sim.HasFile(kLeftoversScript));
  EXPECT_EQ(sim.GetFile(kLeftoversScript)->bytes, ScriptOf(lines));
}

TEST_F(CompletionTest, LeftoverTextAddsTheEntryThatPassesTheLimitWhole) {
  EXPECT_EQ(LeftoverText({}), u"");
  EXPECT_EQ(LeftoverText({Text(297, u'a'), u"b", u"c"}), Text(297, u'a') + u"\r\nb\r\n");
  EXPECT_EQ(LeftoverText({Text(298, u'a'), u"b"}), Text(298, u'a') + u"\r\n");
  EXPECT_EQ(LeftoverText({Text(299, u'a'), u"b"}), Text(299, u'a') + u"\r\n");
  EXPECT_EQ(LeftoverText({Text(500, u'a'), u"b"}), Text(500, u'a') + u"\r\n");
}

TEST_F(CompletionTest, ANameWithPercentNBreaksTheLineInTheQuestionNotInTheScript) {
  const Text file = kInstallDir + u"\\50%new 100% done\\notes.txt";
  AddFileInUse(file);
  sim.answers = {mb::IdNo};
  RunSecondStage("[Files]\n0=" + U8(file) + "\n[Messages]\n9=Left:\n");
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Left:\r\n\r\nC:\\Program Files\\Tool\\50\r\new 100% done\\notes.txt\r\n");

  RunSecondStage("[Files]\n0=" + U8(file) + "\n", {u"/T", u"/S"});
  // cmd would expand a single "%".
  const Text moved = MovedAside(file);
  EXPECT_EQ(
      sim.GetFile(kLeftoversScript)->bytes,
      ScriptOf({"del /q \"C:\\Program Files\\Tool\\50%%new 100%% done\\" + U8(FileNamePart(moved)) + "\"",
                DeleteMovedAside(sim.module_path),
                "del /q \"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat"}));
  // At the next logon the file is free, and cmd finds it.
  sim.GetFile(moved)->loaded = false;
  ASSERT_TRUE(sim.RunBatchFile(kLeftoversScript, u"C:\\Windows\\system32"));
  EXPECT_FALSE(sim.HasFile(moved));
  EXPECT_FALSE(sim.HasFile(kLeftoversScript));
}

TEST_F(CompletionTest, YesToTheLeftoversRegistersTheScriptAndAsksForTheRestart) {
  struct Case {
    std::string admin;
    Text data;
  } cases[] = {
      {"", u"powershell \"Start-Process 'C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat' -Verb RunAs\""},
      {"Admin=1\n",
       u"powershell \"Start-Process 'C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat' -Verb RunAs\""},
      {"Admin=0\n", u"\"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.admin);
    ClearRunOnce();
    AddLockedFile(kInstallDir + u"\\in use.dll");
    sim.boxes.clear();
    // Yes to the files, No to the restart.
    sim.answers = {mb::IdYes, mb::IdNo};
    EXPECT_EQ(RunSecondStage(c.admin + "UninstallRestart=0\n[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n"
                                       "[Messages]\n5=Restart <AppName>?\n"),
              0u);
    EXPECT_EQ(RunOnceValue(), TextValue(kRegSz, c.data));
    EXPECT_TRUE(sim.HasFile(kLeftoversScript));
    ASSERT_EQ(sim.boxes.size(), 2u);
    EXPECT_EQ(sim.boxes[1].text, u"Restart Tool?");
    EXPECT_EQ(sim.boxes[1].style, kRestartQuestion);
    EXPECT_EQ(sim.restart_requests, 0);
  }
}

TEST_F(CompletionTest, ATemporaryFolderWithQuotesIsQuotedForPowerShell) {
  sim.temp_path = u"C:\\Users\\O'Neil \u2019s\\Temp\\";
  sim.AddFolder(sim.temp_path);
  AddLockedFile(kInstallDir + u"\\in use.dll");
  sim.answers = {mb::IdYes, mb::IdNo};
  RunSecondStage("[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n");
  EXPECT_EQ(RunOnceValue(),
            TextValue(kRegSz,
                      u"powershell \"Start-Process 'C:\\Users\\O''Neil \u2019\u2019s\\Temp\\ZephList.bat' "
                      u"-Verb RunAs\""));
}

TEST_F(CompletionTest, NoToTheLeftoversDeletesTheScriptAndKeepsTheConfiguredRestart) {
  for (int restart : {0, 1}) {
    SCOPED_TRACE(restart);
    AddLockedFile(kInstallDir + u"\\in use.dll");
    sim.boxes.clear();
    sim.answers = {mb::IdNo, mb::IdNo};
    RunSecondStage("UninstallRestart=" + std::to_string(restart) +
                   "\n[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n");
    EXPECT_FALSE(sim.HasFile(kLeftoversScript));
    EXPECT_FALSE(RunOnceValue());
    ASSERT_EQ(sim.boxes.size(), restart == 1 ? 2u : 1u);
    if (restart == 1) {
      EXPECT_EQ(sim.boxes[1].text, u"Restart required.");
    }
  }
}

TEST_F(CompletionTest, QuietRunsShowNoDialogsAndKeepTheScriptUnregistered) {
  struct Case {
    std::vector<Text> args;
    std::string config;
    bool dialogs;
  } cases[] = {
      {{u"/T", u"/S"}, "", false},
      {{u"/T", u"/R"}, "DontInformOnReinstall=1\n", false},
      {{u"/T", u"/R"}, "DontInformOnReinstall=0\n", true},
      {{u"/T", u"/R"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config + U8(c.args.back()));
    AddLockedFile(kInstallDir + u"\\in use.dll");
    sim.boxes.clear();
    sim.answers = {mb::IdNo};
    RunSecondStage(c.config + "[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n", c.args);
    EXPECT_EQ(sim.boxes.size(), c.dialogs ? 1u : 0u);
    // Not asked: the script stays in the temporary folder.
    EXPECT_EQ(sim.HasFile(kLeftoversScript), !c.dialogs);
    EXPECT_FALSE(RunOnceValue());
  }
}

// The script that nothing would start is deleted again.
TEST_F(CompletionTest, AMissingRunOnceKeyIsNotCreated) {
  sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
               u"x", TextValue(kRegSz, u"1"));
  // Remove the key the machine starts with.
  ASSERT_TRUE(sim.RemoveRegistryKey(RegistryRoot::CurrentUser, kRunOnce, kKeyAllAccess));
  AddLockedFile(kInstallDir + u"\\in use.dll");
  sim.answers = {mb::IdYes, mb::IdNo};
  RunSecondStage("[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n");
  EXPECT_FALSE(sim.HasKey(RegistryRoot::CurrentUser, SimView::Bits64, kRunOnce));
  EXPECT_FALSE(sim.HasFile(kLeftoversScript));
  EXPECT_EQ(sim.open_registry_keys, 0);
  // The restart is offered all the same.
  EXPECT_EQ(sim.boxes.size(), 2u);
}

// After the full removal the tree has moved aside what stayed in it, the
// file that stayed and the program among it, and the folders go only when
// empty.
TEST_F(CompletionTest, TheScriptCarriesTheInstallationFolderLine) {
  const Text in_use = kInstallDir + u"\\in use.dll";
  struct Case {
    std::string config;
    std::string line;
  } cases[] = {
      {"", ""},
      {"[Folders]\n0=c:\\program files\\TOOL\n", "rmdir \"C:\\Program Files\\Tool\""},
      {"UninstallFull=1\n", "rmdir \"C:\\Program Files\\Tool\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    sim = SimWindows();
    SetPlatform(&sim);
    ResetRunState();
    AddFileInUse(in_use);
    RunSecondStage(c.config + "[Files]\n0=C:\\Program Files\\Tool\\in use.dll\n", {u"/T", u"/S"});
    std::vector<std::string> lines = {DeleteMovedAside(in_use), DeleteMovedAside(sim.module_path)};
    if (!c.line.empty()) lines.push_back(c.line);
    lines.push_back("del /q \"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat");
    EXPECT_EQ(sim.GetFile(kLeftoversScript)->bytes, ScriptOf(lines));
  }
}

// cmd reads them in the OEM code page, not the ANSI one.
TEST_F(CompletionTest, ScriptsAreWrittenInTheOemCodePage) {
  struct Case {
    uint32_t ansi_code_page;
    uint32_t oem_code_page;
    Text folder;
    std::string folder_bytes;
    std::string start;
  } cases[] = {
      {1252, 437, u"C:\\Programme\\G\u00E4rtner", "C:\\Programme\\G\x84rtner", ""},
      {1251, 866, u"C:\\Programs\\\u0421\u0430\u0434", "C:\\Programs\\\x91\xA0\xA4", ""},
      // Under UTF-8 a mark comes first, on a line of its own so that no
      // command is lost to it.
      {65001, 65001, u"C:\\Programme\\G\u00E4rtner", "C:\\Programme\\G\xC3\xA4rtner", "\xEF\xBB\xBF\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oem_code_page);
    sim.code_page = c.ansi_code_page;
    sim.oem_code_page = c.oem_code_page;
    AddFileInUse(c.folder + u"\\in use.dll");
    // An earlier script of that name is replaced.
    sim.AddFile(kLeftoversScript, std::string(5000, 'x'));
    RunSecondStage("[Files]\n0=" + U8(c.folder) + "\\in use.dll\n", {u"/T", u"/S"});
    const Text moved = MovedAside(c.folder + u"\\in use.dll");
    EXPECT_EQ(sim.GetFile(kLeftoversScript)->bytes,
              c.start + ScriptOf({"del /q \"" + c.folder_bytes + "\\" + U8(FileNamePart(moved)) + "\"",
                                  DeleteMovedAside(sim.module_path),
                                  "del /q \"C:\\Users\\User\\AppData\\Local\\Temp\\ZephList.bat"}));
  }
}

// A path that can be spelled neither way gets no line: the code page's "?"
// stand-in is a wildcard to del, and "C:\Data\?\x.txt" would delete the
// x.txt of every one-letter folder there.
TEST_F(CompletionTest, APathTheCodePageCannotSpellIsWrittenWithItsShortNameOrNotAtAll) {
  sim.code_page = 1252;
  sim.temp_path = u"C:\\Users\\\u0418\u0432\u0430\u043D\\AppData\\Local\\Temp\\";
  sim.AddFolder(sim.temp_path);
  sim.short_names[u"C:\\Users\\\u0418\u0432\u0430\u043D"] = u"C:\\Users\\8F2A~1";
  const Text held = u"C:\\Data\\\u041E\u0442\u0447\u0451\u0442\\a.doc";
  const Text unspellable = u"C:\\Data\\\u0416\\x.txt";  // no short name kept
  AddFileInUse(held);
  AddFileInUse(unspellable);
  sim.short_names[FolderPart(held)] = u"C:\\Data\\B7E1~1";
  RunSecondStage("[Files]\n0=" + U8(held) + "\n1=" + U8(unspellable) + "\n", {u"/T", u"/S"});
  const Text script = sim.temp_path + u"ZephList.bat";
  ASSERT_TRUE(sim.HasFile(script));
  EXPECT_EQ(sim.GetFile(script)->bytes,
            ScriptOf({"del /q \"C:\\Data\\B7E1~1\\" + U8(FileNamePart(MovedAside(held))) + "\"",
                      DeleteMovedAside(sim.module_path),
                      "del /q \"C:\\Users\\8F2A~1\\AppData\\Local\\Temp\\ZephList.bat"}));
  // What no line could name keeps its name.
  EXPECT_TRUE(sim.HasFile(unspellable));
}

// A leftover entry that cmd would not read as the one file meant gets no
// line: a relative path (the script runs at logon in another folder), a
// double quote that would end the quoted name and let the rest run as
// commands, and a pattern. The file stays; nothing else is touched.
TEST_F(CompletionTest, OnlyAFullPathCmdReadsAsOneNameGetsALeftoverLine) {
  sim.current_folder = u"C:\\Work";
  const Text held = u"C:\\Data\\held.txt";
  const Text victim = u"C:\\Data\\victim.txt";
  const Text entries[] = {held,
                          u"relative.txt",
                          u"\\Data\\rooted.txt",
                          u"C:drive.txt",
                          u"C:\\Data\\a\" & del /q \"C:\\Data\\victim.txt",
                          u"C:\\Data\\*.txt",
                          u"C:\\Data\\?.txt"};
  std::string files = "[Files]\n";
  for (size_t index = 0; index < std::size(entries); ++index) {
    AddFileInUse(entries[index]);
    files += std::to_string(index) + "=" + U8(entries[index]) + "\n";
  }
  sim.AddFile(victim, "another program's");
  RunSecondStage(files, {u"/T", u"/S"});

  ASSERT_TRUE(sim.HasFile(kLeftoversScript));
  EXPECT_EQ(sim.GetFile(kLeftoversScript)->bytes,
            ScriptOf({DeleteMovedAside(held), DeleteMovedAside(sim.module_path),
                      "del /q \"" + U8(kLeftoversScript)}));
  ASSERT_TRUE(sim.RunBatchFile(kLeftoversScript, u"C:\\Windows\\system32"));
  EXPECT_TRUE(sim.HasFile(victim));
}

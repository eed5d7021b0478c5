#include "removal/environment_removal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "removal/environment_entry.h"
#include "tests/registry_snapshot.h"
#include "tests/sim_fixture.h"

namespace {

using Operation = EnvironmentOperation;
using Scope = EnvironmentScope;

const Text kSystemKey = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const Text kUserKey = u"Environment";

}  // namespace

// --- Entry format and list edit --------------------------------------------------

TEST(EnvironmentEntryTest, Entries) {
  struct Case {
    const char16_t* entry;
    Operation operation;
    Scope scope;
    const char16_t* name;
    const char16_t* value;
  } cases[] = {
      {u"DSMYTOOL_HOME", Operation::Delete, Scope::System, u"MYTOOL_HOME", u""},
      {u"WUMYTOOL_MODE*?quiet", Operation::Write, Scope::User, u"MYTOOL_MODE", u"quiet"},
      {u"USPATH*?C:\\Program Files\\MyTool", Operation::RemoveItem, Scope::System, u"PATH",
       u"C:\\Program Files\\MyTool"},
      // Only upper-case letters are scopes; any other character follows the rights.
      {u"DuVAR", Operation::Delete, Scope::ByRights, u"VAR", u""},
      {u"UxPATH*?C:\\X", Operation::RemoveItem, Scope::ByRights, u"PATH", u"C:\\X"},
      // A "D" entry's name runs to its end.
      {u"DUVAR*?x", Operation::Delete, Scope::User, u"VAR*?x", u""},
      {u"WUVAR*?", Operation::Write, Scope::User, u"VAR", u""},
      {u"WUVAR*?a*?b", Operation::Write, Scope::User, u"VAR", u"a*?b"},
      {u"DU ", Operation::Delete, Scope::User, u" ", u""},
      // "U" still removes an item from the lists Windows keeps.
      {u"USPath*?C:\\Tool", Operation::RemoveItem, Scope::System, u"Path", u"C:\\Tool"},
      {u"UUPSModulePath*?C:\\Tool\\Modules", Operation::RemoveItem, Scope::User, u"PSModulePath",
       u"C:\\Tool\\Modules"},
      // Names close to Windows' own are the vendor's.
      {u"DUTEMPDIR", Operation::Delete, Scope::User, u"TEMPDIR", u""},
      {u"WSPATH_TOOL*?x", Operation::Write, Scope::System, u"PATH_TOOL", u"x"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseEnvironmentEntry(c.entry);
    ASSERT_TRUE(parsed) << U8(c.entry);
    EXPECT_EQ(parsed->Operation, c.operation) << U8(c.entry);
    EXPECT_EQ(parsed->Scope, c.scope) << U8(c.entry);
    EXPECT_EQ(parsed->Name, c.name) << U8(c.entry);
    EXPECT_EQ(parsed->Value, c.value) << U8(c.entry);
  }
}

TEST(EnvironmentEntryTest, UnusableEntries) {
  for (const char16_t* entry : {u"", u"D", u"DS", u"WU", u"dSVAR", u"wUVAR*?x", u"uSPATH*?x", u"XSVAR*?x",
                                // "W" and "U" without the separator, or with an empty name.
                                u"WUVAR", u"USPATH", u"WU*?x", u"W*?x", u"U*?*?x"})
    EXPECT_FALSE(ParseEnvironmentEntry(entry)) << U8(entry);
}

// Deleting or overwriting a variable that Windows itself sets would break
// Windows or every program: such entries are passed over, in either scope
// and in any spelling of the name.
TEST(EnvironmentEntryTest, WindowsVariablesAreNeitherDeletedNorWritten) {
  for (const char16_t* entry : {u"DSPath",
                                u"DUPATH",
                                u"Dxpath",
                                u"WSPATH*?C:\\X",
                                u"WUPath*?C:\\X",
                                u"DS PATH ",
                                u"DSPATHEXT",
                                u"WSComSpec*?C:\\Tool\\shell.exe",
                                u"DSSystemRoot",
                                u"DUwindir",
                                u"DUTEMP",
                                u"WUtemp*?C:\\Tool",
                                u"DUTMP",
                                u"WSPSModulePath*?C:\\M",
                                u"DSOS",
                                u"WUUSERPROFILE*?C:\\Tool",
                                u"DSPROCESSOR_ARCHITECTURE",
                                u"WSPROCESSOR_IDENTIFIER*?x",
                                u"DSPROCESSOR_LEVEL",
                                u"DSPROCESSOR_REVISION",
                                u"DSNUMBER_OF_PROCESSORS",
                                u"DSDriverData",
                                u"DSUSERNAME",
                                u"WSProgramFiles*?C:\\Tool",
                                u"WUAPPDATA*?C:\\Tool",
                                u"WULOCALAPPDATA*?C:\\Tool",
                                u"DSSystemDrive",
                                u"WSProgramData*?C:\\Tool"})
    EXPECT_FALSE(ParseEnvironmentEntry(entry)) << U8(entry);
}

TEST(EnvironmentListTest, RemovesTheFirstOccurrenceAndTidiesTheSemicolons) {
  struct Case {
    const char16_t* list;
    const char16_t* item;
    std::optional<Text> result;
  } cases[] = {
      {u"C:\\App\\bin;C:\\Windows", u"C:\\App\\bin", u"C:\\Windows"},
      {u"C:\\A;c:\\app\\BIN;C:\\B", u"C:\\App\\bin", u"C:\\A;C:\\B"},
      {u"A;B;A;C", u"A", u"B;A;C"},
      {u";A;B;", u"B", u"A"},
      {u"A;;B;C", u"C", u"A;B"},
      {u"A;;B;;C;D", u"D", u"A;B;;C"},
      {u"C:\\App", u"C:\\App", u""},
      {u"A;B", u"C", std::nullopt},
      {u"A;BC", u"B", std::nullopt},
      {u"", u"A", std::nullopt},
      {u"A;B", u"", std::nullopt},
      {u"A;;B", u"", u"A;B"},
      // Found and removed by ASCII case rules alone: an item that differs in
      // the case of another letter is another item, before or after it.
      {u"C:\\\u00E4;C:\\\u00C4;C:\\z", u"C:\\\u00C4", u"C:\\\u00E4;C:\\z"},
      {u"C:\\\u00C4;C:\\\u00E4", u"C:\\\u00E4", u"C:\\\u00C4"},
      {u"c:\\\u00E4;C:\\\u00E4", u"C:\\\u00E4", u"C:\\\u00E4"},
      {u"C:\\\u00E4;C:\\z", u"C:\\\u00C4", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithoutListItem(c.list, c.item), c.result) << U8(c.list) << " - " << U8(c.item);
}

// --- The handler -----------------------------------------------------------------

class EnvironmentRemovalTest : public SimTest {
 protected:
  EnvironmentRemovalTest() {
    UseConfig("[General]\nAppName=Tool\n");
    sim.SetValue(RegistryRoot::LocalMachine, SimView::Bits64, kSystemKey, u"Path",
                 ExpandSz(u"%SystemRoot%\\system32;C:\\App\\bin;%SystemRoot%"));
    sim.SetValue(RegistryRoot::LocalMachine, SimView::Bits64, kSystemKey, u"MYTOOL_HOME", Sz(u"C:\\App"));
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"PATH",
                 Sz(u"C:\\App\\bin;C:\\Other"));
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"MYTOOL_HOME", Sz(u"C:\\App"));
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"PSModulePath",
                 ExpandSz(u"%ProgramFiles%\\Modules;C:\\App\\Modules"));
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"LIBS", Sz(u"C:\\App\\lib;C:\\lib"));
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"COUNT", Dword(5));
  }

  std::optional<RegistryValue> System(const Text& name) {
    return sim.GetValue(RegistryRoot::LocalMachine, SimView::Bits64, kSystemKey, name);
  }
  std::optional<RegistryValue> User(const Text& name) {
    return sim.GetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, name);
  }
};

TEST_F(EnvironmentRemovalTest, RemovesAListItemAndKeepsTheTypeTheListHad) {
  RemoveEnvironmentEntry(u"UUPath*?c:\\app\\BIN");
  RemoveEnvironmentEntry(u"USPATH*?C:\\App\\bin");
  RemoveEnvironmentEntry(u"UULIBS*?C:\\App\\lib");

  EXPECT_EQ(User(u"PATH"), Sz(u"C:\\Other"));
  EXPECT_EQ(System(u"Path"), ExpandSz(u"%SystemRoot%\\system32;%SystemRoot%"));
  EXPECT_EQ(User(u"LIBS"), Sz(u"C:\\lib"));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

// A list is written back with the type it was stored with, whatever its
// name: a "%" in a plain-text PATH stays literal, an expandable list's
// references still expand.
TEST_F(EnvironmentRemovalTest, EveryListIsWrittenBackWithItsOwnType) {
  struct Case {
    const char16_t* name;
    uint32_t type;
  } cases[] = {{u"PATH", kRegSz},
               {u"PATH", kRegExpandSz},
               {u"Path", kRegSz},
               {u"LIBS", kRegSz},
               {u"LIBS", kRegExpandSz}};
  for (const Case& c : cases) {
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, c.name,
                 TextValue(c.type, u"%WINDIR%\\Tools;C:\\App\\bin;C:\\Other"));
    RemoveEnvironmentEntry(u"UU" + Text(c.name) + u"*?C:\\App\\bin");
    EXPECT_EQ(User(c.name), TextValue(c.type, u"%WINDIR%\\Tools;C:\\Other")) << U8(c.name) << " " << c.type;
  }
}

// What the log says of an item is what the removal does with it: an item
// that differs from the entry's in the case of a letter outside ASCII is
// another item, neither removed nor found.
TEST_F(EnvironmentRemovalTest, AnItemIsFoundAndRemovedByTheSameRule) {
  sim.AddFile(sim.module_path, "MZ");
  sim.AddFolder(u"C:\\Logs");
  sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"BOTH",
               Sz(u"C:\\\u00E4;C:\\\u00C4;C:\\z"));
  sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"OTHER", Sz(u"C:\\\u00E4;C:\\z"));
  WriteConfig(
      "\xEF\xBB\xBF[General]\nAppName=Tool\n[Environment]\n0=UUBOTH*?C:\\\xC3\x84\n"
      "1=UUOTHER*?C:\\\xC3\x84\n");
  ASSERT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=C:\\Logs\\run.log"}), 0u);

  EXPECT_EQ(User(u"BOTH"), Sz(u"C:\\\u00E4;C:\\z"));
  EXPECT_EQ(User(u"OTHER"), Sz(u"C:\\\u00E4;C:\\z"));
  const SimFile* log = sim.GetFile(u"C:\\Logs\\run.log");
  ASSERT_TRUE(log);
  std::vector<std::string> results;
  for (size_t at = log->bytes.find("remove list item\t"); at != std::string::npos;
       at = log->bytes.find("remove list item\t", at + 1)) {
    const size_t end = log->bytes.find("\r\n", at);
    results.push_back(log->bytes.substr(at, end - at));
  }
  EXPECT_EQ(results,
            (std::vector<std::string>{
                "remove list item\tOTHER (user): C:\\\xC3\x84\tnot there (the item is not in the list)",
                "remove list item\tBOTH (user): C:\\\xC3\x84\tdone"}));
}

// A variable stored as REG_EXPAND_SZ keeps that type, so that references such
// as %ProgramFiles% in its other items still expand.
TEST_F(EnvironmentRemovalTest, AnExpandableListStaysExpandable) {
  RemoveEnvironmentEntry(u"UUPSModulePath*?C:\\App\\Modules");
  EXPECT_EQ(User(u"PSModulePath"), ExpandSz(u"%ProgramFiles%\\Modules"));
}

TEST_F(EnvironmentRemovalTest, AListThatLacksTheItemIsNotWritten) {
  sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"PATH", ExpandSz(u"C:\\A;C:\\B"));
  const auto before = RegistrySnapshot(sim);
  RemoveEnvironmentEntry(u"UUPATH*?C:\\App\\bin");
  RemoveEnvironmentEntry(u"UULIBS*?C:\\App");
  RemoveEnvironmentEntry(u"UUMISSING*?C:\\App\\bin");
  // A value that is not text is no list.
  RemoveEnvironmentEntry(u"UUCOUNT*?5");
  EXPECT_EQ(RegistrySnapshot(sim), before);
}

TEST_F(EnvironmentRemovalTest, TheLastItemLeavesAnEmptyVariable) {
  RemoveEnvironmentEntry(u"USMYTOOL_HOME*?C:\\App");
  EXPECT_EQ(System(u"MYTOOL_HOME"), Sz(u""));
}

TEST_F(EnvironmentRemovalTest, WritesAndDeletesVariables) {
  sim.SetValue(RegistryRoot::LocalMachine, SimView::Bits64, kSystemKey, u"MYTOOL_DIRS", ExpandSz(u"%Tool%"));
  RemoveEnvironmentEntry(u"WUMYTOOL_MODE*?quiet");
  RemoveEnvironmentEntry(u"WSmytool_dirs*?C:\\X");
  RemoveEnvironmentEntry(u"DSMYTOOL_HOME");
  RemoveEnvironmentEntry(u"DUCOUNT");

  EXPECT_EQ(User(u"MYTOOL_MODE"), Sz(u"quiet"));
  // Written as plain text, whatever the type it had.
  EXPECT_EQ(System(u"MYTOOL_DIRS"), Sz(u"C:\\X"));
  EXPECT_FALSE(System(u"MYTOOL_HOME"));
  EXPECT_FALSE(User(u"COUNT"));
  EXPECT_EQ(User(u"MYTOOL_HOME"), Sz(u"C:\\App"));
}

TEST_F(EnvironmentRemovalTest, WindowsVariablesStayAndLoseOnlyTheirItem) {
  sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"TEMP",
               ExpandSz(u"%USERPROFILE%\\Temp"));
  sim.SetValue(RegistryRoot::LocalMachine, SimView::Bits64, kSystemKey, u"ComSpec",
               ExpandSz(u"%SystemRoot%\\system32\\cmd.exe"));
  const auto before = RegistrySnapshot(sim);

  for (const char16_t* entry :
       {u"DUTEMP", u"DStemp", u"WUTemp*?C:\\App\\tmp", u"DSComSpec", u"WSComSpec*?C:\\App\\shell.exe",
        u"DSPath", u"DUPATH", u"WSPATH*?C:\\App\\bin", u"WUpath*?C:\\App\\bin", u"DUPSModulePath",
        u"WxPath*?C:\\App\\bin"})
    RemoveEnvironmentEntry(entry);
  EXPECT_EQ(RegistrySnapshot(sim), before);

  RemoveEnvironmentEntry(u"USPath*?C:\\App\\bin");
  RemoveEnvironmentEntry(u"UUPATH*?C:\\App\\bin");
  EXPECT_EQ(System(u"Path"), ExpandSz(u"%SystemRoot%\\system32;%SystemRoot%"));
  EXPECT_EQ(User(u"PATH"), Sz(u"C:\\Other"));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

TEST_F(EnvironmentRemovalTest, UnusableEntriesChangeNothing) {
  const auto before = RegistrySnapshot(sim);
  for (const char16_t* entry : {u"", u"D", u"DU", u"dSMYTOOL_HOME", u"dUMYTOOL_HOME", u"xUMYTOOL_HOME",
                                u"DUVAR*?x", u"DUMYTOOL_HOME*?C:\\App", u"WUMYTOOL_HOME", u"UUPATH", u"WU*?x",
                                u"UU*?C:\\App\\bin", u"DUMISSING", u"wUPATH*?x", u"uUPATH*?C:\\Other"})
    RemoveEnvironmentEntry(entry);
  EXPECT_EQ(RegistrySnapshot(sim), before);
  EXPECT_EQ(sim.open_registry_keys, 0);
}

TEST_F(EnvironmentRemovalTest, AnyOtherScopeFollowsTheAdminSetting) {
  RemoveEnvironmentEntry(u"DxMYTOOL_HOME");
  EXPECT_FALSE(User(u"MYTOOL_HOME"));
  EXPECT_TRUE(System(u"MYTOOL_HOME"));

  UseConfig("[General]\nAppName=Tool\nAdmin=1\n");
  sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey, u"MYTOOL_HOME", Sz(u"C:\\App"));
  RemoveEnvironmentEntry(u"D-MYTOOL_HOME");
  EXPECT_TRUE(User(u"MYTOOL_HOME"));
  EXPECT_FALSE(System(u"MYTOOL_HOME"));
}

TEST_F(EnvironmentRemovalTest, TheSystemKeyWithoutAdministratorRightsIsPassedOver) {
  sim.administrator = false;
  const auto before = RegistrySnapshot(sim);
  RemoveEnvironmentEntry(u"DSMYTOOL_HOME");
  RemoveEnvironmentEntry(u"USPATH*?C:\\App\\bin");
  RemoveEnvironmentEntry(u"WSNEW*?x");
  EXPECT_EQ(RegistrySnapshot(sim), before);

  RemoveEnvironmentEntry(u"DUMYTOOL_HOME");
  EXPECT_FALSE(User(u"MYTOOL_HOME"));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

// The environment keys are opened, never created.
TEST_F(EnvironmentRemovalTest, AMissingKeyIsNotCreated) {
  sim = SimWindows();
  RemoveEnvironmentEntry(u"WUMYTOOL_MODE*?quiet");
  RemoveEnvironmentEntry(u"WSMYTOOL_MODE*?quiet");
  EXPECT_FALSE(sim.HasKey(RegistryRoot::CurrentUser, SimView::Bits64, kUserKey));
  EXPECT_FALSE(sim.HasKey(RegistryRoot::LocalMachine, SimView::Bits64, kSystemKey));
}

TEST_F(EnvironmentRemovalTest, TheKeyIsOpenedWithFullAccessInTheChosenView) {
  for (bool use_64bit_view : {false, true}) {
    sim.registry_accesses.clear();
    State().Use64BitView = use_64bit_view;
    RemoveEnvironmentEntry(u"DUNONE");
    EXPECT_EQ(sim.registry_accesses, std::vector<uint32_t>{use_64bit_view ? 0xF013Fu : 0xF003Fu});
  }
}

// Fonts, ActiveX servers, .NET assemblies and type libraries taken out of the
// system's tables, over the simulated Windows.
#include "removal/component_unregistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "system/paths.h"
#include "tests/sim_fixture.h"

namespace {

const Text kFolder = u"C:\\Program Files\\Tool\\";
const Text kRegsvr32 = u"C:\\Windows\\system32\\regsvr32.exe";
const std::string kTrueType("\0\1\0\0font", 8);

// A path of `length` characters below the installation folder.
Text LongPathOf(size_t length, TextView extension) {
  Text path = kFolder + Text(100, u'd') + u"\\" + Text(100, u'e') + u"\\";
  path += Text(length - path.size() - extension.size(), u'f');
  return path + Text(extension);
}

TypeLibraryIdentity Library(uint32_t data1, uint16_t major, uint16_t minor, uint32_t lcid = 0,
                            uint32_t syskind = 1) {
  TypeLibraryIdentity identity;
  identity.guid.data1 = data1;
  identity.guid.data4[7] = 0x42;
  identity.major = major;
  identity.minor = minor;
  identity.lcid = lcid;
  identity.syskind = syskind;
  return identity;
}

}  // namespace

using ComponentTest = SimTest;

TEST(ComponentFileEntry, AnEmptyEntryIsNothingAndAnyOtherIsThePathAsWritten) {
  EXPECT_FALSE(ParseComponentFileEntry(u""));
  for (const char16_t* entry :
       {u"C:\\Windows\\Fonts\\tool.ttf", u" C:\\x.dll ", u"relative.ocx", u"\\\\server\\x.tlb"})
    EXPECT_EQ(ParseComponentFileEntry(entry)->Path, entry) << U8(entry);
}

// --- Fonts ----------------------------------------------------------------------

TEST_F(ComponentTest, AFontLeavesTheFontTableOnceAndTheFileStays) {
  const Text twice = kFolder + u"twice.ttf";
  const Text never = kFolder + u"never-loaded.ttf";
  const Text notAFont = kFolder + u"readme.txt";
  const Text longFont = LongPathOf(270, u".ttf");
  for (const Text& path : {twice, never, LongPath(longFont)}) sim.AddFile(path, kTrueType);
  sim.AddFile(notAFont, "plain text");
  ASSERT_TRUE(sim.LoadFont(twice) && sim.LoadFont(twice) && sim.LoadFont(LongPath(longFont)));
  ASSERT_FALSE(sim.LoadFont(notAFont));
  const Text twiceKey = *sim.Resolve(twice);
  const Text longKey = *sim.Resolve(LongPath(longFont));

  struct Case {
    Text entry;
    bool calls_system;  // only for a file that exists
    std::map<Text, int> loads_after;
  } cases[] = {
      {twice, true, {{twiceKey, 1}, {longKey, 1}}},
      {never, true, {{twiceKey, 1}, {longKey, 1}}},  // the system refuses; nothing else happens
      {notAFont, true, {{twiceKey, 1}, {longKey, 1}}},
      {kFolder + u"missing.ttf", false, {{twiceKey, 1}, {longKey, 1}}},
      {u"", false, {{twiceKey, 1}, {longKey, 1}}},
      {longFont, true, {{twiceKey, 1}}},
      {twice, true, {}},
  };
  for (const Case& c : cases) {
    sim.log.clear();
    RemoveFontFile(c.entry);
    EXPECT_EQ(sim.font_loads, c.loads_after) << U8(c.entry);
    EXPECT_EQ(LogLines(u"remove font").size(), c.calls_system ? 1u : 0u) << U8(c.entry);
    EXPECT_EQ(LogLines(u"messages").size(), 1u)
        << "messages are processed after every entry: " << U8(c.entry);
    if (c.entry == longFont) {
      EXPECT_EQ(LogLines(u"remove font"), std::vector<Text>{u"remove font " + LongPath(longFont)});
    }
  }
  for (const Text& path : {twice, never, notAFont}) EXPECT_TRUE(sim.HasFile(path)) << U8(path);
  EXPECT_TRUE(sim.starts.empty());
}

// --- ActiveX and .NET -----------------------------------------------------------

TEST_F(ComponentTest, AnActiveXServerIsUnregisteredByRegsvr32WithItsPathQuoted) {
  const Text longServer = LongPathOf(265, u".dll");
  sim.AddFile(u"C:\\Program Files\\Tool\\x.ocx", "MZ");
  sim.AddFile(LongPath(longServer), "MZ");
  sim.AddFile(kRegsvr32, "MZ");
  sim.start_script = [](const SimStart&) { return SimStartScript{.exit_code = 3}; };

  struct Case {
    Text entry;
    std::optional<Text> parameters;  // of regsvr32; nullopt: nothing starts
  } cases[] = {
      {u"C:\\Program Files\\Tool\\x.ocx", u"/s /u \"C:\\Program Files\\Tool\\x.ocx\""},
      {u"c:\\program files\\tool\\X.OCX", u"/s /u \"c:\\program files\\tool\\X.OCX\""},
      {longServer, u"/s /u \"" + longServer + u"\""},  // found in its long form, passed as written
      {u"C:\\Program Files\\Tool\\missing.ocx", std::nullopt},
      {u"C:\\Program Files\\Tool", std::nullopt},  // a folder
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    sim.starts.clear();
    State().ExitCodeText = u"-1";
    const int pumps = sim.message_pumps;
    UnregisterActiveX(c.entry);
    EXPECT_EQ(sim.message_pumps, pumps + 1) << U8(c.entry);
    if (!c.parameters) {
      EXPECT_TRUE(sim.starts.empty()) << U8(c.entry);
      EXPECT_EQ(State().ExitCodeText, u"-1");
      continue;
    }
    ASSERT_EQ(sim.starts.size(), 1u) << U8(c.entry);
    EXPECT_EQ(sim.starts[0].file, kRegsvr32);
    EXPECT_EQ(sim.starts[0].parameters, *c.parameters);
    EXPECT_EQ(sim.starts[0].show, kShowNormal);
    EXPECT_FALSE(sim.starts[0].elevated);
    EXPECT_TRUE(sim.starts[0].want_process) << "waited for";
    EXPECT_EQ(State().ExitCodeText, u"3") << "the exit code is kept, not looked at";
  }
  EXPECT_EQ(sim.open_process_handles, 0);
}

TEST_F(ComponentTest, Regsvr32ComesFromTheSystemFolderAsTheSystemNamesIt) {
  sim.system_directory = u"D:\\WINNT\\System32\\";
  sim.AddFile(u"C:\\x.dll", "MZ");
  sim.start_script = [](const SimStart&) { return SimStartScript{}; };
  UnregisterActiveX(u"C:\\x.dll");
  ASSERT_EQ(sim.starts.size(), 1u);
  EXPECT_EQ(sim.starts[0].file, u"D:\\WINNT\\System32\\regsvr32.exe");
}

TEST_F(ComponentTest, AnAssemblyIsUnregisteredByTheConfiguredToolReadForEachEntry) {
  const Text tool = u"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\RegAsm.exe";
  const Text longAssembly = LongPathOf(280, u".dll");
  sim.AddFile(tool, "MZ");
  sim.AddFile(u"C:\\Tool\\a.dll", "MZ");
  sim.AddFile(LongPath(longAssembly), "MZ");
  sim.start_script = [](const SimStart&) { return SimStartScript{}; };

  struct Case {
    std::string general;  // [General] keys
    Text entry;
    std::optional<Text> parameters;  // of the tool; nullopt: nothing starts
  } cases[] = {
      {"RegAsmExe=" + U8(tool) + "\n", u"C:\\Tool\\a.dll", u"\"C:\\Tool\\a.dll\" /s /u"},
      {"RegAsmExe=" + U8(tool) + "\n", longAssembly, u"\"" + longAssembly + u"\" /s /u"},
      {"RegAsmExe=" + U8(tool) + "\n", u"C:\\Tool\\missing.dll", std::nullopt},
      {"RegAsmExe=" + U8(tool) + "\n", u"", std::nullopt},
      {"RegAsmExe=\n", u"C:\\Tool\\a.dll", std::nullopt},
      {"", u"C:\\Tool\\a.dll", std::nullopt},
      {"RegAsmExe\n", u"C:\\Tool\\a.dll", std::nullopt},  // a key without "=" reads as missing
      {"RegAsmExe=C:\\Windows\\missing\\RegAsm.exe\n", u"C:\\Tool\\a.dll", std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh store for each entry: the tool is read anew every time.
    UseConfig("[General]\nAppName=Tool\n" + c.general);
    sim.starts.clear();
    const int pumps = sim.message_pumps;
    UnregisterAssembly(c.entry);
    EXPECT_EQ(sim.message_pumps, pumps + 1) << c.general << U8(c.entry);
    if (!c.parameters) {
      EXPECT_TRUE(sim.starts.empty()) << c.general << U8(c.entry);
      continue;
    }
    ASSERT_EQ(sim.starts.size(), 1u) << c.general << U8(c.entry);
    EXPECT_EQ(sim.starts[0].file, tool);
    EXPECT_EQ(sim.starts[0].parameters, *c.parameters);
    EXPECT_EQ(sim.starts[0].show, kShowNormal);
    EXPECT_FALSE(sim.starts[0].elevated);
    EXPECT_TRUE(sim.starts[0].want_process);
  }
}

// --- Type libraries -------------------------------------------------------------

TEST_F(ComponentTest, ATypeLibraryIsUnregisteredUnderTheIdentityTheFileDeclares) {
  const TypeLibraryIdentity declared = Library(0x1234, 2, 5, 0x409, 3);
  const TypeLibraryIdentity otherVersion = Library(0x1234, 2, 4, 0x409, 3);
  const TypeLibraryIdentity otherKind = Library(0x1234, 2, 5, 0x409, 1);
  const TypeLibraryIdentity otherLibrary = Library(0x9999, 1, 0);
  // The file's name says nothing; what it declares counts.
  sim.AddTypeLibraryFile(kFolder + u"misnamed-1.0.dll", declared);
  sim.registered_type_libraries = {otherVersion, declared, otherKind, otherLibrary};

  UnregisterTypeLibrary(kFolder + u"misnamed-1.0.dll");
  EXPECT_EQ(sim.registered_type_libraries,
            (std::vector<TypeLibraryIdentity>{otherVersion, otherKind, otherLibrary}));
  EXPECT_TRUE(sim.HasFile(kFolder + u"misnamed-1.0.dll"));
  // Once gone, a second unregistration is refused by the system and passed over.
  UnregisterTypeLibrary(kFolder + u"misnamed-1.0.dll");
  EXPECT_EQ(sim.registered_type_libraries.size(), 3u);
}

TEST_F(ComponentTest, FilesThatHoldNoUsableTypeLibraryChangeNothing) {
  const TypeLibraryIdentity library = Library(0x77, 1, 0);
  const Text longLibrary = LongPathOf(262, u".tlb");
  sim.AddFile(kFolder + u"plain.dll", "MZ no type library here");
  sim.AddTypeLibraryFile(kFolder + u"locked.tlb", library);
  sim.GetFile(kFolder + u"locked.tlb")->locked = true;
  sim.AddTypeLibraryFile(LongPath(longLibrary), library);

  struct Case {
    Text entry;
    bool loads;  // the file exists, so loading is tried
  } cases[] = {{kFolder + u"plain.dll", true},
               {kFolder + u"locked.tlb", true},
               {kFolder + u"missing.tlb", false},
               {kFolder, false},
               {u"", false}};
  for (const Case& c : cases) {
    sim.registered_type_libraries = {library};
    sim.log.clear();
    UnregisterTypeLibrary(c.entry);
    EXPECT_EQ(sim.registered_type_libraries, std::vector<TypeLibraryIdentity>{library}) << U8(c.entry);
    EXPECT_EQ(LogLines(u"load type library").size(), c.loads ? 1u : 0u) << U8(c.entry);
    EXPECT_TRUE(LogLines(u"unregister").empty()) << U8(c.entry);
    EXPECT_TRUE(LogLines(u"messages").empty()) << "this handler processes no messages";
  }
  // A path of 260 characters and more is loaded in its long form.
  sim.log.clear();
  UnregisterTypeLibrary(longLibrary);
  EXPECT_TRUE(sim.registered_type_libraries.empty());
  EXPECT_EQ(sim.log,
            std::vector<Text>({u"load type library " + LongPath(longLibrary), u"unregister type library"}));
}

// --- Through the program -------------------------------------------------------------

// The component lists run downwards, before the files are deleted: a server
// listed in both [ActiveX] and [Files] is unregistered while it still exists.
TEST_F(ComponentTest, TheSecondStageUnregistersEachListDownwardsBeforeDeletingFiles) {
  for (const char16_t* name : {u"a.dll", u"b.dll", u"c.dll", u"net.dll", u"RegAsm.exe"})
    sim.AddFile(kFolder + name, "MZ");
  sim.AddFile(kFolder + u"tool.ttf", kTrueType);
  ASSERT_TRUE(sim.LoadFont(kFolder + u"tool.ttf"));
  sim.AddTypeLibraryFile(kFolder + u"tool.tlb", Library(5, 1, 0));
  sim.registered_type_libraries = {Library(5, 1, 0)};
  sim.AddFile(kRegsvr32, "MZ");
  WriteConfig(
      "[General]\nAppName=Tool\nRegAsmExe=C:\\Program Files\\Tool\\RegAsm.exe\n"
      "[Fonts]\n0=C:\\Program Files\\Tool\\tool.ttf\n"
      "[ActiveX]\n0=C:\\Program Files\\Tool\\a.dll\n1=C:\\Program Files\\Tool\\b.dll\n"
      "2=C:\\Program Files\\Tool\\c.dll\n"
      "[.NET-Assembly]\n0=C:\\Program Files\\Tool\\net.dll\n"
      "[TypeLibrary]\n0=C:\\Program Files\\Tool\\tool.tlb\n"
      "[Files]\n0=C:\\Program Files\\Tool\\a.dll\n1=C:\\Program Files\\Tool\\tool.tlb\n");
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);

  std::vector<Text> parameters;
  for (const SimStart& start : sim.starts)
    if (!start.plain_open) parameters.push_back(FileNamePart(start.file) + u" " + start.parameters);
  EXPECT_EQ(parameters, (std::vector<Text>{u"regsvr32.exe /s /u \"C:\\Program Files\\Tool\\c.dll\"",
                                           u"regsvr32.exe /s /u \"C:\\Program Files\\Tool\\b.dll\"",
                                           u"regsvr32.exe /s /u \"C:\\Program Files\\Tool\\a.dll\"",
                                           u"RegAsm.exe \"C:\\Program Files\\Tool\\net.dll\" /s /u"}));
  EXPECT_TRUE(sim.font_loads.empty());
  EXPECT_TRUE(sim.registered_type_libraries.empty());
  EXPECT_FALSE(sim.HasFile(kFolder + u"a.dll"));
  EXPECT_FALSE(sim.HasFile(kFolder + u"tool.tlb"));
  const std::vector<Text> order = LogLines(u"");
  auto at = [&](TextView line) { return std::find(order.begin(), order.end(), line) - order.begin(); };
  EXPECT_LT(at(u"remove font C:\\Program Files\\Tool\\tool.ttf"), at(u"broadcast font change"));
  EXPECT_LT(at(u"unregister type library"), at(u"delete C:\\Program Files\\Tool\\tool.tlb"));
}

// Registry keys and values and environment entries removed by the second
// stage, checked in the registry afterwards: whole subtrees, class keys put
// back from their copies, and entries that must leave everything in place.
// The views the view codes reach are the Bitness suites' (bitness_test.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
constexpr wchar_t kVendor[] = L"Software\\Quarvel E2E Vendor";
const std::wstring kTool = std::wstring(kVendor) + L"\\Tool";

// Every subkey and value below `key`, as lines of text, in a fixed order.
void AddTreeLines(Root root, View view, const std::wstring& key, std::vector<std::string>& lines,
                  const std::wstring& shown) {
  lines.push_back(Utf8(shown));
  for (const std::wstring& name : Machine::ValueNames(root, view, key))
    lines.push_back(Utf8(shown) + " [" + Utf8(name) + "] " +
                    Describe(*Machine::ReadValue(root, view, key, name)));
  for (const std::wstring& name : Machine::SubkeyNames(root, view, key))
    AddTreeLines(root, view, key.empty() ? name : key + L"\\" + name, lines, shown + L"\\" + name);
}

std::vector<std::string> Tree(Root root, View view, const std::wstring& key) {
  std::vector<std::string> lines;
  AddTreeLines(root, view, key, lines, L"");
  return lines;
}

// A key with a default value, values of three types and two levels of subkeys.
void AddTree(Installation& installation, Root root, View view, const std::wstring& key,
             const std::wstring& mark) {
  installation.SetValue(root, view, key, L"", RegValue::String(mark));
  installation.SetValue(root, view, key, L"Count", RegValue::Dword(7));
  installation.SetValue(root, view, key + L"\\Sub", L"Dir",
                        RegValue::ExpandString(L"%ProgramFiles%\\" + mark));
  installation.SetValue(root, view, key + L"\\Sub\\Deeper", L"Data", RegValue::Binary({1, 2, 3}));
  installation.CreateKey(root, view, key + L"\\Empty");
}

void ExpectRunEndedWell(const RunResult& result) {
  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_TRUE(result.boxes.empty()) << Describe(result);
}

// --- Keys ----------------------------------------------------------------------

TEST(RegistryRemoval, KeysAreRemovedWithTheirSubtrees) {
  Installation installation;
  AddTree(installation, Root::CurrentUser, View::Default, kTool, L"user");
  AddTree(installation, Root::CurrentUser, View::Default, kTool + L"box", L"kept");
  installation.SetValue(Root::CurrentUser, View::Default, kVendor, L"Kept", RegValue::String(L"v"));
  const auto kept = Tree(Root::CurrentUser, View::Default, kTool + L"box");
  installation.WriteConfig(std::wstring(kGeneral) +
                           ListSection(L"RegistryKeys", {L"Dhkey_current_user\\" + kTool}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kTool));
  EXPECT_EQ(Machine::SubkeyNames(Root::CurrentUser, View::Default, kVendor),
            std::vector<std::wstring>{L"Toolbox"});
  EXPECT_EQ(Tree(Root::CurrentUser, View::Default, kTool + L"box"), kept);
  EXPECT_TRUE(Machine::ValueExists(Root::CurrentUser, View::Default, kVendor, L"Kept"));
}

TEST(RegistryRemoval, ProtectedPathsAndUnusableEntriesLeaveEverythingInPlace) {
  Installation installation;
  AddTree(installation, Root::CurrentUser, View::Default, kTool, L"user");
  AddTree(installation, Root::LocalMachine, View::Bits64, kTool, L"machine");
  const auto userSoftware = Tree(Root::CurrentUser, View::Default, L"Software");
  // The whole of HKLM\Software takes Wine seconds to read; its first level
  // and the vendor's tree tell whether anything went.
  const auto machineSoftware = Machine::SubkeyNames(Root::LocalMachine, View::Bits64, L"Software");
  const auto machineVendor = Tree(Root::LocalMachine, View::Bits64, kVendor);
  const auto machineSystem = Machine::SubkeyNames(Root::LocalMachine, View::Bits64, L"SYSTEM");
  const auto hardware = Machine::SubkeyNames(Root::LocalMachine, View::Bits64, L"HARDWARE");
  installation.WriteConfig(
      std::wstring(kGeneral) +
      ListSection(
          L"RegistryKeys",
          {L"DHKEY_CURRENT_USER\\Software", L"3HKEY_LOCAL_MACHINE\\SOFTWARE",
           L"6HKEY_LOCAL_MACHINE\\software", L"DHKEY_LOCAL_MACHINE\\System", L"DHKEY_LOCAL_MACHINE\\HARDWARE",
           L"DHKEY_CURRENT_USER\\", L"6HKEY_LOCAL_MACHINE\\Software\\", L"DHKEY_CURRENT_USER\\ Software ",
           L"D", L"6\\", L"dHKEY_CURRENT_USER\\" + kTool, L"XHKEY_CURRENT_USER\\" + kTool, L"DHKCU\\" + kTool,
           L"6HKLM\\" + kTool, L"DHKEY_CURRENT_USER\\" + kTool + L"\\\\",
           L"DHKEY_CURRENT_USER\\Software\\\\Quarvel E2E Vendor\\Tool"}) +
      ListSection(
          L"RegistryValues",
          {L"DHKEY_CURRENT_USER\\" + kTool, L"DHKEY_CURRENT_USER\\" + kTool + L"\\\\*?Count",
           L"dHKEY_CURRENT_USER\\" + kTool + L"*?Count", L"DHKCU\\" + kTool + L"*?Count",
           L"DHKEY_CURRENT_USER\\" + kTool + L"*?Missing", L"DHKEY_CURRENT_USER\\" + kTool + L"\\Gone*?x"}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  EXPECT_EQ(Tree(Root::CurrentUser, View::Default, L"Software"), userSoftware);
  EXPECT_EQ(Machine::SubkeyNames(Root::LocalMachine, View::Bits64, L"Software"), machineSoftware);
  EXPECT_EQ(Tree(Root::LocalMachine, View::Bits64, kVendor), machineVendor);
  EXPECT_EQ(Machine::SubkeyNames(Root::LocalMachine, View::Bits64, L"SYSTEM"), machineSystem);
  EXPECT_EQ(Machine::SubkeyNames(Root::LocalMachine, View::Bits64, L"HARDWARE"), hardware);
  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kTool + L"\\Gone"));
}

// Entries that name keys of Windows in odd spellings leave them as they
// were, and an entry deleting the user's TEMP leaves it; in the same run the
// vendor's keys and value, written with a trailing "\", go.
TEST(RegistryRemoval, KeysAndVariablesOfWindowsStayWhileTheVendorsGo) {
  const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const std::wstring clsid = L"Software\\Classes\\CLSID";
  const std::wstring vendorClass = clsid + L"\\{5B0C3E52-8E0B-4C55-A1C4-2E3F4A5B6C7D}";
  Installation installation;
  // What other programs and Windows keep there, with a mark of the test's own.
  installation.SetValue(Root::LocalMachine, View::Bits64, run, L"Quarvel E2E Other",
                        RegValue::String(L"o.exe"));
  installation.SetValue(Root::LocalMachine, View::Bits32, uninstall + L"\\Quarvel E2E Other", L"DisplayName",
                        RegValue::String(L"Other"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_OTHER",
                        RegValue::String(L"C:\\Other"));
  installation.SetValue(Root::CurrentUser, View::Default, clsid + L"\\{6C1D4F63-9F1C-4D66-B2D5-3F4A5B6C7D8E}",
                        L"", RegValue::String(L"Other"));
  ASSERT_TRUE(Machine::ValueExists(Root::CurrentUser, View::Default, L"Environment", L"TEMP"));
  const auto runTree = Tree(Root::LocalMachine, View::Bits64, run);
  const auto uninstall32 = Machine::SubkeyNames(Root::LocalMachine, View::Bits32, uninstall);
  const auto environment = Tree(Root::CurrentUser, View::Default, L"Environment");
  const auto classes = Tree(Root::CurrentUser, View::Default, clsid);
  const auto allClasses = Machine::SubkeyNames(Root::ClassesRoot, View::Default, L"CLSID");
  // The vendor's.
  AddTree(installation, Root::CurrentUser, View::Default, kTool, L"user");
  AddTree(installation, Root::LocalMachine, View::Bits32, kTool, L"32");
  installation.SetValue(Root::CurrentUser, View::Default, vendorClass + L"\\InprocServer32", L"",
                        RegValue::String(L"C:\\Tool\\tool.dll"));
  installation.SetValue(Root::CurrentUser, View::Default, kVendor, L"LastRun", RegValue::String(L"today"));
  installation.SetValue(Root::CurrentUser, View::Default, kVendor, L"Kept", RegValue::String(L"v"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_HOME",
                        RegValue::String(L"C:\\Tool"));
  installation.WriteConfig(
      std::wstring(kGeneral) +
      ListSection(
          L"RegistryKeys",
          {L"6HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\run\\",
           L"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
           L"DHKEY_CURRENT_USER\\Environment\\", L"DHKEY_CURRENT_USER\\software\\classes\\clsid\\",
           L"DHKEY_CLASSES_ROOT\\CLSID", L"DHKEY_CURRENT_USER\\" + kTool + L"\\",
           L"6HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Quarvel E2E Vendor\\Tool\\",
           L"DHKEY_CURRENT_USER\\" + vendorClass + L"\\"}) +
      ListSection(L"RegistryValues", {L"DHKEY_CURRENT_USER\\" + std::wstring(kVendor) + L"\\*?LastRun"}) +
      ListSection(L"Environment", {L"DUTEMP", L"WUtmp*?C:\\Tool", L"DUQUARVEL_E2E_HOME"}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  EXPECT_EQ(Tree(Root::LocalMachine, View::Bits64, run), runTree);
  EXPECT_EQ(Machine::SubkeyNames(Root::LocalMachine, View::Bits32, uninstall), uninstall32);
  EXPECT_EQ(Tree(Root::CurrentUser, View::Default, clsid), classes);
  EXPECT_EQ(Machine::SubkeyNames(Root::ClassesRoot, View::Default, L"CLSID"), allClasses);
  EXPECT_EQ(Tree(Root::CurrentUser, View::Default, L"Environment"), environment);
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_HOME"));
  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kTool));
  EXPECT_FALSE(Machine::KeyExists(Root::LocalMachine, View::Bits32, kTool));
  EXPECT_TRUE(Machine::KeyExists(Root::LocalMachine, View::Bits32, kVendor));
  EXPECT_EQ(Machine::ValueNames(Root::CurrentUser, View::Default, kVendor),
            std::vector<std::wstring>{L"Kept"});
}

// Keys the test made below Windows' own keys stay, however deep and in
// whichever spelling an entry names them: below the user's Explorer
// settings, below Software\Microsoft and the policies, in the user's
// keyboard layouts and among the verbs of every program file. In the same
// run the vendor's registrations the test made in Windows' lists go: its
// uninstall entry, its COM class and a verb for all files.
TEST(RegistryRemoval, KeysBelowWindowsOwnStayWhileRegistrationsInItsListsGo) {
  const std::wstring explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\QuarvelTestKey";
  const std::wstring microsoft = L"Software\\Microsoft\\QuarvelTestKey";
  const std::wstring policy = L"Software\\Policies\\Quarvel E2E Vendor";
  const std::wstring layout = L"Keyboard Layout\\QuarvelTest";
  const std::wstring programVerb = L"exefile\\shell\\QuarvelTest";
  const std::wstring uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const std::wstring app = uninstall + L"\\QuarvelTestApp";
  const std::wstring clsid = L"Software\\Classes\\CLSID";
  const std::wstring server = clsid + L"\\{7E3F6A85-B13E-4F88-84F7-5A6B7C8D9EAF}";
  const std::wstring verbs = L"Software\\Classes\\*\\shell";
  const std::wstring fileVerb = verbs + L"\\QuarvelTestVerb";
  const std::vector<std::wstring> windows = {explorer, microsoft, policy, layout};
  const std::vector<std::wstring> vendors = {app, server, fileVerb};
  Installation installation;
  for (const auto* keys : {&windows, &vendors})
    for (const std::wstring& key : *keys)
      AddTree(installation, Root::CurrentUser, View::Default, key, L"quarvel");
  AddTree(installation, Root::ClassesRoot, View::Default, programVerb, L"quarvel");
  std::vector<std::vector<std::string>> kept;
  for (const std::wstring& key : windows) kept.push_back(Tree(Root::CurrentUser, View::Default, key));
  const auto keptVerb = Tree(Root::ClassesRoot, View::Default, programVerb);
  installation.WriteConfig(
      std::wstring(kGeneral) +
      ListSection(
          L"RegistryKeys",
          {L"DHKEY_CURRENT_USER\\" + explorer,
           L"Dhkey_current_user\\software\\microsoft\\windows\\currentversion\\explorer\\quarveltestkey\\",
           L"DHKEY_CURRENT_USER\\ Software \\Microsoft\\QuarvelTestKey", L"6HKEY_CURRENT_USER\\" + microsoft,
           L"DHKEY_CURRENT_USER\\" + policy, L"DHKEY_CURRENT_USER\\" + layout + L"\\",
           L"DHKEY_CLASSES_ROOT\\" + programVerb, L"DHKEY_CLASSES_ROOT\\EXEFILE\\Shell\\QuarvelTest\\",
           // The vendor's registrations.
           L"DHKEY_CURRENT_USER\\" + app + L"\\", L"DHKEY_CURRENT_USER\\" + server,
           L"DHKEY_CURRENT_USER\\" + fileVerb}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  for (size_t n = 0; n < windows.size(); ++n)
    EXPECT_EQ(Tree(Root::CurrentUser, View::Default, windows[n]), kept[n]) << Utf8(windows[n]);
  EXPECT_EQ(Tree(Root::ClassesRoot, View::Default, programVerb), keptVerb);
  for (const std::wstring& key : vendors)
    EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, key)) << Utf8(key);
  for (const std::wstring& list : {uninstall, clsid, verbs})
    EXPECT_TRUE(Machine::KeyExists(Root::CurrentUser, View::Default, list)) << Utf8(list);
}

TEST(RegistryRemoval, AClassKeyIsRestoredFromItsCopy) {
  const std::wstring key = L"Software\\Classes\\.quarvele2e";
  Installation installation;
  installation.SetValue(Root::CurrentUser, View::Default, key, L"", RegValue::String(L"Tool.Document"));
  installation.SetValue(Root::CurrentUser, View::Default, key + L"\\ShellNew", L"NullFile",
                        RegValue::String(L""));
  AddTree(installation, Root::CurrentUser, View::Default, key + L"_copy", L"Other.Document");
  const auto copy = Tree(Root::CurrentUser, View::Default, key + L"_copy");
  installation.WriteConfig(
      std::wstring(kGeneral) +
      ListSection(L"RegistryKeys", {L"DHKEY_CURRENT_USER\\Software\\Classes\\.quarvele2e"}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, key + L"_copy"));
  EXPECT_EQ(Tree(Root::CurrentUser, View::Default, key), copy);
}

// --- Values ----------------------------------------------------------------------

TEST(RegistryRemoval, ValuesAreRemovedWhileTheirKeyAndOtherValuesStay) {
  Installation installation;
  for (const wchar_t* name : {L"", L"LastRun", L"Dir\\Sub", L"Kept"})
    installation.SetValue(Root::CurrentUser, View::Default, kTool, name, RegValue::String(name));
  installation.SetValue(Root::CurrentUser, View::Default, kTool, L"Count", RegValue::Dword(3));
  installation.WriteConfig(
      std::wstring(kGeneral) +
      ListSection(
          L"RegistryValues",
          {L"DHKEY_CURRENT_USER\\" + kTool + L"*?LastRun", L"6HKEY_CURRENT_USER\\" + kTool + L"*?",
           L"DHKEY_CURRENT_USER\\" + kTool + L"*?Dir\\Sub", L"DHKEY_CURRENT_USER\\" + kTool + L"*?count",
           L"DHKEY_CURRENT_USER\\" + kTool + L"\\Missing*?Kept"}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  EXPECT_EQ(Machine::ValueNames(Root::CurrentUser, View::Default, kTool), std::vector<std::wstring>{L"Kept"});
  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kTool + L"\\Missing"));
}

// --- Environment --------------------------------------------------------------------

// A user PATH stored as plain text keeps its type: the "%WINDIR%" in it
// stays literal, and an expandable list stays expandable.
TEST(EnvironmentRemoval, AUserPathItemIsRemovedAndThePathKeepsItsType) {
  Installation installation;
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"PATH",
                        RegValue::String(L"C:\\Keep;c:\\tool\\BIN;%WINDIR%\\literal"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_LIST",
                        RegValue::ExpandString(L"%WINDIR%\\tools;C:\\Tool\\bin"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_HOME",
                        RegValue::String(L"C:\\Tool"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_KEPT",
                        RegValue::String(L"C:\\Tool"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_COUNT",
                        RegValue::Dword(5));
  // Unusable entries, and a list edit of a value that is no text, change nothing.
  installation.WriteConfig(
      std::wstring(kGeneral) +
      ListSection(L"Environment", {L"UUPATH*?C:\\Tool\\bin", L"DUQUARVEL_E2E_HOME", L"dUQUARVEL_E2E_KEPT",
                                   L"WUQUARVEL_E2E_KEPT", L"UUPATH", L"WU*?x", L"D",
                                   L"UUQUARVEL_E2E_COUNT*?5", L"UUQUARVEL_E2E_LIST*?C:\\Tool\\bin"}));

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S"));

  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"PATH"),
            RegValue::String(L"C:\\Keep;%WINDIR%\\literal"));
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_LIST"),
            RegValue::ExpandString(L"%WINDIR%\\tools"));
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_HOME"));
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_KEPT"),
            RegValue::String(L"C:\\Tool"));
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_COUNT"),
            RegValue::Dword(5));
  EXPECT_FALSE(Machine::ValueExists(Root::CurrentUser, View::Default, L"Environment", L""));
}

// An item is found and removed by one rule, ASCII letter case only: from the
// list "C:\ä;C:\Ä;C:\z" the entry "C:\Ä" takes out the second item, and from
// a list that has only "C:\ä" it takes nothing, which the log tells as "not
// there".
TEST(EnvironmentRemoval, AnItemIsFoundAndRemovedByOneRule) {
  Installation installation;
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_BOTH",
                        RegValue::String(L"C:\\\u00E4;C:\\\u00C4;C:\\z"));
  installation.SetValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_SMALL",
                        RegValue::String(L"C:\\\u00E4;C:\\z"));
  installation.WriteConfig(
      std::wstring(kGeneral) + ListSection(L"Environment", {L"UUQUARVEL_E2E_BOTH*?C:\\\u00C4",
                                                            L"UUQUARVEL_E2E_SMALL*?C:\\\u00C4"}),
      Encoding::Utf16LeBom);
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");

  ExpectRunEndedWell(RunUninstall(installation, L"/T /S \"/LOG=" + log + L"\""));

  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_BOTH"),
            RegValue::String(L"C:\\\u00E4;C:\\z"));
  EXPECT_EQ(Machine::ReadValue(Root::CurrentUser, View::Default, L"Environment", L"QUARVEL_E2E_SMALL"),
            RegValue::String(L"C:\\\u00E4;C:\\z"));
  const std::optional<std::string> bytes = Machine::ReadBytes(log);
  ASSERT_TRUE(bytes);
  const std::string item = Utf8(L"C:\\\u00C4");
  for (const std::string& line : {"remove list item\tQUARVEL_E2E_BOTH (user): " + item + "\tdone\r\n",
                                  "remove list item\tQUARVEL_E2E_SMALL (user): " + item +
                                      "\tnot there (the item is not in the list)\r\n"})
    EXPECT_NE(bytes->find(line), std::string::npos) << line << "\n" << *bytes;
}

}  // namespace
}  // namespace e2e

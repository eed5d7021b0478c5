#include "removal/registry_removal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "removal/registry_entry.h"
#include "tests/registry_snapshot.h"
#include "tests/sim_fixture.h"

namespace {

using Root = RegistryRoot;
using View = RegistryViewCode;

const Text kTool = u"Software\\Vendor\\Tool";

// Why a [RegistryKeys] entry is passed over; nothing when it is usable.
std::optional<FindingCode> PassedOverFor(const char16_t* entry) {
  PassOver why;
  if (ParseRegistryKeyEntry(entry, &why)) return std::nullopt;
  return why.code;
}

}  // namespace

// --- Entry formats --------------------------------------------------------------

TEST(RegistryEntryTest, KeyEntries) {
  struct Case {
    const char16_t* entry;
    View view;
    Root root;
    const char16_t* key;
    bool restores_copy;
  } cases[] = {
      {u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", View::Chosen, Root::LocalMachine,
       u"Software\\Vendor\\Tool", false},
      // The root name in any case; the path as written.
      {u"Dhkey_current_user\\Software\\Vendor\\Tool", View::Chosen, Root::CurrentUser,
       u"Software\\Vendor\\Tool", false},
      {u"3HKEY_USERS\\S-1-5-21\\Software\\Tool", View::Process, Root::Users, u"S-1-5-21\\Software\\Tool",
       false},
      {u"6HKEY_CLASSES_ROOT\\.abc", View::Bits64, Root::ClassesRoot, u".abc", false},
      {u"DHKEY_LOCAL_MACHINE\\Software\\Classes\\.abc", View::Chosen, Root::LocalMachine,
       u"Software\\Classes\\.abc", true},
      {u"DHKEY_CURRENT_USER\\software\\CLASSES\\Tool.Document\\shell", View::Chosen, Root::CurrentUser,
       u"software\\CLASSES\\Tool.Document\\shell", true},
      // Only a key below Software\Classes has a copy to restore.
      {u"DHKEY_CURRENT_USER\\Software\\ClassesOld", View::Chosen, Root::CurrentUser, u"Software\\ClassesOld",
       false},
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Classes\\.abc", View::Chosen, Root::CurrentUser,
       u"Software\\Vendor\\Classes\\.abc", false},
      // One trailing "\" is dropped.
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\\", View::Chosen, Root::CurrentUser,
       u"Software\\Vendor\\Tool", false},
      {u"6HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\", View::Bits64, Root::LocalMachine,
       u"Software\\Classes\\.abc", true},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRegistryKeyEntry(c.entry);
    ASSERT_TRUE(parsed) << U8(c.entry);
    EXPECT_EQ(parsed->View, c.view) << U8(c.entry);
    EXPECT_EQ(parsed->Root, c.root) << U8(c.entry);
    EXPECT_EQ(parsed->Key, c.key) << U8(c.entry);
    EXPECT_EQ(parsed->RestoresCopy, c.restores_copy) << U8(c.entry);
  }
}

TEST(RegistryEntryTest, UnusableKeyEntries) {
  for (const char16_t* entry :
       {u"", u"D", u"D\\", u"DHKEY_CURRENT_USER",
        // The view code is compared with case.
        u"dHKEY_CURRENT_USER\\Software\\Vendor\\Tool", u"XHKEY_CURRENT_USER\\Software\\Vendor\\Tool",
        u"4HKEY_CURRENT_USER\\Software\\Vendor\\Tool",
        // No view code at all.
        u"HKEY_CURRENT_USER\\Software\\Vendor\\Tool", u"HKCU\\Software\\Vendor\\Tool",
        // Only the four long root names.
        u"DHKCU\\Software\\Vendor\\Tool", u"DHKLM\\Software\\Vendor\\Tool",
        u"DHKEY_CURRENT_CONFIG\\Software\\Tool", u"D HKEY_CURRENT_USER\\Software\\Tool",
        // The top-level keys, also with a trailing "\" or blanks.
        u"DHKEY_CURRENT_USER\\", u"3HKEY_LOCAL_MACHINE\\SOFTWARE", u"DHKEY_LOCAL_MACHINE\\software",
        u"DHKEY_LOCAL_MACHINE\\System", u"6HKEY_LOCAL_MACHINE\\HARDWARE", u"DHKEY_LOCAL_MACHINE\\Software\\",
        u"DHKEY_LOCAL_MACHINE\\ Software ", u"DHKEY_CURRENT_USER\\  ", u"DHKEY_LOCAL_MACHINE\\SYSTEM\\\\",
        // Empty names inside the path: a leading or doubled "\".
        u"DHKEY_CURRENT_USER\\\\Software\\Tool", u"DHKEY_CURRENT_USER\\Software\\\\Tool",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\\\\", u"DHKEY_CURRENT_USER\\\\"})
    EXPECT_FALSE(ParseRegistryKeyEntry(entry)) << U8(entry);
}

// Windows' own keys, with everything below them, and the lists where every
// program registers are passed over in every spelling and view an entry may
// use.
TEST(RegistryEntryTest, KeysOfWindowsAreProtected) {
  for (const char16_t* entry :
       {// The hives: every key directly below HKEY_LOCAL_MACHINE and HKEY_USERS.
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE", u"6HKEY_LOCAL_MACHINE\\system\\", u"DHKEY_LOCAL_MACHINE\\Hardware",
        u"3HKEY_LOCAL_MACHINE\\SAM", u"DHKEY_LOCAL_MACHINE\\ Security ", u"DHKEY_LOCAL_MACHINE\\BCD00000000",
        u"DHKEY_USERS\\", u"DHKEY_USERS\\.DEFAULT", u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes", u"DHKEY_CLASSES_ROOT\\",
        // The control sets and what Windows starts from in them.
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\Select", u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\", u"6hkey_local_machine\\system\\controlset1234",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\",
        // Software, Microsoft's keys and the lists every program adds to.
        u"DHKEY_LOCAL_MACHINE\\Software\\Microsoft", u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
        u"6HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\run\\",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Policies",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\RegisteredApplications",
        // The 32-bit view's spelling of the same keys.
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node",
        u"6HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Classes\\CLSID",
        // The user's keys, through HKEY_CURRENT_USER and through the user's hive.
        u"DHKEY_CURRENT_USER\\Software", u"DHKEY_CURRENT_USER\\ software \\ microsoft ",
        u"DHKEY_CURRENT_USER\\Software\\Classes\\", u"DHKEY_CURRENT_USER\\Environment\\",
        u"DHKEY_CURRENT_USER\\Control Panel",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software", u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Environment",
        u"DHKEY_USERS\\.DEFAULT\\Control Panel\\",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software\\Classes\\CLSID",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        // The classes every program and Windows itself rely on, in each place they are reached.
        u"DHKEY_CLASSES_ROOT\\CLSID", u"DHKEY_CLASSES_ROOT\\Interface\\", u"DHKEY_CLASSES_ROOT\\typelib",
        u"DHKEY_CLASSES_ROOT\\AppID", u"DHKEY_CLASSES_ROOT\\*", u"DHKEY_CLASSES_ROOT\\Directory",
        u"DHKEY_CLASSES_ROOT\\Folder", u"DHKEY_CLASSES_ROOT\\Drive",
        u"DHKEY_CLASSES_ROOT\\AllFilesystemObjects", u"DHKEY_CLASSES_ROOT\\.exe",
        u"DHKEY_CLASSES_ROOT\\exefile", u"DHKEY_CLASSES_ROOT\\.LNK", u"DHKEY_CLASSES_ROOT\\lnkfile",
        u"DHKEY_CLASSES_ROOT\\Wow6432Node", u"DHKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Interface",
        u"DHKEY_CURRENT_USER\\Software\\Classes\\*", u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes\\CLSID",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes\\Wow6432Node\\TypeLib",
        // Keys below Windows' own, however deep: the user's known folders
        // through each way to the user's hive, ...
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        u"6hkey_current_user\\SOFTWARE\\microsoft\\windows\\currentversion\\explorer\\user shell folders\\",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
        u"DHKEY_USERS\\.DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        // ... the machine's hives below their first level, in both views
        // and every control set, ...
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Cryptography\\",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\MountedDevices", u"DHKEY_LOCAL_MACHINE\\ system \\ setup \\",
        u"DHKEY_LOCAL_MACHINE\\SECURITY\\Policy", u"DHKEY_LOCAL_MACHINE\\SAM\\SAM\\Domains",
        u"DHKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System", u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSetTool",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\Root",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet003\\Control\\Session Manager\\Environment",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Tool Port",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBCINST.INI",
        // ... the program types Windows starts with, and their commands, ...
        u"DHKEY_CLASSES_ROOT\\exefile\\shell\\open\\command",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\exefile\\shell\\open\\command\\",
        u"3HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\exefile\\shell",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes\\batfile", u"DHKEY_CLASSES_ROOT\\ BATFILE ",
        u"DHKEY_CLASSES_ROOT\\cmdfile\\shell\\open", u"DHKEY_CLASSES_ROOT\\.bat", u"DHKEY_CLASSES_ROOT\\.CMD",
        u"DHKEY_CLASSES_ROOT\\Wow6432Node\\.exe", u"DHKEY_CLASSES_ROOT\\Msi.Package\\DefaultIcon",
        u"DHKEY_CLASSES_ROOT\\http\\shell\\open\\command",
        u"DHKEY_CLASSES_ROOT\\SystemFileAssociations\\.jpg",
        u"DHKEY_CURRENT_USER\\Software\\Classes\\Local Settings\\MuiCache",
        // ... the shell's objects and Windows' own verbs and handler lists in them, ...
        u"DHKEY_CLASSES_ROOT\\*\\shellex", u"DHKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\",
        u"DHKEY_CLASSES_ROOT\\Directory\\Background", u"DHKEY_CLASSES_ROOT\\Directory\\shell",
        u"DHKEY_CLASSES_ROOT\\Directory\\shell\\cmd",
        u"DHKEY_CLASSES_ROOT\\Directory\\Background\\shell\\Powershell",
        u"DHKEY_CLASSES_ROOT\\Folder\\shell\\open\\command", u"DHKEY_CLASSES_ROOT\\Drive\\shell\\find",
        u"DHKEY_CLASSES_ROOT\\*\\shell\\open",
        // ... the keys Windows keeps directly in a user's hive, ...
        u"DHKEY_CURRENT_USER\\Keyboard Layout", u"DHKEY_CURRENT_USER\\Keyboard Layout\\Preload",
        u"DHKEY_CURRENT_USER\\Volatile Environment", u"DHKEY_CURRENT_USER\\AppEvents\\Schemes",
        u"DHKEY_CURRENT_USER\\Console", u"DHKEY_CURRENT_USER\\EUDC", u"DHKEY_CURRENT_USER\\Network\\Z",
        u"DHKEY_CURRENT_USER\\Printers", u"DHKEY_CURRENT_USER\\System\\GameConfigStore",
        u"DHKEY_USERS\\.DEFAULT\\Keyboard Layout", u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Volatile Environment",
        u"DHKEY_CURRENT_USER\\Environment Tool",
        // ... policies, which administrators set, also a vendor's, ...
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Vendor",
        u"DHKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Windows",
        // ... and keys below lists of values, which hold no program's keys.
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Something",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Tool",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\"
        u"Approved\\Tool",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\RegisteredApplications\\Tool",
        // The lists themselves, and the keys Windows keeps in them.
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
        u"ShellIconOverlayIdentifiers",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Excel\\Addins\\",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\.NETFramework\\AssemblyFolders",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Clients",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet",
        u"DHKEY_CURRENT_USER\\Software\\AppDataLow", u"DHKEY_CURRENT_USER\\Software\\AppDataLow\\Software",
        u"DHKEY_CURRENT_USER\\Software\\AppDataLow\\Software\\Microsoft"})
    EXPECT_EQ(PassedOverFor(entry), FindingCode::RegistryProtectedKey) << U8(entry);
}

// A vendor's own keys, also where they stand below a protected key, stay removable.
TEST(RegistryEntryTest, KeysBelowProtectedOnesAreRemovable) {
  struct Case {
    const char16_t* entry;
    Root root;
    const char16_t* key;
  } cases[] = {
      {u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor", Root::LocalMachine, u"SOFTWARE\\Vendor"},
      {u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor\\Tool\\", Root::LocalMachine,
       u"SOFTWARE\\WOW6432Node\\Vendor\\Tool"},
      {u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendor Tool",
       Root::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendor Tool"},
      {u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe",
       Root::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe"},
      {u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VendorSvc", Root::LocalMachine,
       u"SYSTEM\\CurrentControlSet\\Services\\VendorSvc"},
      {u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\VendorSvc\\", Root::LocalMachine,
       u"SYSTEM\\ControlSet001\\Services\\VendorSvc"},
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool", Root::CurrentUser, u"Software\\Vendor\\Tool"},
      {u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool",
       Root::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool"},
      {u"DHKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
       Root::CurrentUser, u"Software\\Classes\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}"},
      {u"DHKEY_CLASSES_ROOT\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}", Root::ClassesRoot,
       u"CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}"},
      {u"DHKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}", Root::ClassesRoot,
       u"Wow6432Node\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}"},
      {u"DHKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Tool", Root::ClassesRoot,
       u"*\\shellex\\ContextMenuHandlers\\Tool"},
      {u"DHKEY_CLASSES_ROOT\\.abc", Root::ClassesRoot, u".abc"},
      {u"DHKEY_CLASSES_ROOT\\Tool.Document\\", Root::ClassesRoot, u"Tool.Document"},
      {u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software\\Vendor", Root::Users,
       u"S-1-5-21-7-8-9-1001\\Software\\Vendor"},
      {u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes\\.abc", Root::Users, u"S-1-5-21-7-8-9-1001_Classes\\.abc"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRegistryKeyEntry(c.entry);
    ASSERT_TRUE(parsed) << U8(c.entry);
    EXPECT_EQ(parsed->Root, c.root) << U8(c.entry);
    EXPECT_EQ(parsed->Key, c.key) << U8(c.entry);
  }
}

// A program's entry in a list where Windows has programs register goes with
// everything below it, in each place and spelling the list is reached by;
// so does a program's own key with a name close to one of Windows'.
TEST(RegistryEntryTest, RegistrationsInWindowsListsAreRemovable) {
  for (const char16_t* entry :
       {// Programs.
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\\Sub",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
        u"{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        u"DHKEY_USERS\\.DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\Tool.exe\\shell",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail\\Tool Mail",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet003\\Services\\VendorSvc\\Parameters",
        u"DHKEY_CURRENT_USER\\Software\\AppDataLow\\Software\\Vendor",
        u"DHKEY_USERS\\.DEFAULT\\Software\\Vendor",
        // COM, file types and ProgIDs.
        u"DHKEY_CLASSES_ROOT\\TypeLib\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}\\1.0",
        u"DHKEY_CLASSES_ROOT\\Interface\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\AppID\\tool.exe",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software\\Classes\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        u"DHKEY_CLASSES_ROOT\\Record\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        u"DHKEY_CLASSES_ROOT\\Applications\\tool.exe\\shell\\open",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Classes\\Tool.Document.2",
        // A type of data that an installer took over, its earlier key kept as a copy.
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.txt",
        // Shell extensions: handlers and verbs on the shell's objects and on
        // Windows' own types, overlays, namespaces and browser extensions.
        u"DHKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\Tool",
        u"DHKEY_CURRENT_USER\\Software\\Classes\\Directory\\Background\\shellex\\ContextMenuHandlers\\Tool",
        u"DHKEY_CLASSES_ROOT\\Folder\\ShellEx\\DragDropHandlers\\Tool",
        u"DHKEY_CLASSES_ROOT\\Directory\\shellex\\CopyHookHandlers\\Tool",
        u"DHKEY_CLASSES_ROOT\\exefile\\shellex\\PropertySheetHandlers\\Tool",
        u"DHKEY_CLASSES_ROOT\\SystemFileAssociations\\.jpg\\shellex\\ContextMenuHandlers\\Tool",
        u"DHKEY_CLASSES_ROOT\\*\\shell\\Open with Tool\\command",
        u"DHKEY_CURRENT_USER\\Software\\Classes\\Directory\\Background\\shell\\Tool\\",
        u"DHKEY_CLASSES_ROOT\\Drive\\shell\\Tool",
        u"DHKEY_CLASSES_ROOT\\SystemFileAssociations\\image\\shell\\Tool",
        u"DHKEY_LOCAL_"
        u"MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\"
        u"   ToolOverlay",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
        u"Browser Helper Objects\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\"
        u"{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SyncRootManager\\Tool!"
        u"S-1",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
        u"{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        // Add-ins and folders of assemblies.
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Excel\\Addins\\Tool.Connect",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Outlook\\Addins\\Tool.Connect",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\.NETFramework\\AssemblyFolders\\Tool",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\.NETFramework\\v4.0."
        u"30319\\AssemblyFoldersEx\\Tool",
        // Close to a name of Windows is not the name.
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft Tools", u"DHKEY_CURRENT_USER\\Software\\Policies Tool",
        u"DHKEY_CLASSES_ROOT\\exefile2", u"DHKEY_CLASSES_ROOT\\.exe2",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Microsoft"})
    EXPECT_TRUE(ParseRegistryKeyEntry(entry)) << U8(entry);
}

TEST(RegistryEntryTest, ValueEntries) {
  struct Case {
    const char16_t* entry;
    View view;
    Root root;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?LastRun", View::Chosen, Root::CurrentUser,
       u"Software\\Vendor\\Tool", u"LastRun"},
      {u"6hkey_local_machine\\Software\\Vendor\\Tool*?", View::Bits64, Root::LocalMachine,
       u"Software\\Vendor\\Tool", u""},
      // The root ends at the first "\", the value name begins after the first "*?".
      {u"3HKEY_CURRENT_USER\\Software\\Tool*?Dir\\Sub", View::Process, Root::CurrentUser, u"Software\\Tool",
       u"Dir\\Sub"},
      {u"DHKEY_CURRENT_USER\\Software\\Tool*?a*?b", View::Chosen, Root::CurrentUser, u"Software\\Tool",
       u"a*?b"},
      {u"DHKEY_USERS\\*?Top", View::Chosen, Root::Users, u"", u"Top"},
      {u"DHKEY_LOCAL_MACHINE\\Software*?Tool", View::Chosen, Root::LocalMachine, u"Software", u"Tool"},
      // One trailing "\" of the key path is dropped.
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\\*?LastRun", View::Chosen, Root::CurrentUser,
       u"Software\\Vendor\\Tool", u"LastRun"},
      {u"3HKEY_LOCAL_MACHINE\\Software\\*?Dir\\", View::Process, Root::LocalMachine, u"Software", u"Dir\\"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRegistryValueEntry(c.entry);
    ASSERT_TRUE(parsed) << U8(c.entry);
    EXPECT_EQ(parsed->View, c.view) << U8(c.entry);
    EXPECT_EQ(parsed->Root, c.root) << U8(c.entry);
    EXPECT_EQ(parsed->Key, c.key) << U8(c.entry);
    EXPECT_EQ(parsed->Value, c.value) << U8(c.entry);
  }
}

TEST(RegistryEntryTest, UnusableValueEntries) {
  for (const char16_t* entry :
       {u"", u"D", u"6\\", u"D\\*?x",
        // No "*?": the key would be the predefined key itself.
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool", u"dHKEY_CURRENT_USER\\Software\\Tool*?x",
        u"DHKCU\\Software\\Tool*?x",
        // The first "\" stands in the value name, so the root name is wrong.
        u"DHKEY_CURRENT_USER*?a\\b",
        // A leading or doubled "\" in the key path.
        u"DHKEY_CURRENT_USER\\Software\\\\Tool*?x", u"DHKEY_CURRENT_USER\\\\*?x",
        u"DHKEY_CURRENT_USER\\\\Software*?x", u"DHKEY_CURRENT_USER\\Software\\Tool\\\\*?x"})
    EXPECT_FALSE(ParseRegistryValueEntry(entry)) << U8(entry);
}

TEST(RegistryEntryTest, AccessByViewCode) {
  struct Case {
    View view;
    bool use_64bit_view;
    uint32_t access;
  } cases[] = {{View::Chosen, false, 0xF003F},  {View::Chosen, true, 0xF013F},
               {View::Process, false, 0xF003F}, {View::Process, true, 0xF003F},
               {View::Bits64, false, 0xF013F},  {View::Bits64, true, 0xF013F}};
  for (const auto& c : cases)
    EXPECT_EQ(RegistryAccess(c.view, c.use_64bit_view), c.access) << int(c.view) << " " << c.use_64bit_view;
}

// --- Deleting keys ----------------------------------------------------------------

class RegistryRemovalTest : public SimTest {
 protected:
  // A key with values, a default value and two levels of subkeys.
  void AddTree(Root root, SimView view, const Text& key, const Text& mark = u"x") {
    sim.SetValue(root, view, key, u"", Sz(mark));
    sim.SetValue(root, view, key, u"Count", Dword(7));
    sim.SetValue(root, view, key + u"\\Sub", u"Dir", ExpandSz(u"%ProgramFiles%\\" + mark));
    sim.SetValue(root, view, key + u"\\Sub\\Deeper", u"List", Sz(mark));
    sim.AddKey(root, view, key + u"\\Empty");
  }

  std::vector<std::string> Tree(Root root, SimView view, const Text& key) {
    std::vector<std::string> lines;
    AddKeyLines(sim, root, view, key, lines);
    return lines;
  }
};

TEST_F(RegistryRemovalTest, DeletesTheKeyWithItsSubtreeAndNothingBeside) {
  AddTree(Root::CurrentUser, SimView::Bits64, kTool);
  sim.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor", u"Kept", Sz(u"v"));
  sim.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor\\Toolbox", u"Kept", Sz(u"v"));

  DeleteRegistryKey(u"Dhkey_current_user\\software\\vendor\\TOOL");

  EXPECT_FALSE(sim.HasKey(Root::CurrentUser, SimView::Bits64, kTool));
  EXPECT_EQ(sim.SubkeysOf(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor"),
            std::vector<Text>{u"Toolbox"});
  EXPECT_TRUE(sim.GetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor", u"Kept"));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

TEST_F(RegistryRemovalTest, EachViewCodeDeletesInItsView) {
  struct Case {
    const char16_t* entry;
    bool use_64bit_view;
    bool is_64bit_windows;
    bool gone64;
    bool gone32;
    uint32_t view_flag;
    bool process_is_64bit = false;  // the build for 64-bit Windows
  } cases[] = {
      {u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", true, true, true, false, 0x100},
      {u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", false, true, false, true, 0},
      {u"3HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", true, true, false, true, 0},
      {u"6HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", false, true, true, false, 0x100},
      // 32-bit Windows has one view, whatever the entry asks for.
      {u"6HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", false, false, true, true, 0x100},
      {u"3HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", true, false, true, true, 0},
      // The 64-bit build's own view is the 64-bit one.
      {u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", false, true, true, false, 0, true},
      {u"3HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool", true, true, true, false, 0, true},
  };
  for (const auto& c : cases) {
    sim = SimWindows();
    sim.is_64bit_windows = c.is_64bit_windows;
    sim.process_is_64bit = c.process_is_64bit;
    State().Use64BitView = c.use_64bit_view;
    sim.SetValue(Root::LocalMachine, SimView::Bits64, kTool, u"Bits", Sz(u"64"));
    sim.SetValue(Root::LocalMachine, SimView::Bits32, kTool + u"\\Sub", u"Bits", Sz(u"32"));

    DeleteRegistryKey(c.entry);

    EXPECT_EQ(!sim.HasKey(Root::LocalMachine, SimView::Bits64, kTool), c.gone64) << U8(c.entry);
    EXPECT_EQ(!sim.HasKey(Root::LocalMachine, SimView::Bits32, kTool), c.gone32) << U8(c.entry);
    ASSERT_FALSE(sim.registry_accesses.empty());
    // Every test, open and deletion of the entry in the same view.
    for (uint32_t access : sim.registry_accesses)
      EXPECT_EQ(access & kKeyViewFlags, c.view_flag) << U8(c.entry);
    EXPECT_TRUE(sim.HasKey(Root::LocalMachine, SimView::Bits64, u"Software\\Vendor"));
  }
}

TEST_F(RegistryRemovalTest, UnusableAndProtectedEntriesChangeNothing) {
  AddTree(Root::CurrentUser, SimView::Bits64, kTool);
  AddTree(Root::LocalMachine, SimView::Bits64, kTool);
  AddTree(Root::LocalMachine, SimView::Bits32, kTool);
  AddTree(Root::ClassesRoot, SimView::Bits64, u".abc");
  sim.SetValue(Root::LocalMachine, SimView::Bits64, u"SYSTEM\\Setup", u"x", Sz(u"y"));
  sim.SetValue(Root::LocalMachine, SimView::Bits64, u"HARDWARE\\Description", u"x", Sz(u"y"));
  sim.SetValue(Root::CurrentUser, SimView::Bits64, u"", u"Top", Sz(u"y"));
  const auto before = RegistrySnapshot(sim);

  for (const char16_t* entry :
       {u"", u"D", u"6\\", u"3HKEY_LOCAL_MACHINE\\SOFTWARE", u"DHKEY_LOCAL_MACHINE\\software",
        u"6HKEY_LOCAL_MACHINE\\Software\\", u"DHKEY_LOCAL_MACHINE\\ SYSTEM", u"DHKEY_LOCAL_MACHINE\\hardware",
        u"DHKEY_CURRENT_USER\\", u"dHKEY_CURRENT_USER\\Software\\Vendor\\Tool",
        u"XHKEY_CURRENT_USER\\Software\\Vendor\\Tool", u"DHKCU\\Software\\Vendor\\Tool",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\\\\", u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool ",
        u"DHKEY_CURRENT_USER\\Software\\\\Vendor\\Tool", u"DHKEY_CURRENT_USER\\Software\\Vendor\\Missing"})
    DeleteRegistryKey(entry);
  for (const char16_t* entry :
       {u"", u"D", u"D\\*?Top", u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\\\\*?Count",
        u"dHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?Count", u"DHKCU\\Software\\Vendor\\Tool*?Count",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?Missing",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Missing*?Count", u"DHKEY_CURRENT_USER*?Top"})
    DeleteRegistryValue(entry);

  EXPECT_EQ(RegistrySnapshot(sim), before);
  EXPECT_FALSE(sim.HasKey(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor\\Missing"));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

// A machine with keys of Windows and of other programs in every place the
// protection covers, and, when `vendor` is set, the vendor's own keys and a
// value beside and below them.
void ArrangeWindowsKeys(SimWindows& machine, bool vendor) {
  const Text user = u"S-1-5-21-7-8-9-1001";
  const Text clsid = u"CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}";
  for (SimView view : {SimView::Bits64, SimView::Bits32}) {
    machine.SetValue(Root::LocalMachine, view, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", u"Other",
                     Sz(u"other.exe"));
    machine.SetValue(Root::LocalMachine, view,
                     u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other App", u"DisplayName",
                     Sz(u"Other"));
    machine.SetValue(Root::LocalMachine, view, u"SOFTWARE\\Vendor\\Kept", u"x", Sz(u"y"));
    if (vendor) {
      machine.SetValue(Root::LocalMachine, view, u"SOFTWARE\\Vendor\\Tool\\Sub", u"x", Sz(u"y"));
      machine.SetValue(Root::LocalMachine, view,
                       u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendor Tool",
                       u"DisplayName", Sz(u"Tool"));
    }
  }
  for (const Text set : {u"CurrentControlSet", u"ControlSet001"}) {
    machine.SetValue(Root::LocalMachine, SimView::Bits64, u"SYSTEM\\" + set + u"\\Services\\Other", u"Start",
                     Dword(2));
    machine.SetValue(Root::LocalMachine, SimView::Bits64, u"SYSTEM\\" + set + u"\\Control\\Session Manager",
                     u"BootExecute", Sz(u"autocheck"));
    if (vendor)
      machine.SetValue(Root::LocalMachine, SimView::Bits64, u"SYSTEM\\" + set + u"\\Services\\VendorSvc",
                       u"Start", Dword(3));
  }
  machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"CLSID\\{Other}", u"", Sz(u"other"));
  machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"Wow6432Node\\CLSID\\{Other}", u"", Sz(u"other"));
  machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"*\\shell\\Other", u"", Sz(u"other"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Environment", u"Path", ExpandSz(u"C:\\Other"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Control Panel\\Desktop", u"Wallpaper", Sz(u""));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Classes\\.other", u"", Sz(u"other"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor", u"Kept", Sz(u"v"));
  machine.SetValue(Root::Users, SimView::Bits64, user + u"\\Software\\Other", u"x", Sz(u"y"));
  machine.SetValue(Root::Users, SimView::Bits64, user + u"_Classes\\CLSID\\{Other}", u"", Sz(u"other"));
  // Deeper keys of Windows, beside the lists that vendors register in.
  const Text explorer = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
  machine.SetValue(Root::CurrentUser, SimView::Bits64, explorer + u"\\Shell Folders", u"Desktop",
                   Sz(u"C:\\D"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, explorer + u"\\ShellIconOverlayIdentifiers\\ Other",
                   u"", Sz(u"{Other}"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Keyboard Layout\\Preload", u"1", Sz(u"00000409"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Microsoft\\Office\\Excel\\Options", u"x",
                   Sz(u"y"));
  machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Microsoft\\Office\\Excel\\Addins\\Other",
                   u"LoadBehavior", Dword(3));
  machine.SetValue(Root::LocalMachine, SimView::Bits64, u"SOFTWARE\\Microsoft\\Cryptography", u"MachineGuid",
                   Sz(u"g"));
  machine.SetValue(Root::LocalMachine, SimView::Bits64, u"SOFTWARE\\Policies\\Vendor", u"Locked", Dword(1));
  machine.SetValue(Root::LocalMachine, SimView::Bits64, u"SYSTEM\\Setup", u"SetupType", Dword(0));
  machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"exefile\\shell\\open\\command", u"",
                   Sz(u"\"%1\" %*"));
  machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"exefile\\shellex\\PropertySheetHandlers\\Other", u"",
                   Sz(u"{Other}"));
  machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"Directory\\shell\\cmd\\command", u"",
                   Sz(u"cmd.exe"));
  if (vendor) {
    machine.SetValue(Root::CurrentUser, SimView::Bits64, explorer + u"\\ShellIconOverlayIdentifiers\\ Tool",
                     u"", Sz(u"{Tool}"));
    machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Microsoft\\Office\\Excel\\Addins\\Tool",
                     u"LoadBehavior", Dword(3));
    machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"exefile\\shellex\\PropertySheetHandlers\\Tool",
                     u"", Sz(u"{Tool}"));
    machine.SetValue(Root::ClassesRoot, SimView::Bits64, u"Directory\\shell\\Tool\\command", u"",
                     Sz(u"tool.exe"));
    machine.SetValue(Root::ClassesRoot, SimView::Bits64, clsid + u"\\InprocServer32", u"", Sz(u"tool.dll"));
    machine.SetValue(Root::CurrentUser, SimView::Bits64, kTool, u"", Sz(u"tool"));
    machine.SetValue(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor", u"LastRun", Sz(u"today"));
    machine.SetValue(Root::Users, SimView::Bits64, user + u"_Classes\\" + clsid, u"", Sz(u"tool"));
  }
}

// Entries naming keys of Windows, in odd spellings and in either view, leave
// them and everything else in place; in the same run the vendor's keys and
// its registrations in Windows' lists go, also when written with a trailing
// "\", while the keys of Windows and of other programs beside them stay.
TEST_F(RegistryRemovalTest, KeysOfWindowsStayWhileTheVendorsKeysGo) {
  ArrangeWindowsKeys(sim, true);
  SimWindows expected;
  ArrangeWindowsKeys(expected, false);

  for (const char16_t* entry :
       {u"6HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\run\\",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        u"3HKEY_LOCAL_MACHINE\\ Software \\", u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\",
        u"DHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\",
        u"6HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager",
        u"6HKEY_LOCAL_MACHINE\\SYSTEM\\controlset001", u"DHKEY_CLASSES_ROOT\\CLSID\\",
        u"DHKEY_CLASSES_ROOT\\wow6432node\\clsid", u"DHKEY_CLASSES_ROOT\\*",
        u"DHKEY_CURRENT_USER\\Environment\\", u"DHKEY_CURRENT_USER\\Control Panel",
        u"DHKEY_CURRENT_USER\\Software\\Classes\\", u"DHKEY_USERS\\S-1-5-21-7-8-9-1001\\Software\\",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes\\CLSID", u"DHKEY_USERS\\S-1-5-21-7-8-9-1001",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\",
        u"DHKEY_CURRENT_USER\\Keyboard Layout\\Preload",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Excel\\Options",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Vendor", u"DHKEY_LOCAL_MACHINE\\SYSTEM\\Setup",
        u"DHKEY_CLASSES_ROOT\\exefile\\shell\\open\\command", u"DHKEY_CLASSES_ROOT\\Directory\\shell\\cmd",
        // The vendor's keys.
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool\\",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor\\Tool\\",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool",
        u"3HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendor Tool\\",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendor Tool",
        u"6HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VendorSvc\\",
        u"6HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\VendorSvc",
        u"DHKEY_CLASSES_ROOT\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}\\",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\\",
        u"DHKEY_USERS\\S-1-5-21-7-8-9-1001_Classes\\CLSID\\{0D2E74C4-3C34-4B7A-9C1E-1B3F0B2C6A11}",
        // The vendor's registrations in Windows' lists.
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
        u"ShellIconOverlayIdentifiers\\ Tool",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Excel\\Addins\\Tool\\",
        u"DHKEY_CLASSES_ROOT\\exefile\\shellex\\PropertySheetHandlers\\Tool",
        u"DHKEY_CLASSES_ROOT\\Directory\\shell\\Tool"})
    DeleteRegistryKey(entry);
  DeleteRegistryValue(u"DHKEY_CURRENT_USER\\Software\\Vendor\\*?LastRun");

  EXPECT_EQ(RegistrySnapshot(sim), RegistrySnapshot(expected));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

TEST_F(RegistryRemovalTest, AClassKeyIsReplacedByItsCopy) {
  const Text classes = u"Software\\Classes\\";
  for (bool key_present : {true, false}) {
    sim = SimWindows();
    AddTree(Root::CurrentUser, SimView::Bits32, classes + u".abc_copy", u"copy");
    sim.SetValue(Root::CurrentUser, SimView::Bits32, classes + u".abc_copy\\Sub", u"Only", Dword(1));
    if (key_present) {
      sim.SetValue(Root::CurrentUser, SimView::Bits32, classes + u".abc", u"", Sz(u"installed"));
      sim.SetValue(Root::CurrentUser, SimView::Bits32, classes + u".abc\\Installed", u"x", Sz(u"y"));
    }
    std::vector<std::string> expected;
    AddKeyLines(sim, Root::CurrentUser, SimView::Bits32, classes + u".abc_copy", expected);

    DeleteRegistryKey(u"DHKEY_CURRENT_USER\\Software\\Classes\\.abc");

    EXPECT_FALSE(sim.HasKey(Root::CurrentUser, SimView::Bits32, classes + u".abc_copy")) << key_present;
    std::vector<std::string> restored;
    AddKeyLines(sim, Root::CurrentUser, SimView::Bits32, classes + u".abc", restored);
    for (std::string& line : restored) line.replace(line.find(".abc"), 4, ".abc_copy");
    EXPECT_EQ(restored, expected) << key_present;
    EXPECT_EQ(sim.open_registry_keys, 0);
  }
}

TEST_F(RegistryRemovalTest, ACopyIsRestoredOnlyBelowSoftwareClasses) {
  AddTree(Root::ClassesRoot, SimView::Bits64, u".abc");
  AddTree(Root::ClassesRoot, SimView::Bits64, u".abc_copy");
  AddTree(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor\\Tool_copy");

  DeleteRegistryKey(u"DHKEY_CLASSES_ROOT\\.abc");
  DeleteRegistryKey(u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool");

  EXPECT_FALSE(sim.HasKey(Root::ClassesRoot, SimView::Bits64, u".abc"));
  EXPECT_TRUE(sim.HasKey(Root::ClassesRoot, SimView::Bits64, u".abc_copy\\Sub\\Deeper"));
  EXPECT_FALSE(sim.HasKey(Root::CurrentUser, SimView::Bits64, kTool));
  EXPECT_TRUE(sim.HasKey(Root::CurrentUser, SimView::Bits64, u"Software\\Vendor\\Tool_copy\\Sub"));
}

// A key that cannot be deleted keeps its copy beside it: the copy moves only
// into a free name.
TEST_F(RegistryRemovalTest, AKeyThatStaysKeepsItsCopy) {
  const Text key = u"Software\\Classes\\.abc";
  sim.SetValue(Root::LocalMachine, SimView::Bits32, key + u"\\Locked", u"x", Sz(u"installed"));
  sim.SetValue(Root::LocalMachine, SimView::Bits32, key + u"\\Free", u"x", Sz(u"installed"));
  sim.LockKey(Root::LocalMachine, SimView::Bits32, key + u"\\Locked");
  AddTree(Root::LocalMachine, SimView::Bits32, key + u"_copy", u"copy");
  const auto copy = Tree(Root::LocalMachine, SimView::Bits32, key + u"_copy");

  DeleteRegistryKey(u"DHKEY_LOCAL_MACHINE\\Software\\Classes\\.abc");

  // What could go went, leaves first; the locked subkey and its parent stay.
  EXPECT_EQ(sim.SubkeysOf(Root::LocalMachine, SimView::Bits32, key), std::vector<Text>{u"Locked"});
  EXPECT_EQ(Tree(Root::LocalMachine, SimView::Bits32, key + u"_copy"), copy);
  EXPECT_EQ(sim.open_registry_keys, 0);
}

// A machine on which writing one value fails, as when the registry runs out
// of room part way through a copy.
class ValueWriteFails : public SimWindows {
 public:
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override {
    if (name == u"Refused") return false;
    return SimWindows::WriteRegistryValue(key, name, value);
  }
};

// A copy that cannot be moved back whole is taken away again, so no half key
// passes for the real one, and the copy stays for another try.
TEST_F(RegistryRemovalTest, ACopyThatCannotBeMovedWholeStaysAsItWas) {
  ValueWriteFails machine;
  SetPlatform(&machine);
  const Text key = u"Software\\Classes\\.abc";
  machine.SetValue(Root::CurrentUser, SimView::Bits32, key, u"", Sz(u"installed"));
  machine.SetValue(Root::CurrentUser, SimView::Bits32, key + u"_copy", u"", Sz(u"earlier"));
  machine.SetValue(Root::CurrentUser, SimView::Bits32, key + u"_copy\\Sub", u"Refused", Sz(u"x"));
  std::vector<std::string> copy;
  AddKeyLines(machine, Root::CurrentUser, SimView::Bits32, key + u"_copy", copy);

  DeleteRegistryKey(u"DHKEY_CURRENT_USER\\Software\\Classes\\.abc");

  EXPECT_FALSE(machine.HasKey(Root::CurrentUser, SimView::Bits32, key));
  std::vector<std::string> left;
  AddKeyLines(machine, Root::CurrentUser, SimView::Bits32, key + u"_copy", left);
  EXPECT_EQ(left, copy);
  EXPECT_EQ(machine.open_registry_keys, 0);
  SetPlatform(&sim);
}

TEST_F(RegistryRemovalTest, WithoutAdministratorRightsTheMachineKeysStay) {
  sim.administrator = false;
  AddTree(Root::LocalMachine, SimView::Bits32, kTool);
  AddTree(Root::LocalMachine, SimView::Bits32, u"Software\\Classes\\.abc_copy");
  AddTree(Root::CurrentUser, SimView::Bits64, kTool);
  const auto machine_keys = Tree(Root::LocalMachine, SimView::Bits32, u"Software");

  DeleteRegistryKey(u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool");
  DeleteRegistryKey(u"DHKEY_LOCAL_MACHINE\\Software\\Classes\\.abc");
  DeleteRegistryValue(u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool*?Count");
  DeleteRegistryKey(u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool");

  EXPECT_EQ(Tree(Root::LocalMachine, SimView::Bits32, u"Software"), machine_keys);
  EXPECT_FALSE(sim.HasKey(Root::CurrentUser, SimView::Bits64, kTool));
  EXPECT_EQ(sim.open_registry_keys, 0);
}

// --- Deleting values ----------------------------------------------------------------

TEST_F(RegistryRemovalTest, DeletesTheNamedValueAndKeepsItsKey) {
  struct Case {
    const char16_t* entry;
    const char16_t* gone;
  } cases[] = {
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?LastRun", u"LastRun"},
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?lastrun", u"LastRun"},
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?", u""},
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?Dir\\Sub", u"Dir\\Sub"},
      {u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?Count", u"Count"},
  };
  const std::vector<Text> names = {u"", u"Count", u"Dir\\Sub", u"LastRun"};
  for (const auto& c : cases) {
    sim = SimWindows();
    for (const Text& name : names)
      sim.SetValue(Root::CurrentUser, SimView::Bits64, kTool, name,
                   name == u"Count" ? Dword(3) : Sz(u"value of " + name));
    sim.message_pumps = 0;

    DeleteRegistryValue(c.entry);

    std::vector<Text> left;
    for (const Text& name : names)
      if (name != c.gone) left.push_back(name);
    EXPECT_EQ(sim.ValuesOf(Root::CurrentUser, SimView::Bits64, kTool), left) << U8(c.entry);
    EXPECT_EQ(sim.message_pumps, 1) << U8(c.entry);
    EXPECT_EQ(sim.open_registry_keys, 0);
  }

  // The last value goes; the empty key stays.
  sim = SimWindows();
  sim.SetValue(Root::CurrentUser, SimView::Bits64, kTool, u"Only", Sz(u"x"));
  DeleteRegistryValue(u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?Only");
  EXPECT_TRUE(sim.HasKey(Root::CurrentUser, SimView::Bits64, kTool));
  EXPECT_TRUE(sim.ValuesOf(Root::CurrentUser, SimView::Bits64, kTool).empty());
}

TEST_F(RegistryRemovalTest, AValueIsDeletedInTheEntrysView) {
  sim.SetValue(Root::LocalMachine, SimView::Bits64, kTool, u"Dir", Sz(u"64"));
  sim.SetValue(Root::LocalMachine, SimView::Bits32, kTool, u"Dir", Sz(u"32"));
  State().Use64BitView = true;

  DeleteRegistryValue(u"DHKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool*?Dir");
  EXPECT_FALSE(sim.GetValue(Root::LocalMachine, SimView::Bits64, kTool, u"Dir"));
  EXPECT_EQ(sim.GetValue(Root::LocalMachine, SimView::Bits32, kTool, u"Dir"), Sz(u"32"));

  DeleteRegistryValue(u"3HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool*?Dir");
  EXPECT_FALSE(sim.GetValue(Root::LocalMachine, SimView::Bits32, kTool, u"Dir"));
  for (uint32_t access : sim.registry_accesses) EXPECT_TRUE(access == 0xF013F || access == 0xF003F) << access;
}

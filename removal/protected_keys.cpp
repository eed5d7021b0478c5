#include "removal/protected_keys.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace {

// The places the tables' paths start from. Each is reached in several
// spellings, which PlaceOf reads as one.
enum class Anchor {
  Machine,     // HKEY_LOCAL_MACHINE
  User,        // a user's hive: HKEY_CURRENT_USER, or HKEY_USERS\<SID> and HKEY_USERS\.DEFAULT
  Software,    // HKEY_LOCAL_MACHINE\SOFTWARE and a user's Software, each also below Wow6432Node
  Classes,     // HKEY_CLASSES_ROOT, Software\Classes, HKEY_USERS\<SID>_Classes, each also below Wow6432Node
  ControlSet,  // SYSTEM\CurrentControlSet, and the sets it stands for: ControlSet001, ControlSet002, ...
};

using NameTable = std::span<const TextView>;

// Windows' own keys directly in Software, beside the one key of each vendor.
constexpr TextView kWindowsSoftwareKeys[] = {
    u"AppDataLow", u"Classes", u"Clients",  u"DefaultUserEnvironment", u"Microsoft",   u"ODBC",
    u"OEM",        u"Partner", u"Policies", u"RegisteredApplications", u"Wow6432Node",
};

// Windows' own keys among the classes: the shell's objects, the lists of COM
// and the other keys of Windows, the types that start programs, scripts and
// shortcuts with their ProgIDs, and the protocols Windows handles. Types of
// data (.txt, .zip, .jpg) are not among them: an installer may take one over
// and leave Windows' key beside it as "_copy", to be put back.
constexpr TextView kWindowsClassNames[] = {
    // The shell's objects, the lists of COM, and the rest of Windows' keys.
    u"*", u"AllFilesystemObjects", u"AppID", u"Applications", u"AudioCD", u"CLSID", u"Component Categories",
    u"CompressedFolder", u"DesktopBackground", u"Directory", u"Drive", u"DVD", u"Folder", u"Installer",
    u"Interface", u"InternetShortcut", u"LibraryFolder", u"Local Settings", u"MIME", u"NetServer",
    u"NetShare", u"Network", u"Printers", u"PROTOCOLS", u"Record", u"SystemFileAssociations", u"TypeLib",
    u"Unknown", u"Wow6432Node",
    // What starts a program, a script or a shortcut, and Windows' ProgIDs for it.
    u".bat", u"batfile", u".cmd", u"cmdfile", u".com", u"comfile", u".cpl", u"cplfile", u".dll", u"dllfile",
    u".exe", u"exefile", u".hta", u"htafile", u".inf", u"inffile", u".js", u"JSFile", u".jse", u"JSEFile",
    u".library-ms", u".lnk", u"lnkfile", u".msc", u"MSCFile", u".msi", u"Msi.Package", u".msp", u"Msi.Patch",
    u".pif", u"piffile", u".ps1", u"Microsoft.PowerShellScript.1", u".reg", u"regfile", u".scr", u"scrfile",
    u".search-ms", u".sys", u"sysfile", u"txtfile", u".url", u".vbe", u"VBEFile", u".vbs", u"VBSFile",
    u".wsf", u"WSFFile", u".wsh", u"WSHFile",
    // Protocols.
    u"file", u"ftp", u"http", u"https", u"ldap", u"mailto", u"ms-settings", u"ms-windows-store", u"news",
    u"search-ms", u"tel"};

// Windows' own verbs in the verb lists of the shell's objects.
constexpr TextView kWindowsVerbs[] = {
    // Opening, finding, printing and running.
    u"cmd", u"edit", u"explore", u"find", u"open", u"opennewprocess", u"opennewtab", u"opennewwindow",
    u"pintohome", u"pintostartscreen", u"Powershell", u"print", u"printto", u"runas", u"runasuser", u"WSL",
    // Pictures and media.
    u"3D Edit", u"3D Print", u"enqueue", u"play", u"setdesktopwallpaper",
    // Encryption of drives and folders.
    u"change-passphrase", u"change-pin", u"encrypt-bde", u"encrypt-bde-elev", u"manage-bde", u"resume-bde",
    u"resume-bde-elev", u"unlock-bde", u"UpdateEncryptionSettings", u"UpdateEncryptionSettingsWork"};

struct RegistrationList {
  Anchor anchor;
  TextView path;                // below the anchor; a name "?" stands for any one name
  NameTable windows_keys = {};  // the keys Windows keeps in the list itself
};

// The keys that hold the registrations of other programs. A key directly in
// one, with everything below it, is a program's and may go, unless Windows
// keeps a key of that name there itself. Everything else below Windows' keys
// is Windows'. Run, RunOnce, Shell Extensions\Approved and
// RegisteredApplications hold values, not keys: a key below them is not a
// program's registration.
constexpr RegistrationList kRegistrationLists[] = {
    // A key for each vendor: in Software, and in the user's place for
    // programs that run with low integrity.
    {Anchor::Software, u"", kWindowsSoftwareKeys},
    {Anchor::Software, u"AppDataLow\\Software", kWindowsSoftwareKeys},
    // Programs and what Windows knows of them.
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\App Paths"},
    {Anchor::Software, u"Clients\\?"},  // browsers, mail programs, media players, ...
    // A service's key. Windows' own services stand in the same list and
    // cannot be told apart from a program's by their names.
    {Anchor::ControlSet, u"Services"},
    // File types and ProgIDs, and the lists of COM.
    {Anchor::Classes, u"", kWindowsClassNames},
    {Anchor::Classes, u"AppID"},
    {Anchor::Classes, u"Applications"},
    {Anchor::Classes, u"CLSID"},
    {Anchor::Classes, u"Interface"},
    {Anchor::Classes, u"Record"},
    {Anchor::Classes, u"TypeLib"},
    // Shell extensions: handlers and verbs of a class or of the shell's
    // objects, and the lists of Explorer.
    {Anchor::Classes, u"?\\shellex\\ColumnHandlers"},
    {Anchor::Classes, u"?\\shellex\\ContextMenuHandlers"},
    {Anchor::Classes, u"?\\shellex\\CopyHookHandlers"},
    {Anchor::Classes, u"?\\shellex\\DragDropHandlers"},
    {Anchor::Classes, u"?\\shellex\\PropertySheetHandlers"},
    {Anchor::Classes, u"Directory\\Background\\shellex\\ContextMenuHandlers"},
    {Anchor::Classes, u"SystemFileAssociations\\?\\shellex\\ContextMenuHandlers"},
    {Anchor::Classes, u"SystemFileAssociations\\?\\shellex\\PropertySheetHandlers"},
    {Anchor::Classes, u"*\\shell", kWindowsVerbs},
    {Anchor::Classes, u"AllFilesystemObjects\\shell", kWindowsVerbs},
    {Anchor::Classes, u"DesktopBackground\\shell", kWindowsVerbs},
    {Anchor::Classes, u"Directory\\shell", kWindowsVerbs},
    {Anchor::Classes, u"Directory\\Background\\shell", kWindowsVerbs},
    {Anchor::Classes, u"Drive\\shell", kWindowsVerbs},
    {Anchor::Classes, u"Folder\\shell", kWindowsVerbs},
    {Anchor::Classes, u"SystemFileAssociations\\?\\shell", kWindowsVerbs},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\SyncRootManager"},
    {Anchor::Software, u"Microsoft\\Windows\\CurrentVersion\\Explorer\\VolumeCaches"},
    // Extensions of Internet Explorer.
    {Anchor::Software, u"Microsoft\\Internet Explorer\\Extensions"},
    {Anchor::Software, u"Microsoft\\Internet Explorer\\Low Rights\\DragDrop"},
    {Anchor::Software, u"Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy"},
    // Add-ins of Office's programs, with and without a version, and the
    // folders of assemblies that development tools offer.
    {Anchor::Software, u"Microsoft\\Office\\?\\Addins"},
    {Anchor::Software, u"Microsoft\\Office\\?\\?\\Addins"},
    {Anchor::Software, u"Microsoft\\.NETFramework\\AssemblyFolders"},
    {Anchor::Software, u"Microsoft\\.NETFramework\\?\\AssemblyFoldersEx"},
};

using Names = std::span<const Text>;

// The names of a path as the test compares them: blanks around each name
// and empty names (a trailing "\") do not hide a protected key.
std::vector<Text> NamesOf(TextView path) {
  std::vector<Text> names;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(u'\\', start);
    if (end == TextView::npos) end = path.size();
    Text name = TrimControlAndBlanks(path.substr(start, end - start));
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

bool Is(const Text& name, TextView expected) { return EqualIgnoringCase(name, expected); }

bool IsAmong(const Text& name, NameTable table) {
  return std::any_of(table.begin(), table.end(), [&](TextView entry) { return Is(name, entry); });
}

bool IsControlSet(const Text& name) {
  if (Is(name, u"CurrentControlSet")) return true;
  constexpr TextView kPrefix = u"CONTROLSET";
  if (name.size() <= kPrefix.size() || !Is(name.substr(0, kPrefix.size()), kPrefix)) return false;
  return name.find_first_not_of(u"0123456789", kPrefix.size()) == Text::npos;
}

// Where a key lies: below which anchor, by which names.
struct Place {
  Anchor anchor;
  Names names;
};

// The anchor that the first names below `anchor` lead into, with the names
// that are left; nothing when they lead into none.
std::optional<Place> StepInto(Anchor anchor, Names names) {
  const Text& first = names.front();
  const Names rest = names.subspan(1);
  switch (anchor) {
    case Anchor::Machine:
      if (Is(first, u"SOFTWARE")) return Place{Anchor::Software, rest};
      if (Is(first, u"SYSTEM") && !rest.empty() && IsControlSet(rest.front()))
        return Place{Anchor::ControlSet, rest.subspan(1)};
      break;
    case Anchor::User:
      if (Is(first, u"Software")) return Place{Anchor::Software, rest};
      break;
    case Anchor::Software:
      // Wow6432Node is the 32-bit view's spelling of the same keys.
      if (Is(first, u"Wow6432Node")) return Place{Anchor::Software, rest};
      if (Is(first, u"Classes")) return Place{Anchor::Classes, rest};
      break;
    case Anchor::Classes:
      if (Is(first, u"Wow6432Node")) return Place{Anchor::Classes, rest};
      break;
    case Anchor::ControlSet:
      break;
  }
  return std::nullopt;
}

// The place of a key below the anchor nearest to it, whichever way the path
// reaches it.
Place PlaceOf(Place place) {
  while (!place.names.empty()) {
    const auto next = StepInto(place.anchor, place.names);
    if (!next) break;
    place = *next;
  }
  return place;
}

// Whether `names` are the names of `path`, a path of the tables.
bool Matches(TextView path, Names names) {
  const std::vector<Text> expected = NamesOf(path);
  if (expected.size() != names.size()) return false;
  for (size_t n = 0; n < names.size(); ++n)
    if (expected[n] != u"?" && !Is(names[n], expected[n])) return false;
  return true;
}

const RegistrationList* ListAt(Anchor anchor, Names key) {
  for (const RegistrationList& list : kRegistrationLists)
    if (list.anchor == anchor && Matches(list.path, key)) return &list;
  return nullptr;
}

// Whether the key is a program's: it, or a key above it, stands directly in
// a registration list and is none of the keys Windows keeps there.
bool IsProgramsKey(const Place& key) {
  for (size_t depth = 0; depth < key.names.size(); ++depth) {
    const RegistrationList* list = ListAt(key.anchor, key.names.first(depth));
    if (list && !IsAmong(key.names[depth], list->windows_keys)) return true;
  }
  return false;
}

}  // namespace

bool IsProtectedKey(RegistryRoot root, TextView path) {
  const std::vector<Text> names = NamesOf(path);
  Place key{Anchor::Classes, names};
  switch (root) {
    case RegistryRoot::LocalMachine:
      key.anchor = Anchor::Machine;
      break;
    case RegistryRoot::CurrentUser:
      key.anchor = Anchor::User;
      break;
    case RegistryRoot::Users:
      // The first name is a user's hive: a SID, ".DEFAULT", or "<SID>_Classes".
      if (names.empty()) return true;
      key.anchor = FoldCase(names.front()).ends_with(u"_CLASSES") ? Anchor::Classes : Anchor::User;
      key.names = key.names.subspan(1);
      break;
    case RegistryRoot::ClassesRoot:
      break;
  }
  return !IsProgramsKey(PlaceOf(key));
}

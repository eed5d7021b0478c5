// The parsers of the removal's entries: registry keys and values,
// environment entries, INI values and component files. Each record holds
// only what its entry names, and no entry gets a protected registry key or
// a variable Windows itself sets past its parser, in any spelling. The
// protected names below are this target's own list, written apart from the
// program's table.
//
// Input: the entry (every parser reads the same text).
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "removal/component_unregistration.h"
#include "removal/environment_entry.h"
#include "removal/registry_entry.h"

namespace {

// Names of a key path as the registry compares them, and conservatively so:
// case folded, blanks around a name and empty names ignored.
std::vector<Text> KeyNames(TextView path) {
  std::vector<Text> names;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find(u'\\', start), path.size());
    Text name = FoldCase(TrimControlAndBlanks(path.substr(start, end - start)));
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// Keys no entry may delete, nor any key above them; with `whole`, nor any
// key below them either.
struct MustStay {
  RegistryRoot root;
  TextView path;
  bool whole = false;
};
constexpr MustStay kMustStay[] = {
    {RegistryRoot::LocalMachine, u"HARDWARE", true},
    {RegistryRoot::LocalMachine, u"SAM", true},
    {RegistryRoot::LocalMachine, u"SECURITY", true},
    {RegistryRoot::LocalMachine, u"SYSTEM\\Setup", true},
    {RegistryRoot::LocalMachine, u"SYSTEM\\MountedDevices", true},
    {RegistryRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control", true},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Cryptography", true},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Wow6432Node\\Microsoft\\Cryptography", true},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\exefile\\shell", true},
    {RegistryRoot::ClassesRoot, u"exefile\\shell", true},
    {RegistryRoot::ClassesRoot, u"batfile", true},
    {RegistryRoot::ClassesRoot, u".exe", true},
    {RegistryRoot::CurrentUser, u"Keyboard Layout", true},
    {RegistryRoot::CurrentUser, u"Volatile Environment", true},
    {RegistryRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
     true},
    {RegistryRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
     true},
    {RegistryRoot::Users, u".DEFAULT\\Control Panel", true},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\CLSID"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\Interface"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\TypeLib"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\Directory"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\Folder"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\*"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Classes\\AppID"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Wow6432Node\\Classes\\CLSID"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"},
    {RegistryRoot::LocalMachine, u"SOFTWARE\\Policies", true},
    {RegistryRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Services"},
    {RegistryRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Enum"},
    {RegistryRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
    {RegistryRoot::LocalMachine, u"SYSTEM\\ControlSet001\\Services"},
    {RegistryRoot::LocalMachine, u"SYSTEM\\ControlSet002\\Control"},
    {RegistryRoot::LocalMachine, u"SYSTEM\\Select"},
    {RegistryRoot::ClassesRoot, u"CLSID"},
    {RegistryRoot::ClassesRoot, u"Interface"},
    {RegistryRoot::ClassesRoot, u"TypeLib"},
    {RegistryRoot::ClassesRoot, u"AppID"},
    {RegistryRoot::ClassesRoot, u"*"},
    {RegistryRoot::ClassesRoot, u"Directory"},
    {RegistryRoot::ClassesRoot, u"Folder"},
    {RegistryRoot::ClassesRoot, u"Wow6432Node\\CLSID"},
    {RegistryRoot::CurrentUser, u"Environment", true},
    {RegistryRoot::CurrentUser, u"Control Panel", true},
    {RegistryRoot::CurrentUser, u"Software\\Classes\\CLSID"},
    {RegistryRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {RegistryRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {RegistryRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {RegistryRoot::CurrentUser, u"Software\\Policies", true},
    {RegistryRoot::Users, u".DEFAULT\\Environment"},
    {RegistryRoot::Users, u".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {RegistryRoot::Users, u"S-1-5-21-1-2-3-1001\\Environment"},
    {RegistryRoot::Users, u"S-1-5-21-1-2-3-1001\\Software\\Classes\\CLSID"},
    {RegistryRoot::Users, u"S-1-5-21-1-2-3-1001_Classes\\CLSID"},
};

// Below HKEY_USERS the first name is a user's hive: any SID, or any SID's
// classes ("<SID>_Classes").
bool SameName(const Text& name, const Text& must, RegistryRoot root, size_t index) {
  if (root == RegistryRoot::Users && index == 0)
    return name.ends_with(u"_CLASSES") == must.ends_with(u"_CLASSES");
  return name == must;
}

void CheckKeyMayGo(RegistryRoot root, const Text& key, const Text& entry) {
  const std::vector<Text> names = KeyNames(key);
  Require(!names.empty(), "a predefined key itself never goes", entry);
  if (root == RegistryRoot::LocalMachine || root == RegistryRoot::Users)
    Require(names.size() >= 2, "a hive never goes", entry);
  for (const MustStay& must : kMustStay) {
    if (must.root != root) continue;
    const std::vector<Text> kept = KeyNames(must.path);
    if (names.size() > kept.size() && !must.whole) continue;
    bool meets = true;  // the key is the one that must stay, one above it, or one below a whole one
    for (size_t index = 0; index < std::min(names.size(), kept.size()) && meets; ++index)
      meets = SameName(names[index], kept[index], root, index);
    Require(!meets, "no key that must stay, nor one above it or below a whole one, goes", entry);
  }
}

void CheckRegistryEntries(const Text& entry) {
  const TextView roots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};
  const auto written_key = [&](TextView rest) {
    Require(!StartsWith(rest, u"\\") && !Contains(rest, u"\\\\") && !EndsWith(rest, u"\\"),
            "a key path has no empty name", entry);
  };
  if (const auto key = ParseRegistryKeyEntry(entry)) {
    const TextView root_name = roots[static_cast<int>(key->Root)];
    Require(Text(u"D36").find(entry[0]) != Text::npos, "the view code is D, 3 or 6", entry);
    Require(EqualIgnoringAsciiCase(TextView(entry).substr(1, root_name.size()), root_name),
            "the root is named", entry);
    const Text written = entry.substr(1 + root_name.size() + 1);
    Require(written == key->Key || written == key->Key + u"\\", "the key is the entry's path", entry);
    written_key(key->Key);
    Require(key->RestoresCopy == Contains(AsciiUpper(key->Key), u"SOFTWARE\\CLASSES\\"),
            "only a key below Software\\Classes has its copy moved back", entry);
    CheckKeyMayGo(key->Root, key->Key, entry);
  }
  if (const auto value = ParseRegistryValueEntry(entry)) {
    const TextView root_name = roots[static_cast<int>(value->Root)];
    Require(EqualIgnoringAsciiCase(TextView(entry).substr(1, root_name.size()), root_name),
            "the root is named", entry);
    const Text written = entry.substr(1 + root_name.size() + 1);
    Require(StartsWith(written, value->Key) && !Contains(value->Key, u"*?"),
            "the key is the path up to \"*?\"", entry);
    Require(EndsWith(written, u"*?" + value->Value), "the value name follows the first \"*?\"", entry);
    if (!value->Key.empty()) written_key(value->Key);
  }
}

// Variables Windows sets for itself or for every session.
constexpr TextView kWindowsVariables[] = {
    u"Path",
    u"PATHEXT",
    u"ComSpec",
    u"SystemRoot",
    u"windir",
    u"TEMP",
    u"TMP",
    u"PSModulePath",
    u"OS",
    u"USERPROFILE",
    u"APPDATA",
    u"LOCALAPPDATA",
    u"ProgramData",
    u"ProgramFiles",
    u"PUBLIC",
    u"SystemDrive",
    u"ALLUSERSPROFILE",
    u"COMPUTERNAME",
    u"USERNAME",
    u"HOMEDRIVE",
    u"HOMEPATH",
    u"ProgramW6432",
    u"ProgramFiles(x86)",
    u"CommonProgramFiles",
    u"PROCESSOR_ARCHITECTURE",
    u"NUMBER_OF_PROCESSORS",
};

void CheckEnvironmentEntry(const Text& entry) {
  const auto parsed = ParseEnvironmentEntry(entry);
  if (!parsed) return;
  Require(!parsed->Name.empty(), "a variable has a name", entry);
  const Text operation(1, entry[0]);
  if (parsed->Operation == EnvironmentOperation::Delete) {
    Require(operation == u"D" && parsed->Name == entry.substr(2), "a \"D\" entry names its variable", entry);
  } else {
    Require(entry.substr(2) == parsed->Name + u"*?" + parsed->Value, "name, \"*?\" and value", entry);
    Require(!Contains(parsed->Name, u"*?"), "the name ends at the first \"*?\"", entry);
  }
  if (parsed->Operation == EnvironmentOperation::RemoveItem) return;
  const Text name = FoldCase(TrimControlAndBlanks(parsed->Name));
  for (TextView variable : kWindowsVariables)
    Require(name != FoldCase(variable), "a variable Windows sets is neither deleted nor written", entry);
}

void CheckComponentEntries(const Text& entry) {
  const auto file = ParseComponentFileEntry(entry);
  Require(file.has_value() == !entry.empty() && (!file || file->Path == entry), "a file entry is its path",
          entry);

  const auto value = ParseIniValueEntry(entry);
  // A configuration file's values hold no line break; the parser reads one
  // as a separator, which is its own business.
  if (!value || entry.find_first_of(u"\r\n") != Text::npos) return;
  Require(!value->Key.empty(), "an INI value has a key", entry);
  for (const Text* field : {&value->File, &value->Section, &value->Key})
    Require(!Contains(*field, u"*?") && field->find_first_of(u"\r\n") == Text::npos,
            "a field holds no separator and no line break", entry);
  const Text joined = value->File + u"*?" + value->Section + u"*?" + value->Key;
  Require(entry == joined || entry == joined + u"*?", "file, section and key are the whole entry", entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const Text entry = input.Field();
  CheckRegistryEntries(entry);
  CheckEnvironmentEntry(entry);
  CheckComponentEntries(entry);
  return 0;
}

#include "removal/protected_folders.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"
#include "system/registry.h"

namespace {

// The shell's folders that are never removed, by number (CSIDL). A 32-bit
// program on 64-bit Windows gets the 32-bit Program Files here.
constexpr int kProtectedShellFolders[] = {
    0x24,                    // Windows
    0x25, 0x29,              // the system folders: System32, and SysWOW64 on 64-bit Windows
    0x26, 0x2A, 0x2B, 0x2C,  // Program Files, Program Files (x86) and their Common Files
    0x1A, 0x1C, 0x23,        // application data: the user's roaming and local, and the common one
    0x28,                    // the user's profile
    0x10, 0x19,              // Desktop, the user's and all users'
    0x05, 0x2E,              // Documents
    0x0D, 0x35,              // Music
    0x27, 0x36,              // Pictures
    0x0E, 0x37,              // Videos
    0x0B, 0x16,              // the Start Menu
    0x02, 0x17,              // its Programs folder
    0x07, 0x18,              // and its Startup folder
};
constexpr int kProfileFolder = 0x28;
constexpr int kCommonDocumentsFolder = 0x2E;

// Where Windows keeps the Program Files folders for programs of either
// bitness: the 64-bit ones are read here, in both registry views.
constexpr TextView kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr TextView kProgramFilesValues[] = {u"ProgramFilesDir", u"ProgramFilesDir (x86)", u"ProgramW6432Dir",
                                            u"CommonFilesDir",  u"CommonFilesDir (x86)",  u"CommonW6432Dir"};

std::vector<Text> ProgramFilesFromRegistry() {
  std::vector<Text> folders;
  for (uint32_t view : {kKeyWow64_64Key, kKeyWow64_32Key}) {
    const OpenedKey key =
        OpenKey({RegistryRoot::LocalMachine, kKeyReadRights | view}, Text(kCurrentVersionKey));
    if (!key) continue;
    for (TextView name : kProgramFilesValues)
      if (std::optional<RegistryValue> value = Sys().ReadRegistryValue(key.Get(), Text(name)))
        folders.push_back(ValueText(*value).value_or(Text()));
  }
  return folders;
}

// Every protected folder as the system names it; empty texts where it names
// none.
std::vector<Text> ProtectedFolderPaths() {
  std::vector<Text> folders;
  for (int csidl : kProtectedShellFolders) folders.push_back(Sys().ShellFolder(csidl).value_or(Text()));
  folders.push_back(Sys().SystemDirectory());
  for (Text& folder : ProgramFilesFromRegistry()) folders.push_back(std::move(folder));

  // Known folders without a number. Where the shell cannot look them up,
  // they lie where Windows puts them.
  const Text profile = Sys().ShellFolder(kProfileFolder).value_or(Text());
  const Text common_documents = Sys().ShellFolder(kCommonDocumentsFolder).value_or(Text());
  auto known_folder = [](const Guid& id, const Text& base, TextView below) {
    if (std::optional<Text> folder = Sys().KnownFolderPath(id)) return *folder;
    return base.empty() ? Text() : base + u"\\" + Text(below);
  };
  folders.push_back(known_folder(kUserProfilesFolderId, profile, u".."));
  folders.push_back(known_folder(kDownloadsFolderId, profile, u"Downloads"));
  folders.push_back(known_folder(kPublicFolderId, common_documents, u".."));
  folders.push_back(Sys().KnownFolderPath(kPublicDownloadsFolderId).value_or(Text()));
  return folders;
}

// "\\server\C$\..." is the drive C: of that server; when the server is this
// machine, under any of its names, it is the folder of the same name.
std::optional<PathParts> OnAdministrativeShare(const PathParts& form) {
  const Text& root = form.root;
  const size_t size = root.size();
  if (!StartsWith(root, u"\\\\") || size < 6 || root[size - 1] != u'$' || root[size - 3] != u'\\')
    return std::nullopt;
  const char16_t letter = AsciiUpper(root.substr(size - 2, 1))[0];
  if (letter < u'A' || letter > u'Z') return std::nullopt;
  return PathParts{Text{letter, u':'}, form.names};
}

}  // namespace

bool IsProtectedFolder(const Text& path) {
  const Text current = Sys().CurrentFolder();
  std::vector<PathParts> forms;
  auto add_form = [&forms](PathParts form) {
    if (std::optional<PathParts> on_drive = OnAdministrativeShare(form)) forms.push_back(*on_drive);
    forms.push_back(std::move(form));
  };
  // The folder as written and, when it exists, where its links lead: the
  // tree removal enters a link at its top. A folder that is there but
  // whose end cannot be told may lead anywhere, a drive root included.
  add_form(FullPathParts(path, current));
  if (std::optional<Text> final_path = Sys().FinalPath(LongPath(path)))
    add_form(FullPathParts(*final_path, current));
  else if (Sys().FolderExists(LongPath(path)))
    return true;

  std::vector<PathParts> protected_folders;
  for (const Text& folder : ProtectedFolderPaths()) {
    if (folder.empty()) continue;
    protected_folders.push_back(FullPathParts(folder, current));
    // A protected folder that is a link keeps what it points to as well.
    if (std::optional<Text> final_path = Sys().FinalPath(LongPath(folder)))
      protected_folders.push_back(FullPathParts(*final_path, current));
  }

  return std::any_of(forms.begin(), forms.end(), [&](const PathParts& form) {
    return form.names.empty() ||
           std::any_of(protected_folders.begin(), protected_folders.end(),
                       [&](const PathParts& folder) { return IsSameOrInside(folder, form); });
  });
}

#include "tools/uninstcheck/machine_look.h"

#include <memory>

#include "config/ini_store.h"
#include "removal/environment_removal.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"
#include "system/process_control.h"

Text FileHere(TextView path) {
  if (path.empty()) return u"";
  return Sys().FileExists(LongPath(path)) ? u"the file exists" : u"no such file";
}

Text FolderHere(TextView path) {
  if (path.empty()) return u"";
  const Text folder = LongPath(path);
  if (!Sys().FolderExists(folder)) return u"no such folder";
  const auto entries = Sys().ListFolder(LongPath(Text(path) + u"\\*.*"));
  size_t count = 0;
  if (entries)
    for (const FolderEntry& entry : *entries)
      if (entry.name != u"." && entry.name != u"..") ++count;
  return count == 0 ? u"the folder exists and is empty"
                    : u"the folder exists and holds " + DecimalText(int64_t(count)) +
                          (count == 1 ? u" entry" : u" entries");
}

Text ProgramHere(TextView path) {
  if (path.empty()) return u"";
  Text words = FileHere(path);
  const int32_t id = FindProcessByExe(Text(path));
  words += id == -1 ? u"; no program of that file name runs"
                    : u"; a program of that file name runs (process " + DecimalText(id) + u")";
  return words;
}

Text KeyHere(const RegistryPlace& place, const Text& key) {
  return KeyExists(place, key) ? u"the key exists" : u"no such key";
}

Text ValueHere(const RegistryPlace& place, const Text& key, const Text& value) {
  const OpenedKey opened = OpenKey(place, key);
  if (!opened) return u"no such key";
  return Sys().RegistryValueExists(opened.Get(), value) ? u"the value exists"
                                                        : u"the key exists, the value does not";
}

Text EnvironmentHere(const EnvironmentEntry& entry, bool use_64bit_view) {
  const bool system = UsesSystemEnvironment(entry.Scope);
  const RegistryPlace place{system ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser,
                            FullAccess(use_64bit_view)};
  const OpenedKey key = OpenKey(place, Text(EnvironmentKey(system)));
  if (!key) return u"the environment key cannot be opened";
  const auto stored = Sys().ReadRegistryValue(key.Get(), entry.Name);
  if (!stored) return u"no such variable";
  const auto text = ValueText(*stored);
  if (!text) return u"the variable is no text";
  Text words = u"the variable holds " + (u"\"" + *text + u"\"");
  if (entry.Operation == EnvironmentOperation::RemoveItem)
    words += WithoutListItem(*text, entry.Value) ? u"; the item is in it" : u"; the item is not in it";
  return words;
}

Text IniValueHere(const IniValueEntry& entry) {
  const Text path = LongPath(entry.File);
  if (!Sys().FileExists(path)) return u"no such file";
  bool readable = false;
  const IniStore store = IniStore::Open(path, &readable);
  if (!readable) return u"the file cannot be read";
  return store.ValueExists(entry.Section, entry.Key) ? u"the key exists"
                                                     : u"the file exists, the key does not";
}

bool LooksAtA32BitWindows(bool here) {
  return here && !Sys().Is64BitProcess() && !Sys().QueryWow64().value_or(false);
}

bool MachineTellsRights(TextView path) {
  return Sys().RightsOfOthers(LongPath(FullPathParts(path, Sys().CurrentFolder()).root + u"\\")).has_value();
}

std::optional<PassOver> ElevatedRefusalHere(TextView path, bool loads) {
  if (path.empty() || !MachineTellsRights(path)) return std::nullopt;
  // The file is held for the look alone.
  std::unique_ptr<HeldPlace> held;
  if (loads) return WhyAnElevatedRunWouldNotLoad(Text(path), held);
  const PlaceCheck place = CheckPlace(Text(path), false);
  if (!place.link_on_the_way.empty()) return ThroughUntrustedLink(place.link_on_the_way);
  return std::nullopt;
}

bool UntrustedLinkHere(TextView path) {
  return !path.empty() && MachineTellsRights(path) && CheckPlace(Text(path), true).end_is_untrusted_link;
}

std::optional<Text> ConfigurationChangeableHere(const Text& config) {
  if (!MachineTellsRights(config)) return std::nullopt;
  for (const Text& file : {config, ChangeExtension(config, u".exe")}) {
    if (!Sys().FileExists(LongPath(file))) continue;
    if (std::optional<Text> place = WhereOthersCouldChange(file, CheckPlace(file, true))) return place;
  }
  return std::nullopt;
}

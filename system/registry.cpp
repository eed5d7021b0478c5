#include "system/registry.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The keys a walk of subkeys has been in, by the name the system keeps for
// each: a registry link, or a name the system reads otherwise than written,
// can lead back into a key on the way, and the walk would go round for ever.
// Where the system tells no names, the walk stops at the registry's deepest
// nesting.
class VisitedKeys {
 public:
  // False when the open key was visited before, or the walk is deeper than
  // the registry nests keys.
  bool FirstVisit(RegistryKey key, size_t depth) {
    if (depth > kDeepestNesting) return false;
    const std::optional<Text> name = Sys().RegistryKeyName(key);
    return !name || names_.insert(Sys().SystemUpper(*name)).second;
  }

 private:
  static constexpr size_t kDeepestNesting = 512;
  std::set<Text> names_;
};

// A subkey name the walk can hand to Windows again: one that holds a NUL
// (which only the system's native calls can make) would be cut short there
// and name another key.
bool Nameable(const Text& name) { return !name.empty() && !HoldsNul(name); }

bool CopyTree(const RegistryPlace& place, const Text& from, const Text& to, VisitedKeys& visited,
              size_t depth) {
  const OpenedKey source = OpenKey(place, from);
  if (!source || !visited.FirstVisit(source.Get(), depth)) return false;
  const OpenedKey target(Sys().CreateRegistryKey(place.root, to, place.access));
  if (!target) return false;
  const auto values = Sys().RegistryValueNames(source.Get());
  const auto subkeys = Sys().RegistrySubkeyNames(source.Get());
  if (!values || !subkeys) return false;
  for (const Text& name : *values) {
    const auto value = Sys().ReadRegistryValue(source.Get(), name);
    if (!value || !Sys().WriteRegistryValue(target.Get(), name, *value)) return false;
  }
  for (const Text& name : *subkeys)
    if (!Nameable(name) || !CopyTree(place, from + u"\\" + name, to + u"\\" + name, visited, depth + 1))
      return false;
  return true;
}

bool DeleteTree(const RegistryPlace& place, const Text& path, VisitedKeys& visited, size_t depth) {
  std::optional<std::vector<Text>> subkeys;
  {
    const OpenedKey key = OpenKey(place, path);
    if (!key || !visited.FirstVisit(key.Get(), depth)) return false;
    subkeys = Sys().RegistrySubkeyNames(key.Get());
  }
  if (!subkeys) return false;
  // Windows deletes only keys without subkeys: the leaves go first. The
  // names are listed before any deletion, so the listing is not disturbed.
  // A subkey that cannot be named stays, and so does its key.
  for (const Text& name : *subkeys)
    if (Nameable(name)) DeleteTree(place, path + u"\\" + name, visited, depth + 1);
  return Sys().RemoveRegistryKey(place.root, path, place.access);
}

}  // namespace

bool KeyExists(const RegistryPlace& place, const Text& path) {
  return bool(
      OpenedKey(Sys().OpenRegistryKey(place.root, path, kKeyReadRights | (place.access & kKeyViewFlags))));
}

OpenedKey OpenKey(const RegistryPlace& place, const Text& path) {
  return OpenedKey(Sys().OpenRegistryKey(place.root, path, place.access));
}

bool DeleteKey(const RegistryPlace& place, const Text& path) {
  VisitedKeys visited;
  return DeleteTree(place, path, visited, 0);
}

bool MoveKey(const RegistryPlace& place, const Text& from, const Text& to) {
  if (!KeyExists(place, from) || KeyExists(place, to)) return false;
  VisitedKeys visited;
  if (!CopyTree(place, from, to, visited, 0)) {
    // A half-made copy would pass for the real key: take it away again and
    // keep the source as it was.
    DeleteKey(place, to);
    return false;
  }
  return DeleteKey(place, from);
}

RegistryValue TextValue(uint32_t type, TextView text) {
  RegistryValue value{type, {}};
  value.data.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    value.data.push_back(char(c & 0xFF));
    value.data.push_back(char(c >> 8));
  }
  value.data.append(2, '\0');
  return value;
}

std::optional<Text> ValueText(const RegistryValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) return std::nullopt;
  Text text;
  for (size_t at = 0; at + 1 < value.data.size(); at += 2) {
    const auto c = char16_t(uint8_t(value.data[at]) | (uint8_t(value.data[at + 1]) << 8));
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

TextView RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::CurrentUser:
      return u"HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
      return u"HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
      return u"HKEY_USERS";
    case RegistryRoot::ClassesRoot:
      break;
  }
  return u"HKEY_CLASSES_ROOT";
}

std::optional<RegistryRoot> RegistryRootNamed(TextView name) {
  const Text upper = AsciiUpper(name);
  if (upper == u"HKEY_CURRENT_USER") return RegistryRoot::CurrentUser;
  if (upper == u"HKEY_LOCAL_MACHINE") return RegistryRoot::LocalMachine;
  if (upper == u"HKEY_USERS") return RegistryRoot::Users;
  if (upper == u"HKEY_CLASSES_ROOT") return RegistryRoot::ClassesRoot;
  return std::nullopt;
}

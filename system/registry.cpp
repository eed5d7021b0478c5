#include "system/registry.h"

#include <string>
#include <vector>

namespace {

bool CopyTree(const RegistryPlace& place, const Text& from, const Text& to) {
  const OpenedKey source = OpenKey(place, from);
  const OpenedKey target(Sys().CreateRegistryKey(place.root, to, place.access));
  if (!source || !target) return false;
  const auto values = Sys().RegistryValueNames(source.Get());
  const auto subkeys = Sys().RegistrySubkeyNames(source.Get());
  if (!values || !subkeys) return false;
  for (const Text& name : *values) {
    const auto value = Sys().ReadRegistryValue(source.Get(), name);
    if (!value || !Sys().WriteRegistryValue(target.Get(), name, *value)) return false;
  }
  for (const Text& name : *subkeys)
    if (!CopyTree(place, from + u"\\" + name, to + u"\\" + name)) return false;
  return true;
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
  std::optional<std::vector<Text>> subkeys;
  {
    const OpenedKey key = OpenKey(place, path);
    if (!key) return false;
    subkeys = Sys().RegistrySubkeyNames(key.Get());
  }
  if (!subkeys) return false;
  // Windows deletes only keys without subkeys: the leaves go first. The
  // names are listed before any deletion, so the listing is not disturbed.
  for (const Text& name : *subkeys) DeleteKey(place, path + u"\\" + name);
  return Sys().RemoveRegistryKey(place.root, path, place.access);
}

bool MoveKey(const RegistryPlace& place, const Text& from, const Text& to) {
  if (!KeyExists(place, from) || KeyExists(place, to)) return false;
  if (!CopyTree(place, from, to)) {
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

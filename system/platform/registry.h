// The registry: keys in their views and their typed values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/text.h"

// Predefined registry keys the program works under.
enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// Registry access values and view flags, with the values Windows uses.
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyWow64_64Key = 0x100;
constexpr uint32_t kKeyWow64_32Key = 0x200;
constexpr uint32_t kKeyViewFlags = kKeyWow64_64Key | kKeyWow64_32Key;
// What an existence test asks for: STANDARD_RIGHTS_READ, KEY_QUERY_VALUE and
// KEY_ENUMERATE_SUB_KEYS.
constexpr uint32_t kKeyReadRights = 0x20009;

// Registry value types, with the values Windows uses.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// A registry value as stored: its type and its bytes.
struct RegistryValue {
  uint32_t type = 0;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// An open registry key handed out by the platform; 0 stands for none. Give
// every key back with CloseRegistryKey.
using RegistryKey = uint64_t;

namespace platform {

// Keys are named by a path below a predefined key; the view flag in
// `access` picks the registry view, as in RegOpenKeyExW.
class Registry {
 public:
  virtual ~Registry() = default;

  // Opens an existing key with `access`; 0 when it is missing or the access
  // is refused. Creates nothing.
  virtual RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) = 0;
  // Opens a key, creating it and its missing parents; 0 when refused.
  virtual RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) = 0;
  virtual void CloseRegistryKey(RegistryKey key) = 0;
  // Deletes one key that has no subkeys, in the view of `access` where the
  // system can delete in a chosen view (RegDeleteKeyExW); false when refused.
  virtual bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) = 0;
  // The names of the subkeys or of the values of an open key; nullopt when
  // they cannot be listed.
  virtual std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) = 0;
  virtual std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) = 0;
  // The name the system keeps for the open key, the same however it was
  // reached (a registry link, another view's path); nullopt when it cannot
  // tell.
  virtual std::optional<Text> RegistryKeyName(RegistryKey key) = 0;
  // Values of an open key; the empty name is the key's default value.
  virtual bool RegistryValueExists(RegistryKey key, const Text& name) = 0;
  virtual std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) = 0;
  // Creates or replaces a value; false when refused.
  virtual bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) = 0;
  virtual bool RemoveRegistryValue(RegistryKey key, const Text& name) = 0;
};

}  // namespace platform

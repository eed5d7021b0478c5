// The registry as the removal handlers use it: keys opened for one entry and
// closed again on every path out, whole trees deleted or moved, text values.
// Every operation works relative to one predefined key and with one access
// value, so all the steps for one entry happen in the same view.
#pragma once

#include <optional>
#include <utility>

#include "system/platform.h"
#include "system/text.h"

// An open key, closed when its owner goes.
class OpenedKey {
 public:
  explicit OpenedKey(RegistryKey key) : key_(key) {}
  ~OpenedKey() {
    if (key_ != 0) Sys().CloseRegistryKey(key_);
  }
  OpenedKey(OpenedKey&& other) noexcept : key_(std::exchange(other.key_, 0)) {}
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  OpenedKey& operator=(OpenedKey&&) = delete;

  RegistryKey Get() const { return key_; }
  explicit operator bool() const { return key_ != 0; }

 private:
  RegistryKey key_;
};

// One predefined key in one view, with the access value for changes.
struct RegistryPlace {
  RegistryRoot root;
  uint32_t access;
};

// KEY_ALL_ACCESS, in the 64-bit view when `use_64bit_view` is set and in the
// process's default view otherwise.
constexpr uint32_t FullAccess(bool use_64bit_view) {
  return use_64bit_view ? kKeyAllAccess | kKeyWow64_64Key : kKeyAllAccess;
}

// True when the key can be opened for reading in the place's view.
bool KeyExists(const RegistryPlace& place, const Text& path);
// Opens an existing key with the place's access; never creates one.
OpenedKey OpenKey(const RegistryPlace& place, const Text& path);
// Deletes the key with all its subkeys and values, each subkey before its
// parent. False when anything stayed.
bool DeleteKey(const RegistryPlace& place, const Text& path);
// Only when `from` exists and `to` does not: creates `to`, copies every
// value and subkey of `from` into it, then deletes `from` with its subtree.
// False when it did nothing or failed part way.
bool MoveKey(const RegistryPlace& place, const Text& from, const Text& to);

// A text value as Windows stores it: UTF-16 with a closing NUL.
RegistryValue TextValue(uint32_t type, TextView text);
// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL; nullopt
// for a value of any other type.
std::optional<Text> ValueText(const RegistryValue& value);

// The long name of a predefined key: "HKEY_CURRENT_USER", ...
TextView RegistryRootName(RegistryRoot root);
// The predefined key of one of the four long names, in any case; nothing
// for any other name (the short forms HKCU, HKLM included).
std::optional<RegistryRoot> RegistryRootNamed(TextView name);

// The registry on Windows. Open keys leave this layer as plain numbers, like
// process handles; the core's OpenedKey closes every one it is handed.
#include <string>
#include <vector>

#include "system/win32/look_up.h"
#include "system/win32/wide_text.h"
#include "system/win32/win32_platform.h"

using win32::FromWide;
using win32::LookUp;
using win32::ToWide;

namespace {

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users:
      break;
  }
  return HKEY_USERS;
}

HKEY ToKey(RegistryKey key) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(key)); }

RegistryKey FromKey(HKEY key) { return static_cast<RegistryKey>(reinterpret_cast<uintptr_t>(key)); }

// Windows XP (32-bit) lacks RegDeleteKeyExW; there RegDeleteKeyW deletes in
// the process's own view, the only one that system has.
using DeleteKeyExFunction = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// The registry functions return their error instead of leaving it where
// GetLastError finds it; it is put there, so that a failure reads the same
// way for every operation.
bool Succeeded(LONG status) {
  if (status == ERROR_SUCCESS) return true;
  SetLastError(static_cast<DWORD>(status));
  return false;
}

enum class Listing { Subkeys, Values };

std::optional<std::vector<Text>> Names(HKEY key, Listing listing) {
  const bool subkeys = listing == Listing::Subkeys;
  DWORD count = 0;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, subkeys ? &count : nullptr,
                       subkeys ? &longest : nullptr, nullptr, subkeys ? nullptr : &count,
                       subkeys ? nullptr : &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<Text> names;
  names.reserve(count);
  std::wstring buffer(longest + 1, L'\0');
  DWORD index = 0;
  for (;;) {
    auto length = static_cast<DWORD>(buffer.size());
    const LONG status =
        subkeys ? RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
                : RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return names;
    // A name added since the size was asked for: the same index again.
    if (status == ERROR_MORE_DATA) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != ERROR_SUCCESS) return std::nullopt;
    names.push_back(FromWide(buffer.data(), length));
    ++index;
  }
}

}  // namespace

RegistryKey Win32Platform::OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  HKEY key = nullptr;
  if (!Succeeded(RegOpenKeyExW(RootKey(root), ToWide(path).c_str(), 0, access, &key))) return 0;
  return FromKey(key);
}

RegistryKey Win32Platform::CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  HKEY key = nullptr;
  if (!Succeeded(RegCreateKeyExW(RootKey(root), ToWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 access, nullptr, &key, nullptr)))
    return 0;
  return FromKey(key);
}

void Win32Platform::CloseRegistryKey(RegistryKey key) { RegCloseKey(ToKey(key)); }

bool Win32Platform::RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  static const auto delete_key_ex = LookUp<DeleteKeyExFunction>(L"advapi32.dll", "RegDeleteKeyExW");
  const std::wstring name = ToWide(path);
  if (delete_key_ex != nullptr)
    return Succeeded(delete_key_ex(RootKey(root), name.c_str(), access & kKeyViewFlags, 0));
  return Succeeded(RegDeleteKeyW(RootKey(root), name.c_str()));
}

std::optional<std::vector<Text>> Win32Platform::RegistrySubkeyNames(RegistryKey key) {
  return Names(ToKey(key), Listing::Subkeys);
}

std::optional<Text> Win32Platform::RegistryKeyName(RegistryKey key) {
  // KeyNameInformation: "\REGISTRY\MACHINE\SOFTWARE\..." as the system keeps
  // it, after links and views. NtQueryKey is looked up: it has no import
  // library entry the release may use.
  using QueryKeyFunction = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  static const auto query_key = win32::LookUp<QueryKeyFunction>(L"ntdll", "NtQueryKey");
  if (query_key == nullptr) return std::nullopt;
  constexpr int kKeyNameInformation = 3;
  std::vector<uint32_t> buffer(16384);
  ULONG size = 0;
  if (query_key(ToKey(key), kKeyNameInformation, buffer.data(), ULONG(buffer.size() * sizeof(uint32_t)),
                &size) < 0)
    return std::nullopt;
  // KEY_NAME_INFORMATION: the length in bytes, then the name.
  const uint32_t length = buffer[0];
  if (length > (buffer.size() - 1) * sizeof(uint32_t)) return std::nullopt;
  return win32::FromWide(reinterpret_cast<const wchar_t*>(buffer.data() + 1), length / sizeof(wchar_t));
}

std::optional<std::vector<Text>> Win32Platform::RegistryValueNames(RegistryKey key) {
  return Names(ToKey(key), Listing::Values);
}

bool Win32Platform::RegistryValueExists(RegistryKey key, const Text& name) {
  return Succeeded(RegQueryValueExW(ToKey(key), ToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr));
}

std::optional<RegistryValue> Win32Platform::ReadRegistryValue(RegistryKey key, const Text& name) {
  const std::wstring value_name = ToWide(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(ToKey(key), value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  RegistryValue value;
  for (;;) {
    value.data.resize(size);
    const LONG status = RegQueryValueExW(ToKey(key), value_name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(value.data.data()), &size);
    // The value grew since its size was asked for.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    value.type = type;
    return value;
  }
}

bool Win32Platform::WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) {
  return Succeeded(RegSetValueExW(ToKey(key), ToWide(name).c_str(), 0, value.type,
                                  reinterpret_cast<const BYTE*>(value.data.data()),
                                  static_cast<DWORD>(value.data.size())));
}

bool Win32Platform::RemoveRegistryValue(RegistryKey key, const Text& name) {
  return Succeeded(RegDeleteValueW(ToKey(key), ToWide(name).c_str()));
}

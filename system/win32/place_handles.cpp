#include "system/win32/place_handles.h"
// After windows.h, which it needs.
#include <winternl.h>

#include <cstdint>
#include <vector>

#include "system/win32/look_up.h"
#include "system/win32/wide_text.h"

namespace win32 {

namespace {

// The attributes a program may set on a file or folder.
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The name the system keeps for the open object, in the DOS form that Wine
// gives it ("\??\C:\..."), as "\\?\C:\..."; nullopt for a device path
// ("\Device\HarddiskVolume3\..."), which Windows gives and which names no
// drive.
std::optional<Text> DosObjectName(HANDLE handle) {
  using QueryObjectFunction = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  static const auto query_object = LookUp<QueryObjectFunction>(L"ntdll", "NtQueryObject");
  if (query_object == nullptr) return std::nullopt;
  // The name's counted text and the longest path after it; aligned for the
  // pointer in front.
  std::vector<uint64_t> buffer((sizeof(UNICODE_STRING) + 32768 * sizeof(wchar_t)) / sizeof(uint64_t));
  ULONG size = 0;
  const NTSTATUS status = query_object(handle, ObjectNameInformation, buffer.data(),
                                       static_cast<ULONG>(buffer.size() * sizeof(uint64_t)), &size);
  if (status < 0) return std::nullopt;
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
  if (name->Buffer == nullptr) return std::nullopt;
  const Text text = FromWide(name->Buffer, name->Length / sizeof(wchar_t));
  if (!StartsWith(text, u"\\??\\")) return std::nullopt;
  return u"\\\\?\\" + text.substr(4);
}

}  // namespace

// GetFinalPathNameByHandleW, which older Windows lacks. Wine's gives up on
// a path longer than MAX_PATH; the name it builds its answer from does not.
std::optional<Text> FinalPathOf(HANDLE handle) {
  using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const auto final_path_of = LookUp<FinalPathFunction>(L"kernel32", "GetFinalPathNameByHandleW");
  if (final_path_of == nullptr) return std::nullopt;
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  // Each call costs (under Wine about half of what deleting the file does):
  // most paths fit this buffer, and only a longer one is asked for again, with
  // the size the first call named.
  std::wstring buffer(MAX_PATH + 8, L'\0');
  DWORD length = final_path_of(handle, buffer.data(), static_cast<DWORD>(buffer.size()), kFlags);
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = final_path_of(handle, buffer.data(), static_cast<DWORD>(buffer.size()), kFlags);
    if (length >= buffer.size()) return std::nullopt;
  }
  if (length == 0) return DosObjectName(handle);
  return FromWide(buffer.data(), length);
}

bool SameName(const Text& a, const Text& b) {
  const std::wstring wide_a = win32::ToWideUnits(a);
  const std::wstring wide_b = win32::ToWideUnits(b);
  return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

bool DeleteThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool ClearReadOnlyThrough(HANDLE handle) {
  // Not GetFileInformationByHandle, which under Wine costs several deletions
  // (it asks for the volume too).
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
  // Times of 0 leave the times as they are.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
  basic.FileAttributes = basic.FileAttributes & kSettableAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

std::optional<FileIdentity> IdentityThrough(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  const uint64_t number = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  if (number == 0) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, number};
}

}  // namespace win32

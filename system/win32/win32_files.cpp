// Files and folders on real Windows, and Windows' own folders.
#include "system/win32/win32_platform.h"
// After windows.h, which they need.
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "system/win32/handles.h"
#include "system/win32/look_up.h"
#include "system/win32/place_handles.h"
#include "system/win32/wide_text.h"

using win32::FinalPathOf;
using win32::FromWide;
using win32::FromWideBuffer;
using win32::IdentityThrough;
using win32::kShareAll;
using win32::LookUp;
using win32::ToWide;

namespace {

// The buffer size the folder queries use, in characters.
constexpr DWORD kFolderBufferSize = 260;

DWORD Attributes(const Text& path) { return GetFileAttributesW(ToWide(path).c_str()); }

}  // namespace

// --- Files and folders -------------------------------------------------------

bool Win32Platform::FileExists(const Text& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::FolderExists(const Text& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> Win32Platform::ReadWholeFile(const Text& path) {
  // Other programs may hold the file open for writing or deletion; reading
  // must not fail because of that.
  win32::KernelHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;

  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 &&
      static_cast<unsigned long long>(size.QuadPart) < content.max_size()) {
    content.reserve(static_cast<size_t>(size.QuadPart));
  }
  // Read until the end rather than trusting the size: the file may change
  // while it is read.
  std::string chunk(size_t{64} * 1024, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
      return std::nullopt;
    }
    if (read == 0) break;
    content.append(chunk.data(), read);
  }
  return content;
}

bool Win32Platform::RemoveFile(const Text& path) { return ::DeleteFileW(ToWide(path).c_str()) != FALSE; }

std::optional<uint32_t> Win32Platform::ReadAttributes(const Text& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

bool Win32Platform::RenameFile(const Text& path, const Text& new_name) {
  // Windows takes "/" for "\\" in a path, except in the long-path form.
  const size_t slash = StartsWith(path, u"\\\\?\\") ? path.rfind(u'\\') : path.find_last_of(u"\\/");
  if (slash == Text::npos) return false;
  const Text target = path.substr(0, slash + 1) + new_name;
  // No MOVEFILE_REPLACE_EXISTING: what stands at the new name stays.
  return ::MoveFileExW(ToWide(path).c_str(), ToWide(target).c_str(), 0) != FALSE;
}

bool Win32Platform::WriteAttributes(const Text& path, uint32_t attributes) {
  return ::SetFileAttributesW(ToWide(path).c_str(), attributes) != FALSE;
}

bool Win32Platform::RemoveFolder(const Text& path) {
  return ::RemoveDirectoryW(ToWide(path).c_str()) != FALSE;
}

bool Win32Platform::DeleteAtNextRestart(const Text& path) {
  return ::MoveFileExW(ToWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

std::optional<std::vector<FolderEntry>> Win32Platform::ListFolder(const Text& pattern) {
  WIN32_FIND_DATAW found{};
  const win32::FindHandle search(FindFirstFileW(ToWide(pattern).c_str(), &found));
  if (!search) return std::nullopt;
  std::vector<FolderEntry> entries;
  do {
    entries.push_back({FromWide(found.cFileName), found.dwFileAttributes});
  } while (FindNextFileW(search.Get(), &found));
  return entries;
}

std::optional<Text> Win32Platform::ShortPathName(const Text& path) {
  const std::wstring wide_path = ToWide(path);
  const DWORD size = GetShortPathNameW(wide_path.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetShortPathNameW(wide_path.c_str(), buffer.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  return FromWide(buffer.data(), length);
}

Text Win32Platform::CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return Text();
  std::wstring buffer(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return Text();
  return FromWide(buffer.data(), length);
}

bool Win32Platform::SetCurrentFolder(const Text& path) {
  return SetCurrentDirectoryW(ToWide(path).c_str()) != FALSE;
}

std::optional<Text> Win32Platform::FinalPath(const Text& path) {
  // No access asked for: the handle only names the file or folder, and
  // opens even where reading it is not allowed. The name is the one the
  // checked acts compare with, so that a path longer than MAX_PATH (which
  // Wine names only through the object's own name) is told too.
  const win32::KernelHandle opened(CreateFileW(ToWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened) return std::nullopt;
  return FinalPathOf(opened.Get());
}

std::optional<FileIdentity> Win32Platform::FileIdentityOf(const Text& path) {
  const win32::KernelHandle file(CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  return IdentityThrough(file.Get());
}

// --- Windows' own folders ----------------------------------------------------

Text Win32Platform::TempPath() {
  wchar_t buffer[kFolderBufferSize] = {};
  GetTempPathW(kFolderBufferSize, buffer);
  return FromWideBuffer(buffer, kFolderBufferSize);
}

Text Win32Platform::SystemDirectory() {
  wchar_t buffer[kFolderBufferSize] = {};
  GetSystemDirectoryW(buffer, kFolderBufferSize);
  return FromWideBuffer(buffer, kFolderBufferSize);
}

Text Win32Platform::SystemWindowsDirectory() {
  wchar_t buffer[kFolderBufferSize] = {};
  GetSystemWindowsDirectoryW(buffer, kFolderBufferSize);
  return win32::FromWideBuffer(buffer, kFolderBufferSize);
}

std::optional<Text> Win32Platform::ShellFolder(int csidl) {
  PIDLIST_ABSOLUTE raw_list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &raw_list)) || raw_list == nullptr) {
    return std::nullopt;
  }
  const win32::ItemList list(raw_list);
  // SHGetPathFromIDListW writes at most MAX_PATH characters.
  wchar_t buffer[kFolderBufferSize] = {};
  if (!SHGetPathFromIDListW(list.get(), buffer)) return std::nullopt;
  return FromWideBuffer(buffer, kFolderBufferSize);
}

std::optional<Text> Win32Platform::KnownFolderPath(const Guid& id) {
  using KnownFolderFunction = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
  const auto known_folder_path = LookUp<KnownFolderFunction>(L"shell32", "SHGetKnownFolderPath");
  if (known_folder_path == nullptr) return std::nullopt;
  GUID folder_id{id.data1, id.data2, id.data3, {}};
  std::copy(std::begin(id.data4), std::end(id.data4), std::begin(folder_id.Data4));
  PWSTR raw_path = nullptr;
  const HRESULT result = known_folder_path(folder_id, 0, nullptr, &raw_path);
  // The shell hands out the text to free even when the call fails.
  const std::unique_ptr<wchar_t, win32::CoTaskMemFreeDeleter> path(raw_path);
  if (FAILED(result) || !path) return std::nullopt;
  return FromWide(path.get());
}

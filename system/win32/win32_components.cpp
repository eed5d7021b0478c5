// Fonts, type libraries, whole-file writes and replaced file content on real
// Windows.

#include "system/win32/win32_platform.h"
// After windows.h, which it needs.
#include <oleauto.h>

#include <climits>
#include <cstring>

#include "system/win32/handles.h"
#include "system/win32/new_file.h"
#include "system/win32/wide_text.h"

using win32::ToWide;
using win32::WriteNewFile;

namespace {

// A loaded type library, released when it goes out of scope.
class TypeLibrary {
 public:
  explicit TypeLibrary(ITypeLib* library) : library_(library) {}
  ~TypeLibrary() {
    if (library_ != nullptr) library_->Release();
  }
  TypeLibrary(const TypeLibrary&) = delete;
  TypeLibrary& operator=(const TypeLibrary&) = delete;
  ITypeLib* Get() const { return library_; }

 private:
  ITypeLib* library_;
};

// The attributes a type library hands out, handed back when done.
class LibraryAttributes {
 public:
  LibraryAttributes(ITypeLib* library, TLIBATTR* attributes) : library_(library), attributes_(attributes) {}
  ~LibraryAttributes() {
    if (attributes_ != nullptr) library_->ReleaseTLibAttr(attributes_);
  }
  LibraryAttributes(const LibraryAttributes&) = delete;
  LibraryAttributes& operator=(const LibraryAttributes&) = delete;
  const TLIBATTR* Get() const { return attributes_; }

 private:
  ITypeLib* library_;
  TLIBATTR* attributes_;
};

Guid FromWindowsGuid(const GUID& guid) {
  Guid out;
  out.data1 = guid.Data1;
  out.data2 = guid.Data2;
  out.data3 = guid.Data3;
  std::memcpy(out.data4, guid.Data4, sizeof out.data4);
  return out;
}

GUID ToWindowsGuid(const Guid& guid) {
  GUID out{};
  out.Data1 = guid.data1;
  out.Data2 = guid.data2;
  out.Data3 = guid.data3;
  std::memcpy(out.Data4, guid.data4, sizeof out.Data4);
  return out;
}

// Refusals of ReplaceFileW that a plain move mends: the file was moved away
// already and the new content must take its place, or the file system does
// not replace files. Any other refusal (access, sharing, the access list
// that cannot be carried over) leaves the file alone.
bool MoveMends(DWORD error) {
  return error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

}  // namespace

int Win32Platform::LoadFontFile(const Text& path) { return AddFontResourceW(ToWide(path).c_str()); }

bool Win32Platform::UnloadFontFile(const Text& path) {
  return ::RemoveFontResourceW(ToWide(path).c_str()) != FALSE;
}

std::optional<TypeLibraryIdentity> Win32Platform::ReadTypeLibraryAttributes(const Text& path) {
  // LoadTypeLib itself, given a bare file name, would register the library
  // it loads; reading a library to unregister it must never register one.
  ITypeLib* loaded = nullptr;
  if (FAILED(::LoadTypeLibEx(ToWide(path).c_str(), REGKIND_NONE, &loaded)) || loaded == nullptr)
    return std::nullopt;
  const TypeLibrary library(loaded);

  TLIBATTR* raw_attributes = nullptr;
  if (FAILED(library.Get()->GetLibAttr(&raw_attributes)) || raw_attributes == nullptr) return std::nullopt;
  const LibraryAttributes attributes(library.Get(), raw_attributes);

  TypeLibraryIdentity identity;
  identity.guid = FromWindowsGuid(attributes.Get()->guid);
  identity.major = attributes.Get()->wMajorVerNum;
  identity.minor = attributes.Get()->wMinorVerNum;
  identity.lcid = attributes.Get()->lcid;
  identity.syskind = static_cast<uint32_t>(attributes.Get()->syskind);
  return identity;
}

bool Win32Platform::UnregisterTypeLibrary(const TypeLibraryIdentity& identity) {
  const GUID guid = ToWindowsGuid(identity.guid);
  return SUCCEEDED(::UnRegisterTypeLib(guid, identity.major, identity.minor, identity.lcid,
                                       static_cast<SYSKIND>(identity.syskind)));
}

bool Win32Platform::WriteWholeFile(const Text& path, const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(MAXDWORD)) return false;
  // Windows refuses to open a read-only file for writing; Wine does not when
  // it runs as root. A file its owner marked read-only is never rewritten.
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  // Opened without sharing, so that nobody reads a half-written file; an
  // existing file keeps its attributes (a hidden INI file stays hidden).
  win32::KernelHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const auto size = static_cast<DWORD>(bytes.size());
  if (size > 0 && (!::WriteFile(file.Get(), bytes.data(), size, &written, nullptr) || written != size))
    return false;
  return ::SetEndOfFile(file.Get()) != FALSE;
}

bool Win32Platform::ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) {
  const std::wstring target = ToWide(path);
  const std::wstring staged = ToWide(temporary);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  if (!WriteNewFile(staged, bytes)) return false;
  bool replaced = ::ReplaceFileW(target.c_str(), staged.c_str(), nullptr, 0, nullptr, nullptr) != FALSE;
  if (!replaced && MoveMends(GetLastError()))
    replaced = ::MoveFileExW(staged.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  if (!replaced) {
    // The file is still there as it was; were it gone, the temporary file
    // would hold all that is left of it and must stay.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(staged.c_str());
    return false;
  }
  // Windows' ReplaceFileW carries the attributes over (a hidden file stays
  // hidden); Wine's, and the move, leave the new file's own.
  ::SetFileAttributesW(target.c_str(), attributes);
  return true;
}

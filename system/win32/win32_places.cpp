// Places an elevated run acts through, on real Windows: what stands at a
// path with a link at its end not followed, who besides the trusted
// principals may change a file or folder, and removal, reading and rewriting
// through a handle whose final path was confirmed first, so that what is
// acted on is the object whose place was checked, whatever was swapped in
// meanwhile.
#include "system/win32/win32_platform.h"
// After windows.h, which it needs.
#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "system/win32/handles.h"
#include "system/win32/look_up.h"
#include "system/win32/place_handles.h"
#include "system/win32/token_user.h"
#include "system/win32/wide_text.h"

using win32::ClearReadOnlyThrough;
using win32::DeleteThrough;
using win32::FinalPathOf;
using win32::FromWide;
using win32::kOpenItself;
using win32::kShareAll;
using win32::LookUp;
using win32::ProcessUser;
using win32::SameName;
using win32::SidOf;
using win32::ToWide;

namespace {

// The path without its long-path or device prefix: "\\?\C:\x" and "\\.\C:\x"
// as "C:\x", "\\?\UNC\server\x" as "\\server\x".
Text WithoutPrefix(const Text& path) {
  if (StartsWith(path, u"\\\\?\\UNC\\")) return u"\\\\" + path.substr(8);
  if (StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\")) return path.substr(4);
  return path;
}

// A drive ("C:", "C:\") or a share ("\\server\share", with or without its
// "\"), in any of the prefixed forms too; nullopt for any other path. It
// comes back with its "\", as Windows names a root folder.
std::optional<Text> RootFolder(const Text& path) {
  Text plain = WithoutPrefix(path);
  if (plain.size() > 3 && plain.back() == u'\\') plain.pop_back();
  if (plain.size() == 2 && plain[1] == u':') return path.back() == u'\\' ? path : path + u"\\";
  if (plain.size() == 3 && plain[1] == u':' && plain[2] == u'\\') return path;
  if (!StartsWith(plain, u"\\\\")) return std::nullopt;
  const size_t share = plain.find(u'\\', 2);
  if (share == Text::npos || share == 2 || share + 1 >= plain.size()) return std::nullopt;
  if (plain.find(u'\\', share + 1) != Text::npos) return std::nullopt;
  return path.back() == u'\\' ? path : path + u"\\";
}

// The owner and the access list of the object at the path itself. The
// pointers point into the descriptor; `dacl` stays null for an object
// without an access list.
struct Security {
  win32::SecurityDescriptor descriptor;
  PSID owner = nullptr;
  PACL dacl = nullptr;
};

std::optional<Security> ReadSecurity(const Text& path, SECURITY_INFORMATION what) {
  const win32::KernelHandle object(CreateFileW(ToWide(path).c_str(), READ_CONTROL, kShareAll, nullptr,
                                               OPEN_EXISTING, kOpenItself, nullptr));
  if (!object) return std::nullopt;
  Security security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(object.Get(), SE_FILE_OBJECT, what, &security.owner, nullptr,
                                       (what & DACL_SECURITY_INFORMATION) != 0 ? &security.dacl : nullptr,
                                       nullptr, &descriptor);
  security.descriptor.reset(descriptor);
  if (result != ERROR_SUCCESS || security.owner == nullptr) return std::nullopt;
  return security;
}

// A handle to the object at `path` itself (a link at its end not followed),
// kept only when that object lies at `expected`: a link swapped in on the way
// since the place was checked leads elsewhere, and nothing is done there.
struct CheckedOpen {
  win32::KernelHandle handle;
  PlaceOutcome outcome;
};

CheckedOpen OpenChecked(const Text& path, const Text& expected, DWORD access, DWORD share) {
  win32::KernelHandle handle(
      CreateFileW(ToWide(path).c_str(), access, share, nullptr, OPEN_EXISTING, kOpenItself, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {{}, missing ? PlaceOutcome::NotThere : PlaceOutcome::Failed};
  }
  const std::optional<Text> final_path = FinalPathOf(handle.Get());
  if (!final_path || !SameName(*final_path, expected)) return {{}, PlaceOutcome::Elsewhere};
  return {std::move(handle), PlaceOutcome::Done};
}

}  // namespace

std::optional<PlaceInfo> Win32Platform::InspectPlace(const Text& path) {
  if (path.empty()) return std::nullopt;
  // A pattern would list what it matches, not the path itself.
  if (WithoutPrefix(path).find_first_of(u"*?") != Text::npos) return std::nullopt;
  // A root lies in no folder, so no folder lists it.
  if (const std::optional<Text> root = RootFolder(path)) {
    const DWORD attributes = GetFileAttributesW(ToWide(*root).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return std::nullopt;
    return PlaceInfo{*root, attributes};
  }
  Text itself = path;
  if (itself.back() == u'\\') itself.pop_back();

  WIN32_FIND_DATAW found{};
  {
    const win32::FindHandle search(FindFirstFileW(ToWide(itself).c_str(), &found));
    if (!search) return std::nullopt;
  }
  PlaceInfo place{win32::FromWideBuffer(found.cFileName, MAX_PATH), found.dwFileAttributes};
  // A reparse point's tag stands in dwReserved0. Junctions and symbolic links
  // stand for another name; cloud files, deduplicated and compressed files do
  // not. A reparse point without a tag (Wine shows a Unix symbolic link so)
  // cannot be told from a link, and counts as one.
  const bool reparse_point = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  place.is_link = reparse_point && (found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0));
  if (place.is_link) {
    // An owner that cannot be read counts as one who may not be trusted.
    const std::optional<Security> security = ReadSecurity(itself, OWNER_SECURITY_INFORMATION);
    place.owner_trusted = security && IsTrustedPrincipal(SidOf(security->owner));
  }
  return place;
}

std::optional<uint32_t> Win32Platform::RightsOfOthers(const Text& path) {
  // The process's user does not change while it runs.
  static const std::optional<Sid> user = ProcessUser();
  if (!user) return std::nullopt;
  const std::optional<Security> security =
      ReadSecurity(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
  if (!security) return std::nullopt;
  const auto other = [](PSID sid) {
    const Sid bytes = SidOf(sid);
    return !IsTrustedPrincipal(bytes) && bytes != *user;
  };
  // An owner may always change the access list; without an access list
  // everyone may do everything.
  if (other(security->owner) || security->dacl == nullptr) return FILE_ALL_ACCESS;

  GENERIC_MAPPING file_mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  uint32_t rights = 0;
  for (DWORD index = 0; index < security->dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(security->dacl, index, &entry)) return std::nullopt;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Denials are left out: the rights may come out larger than they are,
    // never smaller. A conditional entry counts as if its condition held.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
      continue;
    // Entries only passed on to what is made inside give nothing here.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    // An allowing entry with a condition has the same layout up to its SID.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (!other(&allowed->SidStart)) continue;
    DWORD mask = allowed->Mask;
    MapGenericMask(&mask, &file_mapping);
    rights |= mask;
  }
  return rights;
}

PlaceOutcome Win32Platform::RemovePlace(const Text& path, const Text& expected) {
  const CheckedOpen opened =
      OpenChecked(path, expected, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll);
  if (opened.outcome != PlaceOutcome::Done) return opened.outcome;
  if (DeleteThrough(opened.handle.Get())) return PlaceOutcome::Done;
  // A read-only file or folder refuses (the system's "cannot delete" reaches
  // a program as access denied); without the attribute it may go.
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED) return PlaceOutcome::Failed;
  if (!ClearReadOnlyThrough(opened.handle.Get())) {
    SetLastError(error);
    return PlaceOutcome::Failed;
  }
  return DeleteThrough(opened.handle.Get()) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

PlaceOutcome Win32Platform::ReadPlace(const Text& path, const Text& expected, std::string& bytes) {
  const CheckedOpen opened = OpenChecked(path, expected, GENERIC_READ, kShareAll);
  if (opened.outcome != PlaceOutcome::Done) return opened.outcome;
  std::string content;
  // Read until the end rather than trusting the size: the file may change
  // while it is read.
  std::string chunk(size_t{64} * 1024, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(opened.handle.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr))
      return PlaceOutcome::Failed;
    if (read == 0) break;
    content.append(chunk.data(), read);
  }
  bytes = std::move(content);
  return PlaceOutcome::Done;
}

PlaceOutcome Win32Platform::RewritePlace(const Text& path, const Text& expected, const std::string& bytes) {
  // Others may go on reading it, but nobody writes in between.
  const CheckedOpen opened = OpenChecked(path, expected, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  if (opened.outcome != PlaceOutcome::Done) return opened.outcome;
  size_t written = 0;
  while (written < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, size_t{1} << 20));
    DWORD done = 0;
    if (!WriteFile(opened.handle.Get(), bytes.data() + written, chunk, &done, nullptr) || done == 0)
      return PlaceOutcome::Failed;
    written += done;
  }
  return SetEndOfFile(opened.handle.Get()) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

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

}  // namespace win32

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

// --- Files the run writes for itself ----------------------------------------

namespace {

// What a file is by its handle; nothing where the file system numbers no
// files.
std::optional<FileIdentity> IdentityThrough(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  const uint64_t number = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  if (number == 0) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, number};
}

// Appending only: every write goes to the end of the file, also when
// another copy of the program appends between two writes; reading, for the
// first bytes.
constexpr DWORD kAppendAccess = FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// An existing log is opened sharing deletion too: another copy that has just
// made the file holds it with the right to delete it again, and an open that
// did not share that would be refused (a sharing violation) and send this
// copy's lines to the default file. A deletion or a rename meanwhile changes
// nothing: the handle still writes into the file it checked.
win32::KernelHandle OpenForAppending(const std::wstring& path) {
  return win32::KernelHandle(CreateFileW(path.c_str(), kAppendAccess, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::optional<FileIdentity> Win32Platform::FileIdentityOf(const Text& path) {
  const win32::KernelHandle file(CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  return IdentityThrough(file.Get());
}

AppendOutcome Win32Platform::AppendToFile(
    const Text& path, const std::optional<Text>& expected, size_t head_size,
    const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) {
  const std::wstring wide = ToWide(path);
  win32::KernelHandle file = OpenForAppending(wide);
  bool made = false;
  if (!file && GetLastError() == ERROR_FILE_NOT_FOUND) {
    // Made new without following a link at its end: one that stands there by
    // now would otherwise have the file it leads to made.
    file = win32::KernelHandle(CreateFileW(wide.c_str(), kAppendAccess | DELETE, kShareReadWrite, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
    made = static_cast<bool>(file);
    // Another copy of the program made it meanwhile.
    if (!file && GetLastError() == ERROR_FILE_EXISTS) file = OpenForAppending(wide);
  }
  if (!file) return AppendOutcome::Failed;
  // A file made for this call goes again when nothing is written to it.
  const auto undo = [&] {
    if (made) DeleteThrough(file.Get());
  };
  if (expected) {
    const std::optional<Text> final_path = FinalPathOf(file.Get());
    if (!final_path || !SameName(*final_path, *expected)) {
      undo();
      return AppendOutcome::Elsewhere;
    }
  }
  AppendTarget target;
  // A device is not read: a console or a port would wait for input.
  target.disk_file = GetFileType(file.Get()) == FILE_TYPE_DISK;
  if (target.disk_file) {
    target.identity = IdentityThrough(file.Get());
    target.head.resize(std::min<size_t>(head_size, 1u << 20));
    DWORD read = 0;
    if (!target.head.empty() &&
        !ReadFile(file.Get(), target.head.data(), static_cast<DWORD>(target.head.size()), &read, nullptr)) {
      undo();
      return AppendOutcome::Failed;
    }
    target.head.resize(read);
  }
  const std::optional<std::string> bytes = bytes_for(target);
  if (!bytes) {
    undo();
    return AppendOutcome::Declined;
  }
  // The handle writes at the end whatever was read; this keeps a system
  // that would write where the reading stopped from writing over the log.
  SetFilePointerEx(file.Get(), LARGE_INTEGER{}, nullptr, FILE_END);
  size_t written = 0;
  while (written < bytes->size()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes->size() - written, size_t{1} << 20));
    DWORD done = 0;
    if (!WriteFile(file.Get(), bytes->data() + written, chunk, &done, nullptr) || done == 0)
      return AppendOutcome::Failed;
    written += done;
  }
  return AppendOutcome::Appended;
}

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

// What an open that failed with `error` means for the place: not there, or
// a failure.
PlaceOutcome OutcomeOfFailedOpen(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PlaceOutcome::NotThere
                                                                        : PlaceOutcome::Failed;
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
  if (!handle) return {{}, OutcomeOfFailedOpen(GetLastError())};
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

// --- Held places -------------------------------------------------------------

// Folders and files held open through a handle whose place was confirmed,
// on real Windows. What a held folder holds is opened relative to its handle
// (NtCreateFile with a root directory), so that a folder on the way that is
// swapped for a link later leads nothing elsewhere: the handle stays on the
// folder that was checked, and no final path needs asking for each file.

namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryDirectoryFileFunction = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID,
                                                      ULONG, FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING,
                                                      BOOLEAN);
using StatusToErrorFunction = ULONG(NTAPI*)(NTSTATUS);

constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kStatusNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
constexpr NTSTATUS kStatusNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kStatusPathNotFound = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS kStatusNotADirectory = static_cast<NTSTATUS>(0xC0000103);
constexpr NTSTATUS kStatusCannotDelete = static_cast<NTSTATUS>(0xC0000121);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);

// What a held folder is opened with: its content can be listed and opened,
// and, to be removed, the folder itself deleted.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kRemovalAccess = DELETE | FILE_WRITE_ATTRIBUTES;

class HeldHandle final : public HeldPlace {
 public:
  HeldHandle(win32::KernelHandle handle, Text final_path, DWORD removal_refused = ERROR_SUCCESS)
      : handle_(std::move(handle)), final_path_(std::move(final_path)), removal_refused_(removal_refused) {}
  HANDLE Get() const { return handle_.Get(); }
  // Where the object lay when it was held, as "\\?\C:\...".
  const Text& FinalPath() const { return final_path_; }
  // Why it was held without the right to delete it; ERROR_SUCCESS when it
  // has that right or was not asked for it.
  DWORD RemovalRefused() const { return removal_refused_; }

 private:
  win32::KernelHandle handle_;
  Text final_path_;
  DWORD removal_refused_;
};

HeldHandle& Held(HeldPlace& place) { return static_cast<HeldHandle&>(place); }

Text WithoutEndingBackslash(Text path) {
  if (EndsWith(path, u"\\")) path.pop_back();
  return path;
}

// A root's final path ends in "\" ("\\?\C:\"); the checks name it without.
bool SameFolder(const Text& a, const Text& b) {
  return SameName(WithoutEndingBackslash(a), WithoutEndingBackslash(b));
}

Text Inside(const HeldHandle& folder, const Text& name) {
  return WithoutEndingBackslash(folder.FinalPath()) + u"\\" + name;
}

// Keeps the system's error for a status, so that the log can tell why.
void KeepError(NTSTATUS status) {
  static const auto to_error = LookUp<StatusToErrorFunction>(L"ntdll", "RtlNtStatusToDosError");
  SetLastError(to_error != nullptr ? to_error(status) : ERROR_GEN_FAILURE);
}

// Errors of an open that asked for the right to delete, where one without
// that right may still succeed.
bool RemovalRefusedBy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool IsMissing(NTSTATUS status) {
  return status == kStatusNameNotFound || status == kStatusPathNotFound || status == kStatusNoSuchFile;
}

// Opens `name` inside the held folder, relative to its handle: whatever a
// path to the folder leads to now, the name is looked up in this folder.
NTSTATUS OpenInside(const HeldHandle& folder, const Text& name, DWORD access, ULONG options,
                    win32::KernelHandle& opened) {
  static const auto create_file = LookUp<NtCreateFileFunction>(L"ntdll", "NtCreateFile");
  if (create_file == nullptr) return kStatusAccessDenied;
  std::wstring wide = ToWide(name);
  if (wide.empty() || wide.size() > 32767) return kStatusNameNotFound;
  UNICODE_STRING unicode{static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                         static_cast<USHORT>(wide.size() * sizeof(wchar_t)), wide.data()};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder.Get(), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = create_file(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll,
                                      FILE_OPEN, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status >= 0) opened = win32::KernelHandle(handle);
  return status;
}

PlaceOutcome Failure(NTSTATUS status) {
  KeepError(status);
  return IsMissing(status) ? PlaceOutcome::NotThere : PlaceOutcome::Failed;
}

// Deletes the open object; a read-only one has its attribute cleared first.
PlaceOutcome DeleteOpened(HANDLE handle) {
  if (DeleteThrough(handle)) return PlaceOutcome::Done;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED || !ClearReadOnlyThrough(handle)) {
    SetLastError(error);
    return PlaceOutcome::Failed;
  }
  return DeleteThrough(handle) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

// A name-surrogate reparse point (a junction or symbolic link), or one
// without a tag, which cannot be told from a link.
bool IsLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return tag.ReparseTag == 0 || IsReparseTagNameSurrogate(tag.ReparseTag);
}

}  // namespace

std::unique_ptr<HeldPlace> Win32Platform::HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                                     PlaceOutcome& outcome) {
  const auto open = [&path](DWORD access) {
    return win32::KernelHandle(CreateFileW(ToWide(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  win32::KernelHandle handle = open(kFolderAccess | (to_remove ? kRemovalAccess : 0));
  // A folder that cannot be deleted (a process's current folder is held
  // without sharing deletion) is still emptied; it stays itself.
  DWORD removal_refused = ERROR_SUCCESS;
  if (!handle && to_remove && RemovalRefusedBy(GetLastError())) {
    removal_refused = GetLastError();
    handle = open(kFolderAccess);
  }
  if (!handle) {
    outcome = OutcomeOfFailedOpen(GetLastError());
    return nullptr;
  }
  // Its final path confirms its place; what else could stand there (a file
  // put in its place) lists nothing and opens nothing inside it.
  const std::optional<Text> final_path = FinalPathOf(handle.Get());
  if (!final_path || !SameFolder(*final_path, expected)) {
    outcome = PlaceOutcome::Elsewhere;
    return nullptr;
  }
  outcome = PlaceOutcome::Done;
  return std::make_unique<HeldHandle>(std::move(handle), *final_path, removal_refused);
}

std::unique_ptr<HeldPlace> Win32Platform::HoldFolderIn(HeldPlace& folder, const Text& name,
                                                       PlaceOutcome& outcome) {
  const HeldHandle& held = Held(folder);
  win32::KernelHandle handle;
  constexpr ULONG kOptions = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;
  NTSTATUS status = OpenInside(held, name, kFolderAccess | kRemovalAccess, kOptions, handle);
  // Emptied even where it cannot be deleted itself.
  DWORD removal_refused = ERROR_SUCCESS;
  if (status == kStatusSharingViolation || status == kStatusAccessDenied) {
    KeepError(status);
    removal_refused = GetLastError();
    status = OpenInside(held, name, kFolderAccess, kOptions, handle);
  }
  if (status == kStatusNotADirectory) {
    outcome = PlaceOutcome::Elsewhere;
    return nullptr;
  }
  if (status < 0) {
    outcome = Failure(status);
    return nullptr;
  }
  // Windows opens a link itself, as asked; Wine opens what it leads to, which
  // its final path tells.
  const Text inside = Inside(held, name);
  const std::optional<Text> final_path = FinalPathOf(handle.Get());
  if (IsLink(handle.Get()) || !final_path || !SameName(*final_path, inside)) {
    outcome = PlaceOutcome::Elsewhere;
    return nullptr;
  }
  outcome = PlaceOutcome::Done;
  return std::make_unique<HeldHandle>(std::move(handle), *final_path, removal_refused);
}

std::optional<std::vector<FolderEntry>> Win32Platform::ListHeldFolder(HeldPlace& folder) {
  static const auto query_directory = LookUp<NtQueryDirectoryFileFunction>(L"ntdll", "NtQueryDirectoryFile");
  if (query_directory == nullptr) return std::nullopt;
  std::vector<FolderEntry> entries;
  // Aligned for the entries' 64-bit fields.
  std::vector<uint64_t> buffer(size_t{64} * 1024 / sizeof(uint64_t));
  for (BOOLEAN restart = TRUE;; restart = FALSE) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = query_directory(Held(folder).Get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                                            static_cast<ULONG>(buffer.size() * sizeof(uint64_t)),
                                            FileDirectoryInformation, FALSE, nullptr, restart);
    if (status == kStatusNoMoreFiles || status == kStatusNoSuchFile) break;
    if (status < 0) {
      KeepError(status);
      return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(bytes + at);
      const Text name = win32::FromWide(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != u"." && name != u"..") entries.push_back({name, entry->FileAttributes});
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return entries;
}

PlaceOutcome Win32Platform::RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) {
  const HeldHandle& held = Held(folder);
  win32::KernelHandle handle;
  if (!confirm) {
    // A file: deleted as its handle closes, which costs no call more than
    // DeleteFileW makes.
    const NTSTATUS status =
        OpenInside(held, name, DELETE | FILE_READ_ATTRIBUTES,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_DELETE_ON_CLOSE, handle);
    if (status >= 0) return PlaceOutcome::Done;
    // A read-only file refuses to be opened so.
    if (status != kStatusCannotDelete && status != kStatusAccessDenied) return Failure(status);
    KeepError(status);
    const DWORD refused = GetLastError();
    const NTSTATUS again = OpenInside(held, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle);
    if (again < 0) return Failure(again);
    if (!ClearReadOnlyThrough(handle.Get())) {
      SetLastError(refused);
      return PlaceOutcome::Failed;
    }
    return DeleteThrough(handle.Get()) ? PlaceOutcome::Done : PlaceOutcome::Failed;
  }
  const NTSTATUS status = OpenInside(held, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                     FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, handle);
  if (status < 0) return Failure(status);
  const std::optional<Text> final_path = FinalPathOf(handle.Get());
  if (!final_path || !SameName(*final_path, Inside(held, name))) return PlaceOutcome::Elsewhere;
  return DeleteOpened(handle.Get());
}

PlaceOutcome Win32Platform::RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) {
  const HeldHandle& held = Held(folder);
  win32::KernelHandle handle;
  const NTSTATUS status = OpenInside(held, name, DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle);
  if (status < 0) return Failure(status);
  if (IsLink(handle.Get())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return PlaceOutcome::Failed;
  }
  // A bare name, without a root folder, renames the file in the folder it
  // was opened in (the held one), whatever a path to that folder leads to
  // now. (Wine refuses a root folder here, with ERROR_INVALID_PARAMETER.)
  const std::wstring wide = ToWide(new_name);
  if (wide.find_first_of(L"\\/:") != std::wstring::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return PlaceOutcome::Failed;
  }
  const size_t name_bytes = wide.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(wide.begin(), wide.end(), info->FileName);
  return SetFileInformationByHandle(handle.Get(), FileRenameInfo, info, static_cast<DWORD>(buffer.size())) !=
                 FALSE
             ? PlaceOutcome::Done
             : PlaceOutcome::Failed;
}

PlaceOutcome Win32Platform::RemoveHeldFolder(HeldPlace& folder) {
  const HeldHandle& held = Held(folder);
  if (held.RemovalRefused() != ERROR_SUCCESS) {
    SetLastError(held.RemovalRefused());
    return PlaceOutcome::Failed;
  }
  return DeleteOpened(held.Get());
}

std::unique_ptr<HeldPlace> Win32Platform::HoldFile(const Text& path, const Text& expected,
                                                   PlaceOutcome& outcome) {
  // Shared for reading alone: a loader and a program start read it too, but
  // nobody may write, rename or delete it while it is held.
  win32::KernelHandle handle(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    outcome = OutcomeOfFailedOpen(GetLastError());
    return nullptr;
  }
  const std::optional<Text> final_path = FinalPathOf(handle.Get());
  if (!final_path || !SameName(*final_path, expected)) {
    outcome = PlaceOutcome::Elsewhere;
    return nullptr;
  }
  outcome = PlaceOutcome::Done;
  return std::make_unique<HeldHandle>(std::move(handle), *final_path);
}

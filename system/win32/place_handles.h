// What the acts on checked places share: opening an object without following
// a link at its end, its final path, what a file is, and deleting through a
// handle.
#pragma once

#include <windows.h>

#include <optional>

#include "system/platform.h"
#include "system/text.h"

namespace win32 {

// Opens the object at the path itself: a link at its end is not followed,
// and a folder opens as a file does.
constexpr DWORD kOpenItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path of the object the handle has open, as "\\?\C:\..."; nullopt when
// the system cannot tell.
std::optional<Text> FinalPathOf(HANDLE handle);
// Two paths as the file system compares names: letter case does not count.
bool SameName(const Text& a, const Text& b);
// What a file is by its handle; nothing where the file system numbers no
// files.
std::optional<FileIdentity> IdentityThrough(HANDLE handle);
// Marks the open object for deletion; it goes when the handle is closed.
bool DeleteThrough(HANDLE handle);
// Clears the read-only attribute of the open object; false when it had none
// or it cannot be cleared.
bool ClearReadOnlyThrough(HANDLE handle);

}  // namespace win32

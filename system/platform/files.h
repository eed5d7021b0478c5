// Files and folders, and the folders Windows names: the platform's part
// that finds, reads and removes what lies on the disks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/text.h"

// File attributes, with the values Windows uses.
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kAttributeNormal = 0x80;
constexpr uint32_t kAttributeReparsePoint = 0x400;  // a link (junction or symbolic link)

// One entry of a folder listing: its name and attributes.
struct FolderEntry {
  Text name;
  uint32_t attributes;
};

// What a file is, whatever name reaches it: the volume it lies on and the
// number the file system gives the file itself, the same under each of its
// names (a hard link is a second name of one file).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t number = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A GUID in the layout Windows uses.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};

namespace platform {

class Files {
 public:
  virtual ~Files() = default;

  // True when a file (not a folder) exists at `path`.
  virtual bool FileExists(const Text& path) = 0;
  // True when a folder exists at `path`.
  virtual bool FolderExists(const Text& path) = 0;
  // Reads a whole file; nullopt when it cannot be opened or read.
  virtual std::optional<std::string> ReadWholeFile(const Text& path) = 0;
  // DeleteFileW: false when the file could not be deleted.
  virtual bool RemoveFile(const Text& path) = 0;
  // GetFileAttributesW: nullopt when nothing exists at the path.
  virtual std::optional<uint32_t> ReadAttributes(const Text& path) = 0;
  // SetFileAttributesW.
  virtual bool WriteAttributes(const Text& path, uint32_t attributes) = 0;
  // MoveFileExW of the file at `path` to the name `new_name` in its own
  // folder, never over what stands there. Windows renames a running
  // program's file and a loaded library so, though it refuses to delete
  // them; a file another program holds open without delete sharing it does
  // not rename. False when refused.
  virtual bool RenameFile(const Text& path, const Text& new_name) = 0;
  // RemoveDirectoryW: removes an empty folder, or a folder link as a link
  // (never what it points to). False when refused.
  virtual bool RemoveFolder(const Text& path) = 0;
  // FindFirstFileW and FindNextFileW over `pattern` (a folder followed by
  // "\*.*"): every entry with its name and attributes, in the system's order;
  // "." and ".." are listed where the system lists them. nullopt when the
  // search cannot start (no such folder, no access).
  virtual std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) = 0;
  // GetShortPathNameW: the short (8.3) form of an existing path, which is the
  // path itself where the file system keeps no short names; nullopt when the
  // path does not exist or the call fails.
  virtual std::optional<Text> ShortPathName(const Text& path) = 0;
  // The path of an existing file or folder with every link on the way
  // resolved, a link at its end included, and every short name long:
  // GetFinalPathNameByHandleW (looked up at run time) of it opened with
  // FILE_FLAG_BACKUP_SEMANTICS, as Windows gives it (with the long-path
  // prefix). nullopt when it cannot be opened or the function is missing.
  virtual std::optional<Text> FinalPath(const Text& path) = 0;
  // The identity of the file at `path`, links on the way and at its end
  // followed: GetFileInformationByHandle of it opened for its attributes only
  // (with FILE_FLAG_BACKUP_SEMANTICS). nullopt when it cannot be opened, or
  // the file system gives its files no numbers.
  virtual std::optional<FileIdentity> FileIdentityOf(const Text& path) = 0;
  // MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT): Windows deletes
  // the file, or the folder when it is empty by then, at the next restart,
  // before any program runs that could hold it. The request joins the
  // system's list of pending deletions (PendingFileRenameOperations under
  // HKEY_LOCAL_MACHINE), which it carries out in order and which only
  // administrators may change. False when refused.
  virtual bool DeleteAtNextRestart(const Text& path) = 0;
  // GetCurrentDirectoryW.
  virtual Text CurrentFolder() = 0;
  // SetCurrentDirectoryW.
  virtual bool SetCurrentFolder(const Text& path) = 0;
};

// Where Windows and the shell keep their own folders.
class WindowsFolders {
 public:
  virtual ~WindowsFolders() = default;

  // What GetTempPathW gives with a buffer of 260 characters (up to its NUL).
  virtual Text TempPath() = 0;
  // What GetSystemDirectoryW gives with a buffer of 260 characters.
  virtual Text SystemDirectory() = 0;
  // What GetSystemWindowsDirectoryW gives with a buffer of 260 characters:
  // the Windows folder shared by every user.
  virtual Text SystemWindowsDirectory() = 0;
  // A shell folder by its CSIDL number; nullopt when the shell has none.
  virtual std::optional<Text> ShellFolder(int csidl) = 0;
  // SHGetKnownFolderPath (looked up at run time) of the folder with this id;
  // nullopt when the function is missing or the shell has no such folder.
  virtual std::optional<Text> KnownFolderPath(const Guid& id) = 0;
};

}  // namespace platform

// One installed application for one test: a fresh folder holding a copy of
// Uninstall.exe and its Uninstall.ini, further files, registry keys and values,
// and running programs. Everything it creates or changes is undone when it is
// destroyed, registry values it overwrote or removed included.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"

namespace e2e {

// How a text is written to a file.
enum class Encoding {
  Ansi,        // the system's ANSI code page, no byte-order mark
  Utf8,        // UTF-8 without byte-order mark
  Utf8Bom,     // UTF-8 with byte-order mark
  Utf16LeBom,  // UTF-16 little-endian with byte-order mark
  Utf16BeBom,  // UTF-16 big-endian with byte-order mark
};

std::string Encode(std::wstring_view text, Encoding encoding);
const char* EncodingName(Encoding encoding);

struct InstallationOptions {
  // Name of the installation folder, inside the test's own scratch folder.
  std::wstring folderName = L"Tool";
  // When not 0: nested folders are added below folderName so that the
  // configuration path, <folder>\Uninstall.ini, is exactly this many
  // characters long (at least the length it has without them).
  size_t configPathLength = 0;
  // File name of the program's copy; the configuration is named after it.
  std::wstring programName = L"Uninstall.exe";
  // False: the folder is created without the program (the test copies it).
  bool copyProgram = true;
};

// A program started by a test; it keeps running until ended (by the program
// under test, or by the Installation's teardown).
class RunningProgram {
 public:
  RunningProgram(std::wstring path, DWORD processId, std::shared_ptr<UniqueHandle> process);
  const std::wstring& Path() const { return path_; }
  DWORD ProcessId() const { return processId_; }
  bool Running() const;
  // The exit code once the program has ended.
  std::optional<DWORD> ExitCode() const;
  // Waits up to `milliseconds` for the program to end; true when it has.
  bool WaitForExit(DWORD milliseconds) const;
  // Ends it from outside (TerminateProcess, as Task Manager does) and waits
  // up to five seconds until it has ended.
  void End() const;

 private:
  std::wstring path_;
  DWORD processId_;
  std::shared_ptr<UniqueHandle> process_;
};

// One start of the stand-in program as a command, read from the record file.
struct RecordedStart {
  std::wstring program;        // full path of the program that ran
  std::wstring workingFolder;  // its current folder when it started
  std::wstring commandLine;    // its whole command line, as Windows gave it
};

class Installation {
 public:
  explicit Installation(InstallationOptions options = {});
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // The installation folder, without the long-path prefix.
  const std::wstring& Folder() const { return folder_; }
  // The test's own folder; holds the installation folder, and is the place
  // for files that belong to no installation (for example the record file).
  const std::wstring& Scratch() const { return scratch_; }
  // The temporary folder of this test's runs (TEMP and TMP), inside the
  // scratch folder: the scripts a run leaves there meet no other test's.
  std::wstring TempFolder() const;
  std::wstring ProgramPath() const;
  std::wstring ConfigPath() const;
  // A path relative to the installation folder becomes absolute; an absolute
  // one is returned unchanged.
  std::wstring PathOf(const std::wstring& path) const;

  // --- Scripts of an elevated run (under Wine every run is one) ---------------
  // The folders that such a run keeps its scripts in, made since this
  // installation was: "Uninstall-" and a random number, in the Windows
  // folder's Temp (the self-removal script, and a leftovers script nobody
  // registers) and in ProgramData (a leftovers script for the next logon).
  // Full paths, sorted. The teardown deletes those still there.
  std::vector<std::wstring> ScriptFolders() const;
  // The self-removal script, "Uninstall.bat" in the one such folder of the
  // Windows folder's Temp that holds one, and the leftovers script,
  // "ZephList.bat" in the one of ProgramData (where it waits for the next
  // logon) or else of the Windows folder's Temp (where a run that asked
  // nothing leaves it); empty when there is none.
  std::wstring SelfRemovalScript() const;
  std::wstring LeftoversScript() const;

  // --- Files -------------------------------------------------------------
  void WriteConfig(std::wstring_view text, Encoding encoding = Encoding::Ansi);
  // Writes a file, creating missing parent folders. `attributes` (for example
  // FILE_ATTRIBUTE_READONLY) are set after writing; 0 leaves them as they are.
  void WriteFile(const std::wstring& path, std::wstring_view text, Encoding encoding = Encoding::Ansi,
                 DWORD attributes = 0);
  void WriteBytes(const std::wstring& path, std::string_view bytes, DWORD attributes = 0);
  // Creates a folder and any missing parents.
  void CreateFolder(const std::wstring& path);
  // Copies a file of this machine (for example the stand-in program).
  void CopyFileFrom(const std::wstring& source, const std::wstring& path);
  // Opens the file and keeps it open without sharing write or delete access,
  // so that it cannot be deleted, until UnlockFile or the teardown. With
  // `share` 0 it cannot be read either.
  void LockFile(const std::wstring& path, DWORD share = FILE_SHARE_READ);
  void UnlockFile(const std::wstring& path);

  // --- Registry ----------------------------------------------------------
  // Creates the key and any missing parents; the ones created are deleted at
  // the teardown.
  void CreateKey(Root root, View view, const std::wstring& key);
  // Sets a value, creating its key as needed; a value it replaces is put back
  // at the teardown, a value it adds is removed.
  void SetValue(Root root, View view, const std::wstring& key, const std::wstring& name,
                const RegValue& value);
  // Removes a value that exists before the test; it is put back at the teardown.
  void RemoveValue(Root root, View view, const std::wstring& key, const std::wstring& name);
  // Removes a key with its subkeys and values; the whole tree is put back at
  // the teardown.
  void RemoveKey(Root root, View view, const std::wstring& key);

  // --- Programs ----------------------------------------------------------
  // Copies the stand-in program to `path` and starts it sleeping, or with
  // other `arguments` (see helper/e2e_helper.cpp).
  RunningProgram StartProgram(const std::wstring& path, const std::wstring& arguments = L"--sleep");
  // Copies the stand-in program to `path`, to be run as a command; started
  // during a RunUninstall, it records its start in RecordFile().
  void InstallCommandProgram(const std::wstring& path);
  // The file in which started stand-in programs record themselves.
  std::wstring RecordFile() const;
  std::vector<RecordedStart> RecordedStarts() const;

 private:
  struct RegistryUndo;

  void CreateParentFolders(const std::wstring& path);
  void Teardown();

  InstallationOptions options_;
  std::vector<std::wstring> scriptFoldersBefore_;
  std::wstring scratch_;
  std::wstring folder_;
  std::vector<std::wstring> createdOutside_;  // folders and files outside the scratch folder
  std::vector<std::pair<std::wstring, HANDLE>> locks_;
  std::vector<std::unique_ptr<RegistryUndo>> registryUndo_;  // undone in reverse order
  std::vector<RunningProgram> programs_;
};

// The Windows folder's Temp, where the system's clean-up of temporary files
// reaches.
std::wstring WindowsTempFolder();

// A numbered list section of a configuration, the entries under the keys 0,
// 1, 2, ...
std::wstring ListSection(const wchar_t* name, const std::vector<std::wstring>& entries);

// The first line of an elevated run's self-removal script: the system
// folder's timeout.exe, named whole.
std::wstring SystemWaitLine();
// The last line of a script in a folder of its own: it removes the folder
// with the script in it.
std::wstring FolderRemovalLine(const std::wstring& folder);
// A script's bytes (in the OEM code page) before its last line, which must
// be the FolderRemovalLine of `folder`; nullopt when it ends otherwise.
std::optional<std::string> WithoutFolderRemoval(const std::string& script, const std::wstring& folder);
// The installation's self-removal script as it is now, without that last
// line; nullopt when there is no script or it ends otherwise.
std::optional<std::string> SelfRemovalScriptBody(const Installation& installation);

// Makes `link` a junction (a mount point) to the folder `target`, or else a
// symbolic link to it, and checks that the file `probe` of the target is seen
// through it. Returns why no working link could be made, empty on success.
std::string MakeFolderLink(const std::wstring& link, const std::wstring& target, const std::wstring& probe);

}  // namespace e2e

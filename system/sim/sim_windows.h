// The simulated Windows: an in-memory machine that host tests arrange, run
// the program on, and inspect afterwards. It refuses what Windows refuses,
// so that tests catch real faults.
//
// Each area of the platform (system/platform/X.h) is implemented in
// system/sim/sim_X.cpp, with what a test arranges and inspects of it: files
// and Windows' own folders in sim_files.cpp, processes in sim_processes.cpp,
// and so on. The machine itself (its making, the run of the program, the
// log, and the resolution and storage of paths that every area shares) is in
// sim_windows.cpp; its inner workings are in files named for them:
// sim_file_links.cpp (the names a file has), sim_restart.cpp (the list of
// pending deletions and the restart), sim_cmd.cpp (the command interpreter),
// sim_snapshot.cpp and sim_run_record.cpp (the machine written out).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "system/platform.h"

// System error codes the simulated machine leaves for LastError, with the
// values Windows uses.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorDirNotEmpty = 145;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorCancelled = 1223;

// Thrown by EndProcess to end the run under test instead of the test
// program. Deliberately no std::exception: code that passes over errors
// catches those, never this.
struct SimProcessEnded {
  uint32_t code;
};

struct SimBox {
  BoxOwner owner;
  Text text;
  Text title;
  uint32_t style;
  int answer;
};

struct SimFile {
  std::string bytes;
  bool read_only = false;
  // Held open without sharing: cannot be read, deleted or renamed.
  bool locked = false;
  // A library a running program has loaded: Windows refuses to delete it,
  // though it may be renamed in its folder.
  bool loaded = false;
  // The processes that hold it open, as the Restart Manager names them.
  std::vector<FileHolder> holders{};
  bool hidden = false;
  // The number the file system gives the file, the same under each of its
  // names; given when it is first asked for.
  uint64_t number = 0;
};

// A running (or ended) process of the simulated machine.
struct SimProcess {
  int32_t id = 0;
  int32_t parent_id = 0;  // the process that started it
  Text exe_path;          // the executable; its file cannot be deleted while it runs
  bool running = true;
  bool refuses_to_end = false;    // no right to end it
  bool hides_image_path = false;  // no right to ask for its executable's path
  int lingers = 0;                // delete attempts that still fail after it was ended
  uint32_t exit_code = kStillActive;
  // While waited for with messages: the messages that arrive before it ends.
  int messages_before_end = 0;
  // Once those messages have arrived, while it is waited for: the user asks
  // to close the main window (its close box, Alt+F4), which the window
  // ignores; or the program is told to quit (WM_QUIT, the session ends).
  bool close_requested_meanwhile = false;
  bool quit_meanwhile = false;
  // Before it ends it sends a message to every top-level window and waits,
  // without a time limit, until each has answered (as a setup program
  // announcing a changed environment does).
  bool sends_to_all_windows = false;
};

// A named lock (a mutex) of the simulated machine.
struct SimLock {
  // The process that holds it: a process of the machine, or the program's
  // own (own_process_id); 0 for none. A holder that has ended holds nothing.
  int32_t holder = 0;
  Sid owner;  // who made it
  // The program may not open it: its access list leaves the program's user
  // out, or an object of another kind has the name.
  bool shuts_out = false;
};

// A named event of the simulated machine.
struct SimEvent {
  // The process that made it and holds it open: a process of the machine,
  // or the program's own (own_process_id).
  int32_t maker = 0;
  bool set = false;
};

// A request to the shell, as the program made it.
struct SimStart {
  Text file;
  Text parameters;
  uint16_t show;
  bool elevated;
  bool want_process;
  bool plain_open = false;  // the shell's plain open (no verb, no process back)
  Text folder;              // the working folder asked for; empty for none
  // The files the program held open (resolved paths) when it asked for the
  // start: what it had checked and kept from being changed meanwhile.
  std::vector<Text> held_files = {};
};

// How the machine answers a request to the shell.
struct SimStartScript {
  bool refused = false;     // file not found, no association, elevation declined
  bool no_process = false;  // handed to a program that already runs
  uint32_t exit_code = 0;
  int messages_before_end = 0;
  bool close_requested_meanwhile = false;
  bool quit_meanwhile = false;
  bool sends_to_all_windows = false;
  bool wait_fails = false;  // the blocking wait returns an error
};

// The access token of the program's process.
struct SimToken {
  bool nt_platform = true;
  uint32_t major_version = 10;
  bool has_membership_check = true;  // CheckTokenMembership can be found
  bool membership_check_fails = false;
  bool unreadable = false;  // its groups cannot be read
  std::vector<TokenGroup> groups;

  // Group attributes as Windows sets them.
  static constexpr uint32_t kMandatory = 0x1;
  static constexpr uint32_t kEnabledByDefault = 0x2;
  static constexpr uint32_t kOwner = 0x8;
  static constexpr uint32_t kEnabledGroup = kMandatory | kEnabledByDefault | kGroupEnabled;

  // Whether the token answers that it is elevated (TokenElevation), and
  // whether its user is LocalSystem: the program asks these apart from the
  // groups. Both false unless a test of an elevated or SYSTEM run sets them,
  // so that a run keeps its scripts where a run with the user's rights does.
  bool elevated = false;
  bool local_system = false;

  // The groups of an administrator's elevated process (the default).
  static SimToken ElevatedAdministrator();
  // An administrator's process under user account control, not elevated:
  // Administrators is in the token for deny only.
  static SimToken FilteredAdministrator();
  static SimToken StandardUser();
  static SimToken PowerUser();
};

struct SimWindow {
  bool created = false;
  bool shown = false;           // shown at least once
  bool visible = false;         // shown now
  bool taskbar_button = false;  // the program's taskbar button is shown
  bool ever_on_screen = false;  // visible at some moment while on the screen
  bool closed = false;          // closed by the program
  int close_requests = 0;       // by the user, ignored
  bool centred = true;
  int left = 289;  // as designed; used once the placement is explicit
  int top = 200;
  int client_width = 348;
  int client_height = 42;
  int progress = 0;
  std::vector<int> progress_history;  // every change of the bar, in order
  Text caption = u"Uninstall";
};

// The registry views a test arranges or inspects. On 64-bit Windows
// HKEY_LOCAL_MACHINE\Software has one of each (the 32-bit one is kept below
// Software\Wow6432Node); everything else, and all of 32-bit Windows, has one.
enum class SimView { Bits64, Bits32 };

// The whole machine at one moment, as a test compares it before and after a
// run: every path resolved and every key stored as the machine keeps them
// (case folded; the 32-bit view of HKEY_LOCAL_MACHINE\Software below
// Wow6432Node).
struct SimMachine {
  std::map<Text, SimFile> files;
  std::set<Text> folders;      // links included
  std::map<Text, Text> links;  // link -> target
  // Every key with its values by case-folded name; a predefined key only
  // when it holds values.
  std::map<Text, std::map<Text, RegistryValue>> keys;
  std::map<Text, int> font_loads;
  std::vector<TypeLibraryIdentity> type_libraries;
  std::map<int32_t, SimProcess> processes;  // by id
};

// One difference between two moments of the machine.
enum class SimChangeKind {
  FileAdded,
  FileRemoved,
  FileChanged,        // its bytes
  AttributesChanged,  // read-only, hidden or locked
  FolderAdded,
  FolderRemoved,
  LinkAdded,  // or led somewhere else
  LinkRemoved,
  KeyAdded,
  KeyRemoved,
  ValueAdded,
  ValueRemoved,
  ValueChanged,  // its type or data
  FontLoaded,    // one load of a font file more
  FontUnloaded,  // one load less
  TypeLibraryRegistered,
  TypeLibraryUnregistered,
  ProcessStarted,
  ProcessEnded,
};

struct SimChange {
  SimChangeKind kind;
  Text where;  // the resolved path, stored key, font file, library or executable
  Text name;   // a value's case-folded name; a process's id
};

// Every change from `before` to `after`, files first, then folders, links,
// keys and values, fonts, type libraries and processes.
std::vector<SimChange> MachineChanges(const SimMachine& before, const SimMachine& after);
// "file removed C:\TOOL\A.TXT", "value changed HKEY_CURRENT_USER\ENVIRONMENT [PATH]", ...
std::string Describe(const SimChange& change);
// "{guid} major.minor lcid syskind"
Text Describe(const TypeLibraryIdentity& identity);

// Principals a test gives links and rights to.
struct SimSid {
  static Sid User();  // the user the program runs as
  static Sid OtherUser();
  static Sid Users();               // S-1-5-32-545
  static Sid AuthenticatedUsers();  // S-1-5-11
  static Sid Administrators();      // S-1-5-32-544
  static Sid System();              // S-1-5-18
};

// Who owns a file or folder and what its access list allows whom on it.
struct SimSecurity {
  Sid owner = SimSid::Administrators();
  std::vector<std::pair<Sid, uint32_t>> allowed;
};

class SimWindows : public Platform {
 public:
  SimWindows();

  // --- Arranging the machine -------------------------------------------------
  Text module_path = u"C:\\Program Files\\Tool\\Uninstall.exe";
  // The program's own process id. Its process is listed only where a test
  // adds it (StartProcess) with this id.
  int32_t own_process_id = 4;
  std::vector<Text> arguments;
  uint32_t code_page = 1252;     // ANSI
  uint32_t oem_code_page = 437;  // read by cmd
  int screen_width = 1366;
  int screen_height = 768;
  Text temp_path = u"C:\\Users\\User\\AppData\\Local\\Temp\\";
  Text system_directory = u"C:\\Windows\\system32";
  // The shell's folders by number (CSIDL) and the known folders by id, as a
  // 32-bit program on 64-bit Windows 10 gets them for the user "User"; the
  // constructor also makes each folder and writes where Windows keeps the
  // Program Files folders in the registry. Without known folders the
  // machine is one where SHGetKnownFolderPath is missing.
  std::map<int, Text> shell_folders;
  std::vector<std::pair<Guid, Text>> known_folders;
  bool is_64bit_windows = true;
  // The program built for 64-bit Windows: a 64-bit process, never under
  // WOW64, without file-system redirection.
  bool process_is_64bit = false;
  bool has_is_wow64_process = true;
  Text current_folder = u"C:\\Windows\\system32";
  // The program's environment, which the programs it starts inherit (names
  // upper-cased): what cmd expands "%name%" to.
  std::map<Text, Text> environment = {
      {u"USERNAME", u"User"},
      {u"USERPROFILE", u"C:\\Users\\User"},
      {u"SYSTEMROOT", u"C:\\Windows"},
      {u"WINDIR", u"C:\\Windows"},
      {u"TEMP", u"C:\\Users\\User\\AppData\\Local\\Temp"},
  };

  void AddFile(const Text& path, const std::string& bytes, bool read_only = false);
  void AddFolder(const Text& path);
  // A folder link (junction) at `link` to the folder `target`: paths below
  // the link reach the target's content. Removing the link leaves the target.
  // Its owner says whether another user could have made it: one that is
  // not SYSTEM, Administrators or TrustedInstaller.
  void AddFolderLink(const Text& link, const Text& target, const Sid& owner = BuiltinGroupSid(544));
  // Takes the folder link at `link` away again, as another user who swapped a
  // folder for it swaps it back: the folder that stood under that name (set
  // aside meanwhile) is there again with what it held.
  void RemoveFolderLink(const Text& link);
  // A symbolic link to a file at `link`, to the file `target`: it reads as the
  // target's content, its deletion removes the link, and its folder lists it
  // as a reparse point. Its owner tells who could have made it.
  void AddFileLink(const Text& link, const Text& target, const Sid& owner = BuiltinGroupSid(544));
  // A file or folder that is a reparse point of a kind that is no link (a
  // cloud file, a deduplicated or compressed one).
  void MarkReparsePointNoLink(const Text& path);
  // A second name `name` of the file `file` (a hard link): both names reach
  // the one file, its bytes and attributes, which has one identity; deleting
  // one name leaves the file under the other.
  void AddHardLink(const Text& name, const Text& file);
  // A link at `link` to the file `target`, as Wine shows a Unix symbolic
  // link to a file, which a standard user may have made, to a Windows
  // program: it reads as the file it leads to, listed in its folder under its
  // own name, and every act reaches that file, a deletion too; only the final
  // path of what was opened names that file. Nothing can be made new at its
  // name, though what it leads to is missing. An earlier link of that name
  // gives way to this one.
  void AddWineFileLink(const Text& link, const Text& target);
  // The owner and access list of a file, folder or link (at the path itself,
  // a link at its end not followed). What a test sets none for is owned by
  // Administrators and may be changed by administrators and SYSTEM only.
  void SetSecurity(const Text& path, SimSecurity security);
  // The user this process runs as.
  Sid user_sid = SimSid::User();
  // Called each time the program opens a place to act on it, before the
  // path is followed: a test swaps a folder for a link here.
  std::function<void()> when_opened_for_change;
  bool HasFolder(const Text& path) const;
  // No file can be created in the folder (the user lacks the right); files
  // already in it can still be changed.
  void RefuseNewFiles(const Text& folder);
  // The most bytes that a file's new content can take (the disk is nearly
  // full): a larger write fails. None: no limit.
  std::optional<size_t> disk_space;
  // Short (8.3) names: a long path (as written, any case) and its short form.
  // ShortPathName replaces the longest such path that begins the path asked
  // for; paths without one keep their long form.
  std::map<Text, Text> short_names;
  bool HasFile(const Text& path) const;
  const SimFile* GetFile(const Text& path) const;
  SimFile* GetFile(const Text& path);

  // Processes: started by the program through the shell, or by a test.
  std::vector<SimProcess> processes;
  bool process_list_fails = false;
  // The Restart Manager: asked how often, and whether it cannot tell.
  int holder_queries = 0;
  bool restart_manager_fails = false;
  SimProcess& StartProcess(const Text& exe_path);
  SimProcess* FindProcess(int32_t id);
  // Named locks by their full names ("Global\...", "Local\..."), which
  // Windows compares as written. A lock the program takes is held by its
  // own process until the run ends; one held by a process of the machine is
  // free once that process has ended.
  std::map<Text, SimLock> named_locks;
  // A process of the machine, started here, that holds the lock `name`,
  // made by `owner` (by default the user the program runs as).
  SimProcess& HoldNamedLock(const Text& name, const Text& exe_path, const Sid& owner = SimSid::User());
  // Whether a running process holds the lock `name`: the program's own
  // counts while it runs.
  bool NamedLockHeld(const Text& name);
  // Named events by their full names. One the program makes goes when its
  // run ends (nobody else holds it open); one a process of the machine made
  // stays.
  std::map<Text, SimEvent> named_events;
  // The shell's answer to each request; by default a request for a file
  // that exists starts it (exit code 0) and any other is refused.
  std::function<SimStartScript(const SimStart&)> start_script;
  std::vector<SimStart> starts;

  // Message boxes are answered by `answer` (default: the box's default
  // button, the second when DefButton2 is set) or from `answers` in turn.
  std::deque<int> answers;
  std::function<int(const SimBox&)> answer;

  // --- Inspecting ------------------------------------------------------------
  std::vector<SimBox> boxes;
  SimWindow window;
  Text application_title;
  std::vector<Text> application_titles;  // every title set, in order
  int message_pumps = 0;
  bool quit_received = false;      // WM_QUIT: the application is terminating
  int sent_messages_answered = 0;  // messages other programs sent and waited for
  // File-system redirection of the program's thread, as Windows keeps it:
  // the disable call hands back the state before it (0: redirection was
  // on), and the revert call sets the state from the value it is given.
  bool redirection_off = false;
  std::vector<Text> log;                          // notable calls, in order (redirection, ...)
  bool keep_log = true;                           // benchmarks switch the log off
  std::unordered_map<Text, int> delete_attempts;  // by resolved path
  int open_process_handles = 0;

  // The program RunProgram runs: its entry, handed over by what links the
  // program with the machine (the host tests).
  inline static int (*program_entry)() = nullptr;
  // Runs the program with `args` on this machine and returns its exit code.
  // `through` is the platform the program calls: this machine, or a wrapper
  // of it (one that injects faults).
  uint32_t RunProgram(std::vector<Text> args, Platform* through = nullptr);
  // Runs a batch file the way cmd does once the program has exited (the
  // self-removal script after its wait, the leftovers script at the next
  // logon), with `folder` as its current folder. Like cmd it opens the file
  // again before each line, reads it in the OEM code page from where the
  // last line ended (so that what stands there by then is what runs), and
  // stops when the file is gone. It carries out "del" and "rmdir" (with
  // "/s", the tree); a program a line names is run (and noted, "cmd: run
  // PATH") from the current folder when it is there, else from the system
  // folder, where Windows keeps timeout.exe, whose wait is over at once;
  // anything else is unknown and passed over. What failed is noted in the
  // log ("cmd: ..."). False when the file cannot be read.
  bool RunBatchFile(const Text& path, const Text& folder);
  // Runs the command line of a "cmd /C" the way cmd does once the program
  // has exited (the alternative removal's command, the start of an elevated
  // run's script): its commands, joined by "&" or "&&", in turn, as a batch
  // file's lines; "call" runs a batch file.
  void RunCommandLine(const Text& command_line);
  // Runs, once the program has exited, what it left behind from its
  // `first_start`th request to the shell on: the scripts it started (a
  // batch file the shell opens goes to cmd on its command line) and the
  // commands it handed to cmd, in turn; then, after before_next_logon, the
  // leftovers script that the next logon starts when it was registered.
  void RunWhatWasLeftBehind(size_t first_start);
  // The whole machine now (sim_snapshot.cpp).
  SimMachine Snapshot() const;
  // The machine restarts (sim_restart.cpp): every process ends, so that
  // nothing holds a file any more; then, before any program runs, Windows
  // carries out its list of pending deletions in order, as the session
  // manager does: a file is deleted, a folder removed when it is empty by
  // then, whatever fails stays; the list goes. Noted "restart: ...".
  void Restart();
  // The names in the list of pending deletions, in order, as Windows keeps
  // them ("\??\C:\Tool\a.dll"): the PendingFileRenameOperations value of
  // the session manager's key in HKEY_LOCAL_MACHINE, which the machine's
  // registry holds like any other value.
  std::vector<Text> PendingDeletions() const;
  // What another process does while a batch file's timeout.exe waits.
  std::function<void()> while_script_waits;
  // What happens before the next logon, after the scripts the program
  // started have run (RunWhatWasLeftBehind): the user ends the programs
  // that held files, installs again, logs off.
  std::function<void()> before_next_logon;
  bool ended_at_once = false;  // the run ended through EndProcess

  // The whole machine and the run as text, one thing a line
  // (sim_run_record.cpp): files
  // with their bytes and attributes, folders, links, registry keys with
  // their values, processes, fonts, type libraries, the window, every box
  // and shell request, the notable calls of `log` and the counters. Two runs
  // that leave the same text did the same to the machine. Files and log
  // entries for which `leave_out` answers true are not in it.
  std::string RunRecord(const std::function<bool(TextView)>& leave_out = {}) const;

  // --- Processes (sim_processes.cpp) -----------------------------------------
  bool declines_elevation = false;  // the user answers No to the elevation prompt

  std::vector<Text> CommandLineArguments() override;
  Text ModulePath() override;
  int32_t CurrentProcessId() override;
  [[noreturn]] void EndProcess(uint32_t code) override;
  bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated, bool want_process,
                  ProcessHandle& process) override;
  void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) override;
  // A program waited for that sends to every window waits for this
  // program's answer: waiting for it again before the message was handled
  // (HandleSentMessages, ProcessMessages) would hang both for ever, and is
  // reported at once instead (std::logic_error).
  WaitResult WaitForProcessOrSentMessage(ProcessHandle process) override;
  void HandleSentMessages() override;
  WaitResult WaitForProcessOrMessage(ProcessHandle process) override;
  std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override;
  void CloseProcess(ProcessHandle process) override;
  std::optional<std::vector<ProcessEntry>> ListProcesses() override;
  bool EndProcessById(int32_t process_id, uint32_t exit_code) override;
  std::optional<Text> ProcessImagePath(int32_t process_id) override;
  std::optional<std::vector<FileHolder>> FileHolders(const Text& path) override;
  // Notes "take lock NAME" or "look at lock NAME".
  LockOutcome TakeNamedLock(const Text& name, LockKeeping keeping) override;
  // Notes "make event NAME", "look at event NAME" and "set event NAME".
  bool MakeNamedEvent(const Text& name) override;
  std::optional<bool> NamedEventIsSet(const Text& name) override;
  bool SetNamedEvent(const Text& name) override;

  // --- Files and folders (sim_files.cpp) -------------------------------------
  bool FileExists(const Text& path) override;
  bool FolderExists(const Text& path) override;
  std::optional<std::string> ReadWholeFile(const Text& path) override;
  bool RemoveFile(const Text& path) override;
  std::optional<uint32_t> ReadAttributes(const Text& path) override;
  bool WriteAttributes(const Text& path, uint32_t attributes) override;
  bool RenameFile(const Text& path, const Text& new_name) override;
  bool RemoveFolder(const Text& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override;
  std::optional<Text> ShortPathName(const Text& path) override;
  std::optional<Text> FinalPath(const Text& path) override;
  // The identity of a file; the machine numbers no folders.
  std::optional<FileIdentity> FileIdentityOf(const Text& path) override;
  // Adds the path to the list of pending deletions; refused
  // (access denied) where the registry keeps HKEY_LOCAL_MACHINE from the
  // program (`administrator` false). Notes "delete at the next restart PATH".
  bool DeleteAtNextRestart(const Text& path) override;
  Text CurrentFolder() override;
  bool SetCurrentFolder(const Text& path) override;

  // --- Places (sim_places.cpp) -----------------------------------------------
  std::optional<PlaceInfo> InspectPlace(const Text& path) override;
  std::optional<uint32_t> RightsOfOthers(const Text& path) override;
  PlaceOutcome RemovePlace(const Text& path, const Text& expected) override;
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override;
  PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) override;
  std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                        PlaceOutcome& outcome) override;
  std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                          PlaceOutcome& outcome) override;
  std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) override;
  PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) override;
  PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) override;
  PlaceOutcome RemoveHeldFolder(HeldPlace& folder) override;
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected, PlaceOutcome& outcome) override;

  // --- Windows' own folders (sim_files.cpp) ----------------------------------
  Text windows_directory = u"C:\\Windows";

  Text TempPath() override;
  Text SystemDirectory() override;
  Text SystemWindowsDirectory() override;
  std::optional<Text> ShellFolder(int csidl) override;
  std::optional<Text> KnownFolderPath(const Guid& id) override;

  // --- Registry (sim_registry.cpp) -------------------------------------------
  // Without administrator rights, keys under HKEY_LOCAL_MACHINE and
  // HKEY_CLASSES_ROOT open for reading only.
  bool administrator = true;
  // Every access value the program asked for, in order.
  std::vector<uint32_t> registry_accesses;
  int open_registry_keys = 0;

  // Creates the key and its missing parents.
  void AddKey(RegistryRoot root, SimView view, const Text& path);
  // Sets a value, creating its key as needed.
  void SetValue(RegistryRoot root, SimView view, const Text& path, const Text& name, RegistryValue value);
  // The key refuses to be deleted and its values to change (its rights say so).
  void LockKey(RegistryRoot root, SimView view, const Text& path);
  bool HasKey(RegistryRoot root, SimView view, const Text& path) const;
  std::optional<RegistryValue> GetValue(RegistryRoot root, SimView view, const Text& path,
                                        const Text& name) const;
  // Names as they were created, in the order the registry lists them.
  std::vector<Text> SubkeysOf(RegistryRoot root, SimView view, const Text& path) const;
  std::vector<Text> ValuesOf(RegistryRoot root, SimView view, const Text& path) const;

  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  void CloseRegistryKey(RegistryKey key) override;
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override;
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override;
  std::optional<Text> RegistryKeyName(RegistryKey key) override;
  bool RegistryValueExists(RegistryKey key, const Text& name) override;
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override;
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override;
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override;

  // --- User interface (sim_user_interface.cpp) -------------------------------
  int association_notices = 0;

  int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) override;
  void SetApplicationTitle(const Text& title) override;
  Text ApplicationTitle() override;
  void CreateMainWindow() override;
  void SetCaption(const Text& caption) override;
  Text Caption() override;
  int ScreenWidth() override;
  void PlaceWindow(int left, int top) override;
  void HideMainWindow() override;
  void RunMessageLoop(bool show, const std::function<void()>& on_shown) override;
  void CloseMainWindow() override;
  void ProcessMessages() override;
  bool Terminating() override;
  void SetProgress(int position) override;
  void BroadcastFontChange() override;
  void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) override;
  void NotifyAssociationsChanged() override;

  // --- Components (sim_components.cpp) ---------------------------------------
  // The system font table: how many times each font file (by resolved path)
  // is loaded. UnloadFontFile takes one load away.
  std::map<Text, int> font_loads;
  // AddFontResourceW: loads a file whose bytes begin like a TrueType or
  // OpenType font; false for a missing, locked or other file.
  bool LoadFont(const Text& path);
  // A type library file (by resolved path) and what it declares.
  std::map<Text, TypeLibraryIdentity> type_library_files;
  void AddTypeLibraryFile(const Text& path, const TypeLibraryIdentity& identity);
  // The system's table of registered type libraries.
  std::vector<TypeLibraryIdentity> registered_type_libraries;
  int LoadFontFile(const Text& path) override;
  bool UnloadFontFile(const Text& path) override;
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override;
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override;
  bool WriteWholeFile(const Text& path, const std::string& bytes) override;
  // Logs "write" with the temporary file, then "replace" with the file.
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override;

  // --- The script and the log (sim_script_and_log.cpp) -----------------------
  // The local clock; it stands still unless a test moves it.
  LocalTime clock{2024, 5, 17, 9, 30, 5, 250};
  // The code the last failed operation left, as Windows keeps it for
  // GetLastError; the operations that report a failure set it.
  uint32_t last_error = 0;
  bool CreateNewFile(const Text& path, const std::string& bytes) override;
  // Logs "make folder" with the folder.
  bool CreateNewFolder(const Text& path) override;
  LocalTime Now() override;
  SystemError LastError() override;
  // Logs "append" with the file. A folder, a read-only or locked file, or a
  // file that cannot be made (the folder is missing or takes no new files,
  // a link stands at its name) refuses.
  AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) override;

  // --- Rights (sim_rights.cpp) -----------------------------------------------
  SimToken token = SimToken::ElevatedAdministrator();
  // The random generator: each answer is one more than the last.
  uint64_t next_random = 0x0123456789ABCDEF;
  bool random_fails = false;
  bool offers_redirection_trust = true;  // the Windows version has the mitigation
  bool redirection_trust = false;        // the program turned it on

  // A folder that only Administrators and SYSTEM may change, with all it
  // holds (CreateProtectedFolder makes one): the program changes it only
  // when it runs elevated or as SYSTEM, another process of the user never.
  void AddAdminOnlyFolder(const Text& path);
  bool IsAdminOnly(const Text& path) const;
  // Another process of the user, not elevated, writes a file (making it when
  // missing): false where the user may not (a folder only administrators may
  // change, a folder that takes no new files, a file held open or
  // read-only).
  bool WriteAsUser(const Text& path, const std::string& bytes);

  // The shutdown privilege in the process's token.
  enum class Privilege { Missing, Disabled, Enabled };
  Privilege shutdown_privilege = Privilege::Disabled;
  bool token_opens_for_adjusting = true;
  bool privilege_adjusting_fails = false;
  int restart_requests = 0;  // every call of ExitWindowsEx
  bool restarting = false;   // a request was granted

  bool IsNtPlatform() override;
  uint32_t WindowsMajorVersion() override;
  bool FindTokenMembershipCheck() override;
  std::optional<bool> TokenHasMembership(const Sid& group) override;
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override;
  bool IsElevatedOrSystem() override;
  std::optional<uint64_t> RandomNumber() override;
  bool CreateProtectedFolder(const Text& path) override;
  bool EnforceRedirectionTrust() override;
  bool RequestRestart() override;
  bool EnableShutdownPrivilege() override;

  // --- Bitness (sim_bitness.cpp) ---------------------------------------------
  bool Is64BitProcess() override;
  std::optional<bool> QueryWow64() override;
  bool FindRedirectionFunctions() override;
  bool DisableFsRedirection(uint64_t& cookie) override;
  bool RevertFsRedirection(uint64_t cookie) override;

  // --- Text encoding (sim_text_encoding.cpp) ---------------------------------
  uint32_t AnsiCodePage() override;
  uint32_t OemCodePage() override;
  Text Decode(const std::string& bytes, uint32_t page) override;
  std::string Encode(const Text& text, uint32_t page) override;
  Text SystemUpper(const Text& text) override;

  // The key under which a path is stored: absolute, without the long-path
  // prefix, case folded, a link to a file at its end followed. nullopt when
  // Windows would refuse the path (259 characters exceeded without the
  // prefix).
  std::optional<Text> Resolve(const Text& path) const;
  // The key under which a registry key is stored, as Snapshot names it;
  // nullopt for a path Windows refuses (an empty name in it).
  std::optional<Text> StoredPath(RegistryRoot root, SimView view, const Text& path) const;

 private:
  bool Launch(const SimStart& start, ProcessHandle& process);
  // Keeps `code` for LastError and reports the failure.
  bool Failed(uint32_t code);
  // The commands of a batch file (sim_cmd.cpp).
  void RunBatchCommand(const std::vector<Text>& words);
  void DeleteNamed(const Text& name);
  void RemoveTree(const Text& name);
  // The program a command names, as cmd finds it; nullopt when none.
  std::optional<Text> CommandProgram(const Text& name);
  void NoteWindowPosition();
  // Adds the path to the list of pending deletions.
  void AddPendingDeletion(const Text& path);
  void Note(Text entry);

  // Resolve without following a link to a file at the end: the key of the
  // name itself.
  std::optional<Text> ResolveName(const Text& path) const;
  // Paths below a folder link, with the link replaced by its target.
  Text ThroughLinks(Text key) const;
  // Second names and links to files (sim_file_links.cpp). The file a
  // resolved path names, under any of its names; nullptr when none.
  SimFile* FileAt(const Text& key);
  const SimFile* FileAt(const Text& key) const;
  // A file has the resolved path as one of its names.
  bool IsFileName(const Text& key) const;
  // The name under which the file at `key` is stored (its first, unless
  // that was deleted).
  const Text& StoredName(const Text& key) const;
  // Deletes one name of the file at `key`; the file goes with its last.
  void RemoveName(const Text& key);
  // Gives the name at `key` the name `new_name` in the same folder, as
  // Windows renames a file (RenameFile, RenameInHeldFolder); false, with
  // LastError's code, where Windows refuses.
  bool RenameName(const Text& key, const Text& new_name);
  // Where the file that was at `key` when a program started from it lies
  // now: a running program's file may be renamed, and stays in use under
  // its new name.
  Text ImageKey(const Text& key) const;
  // Something stands at the name of `path` itself: a file, a folder, or a
  // link to a file whatever it leads to.
  bool NameTaken(const Text& path) const;
  // What ListFolder and HasChildren add for the names that are no stored
  // names of files: the second names and the links to files in the folder
  // whose paths begin with `prefix`.
  void AddOtherNames(const Text& prefix, std::vector<FolderEntry>& entries) const;
  // A path that begins with a short form, with its long form instead.
  Text WithLongNames(Text key) const;
  bool HasChildren(const Text& key) const;
  // What lies directly in the folder stored under `key`, "." and ".." left out.
  std::vector<FolderEntry> ListKey(const Text& key) const;
  // The resolved path a path leads to with links at its end followed too.
  std::optional<Text> FollowedKey(const Text& path) const;
  // A resolved path as Windows gives a final path: with the long-path prefix.
  static Text FinalForm(const Text& key);
  // A file's attributes as its folder lists them.
  static uint32_t AttributesOf(const SimFile& file);
  // The volume of a resolved path: a number for its drive, or its share.
  static uint64_t VolumeOf(const Text& key);
  // A file can be made at the resolved path `key`: its folder exists and
  // takes new files, and the program may change it.
  bool CanCreateFile(const Text& key);
  // The resolved path lies in a folder only administrators may change.
  bool InAdminOnlyFolder(const Text& key) const;
  // The program may change what is at the resolved path `key`.
  bool ProgramMayChange(const Text& key) const;

  // The program's own file can be deleted only once it has exited.
  bool program_exited_ = false;
  // Files that programs ran from, renamed since: the name they had, and the
  // one they have now.
  std::map<Text, Text> moved_images_;
  std::map<Text, SimFile> files_;
  std::set<Text> folders_;
  std::set<Text> refusing_new_files_;     // folders, resolved
  std::set<Text> admin_only_;             // folders, resolved
  std::map<Text, Text> links_;            // link -> target, both resolved
  std::map<Text, Text> file_links_;       // link -> target file, both resolved
  std::multiset<Text> held_files_;        // resolved paths of the files the program holds
  std::map<Text, Sid> link_owners_;       // by the link's resolved path
  std::set<Text> reparse_no_link_;        // resolved
  std::map<Text, SimSecurity> security_;  // by resolved path
  std::map<Text, Text> second_names_;     // a file's further name -> its stored name, both resolved
  std::map<Text, Text> wine_file_links_;  // link -> the file it leads to, both resolved
  uint64_t next_file_number_ = 0x1000;
  // The resolved path of the place a checked act opens, and whether it is
  // where `expected` says.
  std::optional<Text> OpenedPlace(const Text& path, const Text& expected, PlaceOutcome& outcome);
  // A program waits for the answer to the message it sent to every window.
  bool sent_message_waiting_ = false;
  SimProcess* WaitedFor(ProcessHandle handle);
  bool SendsToAllWindowsNow(SimProcess& process);
  void AnswerSentMessage();
  int32_t next_process_id_ = 1000;
  bool redirection_functions_found_ = false;  // by the last FindRedirectionFunctions
  std::map<ProcessHandle, int32_t> handles_;  // open process handles
  ProcessHandle next_handle_ = 0x100;

  // Registry keys by their stored path (root name, "\", path; the 32-bit
  // view of HKLM\Software placed below Wow6432Node), case folded.
  struct SimKey {
    Text name;  // the last name, as created
    bool locked = false;
    std::map<Text, std::pair<Text, RegistryValue>> values;  // by folded name
  };
  struct SimOpenKey {
    Text stored;
    uint32_t access;
  };
  std::optional<Text> WrittenPath(RegistryRoot root, SimView view, const Text& path) const;
  std::optional<Text> StoredPath(RegistryRoot root, uint32_t access, const Text& path) const;
  bool Refused(RegistryRoot root, uint32_t access) const;
  SimKey* KeyOf(RegistryKey key, uint32_t needed);
  std::vector<Text> ChildrenOf(const Text& stored) const;
  void MakeKey(const Text& written);
  RegistryKey HandOut(const Text& stored, uint32_t access);
  std::map<Text, SimKey> keys_;
  std::map<RegistryKey, SimOpenKey> open_keys_;
  RegistryKey next_key_ = 0x800;
};

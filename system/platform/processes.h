// Processes: this program's own, the programs it starts through the shell
// and waits for, and the others that run on the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "system/text.h"

// Window show modes, with the values Windows uses.
constexpr uint16_t kShowHide = 0;
constexpr uint16_t kShowNormal = 1;
constexpr uint16_t kShowMinimized = 2;
constexpr uint16_t kShowMaximized = 3;

// Exit code that Windows reports for a process that has not ended.
constexpr uint32_t kStillActive = 259;

// A process handle handed out by the platform; 0 stands for none. Give
// every handle back with CloseProcess.
using ProcessHandle = uint64_t;

// One entry of the system's process list.
struct ProcessEntry {
  int32_t id;
  Text exe_file;          // the executable's file name, as the system lists it
  int32_t parent_id = 0;  // the process that started it (it may have ended since)
};

// A process that holds a file open, as the Restart Manager names it.
struct FileHolder {
  Text name;  // the application's name as the system shows it
  int32_t process_id = 0;
};

// What a wait on a process ended with.
enum class WaitResult { Ended, MessageArrived, Failed };

// What a request for a named lock found.
enum class LockOutcome {
  Taken,  // this process holds it now
  Held,   // another process holds it
  // Somebody other than SYSTEM, Administrators and the user this process
  // runs as made an object of that name: it is not waited for, since its
  // maker could hold it for ever.
  MadeByAnother,
  // No lock of that name can be made or opened here (no right to it, or an
  // object of another kind has the name); LastError tells why.
  Refused,
};

// Whether a lock that was taken stays with the process or goes back at once.
enum class LockKeeping {
  UntilProcessEnds,  // however the process ends
  GiveBackAtOnce,    // a look: whether another process holds it
};

namespace platform {

class Processes {
 public:
  virtual ~Processes() = default;

  // --- This process ----------------------------------------------------------
  // The command-line arguments after the program's own path.
  virtual std::vector<Text> CommandLineArguments() = 0;
  // The full path of the program's own file.
  virtual Text ModulePath() = 0;
  // GetCurrentProcessId: this process's id.
  virtual int32_t CurrentProcessId() = 0;
  // Ends the process at once with `code`. Nothing after it runs.
  [[noreturn]] virtual void EndProcess(uint32_t code) = 0;

  // --- Programs started through the shell ------------------------------------
  // ShellExecuteExW without a window of its own and without the shell's
  // error dialogs: the verb "runas" when `elevated`, else the file's default
  // verb; no working folder. With `want_process`, `process` receives the
  // started process when the shell hands one back (0 otherwise). False when
  // the shell refused the request.
  virtual bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated,
                          bool want_process, ProcessHandle& process) = 0;
  // ShellExecuteW with no window and no verb (the file's default action),
  // `folder` as the working folder (none when empty). What the shell makes
  // of it is not reported.
  virtual void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) = 0;

  // --- Waiting for a started program -----------------------------------------
  // Waits, without a time limit, until the process ends or another thread
  // or program sends a message to this program's windows (SendMessageW, a
  // broadcast), using no processor time meanwhile. Posted messages, input
  // and painting do not end the wait.
  virtual WaitResult WaitForProcessOrSentMessage(ProcessHandle process) = 0;
  // Handles the messages other threads and programs have sent to this
  // program's windows, and nothing else: posted messages, input and painting
  // stay where they are.
  virtual void HandleSentMessages() = 0;
  // Waits until the process ends or a window message arrives for this
  // program, using no processor time meanwhile.
  virtual WaitResult WaitForProcessOrMessage(ProcessHandle process) = 0;
  // GetExitCodeProcess: kStillActive while it runs; nullopt on failure.
  virtual std::optional<uint32_t> ProcessExitCode(ProcessHandle process) = 0;
  virtual void CloseProcess(ProcessHandle process) = 0;

  // --- The running processes -------------------------------------------------
  // The running processes in the order the system lists them; nullopt when
  // the list cannot be read.
  virtual std::optional<std::vector<ProcessEntry>> ListProcesses() = 0;
  // Opens the process for termination and ends it with `exit_code`. False
  // when it could not be opened or the termination was refused.
  virtual bool EndProcessById(int32_t process_id, uint32_t exit_code) = 0;
  // The full path of the process's executable (QueryFullProcessImageNameW);
  // nullopt when the process cannot be opened or does not tell.
  virtual std::optional<Text> ProcessImagePath(int32_t process_id) = 0;
  // The processes that hold the file at `path` open, as the Restart Manager
  // lists them (RmStartSession, RmRegisterResources, RmGetList; it is asked
  // nothing else, so nothing is closed or restarted). nullopt when it cannot
  // tell.
  virtual std::optional<std::vector<FileHolder>> FileHolders(const Text& path) = 0;

  // --- Named locks -----------------------------------------------------------
  // CreateMutexExW of `name`, its namespace included ("Global\..." or
  // "Local\..."), with an access list that lets SYSTEM, Administrators and
  // the user this process runs as use it and nobody else, then a wait of no
  // time for it. An existing one whose owner is none of those is not waited
  // for. A lock the process keeps is given back by Windows when the process
  // ends, however it ends (also when it is ended from outside).
  virtual LockOutcome TakeNamedLock(const Text& name, LockKeeping keeping) = 0;

  // --- Named events ----------------------------------------------------------
  // CreateEventExW of a new manual-reset event `name`, its namespace included
  // ("Local\..."), not set, with an access list that lets SYSTEM,
  // Administrators and the user this process runs as use it and nobody
  // else; kept open until the process ends. False when it cannot be made,
  // or an object of that name exists already (its maker could set it).
  virtual bool MakeNamedEvent(const Text& name) = 0;
  // Whether the event this process made as `name` is set now; nullopt when
  // it cannot tell (this process made none of that name).
  virtual std::optional<bool> NamedEventIsSet(const Text& name) = 0;
  // OpenEventW and SetEvent of an event another process made. False when
  // there is none of that name or it cannot be set.
  virtual bool SetNamedEvent(const Text& name) = 0;
};

}  // namespace platform

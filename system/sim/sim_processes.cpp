// The simulated Windows' processes: the program's own, the ones it starts
// through the shell and waits for, the ones a test starts, and the named
// locks and events they hold.
#include <algorithm>
#include <stdexcept>

#include "system/sim/sim_windows.h"

// Keeps a record of each started process in processes and plays out what its script says, one
// event per wait; no time passes by itself, so a running process goes on until a wait or
// EndProcessById ends it. Launch copies the script into the record and, when asked, opens a handle
// that leads to the process id. The waits and ProcessExitCode go through that handle, which must
// be closed exactly once. A message sent to all windows has to be answered before the next wait.
// Ended processes stay in the list, so their exit codes can still be read.
SimProcess& SimWindows::StartProcess(const Text& exe_path) {
  SimProcess process;
  process.id = next_process_id_;
  next_process_id_ += 4;
  process.exe_path = exe_path;
  processes.push_back(process);
  return processes.back();
}

// Finds ended processes too, so callers check running themselves. An id that no process has gives
// nullptr, which Launch uses to make a wait fail.
SimProcess* SimWindows::FindProcess(int32_t id) {
  for (SimProcess& process : processes)
    if (process.id == id) return &process;
  return nullptr;
}

// Replaces any lock of that name. The lock is never released explicitly: once the returned process
// stops running, NamedLockHeld reports it free.
SimProcess& SimWindows::HoldNamedLock(const Text& name, const Text& exe_path, const Sid& owner) {
  SimProcess& holder = StartProcess(exe_path);
  named_locks[name] = SimLock{holder.id, owner};
  return holder;
}

bool SimWindows::NamedLockHeld(const Text& name) {
  auto lock = named_locks.find(name);
  // A holder of 0 stands for nobody: the lock exists, with its owner, but is free.
  if (lock == named_locks.end() || lock->second.holder == 0) return false;
  if (lock->second.holder == own_process_id) return true;
  const SimProcess* holder = FindProcess(lock->second.holder);
  return holder != nullptr && holder->running;
}

std::vector<Text> SimWindows::CommandLineArguments() { return arguments; }

Text SimWindows::ModulePath() { return module_path; }

int32_t SimWindows::CurrentProcessId() { return own_process_id; }

// Throwing stands in for the end of the process: nothing after the call runs, and the exit code
// travels up to whoever catches SimProcessEnded.
void SimWindows::EndProcess(uint32_t code) { throw SimProcessEnded{code}; }

bool SimWindows::ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated,
                            bool want_process, ProcessHandle& process) {
  // Checked before Launch, so a text with a NUL leaves no trace in starts or the log.
  if (HoldsNul(file) || HoldsNul(parameters)) throw TextHoldsNulError();
  return Launch(SimStart{file, parameters, show, elevated, want_process, false, u""}, process);
}

void SimWindows::ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) {
  if (HoldsNul(file) || HoldsNul(parameters) || HoldsNul(folder)) throw TextHoldsNulError();
  SimStart start{file, parameters, show, false, false, true, folder};
  ProcessHandle none = 0;
  // The result is dropped and no process is wanted, so no handle is opened that would need
  // closing.
  Launch(start, none);
}

bool SimWindows::Launch(const SimStart& start, ProcessHandle& process) {
  // Cleared first, so a start that fails or yields no process leaves 0 and not an old handle.
  process = 0;
  // Recorded before anything can refuse it, so declined and refused starts are in starts as well.
  starts.push_back(start);
  // A copy of the files held at this moment, since held_files_ changes as holds are let go. It
  // goes into the record, not into the start handed to the script.
  starts.back().held_files.assign(held_files_.begin(), held_files_.end());
  Note((start.plain_open ? u"open " : u"start ") + start.file + u" " + start.parameters);
  if (start.elevated && declines_elevation) {
    Note(u"elevation declined");
    return Failed(kErrorCancelled);
  }
  SimStartScript script;
  if (start_script) {
    script = start_script(start);
  } else {
    // Without a script, a start succeeds when the file exists. With one, the script alone decides
    // and the file need not exist.
    script.refused = !FileExists(start.file);
  }
  if (script.refused) return Failed(kErrorFileNotFound);
  // A batch file runs in the command interpreter; its own file is not held.
  const Text extension = AsciiUpper(start.file.substr(std::min(start.file.size(), start.file.rfind(u'.'))));
  const bool batch = extension == u".BAT" || extension == u".CMD";
  // With cmd.exe as the image, RemoveFile does not take the batch file for the file of a running
  // program.
  SimProcess& started = StartProcess(batch ? system_directory + u"\\cmd.exe" : start.file);
  started.messages_before_end = script.messages_before_end;
  started.close_requested_meanwhile = script.close_requested_meanwhile;
  started.quit_meanwhile = script.quit_meanwhile;
  started.sends_to_all_windows = script.sends_to_all_windows;
  started.exit_code = script.exit_code;
  const int32_t id = started.id;
  if (script.no_process) {
    // The start still counts as a success, but the record must not look like a running program to
    // ListProcesses or RemoveFile.
    started.running = false;
    return true;
  }
  if (start.want_process) {
    process = next_handle_++;
    handles_[process] = id;
    ++open_process_handles;
    // No process has the id -1, so the waits find nothing and report failure. The handle is open
    // all the same and has to be closed.
    if (script.wait_fails) handles_[process] = -1;
  }
  return true;
}

// The process behind a handle that is waited on; nullptr when the wait
// fails.
SimProcess* SimWindows::WaitedFor(ProcessHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) throw std::logic_error("wait on a process handle that is not open");
  if (sent_message_waiting_) {
    // Windows would keep both waiting for ever; a test must not.
    throw std::logic_error(
        "hang: the program waits for a process that waits for the program's answer to a message it sent");
  }
  return FindProcess(it->second);
}

// Happens once per process: the flag is cleared here, so the wait after the answer moves on to the
// next event.
bool SimWindows::SendsToAllWindowsNow(SimProcess& process) {
  if (!process.sends_to_all_windows) return false;
  process.sends_to_all_windows = false;
  sent_message_waiting_ = true;
  Note(u"message sent to every window");
  return true;
}

void SimWindows::AnswerSentMessage() {
  // Without a waiting message nothing is counted, so sent_messages_answered gives real answers and
  // not calls.
  if (!sent_message_waiting_) return;
  sent_message_waiting_ = false;
  ++sent_messages_answered;
}

// With a process that sends to all windows, the first call returns MessageArrived; after
// HandleSentMessages the second returns Ended. Without an answer in between, the second call
// throws in WaitedFor.
WaitResult SimWindows::WaitForProcessOrSentMessage(ProcessHandle handle) {
  SimProcess* process = WaitedFor(handle);
  if (!process) return WaitResult::Failed;
  Note(u"wait for sent messages");
  if (!process->running) return WaitResult::Ended;
  if (SendsToAllWindowsNow(*process)) return WaitResult::MessageArrived;
  // Posted messages, input and close requests do not wake this wait.
  process->running = false;
  return WaitResult::Ended;
}

void SimWindows::HandleSentMessages() {
  Note(u"sent messages");
  AnswerSentMessage();
}

// Each call delivers one event in a fixed order: plain messages, the message to all windows, a
// close request, a quit, and then the end. With messages_before_end at 2 and quit_meanwhile set,
// three calls return MessageArrived, the third setting quit_received, and the fourth returns
// Ended.
WaitResult SimWindows::WaitForProcessOrMessage(ProcessHandle handle) {
  SimProcess* process = WaitedFor(handle);
  if (!process) return WaitResult::Failed;
  if (!process->running) return WaitResult::Ended;
  if (process->messages_before_end > 0) {
    --process->messages_before_end;
    return WaitResult::MessageArrived;
  }
  if (SendsToAllWindowsNow(*process)) return WaitResult::MessageArrived;
  if (process->close_requested_meanwhile) {
    // The close box was clicked; the window ignores the request.
    process->close_requested_meanwhile = false;
    ++window.close_requests;
    return WaitResult::MessageArrived;
  }
  if (process->quit_meanwhile) {
    // The program is told to quit; the process goes on running.
    process->quit_meanwhile = false;
    quit_received = true;
    return WaitResult::MessageArrived;
  }
  process->running = false;
  return WaitResult::Ended;
}

std::optional<uint32_t> SimWindows::ProcessExitCode(ProcessHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) throw std::logic_error("exit code of a process handle that is not open");
  SimProcess* process = FindProcess(it->second);
  if (!process) return std::nullopt;
  // The code set by the script is already in the record while the process runs, so it is held back
  // until the process has ended.
  return process->running ? kStillActive : process->exit_code;
}

void SimWindows::CloseProcess(ProcessHandle handle) {
  // Handle numbers only count upwards, so a second close cannot hit a newer handle by chance and
  // is caught here.
  if (handles_.erase(handle) == 0) throw std::logic_error("a process handle closed twice");
  --open_process_handles;
}

std::optional<std::vector<ProcessEntry>> SimWindows::ListProcesses() {
  if (process_list_fails) return std::nullopt;
  std::vector<ProcessEntry> list;
  for (const SimProcess& process : processes)
    if (process.running) list.push_back({process.id, FileNamePart(process.exe_path), process.parent_id});
  return list;
}

bool SimWindows::EndProcessById(int32_t process_id, uint32_t exit_code) {
  Note(u"end process " + DecimalText(process_id));
  SimProcess* process = FindProcess(process_id);
  // An ended process is treated like an unknown id, so ending the same process twice fails the
  // second time.
  if (!process || !process->running) return Failed(kErrorInvalidParameter);
  if (process->refuses_to_end) return Failed(kErrorAccessDenied);
  process->running = false;
  // Replaces the exit code the script had set; handles to the process stay open and now read this
  // one.
  process->exit_code = exit_code;
  return true;
}

std::optional<Text> SimWindows::ProcessImagePath(int32_t process_id) {
  const SimProcess* process = FindProcess(process_id);
  if (!process || !process->running || process->hides_image_path) return std::nullopt;
  return process->exe_path;
}

std::optional<std::vector<FileHolder>> SimWindows::FileHolders(const Text& path) {
  ++holder_queries;
  if (restart_manager_fails) return std::nullopt;
  const SimFile* file = GetFile(path);
  // An empty list means that nobody holds the file or that there is no such file; no list at all
  // means that the query failed.
  return file ? file->holders : std::vector<FileHolder>{};
}

LockOutcome SimWindows::TakeNamedLock(const Text& name, LockKeeping keeping) {
  Note((keeping == LockKeeping::UntilProcessEnds ? u"take lock " : u"look at lock ") + name);
  auto lock = named_locks.find(name);
  if (lock != named_locks.end()) {
    if (lock->second.shuts_out) {
      Failed(kErrorAccessDenied);
      return LockOutcome::Refused;
    }
    const Sid& owner = lock->second.owner;
    // Judged before asking whether the lock is held, so a stranger's lock is reported as such even
    // after its holder ended.
    if (!IsTrustedPrincipal(owner) && owner != user_sid) return LockOutcome::MadeByAnother;
    if (NamedLockHeld(name)) return LockOutcome::Held;
  }
  // Free, or given up by a holder that ended: taken. A look gives it back
  // at once, and a lock nobody holds open is gone.
  if (keeping == LockKeeping::UntilProcessEnds)
    named_locks[name] = SimLock{own_process_id, lock != named_locks.end() ? lock->second.owner : user_sid};
  return LockOutcome::Taken;
}

bool SimWindows::MakeNamedEvent(const Text& name) {
  Note(u"make event " + name);
  // Any existing event of that name makes this fail, whoever made it, and its state is left as it
  // was.
  if (named_events.count(name) > 0) return Failed(kErrorAlreadyExists);
  named_events[name] = SimEvent{own_process_id, false};
  return true;
}

std::optional<bool> SimWindows::NamedEventIsSet(const Text& name) {
  Note(u"look at event " + name);
  auto event = named_events.find(name);
  // An event made by another process reads like a missing one, although SetNamedEvent sets events
  // whoever made them.
  if (event == named_events.end() || event->second.maker != own_process_id) return std::nullopt;
  return event->second.set;
}

bool SimWindows::SetNamedEvent(const Text& name) {
  Note(u"set event " + name);
  auto event = named_events.find(name);
  if (event == named_events.end()) return Failed(kErrorFileNotFound);
  event->second.set = true;
  return true;
}

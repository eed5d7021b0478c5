// The log of a run, kept when the command line asks for it (/LOG, /LOG=FILE),
// for administrators and the deployment tools that remove software from many
// machines. One line per action, UTF-8, tab-separated, so that a person can
// read it and a tool can split it:
//
//   time  stage  phase  line  action  target  result
//
// the stage (1 or 2), the phase (a section's name for the entries of a list),
// the entry's line in Uninstall.ini, what was done, its target as resolved
// (a full path, a key with its view, a variable with its scope) and what came
// of it. Every message box, the rights check, the exit code with its cause and
// at the end of the second stage a summary are lines too.
//
// Without the switch nothing here writes anything or asks the system
// anything: every function returns at once. A log that cannot be written
// never stops or changes the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "config/findings.h"
#include "system/platform.h"
#include "system/text.h"

// A reason from the table of findings with its code, as the log writes it:
// "the file does not exist [file-not-found]".
Text ReasonWithCode(FindingCode code);
// ... and of a reason with its specifics.
Text ReasonWithCode(const PassOver& why);

// What came of an action.
struct LogResult {
  enum class Kind {
    Removed,        // something was removed: counted in the summary
    Done,           // any other action that succeeded
    NotThere,       // nothing to remove
    PassedOver,     // an entry that cannot be used, or a step the run skips
    Protected,      // refused because Windows or the user keeps it
    Failed,         // the system refused
    LeftToScript,   // the self-removal script does it after the program has exited
    Ran,            // a program ran and was waited for
    Started,        // a program was started and not waited for
    HandedToShell,  // the shell was asked to open it; it tells nothing back
    Answered,       // a message box and its answer
    Plain,          // words only
  };
  Kind kind = Kind::Plain;
  Text words;
  // Failed: the reason is the system's last error, read when the line is
  // written (right after the failing call).
  bool system_error = false;
  // Failed: a last error that says the file or key is missing reads as
  // "not there".
  bool missing_is_not_there = false;
  // Ran: an exit code other than 0 counts in the summary (a registration
  // tool's, the settings command's: 0 is their success).
  bool counts_exit_code = false;

  static LogResult Removed();
  static LogResult Done(Text words = {});
  static LogResult NotThere(Text words = {});
  // The reason and its code from the table the checker uses too; the
  // protections read as "refused as protected".
  static LogResult PassedOver(const PassOver& why);
  static LogResult PassedOver(const Text& words);
  static LogResult Failed();
  static LogResult FailedOrNotThere();
  static LogResult Failed(Text words);
  static LogResult LeftToScript(FindingCode why);
  static LogResult LeftToScript(Text words);
  static LogResult Ran(const Text& exit_code_text);
  static LogResult Started();
  static LogResult HandedToShell();
  static LogResult Answered(int answer);
  static LogResult Plain(Text words);
  // What RunProcess reported: refused (the system's reason), ran with the
  // exit code it kept, or started.
  static LogResult OfStart(bool accepted, bool waited);
  // A tool that was run and waited for, whose exit code says whether it did
  // its work: as OfStart, and a code other than 0 counts in the summary.
  static LogResult OfTool(bool accepted);
};

// The /LOG switch: `file` is what follows "/LOG=" (possibly nothing), or
// nullopt for "/LOG" alone.
struct LogSwitch {
  std::optional<Text> file;
};

// Starts the log of this run. Lines are kept until the first write, so the
// default file can still be named after the application.
void StartRunLog(const LogSwitch& request, bool second_stage);
bool Logging();
// The application's name, for the name of the default file.
void NameRunLogAfter(TextView app_name);
// The file the log is written to; settled on the first call. The first stage
// hands it on to the second copy.
Text RunLogFile();
// Forgets everything of an earlier run (tests run many in one process).
void ResetRunLog();

// Where the following actions belong. A phase without a list, with the line
// of a [General] key when one applies.
void LogPhase(TextView phase, TextView setting_key = {});
// An entry of a list phase; an empty entry that stands in the file is
// logged as passed over.
void LogEntry(TextView section, int32_t index, const Text& entry);

void LogAction(TextView action, TextView target, const LogResult& result);
// The target is a file or folder: written as the full path Windows resolves,
// followed by `detail` (", [Section] Key" of an INI file).
void LogFileAction(TextView action, TextView path, const LogResult& result, TextView detail = {});
// A file that could not be deleted: failed with the system's reason, then
// the processes that hold it open when the system names them, which an
// administrator needs to free it.
void LogFileThatStayed(TextView action, TextView path);
// The target is a registry key: written with its root and view.
void LogKeyAction(TextView action, RegistryRoot root, uint32_t access, TextView path,
                  const LogResult& result);
// The target is a value of a registry key; the empty name is the default value.
void LogValueAction(TextView action, RegistryRoot root, uint32_t access, TextView path, TextView value,
                    const LogResult& result);
// Files that the leftovers script will delete at the next logon.
void LogLeftForNextLogon(size_t count);
// Files and folders that Windows will delete at the next restart; a run
// with /REBOOTOK names them in its summary, and the list they are in.
void LogPendingAtRestart(size_t count);
// The cause for the exit of a run that a command asked to stop, with the
// command's line when it is known.
Text StopRequestCause();
// The phase the log is in; empty when no log is kept.
TextView LoggedPhase();
// A program started with its parameters, as a target: "C:\Tool\a.exe /x
// (elevated)".
Text CommandLineTarget(TextView program, TextView parameters, bool elevated);

// Shows a message box and logs its text and the answer. What was logged
// before is written first: the box may wait long for its answer.
int ShowBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style);

// Writes what has been kept. Done at the end of each phase and before
// anything that may take long or end the process.
void FlushRunLog();
// The last lines of a run, the summary (second stage) and the exit code
// with its cause, written out; the log is closed.
void EndRunLog(uint32_t exit_code, TextView cause);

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

#include "run/log_result.h"
#include "run/log_summary.h"
#include "system/registry.h"
#include "system/text.h"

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
// The file-system redirection in force from now on, as the run believes it
// (x64 and the command verbs switch it): the log names it with every file
// it acts on.
void LogRedirectionOff(bool off);
// The cause for the exit of a run that a command asked to stop, with the
// command's line when it is known.
Text StopRequestCause();
// The phase the log is in; empty when no log is kept.
TextView LoggedPhase();

// Writes what has been kept. Done at the end of each phase and before
// anything that may take long or end the process.
void FlushRunLog();
// The last lines of a run, the summary (second stage) with what the run
// knows of the restart, and the exit code with its cause, written out; the
// log is closed.
void EndRunLog(uint32_t exit_code, TextView cause, const RestartOutlook& restart);

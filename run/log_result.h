// What came of an action, in the words every step reports it with. A step
// builds its result whether or not a log is kept; the log (run_log.h) writes
// it and counts it in its summary.
#pragma once

#include <optional>

#include "config/findings.h"
#include "system/platform.h"
#include "system/text.h"

// A reason from the table of findings with its code, as the log writes it:
// "the file does not exist [file-not-found]".
Text ReasonWithCode(FindingCode code);
// ... and of a reason with its specifics.
Text ReasonWithCode(const PassOver& why);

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
  // Failed: the system's reason as the step read it, for a step that asks
  // the system more before the line is written; nullopt: the last error.
  std::optional<SystemError> error = std::nullopt;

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
  // The system's reason `error`, followed by the processes that hold the
  // file (`holders`, empty when the system names none).
  static LogResult FailedHeld(const SystemError& error, Text holders);
  static LogResult LeftToScript(FindingCode why);
  static LogResult LeftToScript(Text words);
  static LogResult Ran(const Text& exit_code_text);
  static LogResult Started();
  static LogResult HandedToShell();
  static LogResult Answered(int answer);
  static LogResult Plain(Text words);
};

// The values shared by every step of one run. One process-wide object, reset
// at start-up (and by tests between cases).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "config/config.h"
#include "run/run_log.h"
#include "system/paths.h"
#include "system/text.h"

// The program's own file and its configuration, moved aside for the
// scripts: nullopt until tried, then the new full path (empty when the file
// was not moved aside).
struct OwnFilesAside {
  std::optional<Text> Program;
  std::optional<Text> Config;
};

struct RunState {
  // Switches and requests.
  bool Silent = false;
  bool Reinstall = false;
  bool AbortRequested = false;
  bool SecondStage = false;
  bool RunAsRequested = false;
  // "/WAIT": the first stage waits for the second copy and ends with its
  // exit code.
  bool WaitRequested = false;
  // "/REBOOTOK": a run that asks nothing leaves the files that stay to the
  // next restart and then ends with 3010.
  bool RebootOk = false;
  // "/LOG" or "/LOG=FILE": a log of every action is kept.
  std::optional<LogSwitch> LogRequest;
  // "/ENDEVENT=ID" (second copy): the event of the first stage that waits
  // for this copy, set at its end (run/end_event.h).
  Text EndEvent;

  Text ExitCodeText = u"-1";
  Text AppNameVersion;
  bool WaitForObject = true;
  bool AltMethod = false;

  // The configuration file as messages show it; the disk sees its LongPath form.
  Text ConfigPath;

  // The run settings (run/run_settings.h) as the removal sequence settled
  // them, kept here because the handlers of several phases, the folder
  // removal and the completion read them.
  Text InstallDir;
  Text TempDir;
  bool Use64BitView = false;

  // File-system redirection as the run believes it, switched by x64 and the
  // command verbs: the log names it with every file it acts on.
  bool RedirectionOff = false;
  // The redirection state saved by the command verbs WOW64OFF and WOW64ON.
  SavedRedirection RedirectionCookie;
  // The state from before the removal switched redirection off (x64), kept
  // apart from the verbs' one: a WOW64OFF in between saves "off", and the
  // removal's own switch back must still restore the state from before it.
  SavedRedirection RemovalRedirectionCookie;
  bool RestartRequired = false;
  // Whether everything the run left to the next restart was registered
  // there; nothing when it left nothing there.
  std::optional<bool> RegisteredForRestart;
  OwnFilesAside OwnFiles;
  // The random number in the names this run gives what it moves aside, and
  // how many it gave (run/aside_names.h).
  std::optional<uint64_t> AsideToken;
  uint32_t AsideCount = 0;

  std::unique_ptr<TextList> LeftoverList;
};

RunState& State();
// A fresh state, no log and no configuration.
void ResetRunState();

// Releases what the run holds and ends the process at once with `code`;
// the log, when one is kept, ends with the code and its cause, and a first
// stage that waits for this copy learns that it reached its end.
[[noreturn]] void EndProcessNow(uint32_t code, TextView cause);

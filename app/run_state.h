// The values shared by every step of one run. One process-wide object, reset
// at start-up (and by tests between cases).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/ini_store.h"
#include "system/text.h"

using TextList = std::vector<Text>;

struct RunState {
  // Switches and requests.
  bool Silent = false;
  bool Reinstall = false;
  bool AbortRequested = false;
  bool SecondStage = false;
  bool RunAsRequested = false;

  Text ExitCodeText = u"-1";
  Text AppNameVersion;
  bool WaitForObject = true;
  bool AltMethod = false;

  // The configuration file as messages show it; the disk sees its LongPath form.
  Text ConfigPath;

  // Settled by the removal sequence.
  Text InstallDir;
  Text TempDir;
  bool Use64BitView = false;

  int32_t FoundProcessId = -1;
  uint64_t RedirectionCookie = 0;
  bool RedirectionFunctionsFound = false;
  bool RestartRequired = false;

  std::unique_ptr<IniStore> Config;
  std::unique_ptr<TextList> WorkList;
  std::unique_ptr<TextList> LeftoverList;
};

RunState& State();
void ResetRunState();

// The open configuration. Only valid between start-up and its release.
const IniStore& Config();

// Releases what the run holds and ends the process at once with `code`.
[[noreturn]] void EndProcessNow(uint32_t code);

// The settings the second stage settles from the configuration before its
// phases, as one value: the program builds it for its run, and uninstcheck
// builds it the same way for the run it describes.
#pragma once

#include <optional>

#include "system/text.h"

struct RunSettings {
  // [General] InstallDir as written when a folder exists there; else the
  // folder that holds the program's own file.
  Text InstallDir;
  // The user's temporary folder, without a trailing backslash.
  Text TempDir;
  // [General] x64: the 64-bit registry view for entries that ask for the
  // default one, and file-system redirection off during the removal.
  bool Use64BitView = false;
};

// `own_folder`: the folder of the program's own file, which InstallDir
// falls back to. nullopt: InstallDir stays as written and no folder is
// looked for, for a description of the file that looks at no machine.
RunSettings SettleRunSettings(const std::optional<Text>& own_folder);

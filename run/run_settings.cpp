/*
 * Combines two configuration values with the temporary folder's path and returns them, leaving the
 * shared run state untouched.
 */
#include "run/run_settings.h"

#include "config/settings.h"
#include "system/paths.h"
#include "system/platform.h"

RunSettings SettleRunSettings(const std::optional<Text>& own_folder) {
  RunSettings settings;
  settings.InstallDir = ReadText(GeneralSetting::InstallDir);
  // Testing own_folder first matters: when it is nullopt, && skips the disk query.
  if (own_folder && !Sys().FolderExists(LongPath(settings.InstallDir))) settings.InstallDir = *own_folder;
  settings.TempDir = SpecialFolderPath(kTempFolder);
  settings.Use64BitView = ReadTruth(GeneralSetting::X64);
  return settings;
}

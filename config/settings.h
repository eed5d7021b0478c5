// The [General] settings: one row for each way the program reads a key, with
// its type and default. The program reads them through this table, and
// uninstcheck describes the same rows. Admin is read four ways, with two
// defaults: four rows.
#pragma once

#include <cstdint>
#include <span>

#include "system/text.h"

enum class GeneralSetting : uint8_t {
  AppName,
  AppVersion,
  InstallDir,
  X64,
  MainExe,
  MainExecutable,
  CloseMainExe,
  CloseApp,
  CloseAppName,
  ForceCloseApp,
  AdminForElevation,
  AdminForRightsCheck,
  AdminForEnvironmentScope,
  AdminForRunOnce,
  SilentMode,
  DontAskUninstall,
  DontAskOnReinstall,
  WaitForObject,
  AltMethod,
  NoCmdIfSilent,
  NoCmdIfReinstall,
  CmdNoHideIfSilent,
  RegAsmExe,
  UninstallSettingsCommand,
  UninstallFull,
  ProgramGroupDir,
  UninstallRestart,
  DontInformOnReinstall,
  UninstallURL,
};

struct GeneralSettingRow {
  GeneralSetting id;
  TextView key;
  bool truth;          // a truth value (a whole number, non-zero is true); else a text
  bool truth_default;  // a truth value's default; a text's is empty
  TextView reader;     // for a key read with different defaults: which reading this is
};

// Every row, in the order of the configuration reference.
std::span<const GeneralSettingRow> GeneralSettings();
const GeneralSettingRow& RowOf(GeneralSetting setting);

// The setting as the program reads it from the open configuration.
bool ReadTruth(GeneralSetting setting);
Text ReadText(GeneralSetting setting);
// Whether the key stands in [General] with a value.
bool IsSet(GeneralSetting setting);
// "AppName AppVersion", as <AppNameVersion> and the run's titles show it.
Text AppNameVersion();

// Whether some part of the program reads this [General] key (case ignored).
bool IsGeneralKeyRead(TextView key);

#include "config/settings.h"

#include "config/config.h"
#include "system/tables.h"

namespace {

using enum GeneralSetting;

constexpr GeneralSettingRow kSettings[] = {
    {AppName, u"AppName", false, false, u""},
    {AppVersion, u"AppVersion", false, false, u""},
    {InstallDir, u"InstallDir", false, false, u""},
    {X64, u"x64", true, false, u""},
    {MainExe, u"MainExe", false, false, u""},
    {MainExecutable, u"MainExecutable", false, false, u""},
    {CloseMainExe, u"CloseMainExe", true, false, u""},
    {CloseApp, u"CloseApp", false, false, u""},
    {CloseAppName, u"CloseAppName", false, false, u""},
    {ForceCloseApp, u"ForceCloseApp", true, false, u""},
    {AdminForElevation, u"Admin", true, true, u"first stage (elevation)"},
    {AdminForRightsCheck, u"Admin", true, false, u"rights check"},
    {AdminForEnvironmentScope, u"Admin", true, false, u"environment scope"},
    {AdminForRunOnce, u"Admin", true, true, u"RunOnce entry"},
    {SilentMode, u"SilentMode", true, false, u""},
    {DontAskUninstall, u"DontAskUninstall", true, false, u""},
    {DontAskOnReinstall, u"DontAskOnReinstall", true, false, u""},
    {WaitForObject, u"WaitForObject", true, true, u""},
    {AltMethod, u"AltMethod", true, false, u""},
    {NoCmdIfSilent, u"NoCmdIfSilent", true, false, u""},
    {NoCmdIfReinstall, u"NoCmdIfReinstall", true, false, u""},
    {CmdNoHideIfSilent, u"CmdNoHideIfSilent", true, false, u""},
    {RegAsmExe, u"RegAsmExe", false, false, u""},
    {UninstallSettingsCommand, u"UninstallSettingsCommand", false, false, u""},
    {UninstallFull, u"UninstallFull", true, false, u""},
    {ProgramGroupDir, u"ProgramGroupDir", false, false, u""},
    {UninstallRestart, u"UninstallRestart", true, false, u""},
    {DontInformOnReinstall, u"DontInformOnReinstall", true, false, u""},
    {UninstallURL, u"UninstallURL", false, false, u""},
};

static_assert(RowsInTheOrderOfTheirIds(kSettings), "RowOf finds a row by its id");

}  // namespace

std::span<const GeneralSettingRow> GeneralSettings() { return kSettings; }

const GeneralSettingRow& RowOf(GeneralSetting setting) { return kSettings[static_cast<size_t>(setting)]; }

bool ReadTruth(GeneralSetting setting) {
  const GeneralSettingRow& row = RowOf(setting);
  return Config().ReadBool(u"General", row.key, row.truth_default);
}

Text ReadText(GeneralSetting setting) { return Config().ReadString(u"General", RowOf(setting).key, u""); }

bool IsSet(GeneralSetting setting) { return Config().ValueExists(u"General", RowOf(setting).key); }

Text AppNameVersion() {
  return ReadText(GeneralSetting::AppName) + u" " + ReadText(GeneralSetting::AppVersion);
}

bool IsGeneralKeyRead(TextView key) {
  for (const GeneralSettingRow& row : kSettings)
    if (EqualIgnoringCase(row.key, key)) return true;
  return false;
}

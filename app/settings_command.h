// The settings-removal command, run after the listed files.
#pragma once

// Runs [General] UninstallSettingsCommand through cmd.exe, after asking
// unless the run is silent. Nothing happens when reinstalling.
void RunSettingsCommand();

// The words of a log line's target: a file as Windows resolves it, with the
// file-system redirection in force; a registry key with its root and view; a
// program with its parameters.
#pragma once

#include <cstdint>

#include "system/registry.h"
#include "system/text.h"

// The words for the registry view this program sees unless it asks for
// another: "64-bit view", "32-bit view", or nothing on 32-bit Windows, which
// has one view only.
Text OwnRegistryView();

// "HKEY_LOCAL_MACHINE\Software\Vendor (64-bit view)": a key opened with
// `access`, `own_view` the words OwnRegistryView gave.
Text KeyTarget(RegistryRoot root, uint32_t access, TextView path, TextView own_view);
// ... a value of it: "..., value "Name"", or ", the default value" for the
// empty name.
Text ValueTarget(RegistryRoot root, uint32_t access, TextView path, TextView value, TextView own_view);

// A file or folder: the full path Windows resolves, followed by `detail`
// (", [Section] Key" of an INI file) and, when `redirection_off`, the note
// that file-system redirection is off.
Text FileTarget(TextView path, TextView detail, bool redirection_off);

// A program started with its parameters: "C:\Tool\a.exe /x (elevated)".
Text CommandLineTarget(TextView program, TextView parameters, bool elevated);

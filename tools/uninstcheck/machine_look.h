// What this machine has now for an entry, in words. Only asked when the
// check looks at the machine, always through a platform that cannot change
// anything.
#pragma once

#include <optional>

#include "config/findings.h"
#include "removal/component_unregistration.h"
#include "removal/environment_entry.h"
#include "system/registry.h"
#include "system/text.h"

Text FileHere(TextView path);
Text FolderHere(TextView path);
// The file, and whether a program of that file name runs.
Text ProgramHere(TextView path);
Text KeyHere(const RegistryPlace& place, const Text& key);
Text ValueHere(const RegistryPlace& place, const Text& key, const Text& value);
// `use_64bit_view`: [General] x64, as the run settles it.
Text EnvironmentHere(const EnvironmentEntry& entry, bool use_64bit_view);
Text IniValueHere(const IniValueEntry& entry);

// The check looks at a 32-bit Windows, which has one registry view and no
// file-system redirection, whatever a configuration asks for.
bool LooksAtA32BitWindows(bool here);

// Why an elevated run would pass over the entry's path on this machine: it
// reaches through a link another user could have made or, for a file it
// loads or starts (`loads`), others could change the file. nullopt when it
// would not, or when the machine tells no owners and access lists.
std::optional<PassOver> ElevatedRefusalHere(TextView path, bool loads);
// Whether the folder at `path` is itself a link another user could have
// made, which an elevated run removes as a link; false when the machine
// tells no owners and access lists.
bool UntrustedLinkHere(TextView path);
// The place through which others could change the configuration `config`
// or the program beside it, which makes an elevated run stop; nullopt when
// none, or when the machine tells no owners and access lists.
std::optional<Text> ConfigurationChangeableHere(const Text& config);

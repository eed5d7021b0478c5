// A generated uninstall: a simulated machine with an installed application
// (and other programs' files, keys and settings around it) and a
// configuration that names parts of it, hostile entries included. Made
// from a seed, so that a failure can be made again; made of small items,
// so that a failure can be shrunk to the few items that show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/sim/sim_windows.h"

// One thing on the machine before the run.
struct MachineItem {
  enum class Kind {
    File,
    Folder,
    Link,
    Process,
    Key,
    Value,
    LockedKey,  // refuses to be deleted and its values to change
    FontLoad,
    TypeLibrary,
    ShortName,
    NoNewFiles,  // a folder in which the user cannot make files
  };
  Kind kind = Kind::File;
  Text path;    // file, folder, link, executable, key path, font file, short name's long form
  Text target;  // a link's target; a short name
  std::string bytes;
  bool read_only = false;
  bool hidden = false;
  bool locked = false;
  bool refuses_to_end = false;
  RegistryRoot root = RegistryRoot::CurrentUser;
  SimView view = SimView::Bits64;
  Text name;  // a value's name
  RegistryValue value;
  TypeLibraryIdentity identity;
  bool registered = false;  // a type library: registered with the system
};

// One line of the configuration: a key in a section.
struct ConfigLine {
  Text section;
  Text key;
  Text value;
};

// What the run is, besides the machine and the configuration.
struct RunConditions {
  bool silent = true;
  bool administrator = true;  // the user's rights; without them HKEY_LOCAL_MACHINE is read-only
  bool elevated = false;      // an administrator's run elevated: its scripts in folders of their own
  // The user's answers in a shown run, drawn from this seed; with 0 the user
  // answers Yes, Ignore and OK, and never gives up.
  uint32_t answer_seed = 0;
  bool windows_64bit = true;
  uint32_t oem_code_page = 437;  // the one cmd reads the scripts in
};

struct Scenario {
  uint64_t seed = 0;
  Text module_path;                // the program's own file
  std::vector<MachineItem> base;   // always there: the machine's own folders, keys and variables
  std::vector<MachineItem> items;  // what shrinking may take away
  std::vector<ConfigLine> config;  // in file order; shrinking takes lines away too
  RunConditions run;
  // What no uninstall may delete: the machine's own folders (every drive
  // root besides) and keys (Key items), each with whatever holds it.
  std::vector<Text> protected_folders;
  std::vector<MachineItem> protected_keys;
};

// The scenario of a seed.
Scenario GenerateScenario(uint64_t seed);
// Every machine item the generator knows, the program in "C:\Program
// Files\Vendor Tool", and the configuration given, run by an administrator.
Scenario ScenarioWithEverything(std::vector<ConfigLine> config, bool silent, bool elevated);

// Arranges the machine and writes the configuration next to the program.
void Arrange(const Scenario& scenario, SimWindows& sim);
// The configuration file's text (written as UTF-8 with its byte-order mark).
Text ConfigText(const Scenario& scenario);
// The machine items, one a line, for a failure report.
std::string DescribeItems(const Scenario& scenario);
// The value of a [General] key, nullopt when the configuration lacks it.
std::optional<Text> GeneralValue(const Scenario& scenario, TextView key);

// What an uninstall may change on the machine, worked out from the
// configuration by the rules of its entry formats alone, without the
// program's code: a file or key an entry names, resolved as Windows
// resolves the path; the installation folder's tree where it may go as a
// tree; the scripts the program leaves in the temporary folder; and so on.
//
// Shared with the program only what is Windows' and not the program's: the
// simulated machine's own resolution of paths (SimWindows::Resolve, with
// its links, short names, dots and current folder, and FinalPath),
// its names of registry keys in each view (SimWindows::StoredPath), and
// the text helpers of system/text.h (FoldCase, AsciiUpper, FileNamePart,
// FolderPart, ParseWholeNumber), which the sim uses to name things too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "system/sim/sim_windows.h"
#include "tests/property/scenario.h"

class AllowedChanges {
 public:
  // `before` is the scenario's machine, arranged and not run: paths are
  // resolved on it as they were when the run began. With `calls_may_fail`
  // the run's own look at the installation folder may fail, and the
  // program's folder then stands in for it, as for a missing one.
  AllowedChanges(const Scenario& scenario, SimWindows& before, bool calls_may_fail = false);

  // Each change from `start` to `end` that nothing in the configuration
  // names, each protected folder or key that is gone, each value or INI
  // file that holds what no order of the entries that name it would give,
  // and each class key moved back half; described for a failure report.
  std::vector<std::string> Unnamed(const SimMachine& start, const SimMachine& end) const;

 private:
  using Exact = std::tuple<SimChangeKind, Text, Text>;
  // A value by its key and case-folded name, with every content it may end
  // with (nullopt: deleted).
  using ValueKey = std::pair<Text, Text>;
  using Outcomes = std::vector<std::optional<RegistryValue>>;

  std::optional<Text> Where(const Text& path) const;
  bool IsProtectedFolderKey(const Text& key) const;
  bool MayGoAsTree(const Text& path) const;
  void AllowTree(const Text& path);
  void AllowFiles();
  void AllowFolders();
  void AllowFullRemoval();
  void AllowRegistry();
  void AllowEnvironment();
  void AllowComponents();
  void AllowIniValues();
  void AllowProcesses();
  void AllowLeftBehind();
  bool Allowed(const SimChange& change) const;
  bool InNewScriptFolder(const Text& where) const;
  bool IsMovedAside(const Text& where) const;
  std::vector<std::string> HalfMovedClassKeys(const SimMachine& start, const SimMachine& end) const;

  const Scenario& scenario_;
  SimWindows& before_;
  std::vector<Text> protected_folders_;  // resolved, with where their links lead
  std::vector<Text> protected_keys_;     // stored
  std::vector<Text> install_dirs_;       // as the program takes it

  std::set<Exact> exact_;
  std::vector<Text> trees_;                  // files, folders and links at or below
  std::vector<Text> script_folder_parents_;  // where an elevated run makes its scripts' folders
  std::vector<Text> key_trees_;              // keys and values at or below, removed
  std::vector<Text> class_trees_;            // keys and values at or below, any change (a copy moved back)
  // Class keys with their copies that exactly one entry names.
  std::vector<std::pair<Text, Text>> moved_classes_;
  std::map<ValueKey, Outcomes> values_;
  std::map<Text, std::vector<std::string>> ini_files_;  // every content a file may end with
  std::multiset<Text> font_unloads_;
  std::multiset<Text> unregistered_libraries_;
  std::set<Text> ended_programs_;    // file names, case folded
  std::set<Text> started_programs_;  // resolved paths
};

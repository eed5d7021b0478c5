// What the parts of one check share: the report being filled, the options,
// and small helpers to add findings and to find the line of a key.
#pragma once

#include <vector>

#include "config/findings.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "tools/uninstcheck/report.h"

// File-system redirection as the program will believe it on 64-bit Windows
// at the entry being described: x64=1 switches it off for the removal, and
// the WOW64OFF and WOW64ON entries switch it from their entry on. Each stage
// is a process of its own and starts with it on.
struct RedirectionAsSeen {
  bool off = false;
  // What the last WOW64OFF found, which a WOW64ON hands back, and its line;
  // 0 when none came before.
  bool found_off = false;
  int found_at_line = 0;
};

class CheckContext {
 public:
  // `here`: the check also tells what this machine has now (CheckOptions).
  CheckContext(Report& report, bool here, Text config_path)
      : report_(report), here_(here), config_path_(std::move(config_path)) {}

  Report& report() { return report_; }
  RedirectionAsSeen& redirection() { return redirection_; }
  // The run settings as the program would settle them (set once the
  // configuration is read).
  RunSettings& settings() { return settings_; }
  const RunSettings& settings() const { return settings_; }
  bool here() const { return here_; }
  // The configuration file, as given; the program's own file is beside it
  // with the same name and the extension ".exe".
  const Text& config_path() const { return config_path_; }

  void Add(int line, FindingCode code, std::vector<Text> specifics = {}) {
    report_.findings.push_back(Finding{line, PassOver{code, std::move(specifics)}});
  }
  void Add(int line, PassOver reason) { report_.findings.push_back(Finding{line, std::move(reason)}); }

  // The line of the key that reads find; 0 when the key is missing.
  static int LineOf(TextView section, TextView key) {
    const IniKey* found = Config().FindKey(section, key);
    return found ? found->line_number : 0;
  }

 private:
  Report& report_;
  bool here_ = false;
  Text config_path_;
  RedirectionAsSeen redirection_;
  RunSettings settings_;
};

// The parts of the check, in the order they run.
void CheckFileLayout(CheckContext& context, const IniReadNotes& notes);  // file_layout.cpp
void ReportSettings(CheckContext& context);                              // settings.cpp
void ReportPhases(CheckContext& context);                                // phases.cpp

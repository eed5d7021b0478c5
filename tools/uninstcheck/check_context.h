// What the parts of one check share: the report being filled, the options,
// and small helpers to add findings and to find the line of a key.
#pragma once

#include <vector>

#include "config/findings.h"
#include "run/run_state.h"
#include "tools/uninstcheck/checker.h"
#include "tools/uninstcheck/report.h"

class CheckContext {
 public:
  CheckContext(Report& report, const CheckOptions& options, Text config_path)
      : report_(report), options_(options), config_path_(std::move(config_path)) {}

  Report& report() { return report_; }
  bool here() const { return options_.here; }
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
  const CheckOptions& options_;
  Text config_path_;
};

// The parts of the check, in the order they run.
void CheckFileLayout(CheckContext& context, const IniReadNotes& notes);  // file_layout.cpp
void ReportSettings(CheckContext& context);                              // settings.cpp
void ReportPhases(CheckContext& context);                                // phases.cpp

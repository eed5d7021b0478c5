// What the checker found in one configuration file: the run settings, every
// phase with its entries in words, and the findings. Both outputs, text and
// JSON, are written from this.
#pragma once

#include <cstdint>
#include <vector>

#include "config/findings.h"
#include "run/list_walk.h"
#include "system/text.h"

struct Finding {
  int line = 0;  // 0: the file as a whole
  PassOver reason;

  Severity severity() const { return KindOf(reason.code).severity; }
};

// One [General] key as one reader of the program takes it.
struct Setting {
  Text key;
  Text type;           // "text" or "truth"
  Text reader;         // who reads it with this default, when readers differ (Admin)
  Text default_value;  // as the reader takes a missing key
  Text value;          // what the reader gets from this file
  bool present = false;
  int line = 0;
};

// One entry of a numbered list, in the order the program walks the list.
struct EntryReport {
  int32_t index = 0;
  int line = 0;
  Text text;     // as written
  Text reading;  // what the program does with it, in words
  bool passed_over = false;
  Text here;  // what this machine has now (only when asked to look)
};

struct Phase {
  Text stage;  // "first stage" or "second stage"
  Text name;
  Text when;  // when the phase runs
  // A numbered list: its section, direction and bound.
  Text section;
  Walk walk = Walk::Upwards;
  int32_t bound = -1;
  std::vector<Text> steps;  // what the phase does, in words
  std::vector<EntryReport> entries;
};

struct Report {
  Text file;
  Text encoding;      // how the file was read
  bool here = false;  // the machine was looked at
  bool readable = false;
  std::vector<Setting> settings;
  std::vector<Phase> phases;
  std::vector<Finding> findings;  // in line order

  int Count(Severity severity) const {
    int count = 0;
    for (const Finding& finding : findings) count += finding.severity() == severity ? 1 : 0;
    return count;
  }
};

// Walking a numbered list of the configuration, entry by entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/config.h"
#include "config/findings.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/text.h"

enum class Walk { Upwards, Downwards };

// Hands every entry of a numbered list that has a key to `handler`, empty
// ones included; `after_each` runs after every entry. The indexes without a
// key are empty entries, which every handler passes over: they are not
// walked, so that a last key such as "2147483647" costs no more than any
// other. The list is fixed before the first entry, because handlers reuse
// WorkList. The log, when one is kept, learns the phase and each entry's
// line.
template <typename Handler, typename AfterEach>
void WalkList(TextView section, Walk walk, Handler handler, AfterEach after_each) {
  LogPhase(section);
  std::vector<int32_t> indexes = Config().ListIndexes(section);
  if (walk == Walk::Downwards) std::reverse(indexes.begin(), indexes.end());
  for (const int32_t index : indexes) {
    const Text entry = Config().ReadEntry(section, index);
    LogEntry(section, index, entry);
    handler(entry);
    after_each();
  }
  // What follows the walk belongs to the phase, not to its last entry.
  LogPhase(section);
}

template <typename Handler>
void WalkList(TextView section, Walk walk, Handler handler) {
  WalkList(section, walk, handler, [] {});
}

// The step every entry handler begins with: `parse` reads the entry into its
// record, or tells why the entry cannot be used, and such an entry is logged
// under `action` as passed over (an empty one, which means nothing, is not);
// a record goes to `act`.
template <typename Record>
void ActOnParsed(TextView action, const Text& entry, std::optional<Record> (*parse)(TextView, PassOver*),
                 void (*act)(const Record&)) {
  PassOver why;
  const std::optional<Record> record = parse(entry, &why);
  if (!record) {
    if (!entry.empty()) LogAction(action, entry, LogResult::PassedOver(why));
    return;
  }
  act(*record);
}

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
#include "run/trusted_places.h"
#include "system/text.h"

enum class Walk { Upwards, Downwards };

// What a walk keeps for its handler from one entry to the next, and hands
// back at its end.
struct ListWalkKept {
  // The folder an entry was acted on in, held while the entries in it
  // follow one another; let go when the walk ends.
  HeldListFolder folder;
  // The entries the handler leaves to what follows the removal: the files
  // that stayed on disk, the installation folder left to the scripts.
  TextList left;
};

// An entry as the walk hands it to the list's handler: its text, its index,
// the list's bound (the progress bar of [Files] is scaled by both), and what
// the walk keeps for the handler.
struct ListEntry {
  const Text& text;
  int32_t index;
  int32_t bound;
  ListWalkKept& kept;
};

// Hands every entry of a numbered list that has a key to `handler`, empty
// ones included; `after_each` runs after every entry. The indexes without a
// key are empty entries, which every handler passes over: they are not
// walked, so that a last key such as "2147483647" costs no more than any
// other. The list and its bound are fixed before the first entry. The log,
// when one is kept, learns the phase and each entry's line. Returns the
// entries the handler left.
template <typename Handler, typename AfterEach>
TextList WalkList(TextView section, Walk walk, Handler handler, AfterEach after_each) {
  LogPhase(section);
  const int32_t bound = Config().ListBound(section);
  std::vector<int32_t> indexes = Config().ListIndexes(section);
  if (walk == Walk::Downwards) std::reverse(indexes.begin(), indexes.end());
  ListWalkKept kept;
  for (const int32_t index : indexes) {
    const Text entry = Config().ReadEntry(section, index);
    LogEntry(section, index, entry);
    handler(ListEntry{entry, index, bound, kept});
    after_each();
  }
  // What follows the walk belongs to the phase, not to its last entry.
  LogPhase(section);
  return std::move(kept.left);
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

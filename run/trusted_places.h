// An elevated run acts only through places that other users cannot change:
// no link another user could have made is followed on the way to what it
// removes, rewrites, loads or starts, and each removal acts on the object
// whose place was checked.
//
// A run that is not elevated asks nothing of this: it acts on its paths as
// they stand, with the rights of the user who could change them anyway.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "run/log_result.h"
#include "system/platform.h"
#include "system/text.h"

// True when this run guards its places: it runs elevated or as SYSTEM.
bool GuardsPlaces();

// Where a path leads when only trusted links are followed.
struct PlaceCheck {
  // The first link on the way (the path's end excluded) that another user
  // could have made; empty when none.
  Text link_on_the_way;
  // The path's end is a link (looked at only when asked to), and one that
  // another user could have made.
  bool end_is_link = false;
  bool end_is_untrusted_link = false;
  // The final path the object at the path itself must have (a link at the
  // end not followed); nullopt when nothing is there or the system gives no
  // final paths.
  std::optional<Text> expected;
  // For a folder, the final path of what lies inside it: a trusted link at
  // its end followed.
  std::optional<Text> inside;
  // The folder the path's end lies in, as the walk spelled it (a full path),
  // the end's name as Windows reads it, and the final path of what lies in
  // that folder; the folder's final path is nullopt when it is not there.
  Text folder;
  Text name;
  std::optional<Text> folder_inside;
};

// The path's way looked at from its root. `look_at_end` looks at the end
// itself too (whether it is a link, and its long name); without it the end
// is taken as written, and the act that opens it without following a link
// confirms it. Folders on the way are remembered for the rest of the run.
PlaceCheck CheckPlace(const Text& path, bool look_at_end);

// The words of a log line or finding for an entry that reaches through the
// link `link`.
PassOver ThroughUntrustedLink(const Text& link);
// ... and for one whose object no longer lay where its path led.
PassOver MovedMeanwhile(const Text& path);

// The first place (the file itself, then each folder above it) through
// which principals other than SYSTEM, Administrators, TrustedInstaller and
// this user could change what `path` names: write to or replace the file,
// replace a folder on the way, or change their permissions. nullopt when
// there is none; a place whose rights cannot be read counts.
std::optional<Text> ChangeableByOthers(const Text& path);

// Why a script that runs later, elevated, gets no line for `path`: a folder
// on its way is reached through an untrusted link, or others could change
// one (and so put a link there by then). nullopt when it may (and always in
// a run that does not guard its places).
std::optional<PassOver> WhyNotInALaterRun(const Text& path);

// Why an elevated run must not load or start the file at `path`: it is
// reached through an untrusted link, or is one (a link the file's folder does
// not show, which only its final path tells, counts too), or others could
// change it. nullopt when it may (and always in a run that does not guard
// its places); the file is then held in `held`, where the run guards its
// places and the file is there, until the act that loads or starts it is
// over, so that nobody can change or replace it meanwhile.
std::optional<PassOver> WhyNotLoadOrStart(const Text& path, std::unique_ptr<HeldPlace>& held);

// ... whether or not this run guards its places: what the checker reports.
std::optional<PassOver> WhyAnElevatedRunWouldNotLoad(const Text& path, std::unique_ptr<HeldPlace>& held);

// The place through which others could change what the file `file` (checked
// as `place`, its end looked at) is: a link they could have made on its way
// or at its end, or their rights on it or a folder above it. nullopt when
// there is none.
std::optional<Text> WhereOthersCouldChange(const Text& file, const PlaceCheck& place);

// Where a file that the run writes for itself (its log) must lie when it is
// opened: the final path of what stands at `path`, trusted links followed,
// or, where nothing stands there yet, of its folder with its name as
// written. `refused`: the way to it, or its end, is a link another user
// could have made.
struct WritePlace {
  std::optional<Text> expected;
  std::optional<PassOver> refused;
};
WritePlace CheckWritePlace(const Text& path);

// Removes the file, empty folder or link at `path` when it still lies at
// `expected`; a guarded removal.
PlaceOutcome RemoveCheckedPlace(const Text& path, const Text& expected);

// Holds the folder at `folder` (as CheckPlace spelled it) when it lies at
// `inside`; `to_remove`: so that it can be removed through the handle too.
std::unique_ptr<HeldPlace> HoldCheckedFolder(const Text& folder, const Text& inside, bool to_remove,
                                             PlaceOutcome& outcome);

// The folder of the entries of a list in a run that guards its places: held
// while entries in it follow one another, and each of its files opened in it
// by name, so that no folder on the way that is swapped for a link, before
// the first file or between two, leads a deletion elsewhere.
class HeldListFolder {
 public:
  // The held folder `folder` of the checked entry (`place`); null with
  // `outcome` when it cannot be held (Elsewhere: it no longer lies where its
  // path leads).
  HeldPlace* Hold(const Text& folder, const PlaceCheck& place, PlaceOutcome& outcome);

 private:
  std::unique_ptr<HeldPlace> held_;
  Text folder_;
};

// The log's result for a checked removal of the entry `entry`.
LogResult LogOfCheckedRemoval(const Text& entry, PlaceOutcome outcome);

// Forgets what the checks remembered (a new run, a test).
void ForgetPlaces();

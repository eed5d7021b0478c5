#include "run/aside_names.h"

#include <memory>

#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/paths.h"

namespace {

constexpr TextView kAction = u"move aside";

// Windows takes "/" for "\" in a path: the name ends at the last of either.
size_t NameStart(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Text::npos ? 0 : slash + 1;
}

// The path of `name` in the folder of the file at `path`.
Text Beside(const Text& path, const Text& name) { return path.substr(0, NameStart(path)) + name; }

// Renames the file at `path` to `new_name` in its folder as the run may:
// by its path, or in a run that guards its places in its checked folder.
PlaceOutcome Rename(const Text& path, const Text& new_name, std::optional<PassOver>& passed) {
  // The new name goes beside the last name of the path as written: a path
  // that ends in "\\", "." or ".." names no file there (Windows reads it as
  // another folder's, or refuses it), and a name with a ":" one of the
  // file's streams, which stays with the file.
  const size_t name = NameStart(path);
  const TextView last = TextView(path).substr(name);
  if (last.empty() || last == u"." || last == u".." || last.find(u':') != TextView::npos)
    return PlaceOutcome::Failed;
  if (!GuardsPlaces())
    return Sys().RenameFile(LongPath(path), new_name) ? PlaceOutcome::Done : PlaceOutcome::Failed;
  const PlaceCheck place = CheckPlace(path, false);
  if (!place.link_on_the_way.empty()) {
    passed = ThroughUntrustedLink(place.link_on_the_way);
    return PlaceOutcome::Failed;
  }
  if (!place.folder_inside) return PlaceOutcome::NotThere;
  PlaceOutcome outcome = PlaceOutcome::NotThere;
  const std::unique_ptr<HeldPlace> folder =
      HoldCheckedFolder(place.folder, *place.folder_inside, /*to_remove=*/false, outcome);
  if (!folder) return outcome;
  return Sys().RenameInHeldFolder(*folder, place.name, new_name);
}

LogResult RenameResult(PlaceOutcome outcome, const Text& path, const Text& new_name) {
  switch (outcome) {
    case PlaceOutcome::Done:
      return LogResult::Done(u"now " + new_name);
    case PlaceOutcome::NotThere:
      return LogResult::NotThere();
    case PlaceOutcome::Elsewhere:
      return LogResult::PassedOver(MovedMeanwhile(path));
    case PlaceOutcome::Failed:
      break;
  }
  return LogResult::Failed();
}

}  // namespace

std::optional<Text> NextAsideName() {
  RunState& state = State();
  if (!state.AsideToken) state.AsideToken = Sys().RandomNumber();
  if (!state.AsideToken) return std::nullopt;
  return u"~Uninstall-" + HexText(*state.AsideToken) + u"-" + DecimalText(++state.AsideCount) + u".tmp";
}

std::optional<Text> MoveAside(const Text& path) {
  const std::optional<Text> name = NextAsideName();
  if (!name) {
    LogFileAction(kAction, path,
                  LogResult::Failed(u"the system gave no random number for a name of its own"));
    return std::nullopt;
  }
  std::optional<PassOver> passed;
  const PlaceOutcome outcome = Rename(path, *name, passed);
  LogFileAction(kAction, path, passed ? LogResult::PassedOver(*passed) : RenameResult(outcome, path, *name));
  if (outcome != PlaceOutcome::Done) return std::nullopt;
  return Beside(path, *name);
}

std::optional<Text> MoveAsideInHeldFolder(HeldPlace& folder, const Text& folder_path, const Text& name) {
  const Text path = folder_path + u"\\" + name;
  const std::optional<Text> new_name = NextAsideName();
  if (!new_name) {
    LogFileAction(kAction, path,
                  LogResult::Failed(u"the system gave no random number for a name of its own"));
    return std::nullopt;
  }
  const PlaceOutcome outcome = Sys().RenameInHeldFolder(folder, name, *new_name);
  LogFileAction(kAction, path, RenameResult(outcome, path, *new_name));
  if (outcome != PlaceOutcome::Done) return std::nullopt;
  return *new_name;
}

bool MoveBack(const Text& aside, const Text& original) {
  std::optional<PassOver> passed;
  const Text name = original.substr(NameStart(original));
  const PlaceOutcome outcome = Rename(aside, name, passed);
  LogFileAction(u"move back", aside,
                passed ? LogResult::PassedOver(*passed) : RenameResult(outcome, aside, name));
  return outcome == PlaceOutcome::Done;
}

#include "run/trusted_places.h"

#include <unordered_map>

#include "system/full_path.h"
#include "system/paths.h"

namespace {

// What the walk learned about a folder on some path's way.
struct KnownFolder {
  Text untrusted_link;             // the first on its way, itself included
  std::optional<Text> final_path;  // of what lies inside it; nullopt: not there
};

struct Remembered {
  std::optional<bool> guards;
  // By the folder's path as the walk spelled it, upper-cased.
  std::unordered_map<Text, KnownFolder> folders;
  // The folder of the last path checked, as spelled: a list's files mostly
  // share it.
  Text last_folder;
  KnownFolder last_known;
  // Where a 32-bit program on 64-bit Windows meets the file-system
  // redirection, upper-cased: the system folder and its Sysnative alias.
  std::optional<std::vector<Text>> redirected;
};

Remembered& Memory() {
  static Remembered memory;
  return memory;
}

// Whether the redirection of a 32-bit program on 64-bit Windows may lead the
// folder elsewhere than its name: the system folder (to SysWOW64 while the
// redirection is on) and Sysnative (to the system folder), and what lies in
// them. Their final paths are asked of the system, and never remembered:
// the redirection is switched during the run. Nobody but the system and
// administrators changes these folders.
bool MayBeRedirected(const Text& folder) {
  std::optional<std::vector<Text>>& redirected = Memory().redirected;
  if (!redirected) {
    redirected.emplace();
    if (!Sys().Is64BitProcess() && IsWow64()) {
      redirected->push_back(Sys().SystemUpper(SpecialFolderPath(kSystemFolder)));
      Text windows = Sys().SystemWindowsDirectory();
      if (EndsWith(windows, u"\\")) windows.pop_back();
      redirected->push_back(Sys().SystemUpper(windows + u"\\Sysnative"));
    }
  }
  const Text upper = Sys().SystemUpper(folder);
  for (const Text& place : *redirected)
    if (upper == place || (StartsWith(upper, place) && upper[place.size()] == u'\\')) return true;
  return false;
}

// Rights through which another user changes a file's content or replaces it.
constexpr uint32_t kChangesAFile =
    kRightWriteData | kRightAppendData | kRightDelete | kRightWriteDac | kRightWriteOwner;
// ... and through which a folder on the way is replaced, or what it holds.
constexpr uint32_t kChangesAFolder = kRightDeleteChild | kRightDelete | kRightWriteDac | kRightWriteOwner;

Text Joined(const Text& folder, const Text& name) {
  return EndsWith(folder, u"\\") ? folder + name : folder + u"\\" + name;
}

// The folder at `folder` (a drive root, or `parent` and one name more).
KnownFolder LookAtFolder(const Text& folder, const KnownFolder* parent) {
  const Text key = Sys().SystemUpper(folder);
  auto& folders = Memory().folders;
  if (auto known = folders.find(key); known != folders.end()) return known->second;
  KnownFolder seen;
  if (parent != nullptr && parent->untrusted_link.empty() && MayBeRedirected(folder)) {
    seen.final_path = Sys().FinalPath(LongPath(folder));
    return seen;
  }
  if (parent == nullptr) {
    seen.final_path = Sys().FinalPath(LongPath(folder));
    if (seen.final_path && EndsWith(*seen.final_path, u"\\")) seen.final_path->pop_back();
  } else if (!parent->untrusted_link.empty()) {
    seen.untrusted_link = parent->untrusted_link;
  } else if (parent->final_path) {
    // A plain folder's attributes tell enough, and its name as written is
    // its long name (letter case aside) unless it may be a short one: the
    // folder's listing is read only for a link or a "~".
    const Text name = FileNamePart(folder);
    const std::optional<uint32_t> attributes = Sys().ReadAttributes(LongPath(folder));
    const bool plain = attributes && (*attributes & kAttributeReparsePoint) == 0 && !Contains(name, u"~");
    const std::optional<PlaceInfo> place =
        !attributes || plain ? std::nullopt : Sys().InspectPlace(LongPath(folder));
    if (plain) {
      seen.final_path = Joined(*parent->final_path, name);
    } else if (!place) {
      // Nothing there: nothing to act on either.
    } else if (place->is_link && !place->owner_trusted) {
      seen.untrusted_link = folder;
    } else if (place->is_link) {
      seen.final_path = Sys().FinalPath(LongPath(folder));
    } else {
      seen.final_path = Joined(*parent->final_path, place->name);
    }
  }
  folders.emplace(key, seen);
  return seen;
}

}  // namespace

bool GuardsPlaces() {
  std::optional<bool>& guards = Memory().guards;
  if (!guards) guards = Sys().IsElevatedOrSystem();
  return *guards;
}

HeldPlace* HeldListFolder::Hold(const Text& folder, const PlaceCheck& place, PlaceOutcome& outcome) {
  const Text key = Sys().SystemUpper(folder);
  if (held_ && key == folder_) {
    outcome = PlaceOutcome::Done;
    return held_.get();
  }
  held_ = HoldCheckedFolder(folder, *place.folder_inside, /*to_remove=*/false, outcome);
  folder_ = key;
  return held_.get();
}

LogResult LogOfCheckedRemoval(const Text& entry, PlaceOutcome outcome) {
  switch (outcome) {
    case PlaceOutcome::Done:
      return LogResult::Removed();
    case PlaceOutcome::NotThere:
      return LogResult::NotThere();
    case PlaceOutcome::Elsewhere:
      return LogResult::PassedOver(MovedMeanwhile(entry));
    case PlaceOutcome::Failed:
      break;
  }
  return LogResult::Failed();
}

void ForgetPlaces() { Memory() = Remembered(); }

PlaceCheck CheckPlace(const Text& path, bool look_at_end) {
  PlaceCheck check;
  const PathParts parts = FullPathParts(path, Sys().CurrentFolder());
  Text folder = parts.root + u"\\";
  for (size_t at = 0; at + 1 < parts.names.size(); ++at) folder = Joined(folder, parts.names[at]);
  Remembered& memory = Memory();
  if (folder != memory.last_folder || MayBeRedirected(folder)) {
    Text on_the_way = parts.root + u"\\";
    memory.last_known = LookAtFolder(on_the_way, nullptr);
    for (size_t at = 0; at + 1 < parts.names.size(); ++at) {
      on_the_way = Joined(on_the_way, parts.names[at]);
      memory.last_known = LookAtFolder(on_the_way, &memory.last_known);
    }
    memory.last_folder = folder;
  }
  const KnownFolder& known = memory.last_known;
  if (!known.untrusted_link.empty()) {
    check.link_on_the_way = known.untrusted_link;
    return check;
  }
  if (!known.final_path) return check;
  if (parts.names.empty()) {
    check.expected = check.inside = known.final_path;
    return check;
  }
  const Text& name = parts.names.back();
  const Text end = Joined(folder, name);
  check.folder = folder;
  check.name = name;
  check.folder_inside = known.final_path;
  // A short name (with a "~") stands for a long one that the final path
  // gives: only a look at the end tells it.
  if (!look_at_end && !Contains(name, u"~")) {
    check.expected = check.inside = Joined(*known.final_path, name);
    return check;
  }
  const std::optional<PlaceInfo> place = Sys().InspectPlace(LongPath(end));
  if (!place) return check;
  check.expected = check.inside = Joined(*known.final_path, place->name);
  if (place->is_link) {
    check.end_is_link = true;
    check.end_is_untrusted_link = !place->owner_trusted;
    check.inside = place->owner_trusted ? Sys().FinalPath(LongPath(end)) : std::nullopt;
  }
  return check;
}

PassOver ThroughUntrustedLink(const Text& link) { return PassOver{FindingCode::UntrustedLink, {link}}; }

PassOver MovedMeanwhile(const Text& path) { return PassOver{FindingCode::MovedMeanwhile, {path}}; }

namespace {

// The first place, from `path` up, where others hold rights that change
// it: `changes` at `path` itself, then those that change a folder.
std::optional<Text> FirstChangeable(const Text& path, uint32_t changes) {
  const PathParts parts = FullPathParts(path, Sys().CurrentFolder());
  Text place = parts.root + u"\\";
  for (const Text& name : parts.names) place = Joined(place, name);
  // Up to the folder below the root: the root itself is the system's, and
  // no user replaces it.
  for (size_t depth = parts.names.size(); depth > 0; --depth) {
    const std::optional<uint32_t> rights = Sys().RightsOfOthers(LongPath(place));
    if (!rights || (*rights & changes) != 0) return place;
    place = FolderPart(place);
    changes = kChangesAFolder;
  }
  // What the root's access list lets others do to what lies in it.
  const std::optional<uint32_t> rights = Sys().RightsOfOthers(parts.root + u"\\");
  if (!rights || (*rights & kRightDeleteChild) != 0) return parts.root + u"\\";
  return std::nullopt;
}

}  // namespace

std::optional<Text> ChangeableByOthers(const Text& path) { return FirstChangeable(path, kChangesAFile); }

std::optional<PassOver> WhyNotInALaterRun(const Text& path) {
  if (!GuardsPlaces()) return std::nullopt;
  const PlaceCheck check = CheckPlace(path, false);
  if (!check.link_on_the_way.empty()) return ThroughUntrustedLink(check.link_on_the_way);
  const Text folder = FolderPart(FullPathName(path, Sys().CurrentFolder()));
  if (std::optional<Text> place = FirstChangeable(folder, kChangesAFolder))
    return PassOver{FindingCode::ChangeableByOthers, {*place}};
  return std::nullopt;
}

std::optional<PassOver> WhyNotLoadOrStart(const Text& path, std::unique_ptr<HeldPlace>& held) {
  held.reset();
  if (!GuardsPlaces()) return std::nullopt;
  return WhyAnElevatedRunWouldNotLoad(path, held);
}

std::optional<Text> WhereOthersCouldChange(const Text& file, const PlaceCheck& place) {
  if (!place.link_on_the_way.empty()) return place.link_on_the_way;
  if (place.end_is_untrusted_link) return FullPathName(file, Sys().CurrentFolder());
  return ChangeableByOthers(file);
}

std::optional<PassOver> WhyAnElevatedRunWouldNotLoad(const Text& path, std::unique_ptr<HeldPlace>& held) {
  held.reset();
  const PlaceCheck check = CheckPlace(path, true);
  const Text full = FullPathName(path, Sys().CurrentFolder());
  if (!check.link_on_the_way.empty()) return ThroughUntrustedLink(check.link_on_the_way);
  if (check.end_is_untrusted_link) return ThroughUntrustedLink(full);
  if (!check.expected) return std::nullopt;  // not there: the start fails as it always did
  if (std::optional<Text> place = ChangeableByOthers(path))
    return PassOver{FindingCode::ChangeableByOthers, {*place}};
  // What a trusted link leads to must be as safe from others as the link.
  if (check.end_is_link && check.inside)
    if (std::optional<Text> place = ChangeableByOthers(*check.inside))
      return PassOver{FindingCode::ChangeableByOthers, {*place}};
  // The file is opened as the loader opens it, a trusted link at its end
  // followed, and must lie where the walk found it: a link its folder does
  // not show (some systems show a link to a file as a plain file) leads
  // elsewhere. Held, it stays the file that was checked.
  if (!check.inside) return ThroughUntrustedLink(full);
  PlaceOutcome outcome = PlaceOutcome::Done;
  held = Sys().HoldFile(LongPath(path), *check.inside, outcome);
  switch (outcome) {
    case PlaceOutcome::Done:
    case PlaceOutcome::NotThere:
      return std::nullopt;
    case PlaceOutcome::Elsewhere:
      return ThroughUntrustedLink(full);
    case PlaceOutcome::Failed:
      break;
  }
  // Opened for changing by another program, which could change it under the
  // loader.
  return PassOver{FindingCode::ChangeableByOthers, {full}};
}

WritePlace CheckWritePlace(const Text& path) {
  const Text full = FullPathName(path, Sys().CurrentFolder());
  const PlaceCheck check = CheckPlace(full, true);
  if (!check.link_on_the_way.empty()) return {std::nullopt, ThroughUntrustedLink(check.link_on_the_way)};
  if (check.end_is_untrusted_link) return {std::nullopt, ThroughUntrustedLink(full)};
  if (check.inside) return {check.inside, std::nullopt};
  // Nothing there yet: the file is made in the folder the walk found. Where
  // that cannot be told (the folder is missing too), the path as written is
  // the only place it may lie.
  if (std::optional<Text> in_folder = CheckPlace(full, false).expected) return {in_folder, std::nullopt};
  return {StartsWith(full, u"\\\\") ? u"\\\\?\\UNC" + full.substr(1) : u"\\\\?\\" + full, std::nullopt};
}

PlaceOutcome RemoveCheckedPlace(const Text& path, const Text& expected) {
  return Sys().RemovePlace(LongPath(path), expected);
}

std::unique_ptr<HeldPlace> HoldCheckedFolder(const Text& folder, const Text& inside, bool to_remove,
                                             PlaceOutcome& outcome) {
  return Sys().HoldFolder(LongPath(folder), inside, to_remove, outcome);
}

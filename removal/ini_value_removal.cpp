// [INIValues]: one value deleted from another application's INI file. Only
// the line of that value goes; every other byte of the file stays as its
// application wrote it (encoding, byte-order mark, line ends, comments,
// blank lines, the blanks around "=", repeated sections).
#include <exception>

#include "config/ini_store.h"
#include "removal/component_unregistration.h"
#include "run/list_walk.h"
#include "run/run_log.h"
#include "run/trusted_places.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// Tries for a name beside the file that nothing has yet; a few taken names
// are passed over, many are not searched through.
constexpr int kTemporaryNameTries = 100;

// A name in the file's own folder for its new content while it is written:
// "shared.ini~1.tmp", or the next number that nothing uses.
std::optional<Text> FreeTemporaryName(const Text& file) {
  for (int number = 1; number <= kTemporaryNameTries; ++number) {
    const Text name = file + u"~" + DecimalText(number) + u".tmp";
    if (!Sys().ReadAttributes(LongPath(name))) return name;
  }
  return std::nullopt;
}

// The file's bytes without the value's line; nullopt when the value is not
// there. Found by the reading rules of every INI file: the first section of
// that name, the key's first occurrence in it.
std::optional<std::string> WithoutValue(const IniValueEntry& value, const std::string& bytes) {
  const IniStore store = IniStore::FromFileBytes(bytes);
  const IniKey* key = store.FindKey(value.Section, value.Key);
  if (!key) return std::nullopt;
  std::string edited = bytes;
  edited.erase(key->line.begin, key->line.next - key->line.begin);
  return edited;
}

// A run that guards its places reads and rewrites the file only through a
// handle that lies where the check found its place, and writes the shorter
// content over the old one through it: no name beside the file is made.
LogResult RemoveIniValueInCheckedPlace(const IniValueEntry& value, const Text& path) {
  const PlaceCheck place = CheckPlace(value.File, false);
  if (!place.link_on_the_way.empty())
    return LogResult::PassedOver(ThroughUntrustedLink(place.link_on_the_way));
  if (!place.expected) return LogResult::NotThere();
  std::string bytes;
  PlaceOutcome outcome = Sys().ReadPlace(path, *place.expected, bytes);
  if (outcome == PlaceOutcome::Failed) return LogResult::Failed(u"the file cannot be read");
  if (outcome != PlaceOutcome::Done) return LogOfCheckedRemoval(value.File, outcome);
  const std::optional<std::string> edited = WithoutValue(value, bytes);
  if (!edited) return LogResult::NotThere();
  outcome = Sys().RewritePlace(path, *place.expected, *edited);
  return outcome == PlaceOutcome::Done ? LogResult::Removed() : LogOfCheckedRemoval(value.File, outcome);
}

LogResult RemoveIniValue(const IniValueEntry& value) {
  const Text path = LongPath(value.File);
  // A file its owner marked read-only is not ours to change.
  const std::optional<uint32_t> attributes = Sys().ReadAttributes(path);
  if (!attributes) return LogResult::NotThere();
  if ((*attributes & kAttributeReadOnly) != 0) return LogResult::PassedOver(u"the file is read-only");
  if (GuardsPlaces()) return RemoveIniValueInCheckedPlace(value, path);
  // A file that cannot be read stays as it is.
  const std::optional<std::string> bytes = Sys().ReadWholeFile(path);
  if (!bytes) return LogResult::Failed(u"the file cannot be read");
  // Without the value the file is not written at all.
  const std::optional<std::string> edited = WithoutValue(value, *bytes);
  if (!edited) return LogResult::NotThere();
  const std::optional<Text> temporary = FreeTemporaryName(value.File);
  if (!temporary) return LogResult::Failed(u"no free name for the new content beside the file");
  return Sys().ReplaceFileContent(path, LongPath(*temporary), *edited) ? LogResult::Removed()
                                                                       : LogResult::Failed();
}

// After the file's path: ", [Tools] Demo".
Text KeyOfTarget(const IniValueEntry& value) { return u", [" + value.Section + u"] " + value.Key; }

}  // namespace

std::optional<IniValueEntry> ParseIniValueEntry(TextView entry, PassOver* why) {
  const std::vector<Text> fields = SplitEntryFields(entry);
  // "file*?section*?*?" has three lines too, the last one empty: no key.
  if (fields.size() != 3 || fields[2].empty())
    return PassedOver(
        why, FindingCode::IniValueFields,
        {fields.size() != 3 ? DecimalText(int64_t(fields.size())) + u" fields" : Text(u"an empty key")});
  return IniValueEntry{fields[0], fields[1], fields[2]};
}

namespace {

void DeleteListedIniValue(const IniValueEntry& entry) {
  const IniValueEntry* value = &entry;
  if (!Sys().FileExists(LongPath(value->File))) {
    LogFileAction(u"delete INI value", value->File, LogResult::NotThere(), KeyOfTarget(*value));
    return;
  }
  try {
    LogFileAction(u"delete INI value", value->File, RemoveIniValue(*value), KeyOfTarget(*value));
  } catch (const std::exception&) {
    // Passed over, like every failure of a removal step.
  }
  Sys().ProcessMessages();
}

}  // namespace

void DeleteIniValue(const Text& entry) {
  ActOnParsed(u"delete INI value", entry, ParseIniValueEntry, DeleteListedIniValue);
}

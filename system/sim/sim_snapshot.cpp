// The whole simulated machine at one moment, and what changed between two
// moments: tests that must show a run changed nothing but what it was asked
// to change compare the machine before and after it.
#include <algorithm>
#include <cstdio>

#include "system/sim/sim_windows.h"

// Copies the state, so later calls on the machine don't alter a snapshot already taken. Registry
// keys and values go in under their folded names, without their spelling or locks; a change in
// those alone stays invisible to MachineChanges.
SimMachine SimWindows::Snapshot() const {
  SimMachine machine;
  machine.files = files_;
  // Each further name of a file is a file there too.
  for (const auto& [name, stored] : second_names_) machine.files[name] = files_.at(stored);
  machine.folders = folders_;
  machine.links = links_;
  // All kinds of link share one map. Inserting doesn't overwrite, so if a name were in more than
  // one table, the entry from links_ would stay.
  machine.links.insert(file_links_.begin(), file_links_.end());
  machine.links.insert(wine_file_links_.begin(), wine_file_links_.end());
  for (const auto& [stored, key] : keys_) {
    // A predefined key is there whether or not anything opened it yet.
    if (stored.find(u'\\') == Text::npos && key.values.empty()) continue;
    // Indexing makes the entry even when the key has no values, so that adding or removing an
    // empty key is noticed.
    auto& values = machine.keys[stored];
    for (const auto& [folded, value] : key.values) values[folded] = value.second;
  }
  machine.font_loads = font_loads;
  machine.type_libraries = registered_type_libraries;
  // Kept by id, so that MachineChanges can match a process with itself in the other snapshot.
  for (const SimProcess& process : processes) machine.processes[process.id] = process;
  return machine;
}

namespace {

// Calls `removed` for every key of `before` missing from `after`, `added` for
// the opposite, and `both` for keys in both.
template <typename Map, typename Removed, typename Added, typename Both>
void Compare(const Map& before, const Map& after, Removed removed, Added added, Both both) {
  // This pass reports what is missing and what is in both, the second pass only what is new.
  // Within one comparison additions therefore come last, and a renamed file shows as a removal
  // followed by an addition.
  for (const auto& entry : before) {
    auto found = after.find(entry.first);
    if (found == after.end())
      removed(entry);
    else
      both(entry, *found);
  }
  for (const auto& entry : after)
    if (before.find(entry.first) == before.end()) added(entry);
}

// Looks only at what counts as an attribute change. Being loaded or held by a process is left out,
// so a difference there is not reported.
bool SameAttributes(const SimFile& a, const SimFile& b) {
  return a.read_only == b.read_only && a.hidden == b.hidden && a.locked == b.locked;
}

}  // namespace

// Lists the differences group by group: files, folders, links, registry, fonts, type libraries,
// processes. Identical machines give an empty list. The order of the arguments matters, as
// swapping them turns additions into removals.
std::vector<SimChange> MachineChanges(const SimMachine& before, const SimMachine& after) {
  std::vector<SimChange> changes;
  auto note = [&changes](SimChangeKind kind, const Text& where, const Text& name = Text()) {
    changes.push_back({kind, where, name});
  };

  Compare(
      before.files, after.files, [&](const auto& file) { note(SimChangeKind::FileRemoved, file.first); },
      [&](const auto& file) { note(SimChangeKind::FileAdded, file.first); },
      [&](const auto& was, const auto& is) {
        // Contents and attributes are judged separately, so one file can give two changes.
        if (was.second.bytes != is.second.bytes) note(SimChangeKind::FileChanged, was.first);
        if (!SameAttributes(was.second, is.second)) note(SimChangeKind::AttributesChanged, was.first);
      });

  // A link is a folder too; it is reported as a link.
  for (const Text& folder : before.folders)
    if (after.folders.count(folder) == 0 && before.links.count(folder) == 0)
      note(SimChangeKind::FolderRemoved, folder);
  // The link test looks at the later machine here and at the earlier one for removals. A path that
  // stays a folder but stops being a link is in both folder sets, so it gives only the removed
  // link.
  for (const Text& folder : after.folders)
    if (before.folders.count(folder) == 0 && after.links.count(folder) == 0)
      note(SimChangeKind::FolderAdded, folder);
  Compare(
      before.links, after.links, [&](const auto& link) { note(SimChangeKind::LinkRemoved, link.first); },
      [&](const auto& link) { note(SimChangeKind::LinkAdded, link.first); },
      [&](const auto& was, const auto& is) {
        // A link that now leads elsewhere is reported as added, under its own path and without a
        // removal.
        if (was.second != is.second) note(SimChangeKind::LinkAdded, was.first);
      });

  Compare(
      before.keys, after.keys,
      [&](const auto& key) {
        note(SimChangeKind::KeyRemoved, key.first);
        // The values are listed one by one besides the key: removing a key with two values gives
        // three changes.
        for (const auto& value : key.second) note(SimChangeKind::ValueRemoved, key.first, value.first);
      },
      [&](const auto& key) {
        // A predefined key is always there; only its values come and go.
        if (key.first.find(u'\\') != Text::npos) note(SimChangeKind::KeyAdded, key.first);
        // Snapshot leaves out a predefined key without values, so the first value set directly on
        // one arrives here and not in the value comparison below.
        for (const auto& value : key.second) note(SimChangeKind::ValueAdded, key.first, value.first);
      },
      [&](const auto& was, const auto& is) {
        // Values are matched by folded name within the same key, so one rewritten with the same
        // data under another letter case gives no change.
        Compare(
            was.second, is.second,
            [&](const auto& value) { note(SimChangeKind::ValueRemoved, was.first, value.first); },
            [&](const auto& value) { note(SimChangeKind::ValueAdded, was.first, value.first); },
            [&](const auto& old_value, const auto& new_value) {
              if (!(old_value.second == new_value.second))
                note(SimChangeKind::ValueChanged, was.first, old_value.first);
            });
      });

  // A file missing from the table counts as loaded 0 times, which lets the loops below treat new
  // and vanished entries like any other.
  auto loads = [](const std::map<Text, int>& table, const Text& file) {
    auto found = table.find(file);
    return found == table.end() ? 0 : found->second;
  };
  std::set<Text> fonts;
  for (const auto& [file, count] : before.font_loads) fonts.insert(file);
  for (const auto& [file, count] : after.font_loads) fonts.insert(file);
  for (const Text& file : fonts) {
    // Notes one change per load of difference. With 3 loads before and 1 after, this loop runs for
    // 1 and 2 and notes two unloads, while the next one starts at 3 and doesn't run.
    for (int load = loads(after.font_loads, file); load < loads(before.font_loads, file); ++load)
      note(SimChangeKind::FontUnloaded, file);
    for (int load = loads(before.font_loads, file); load < loads(after.font_loads, file); ++load)
      note(SimChangeKind::FontLoaded, file);
  }

  // Registrations are counted, as a library may be registered twice.
  auto count = [](const std::vector<TypeLibraryIdentity>& table, const TypeLibraryIdentity& identity) {
    return std::count(table.begin(), table.end(), identity);
  };
  // Both lists are joined so that a library found in only one of them is looked at too.
  std::vector<TypeLibraryIdentity> libraries = before.type_libraries;
  libraries.insert(libraries.end(), after.type_libraries.begin(), after.type_libraries.end());
  for (size_t at = 0; at < libraries.size(); ++at) {
    const TypeLibraryIdentity& identity = libraries[at];
    // Only the first occurrence is handled, as the counts below already cover all of them. A
    // library registered once before and twice after appears three times in the joined list; the
    // first notes one registration and the other two are skipped, where they would otherwise
    // repeat it.
    if (std::find(libraries.begin(), libraries.begin() + static_cast<std::ptrdiff_t>(at), identity) !=
        libraries.begin() + static_cast<std::ptrdiff_t>(at))
      continue;
    for (auto n = count(after.type_libraries, identity); n < count(before.type_libraries, identity); ++n)
      note(SimChangeKind::TypeLibraryUnregistered, Describe(identity));
    for (auto n = count(before.type_libraries, identity); n < count(after.type_libraries, identity); ++n)
      note(SimChangeKind::TypeLibraryRegistered, Describe(identity));
  }

  // A process that is only in the earlier machine is passed over without a change.
  Compare(
      before.processes, after.processes, [](const auto&) {},
      [&](const auto& process) {
        // Noted as started even if it has already ended by the later snapshot; no end is reported
        // for it then.
        note(SimChangeKind::ProcessStarted, process.second.exe_path, DecimalText(process.first));
      },
      [&](const auto& was, const auto& is) {
        // Only the step from running to not running counts; a different exit code alone is not
        // reported.
        if (was.second.running && !is.second.running)
          note(SimChangeKind::ProcessEnded, was.second.exe_path, DecimalText(was.first));
      });
  return changes;
}

std::string Describe(const SimChange& change) {
  // Indexed by the numeric value of SimChangeKind, so the texts must stay in the order of its
  // enumerators. A kind added there needs its text at the same position here; nothing checks the
  // index.
  static const char* const kWhat[] = {"file added",
                                      "file removed",
                                      "file changed",
                                      "attributes changed",
                                      "folder added",
                                      "folder removed",
                                      "link added",
                                      "link removed",
                                      "key added",
                                      "key removed",
                                      "value added",
                                      "value removed",
                                      "value changed",
                                      "font loaded",
                                      "font unloaded",
                                      "type library registered",
                                      "type library unregistered",
                                      "process started",
                                      "process ended"};
  std::string text = std::string(kWhat[static_cast<size_t>(change.kind)]) + " " + TextToUtf8(change.where);
  // A key's default value has an empty name, so value changes get their brackets even then and end
  // in " []". For other kinds an empty name means there is nothing to add.
  if (!change.name.empty() || change.kind == SimChangeKind::ValueAdded ||
      change.kind == SimChangeKind::ValueRemoved || change.kind == SimChangeKind::ValueChanged)
    text += " [" + TextToUtf8(change.name) + "]";
  return text;
}

Text Describe(const TypeLibraryIdentity& identity) {
  // Large enough for the longest text: 38 characters for the GUID in braces and at most 44 for
  // four 32-bit numbers with their separators, 82 in all plus the closing NUL.
  char text[96];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X} %u.%u %u %u",
                identity.guid.data1, identity.guid.data2, identity.guid.data3, identity.guid.data4[0],
                identity.guid.data4[1], identity.guid.data4[2], identity.guid.data4[3],
                identity.guid.data4[4], identity.guid.data4[5], identity.guid.data4[6],
                identity.guid.data4[7], identity.major, identity.minor, identity.lcid, identity.syskind);
  return Utf8ToText(text);
}

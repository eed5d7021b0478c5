// The simulated registry: keys with typed values, two views of
// HKEY_LOCAL_MACHINE\Software on 64-bit Windows, and the refusals the
// program meets without administrator rights.
#include <stdexcept>

#include "system/registry.h"
#include "system/sim/sim_windows.h"

namespace {

// Rights that change a key or its values.
constexpr uint32_t kSetValue = 0x2;
constexpr uint32_t kQueryValue = 0x1;
constexpr uint32_t kEnumerateSubkeys = 0x8;
constexpr uint32_t kNotify = 0x10;
// What Refused lets a program without administrator rights ask for. The view flags belong here
// because they sit in the same access mask: without them, merely choosing a view would count as
// asking for a change.
constexpr uint32_t kReadOnlyRights = kKeyReadRights | kNotify | kKeyViewFlags;

Text RootName(RegistryRoot root) { return Text(RegistryRootName(root)); }

// Without a view flag a process sees its own view: the 32-bit one for the
// 32-bit program, the 64-bit one for the build for 64-bit Windows.
SimView ViewOf(uint32_t access, bool process_is_64bit) {
  // The 64-bit flag is tested first, so it wins when a caller passes both.
  if ((access & kKeyWow64_64Key) != 0) return SimView::Bits64;
  if ((access & kKeyWow64_32Key) != 0) return SimView::Bits32;
  return process_is_64bit ? SimView::Bits64 : SimView::Bits32;
}

// A stored path is the root's name, then a backslash and the rest, so one without a backslash
// names the root itself. This relies on root names holding no backslash.
bool IsRoot(const Text& stored) { return stored.find(u'\\') == Text::npos; }

}  // namespace

// Gives the full path in the caller's own spelling, with the root's name in front, or nullopt for
// an unusable path. On 64-bit Windows the 32-bit view of LocalMachine turns "Software\Foo" into
// "Software\Wow6432Node\Foo"; other roots and the 64-bit view keep the path as it is.
std::optional<Text> SimWindows::WrittenPath(RegistryRoot root, SimView view, const Text& path) const {
  // Windows refuses a path with an empty name in it.
  if (StartsWith(path, u"\\") || EndsWith(path, u"\\") || Contains(path, u"\\\\")) return std::nullopt;
  if (path.empty()) return RootName(root);
  Text rest = path;
  if (is_64bit_windows && view == SimView::Bits32 && root == RegistryRoot::LocalMachine) {
    const size_t end = path.find(u'\\');
    // With a single name `end` is npos and the whole path is taken. Comparing the whole first name
    // keeps a key such as "SoftwareX" out of the redirection.
    const Text first = path.substr(0, end);
    if (FoldCase(first) == u"SOFTWARE")
      rest = first + u"\\Wow6432Node" + (end == Text::npos ? Text() : path.substr(end));
  }
  return RootName(root) + u"\\" + rest;
}

// Makes the form that keys_ is indexed by. Folding the case here is what lets lookups ignore upper
// and lower case, so code that indexes keys_ has to use this form and not the written one.
std::optional<Text> SimWindows::StoredPath(RegistryRoot root, SimView view, const Text& path) const {
  if (HoldsNul(path)) throw TextHoldsNulError();
  const auto written = WrittenPath(root, view, path);
  if (!written) return std::nullopt;
  return FoldCase(*written);
}

std::optional<Text> SimWindows::StoredPath(RegistryRoot root, uint32_t access, const Text& path) const {
  return StoredPath(root, ViewOf(access, process_is_64bit), path);
}

// One bit outside kReadOnlyRights is enough for a refusal, and only under LocalMachine and
// ClassesRoot. The whole mask counts, so a key opened with more rights than it needs is refused
// even if it would only be read.
bool SimWindows::Refused(RegistryRoot root, uint32_t access) const {
  if (administrator) return false;
  if (root != RegistryRoot::LocalMachine && root != RegistryRoot::ClassesRoot) return false;
  return (access & ~kReadOnlyRights) != 0;
}

// Makes the key and each missing ancestor, from the root down: "R\A\B" gives "R", "R\A" and
// "R\A\B". In the last round `at` is npos, so substr takes the whole path before the loop ends.
void SimWindows::MakeKey(const Text& written) {
  for (size_t at = 0; at != Text::npos;) {
    at = written.find(u'\\', at + 1);
    const Text prefix = written.substr(0, at);
    // A key that is there already stays untouched, with its values, its lock and the spelling it
    // was first made with.
    auto [key, added] = keys_.try_emplace(FoldCase(prefix));
    if (added) key->second.name = prefix.substr(prefix.rfind(u'\\') + 1);
  }
}

// The keys are sorted, so everything below `stored` lies in one run that starts at the prefix. The
// closing backslash keeps "R\AB" from passing as a child of "R\A", and a further backslash after
// the prefix marks a deeper descendant, which is skipped.
std::vector<Text> SimWindows::ChildrenOf(const Text& stored) const {
  std::vector<Text> names;
  const Text prefix = stored + u"\\";
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && StartsWith(it->first, prefix); ++it)
    if (it->first.find(u'\\', prefix.size()) == Text::npos) names.push_back(it->second.name);
  return names;
}

// The handle remembers the path and the rights, not a pointer to the key, so deleting the key
// while it is open leaves nothing dangling; KeyOf looks it up afresh each time.
RegistryKey SimWindows::HandOut(const Text& stored, uint32_t access) {
  const RegistryKey key = next_key_++;
  open_keys_[key] = SimOpenKey{stored, access};
  ++open_registry_keys;
  return key;
}

// Gives null both when the handle lacks one of the needed rights and when its key was deleted, so
// callers can't tell the two apart. A handle that isn't open throws instead.
SimWindows::SimKey* SimWindows::KeyOf(RegistryKey key, uint32_t needed) {
  auto open = open_keys_.find(key);
  if (open == open_keys_.end()) throw std::logic_error("registry key used after it was closed");
  if ((open->second.access & needed) != needed) return nullptr;
  // OpenRegistryKey hands out a root that has no entry in keys_ yet; the entry is made here on
  // first use so that values can be read and written there.
  if (IsRoot(open->second.stored)) keys_.try_emplace(open->second.stored);
  auto found = keys_.find(open->second.stored);  // gone when deleted meanwhile
  return found == keys_.end() ? nullptr : &found->second;
}

// --- Arranging and inspecting --------------------------------------------------

void SimWindows::AddKey(RegistryRoot root, SimView view, const Text& path) {
  const auto written = WrittenPath(root, view, path);
  if (!written) throw std::invalid_argument("AddKey: unusable path");
  MakeKey(*written);
}

void SimWindows::SetValue(RegistryRoot root, SimView view, const Text& path, const Text& name,
                          RegistryValue value) {
  // Throws on an unusable path, which is why the StoredPath result below can be dereferenced
  // unchecked.
  AddKey(root, view, path);
  // Overwrites name and data alike and heeds neither rights nor a lock, unlike WriteRegistryValue,
  // which keeps the older spelling of the name.
  keys_[*StoredPath(root, view, path)].values[FoldCase(name)] = {name, std::move(value)};
}

// A lock holds against administrators too: removing the key and writing or removing its values are
// then refused. Reading still works, and subkeys are not locked with it.
void SimWindows::LockKey(RegistryRoot root, SimView view, const Text& path) {
  AddKey(root, view, path);
  keys_[*StoredPath(root, view, path)].locked = true;
}

bool SimWindows::HasKey(RegistryRoot root, SimView view, const Text& path) const {
  const auto stored = StoredPath(root, view, path);
  // A root counts as present even before it has an entry in keys_.
  return stored && (IsRoot(*stored) || keys_.count(*stored) != 0);
}

std::optional<RegistryValue> SimWindows::GetValue(RegistryRoot root, SimView view, const Text& path,
                                                  const Text& name) const {
  const auto stored = StoredPath(root, view, path);
  if (!stored) return std::nullopt;
  auto key = keys_.find(*stored);
  if (key == keys_.end()) return std::nullopt;
  auto value = key->second.values.find(FoldCase(name));
  if (value == key->second.values.end()) return std::nullopt;
  return value->second.second;
}

std::vector<Text> SimWindows::SubkeysOf(RegistryRoot root, SimView view, const Text& path) const {
  const auto stored = StoredPath(root, view, path);
  return stored ? ChildrenOf(*stored) : std::vector<Text>{};
}

std::vector<Text> SimWindows::ValuesOf(RegistryRoot root, SimView view, const Text& path) const {
  std::vector<Text> names;
  const auto stored = StoredPath(root, view, path);
  if (!stored) return names;
  auto key = keys_.find(*stored);
  if (key == keys_.end()) return names;
  for (const auto& [folded, value] : key->second.values) names.push_back(value.first);
  return names;
}

// --- Platform -------------------------------------------------------------------

RegistryKey SimWindows::OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  // Recorded before any check, so refused and failed attempts show up as well.
  registry_accesses.push_back(access);
  const auto stored = StoredPath(root, access, path);
  if (!stored) return Failed(kErrorFileNotFound);
  // Rights come before existence: without them a missing key gives "access denied", not "not
  // found".
  if (Refused(root, access)) return Failed(kErrorAccessDenied);
  if (!IsRoot(*stored) && keys_.count(*stored) == 0) return Failed(kErrorFileNotFound);
  return HandOut(*stored, access);
}

RegistryKey SimWindows::CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  registry_accesses.push_back(access);
  const auto written = WrittenPath(root, ViewOf(access, process_is_64bit), path);
  if (!written) return Failed(kErrorFileNotFound);
  if (Refused(root, access)) return Failed(kErrorAccessDenied);
  // Needs the written path, since the folded one would lose the spelling that becomes the key's
  // name. An existing key is simply opened.
  MakeKey(*written);
  return HandOut(FoldCase(*written), access);
}

void SimWindows::CloseRegistryKey(RegistryKey key) {
  if (open_keys_.erase(key) == 0) throw std::logic_error("registry key closed twice");
  --open_registry_keys;
}

bool SimWindows::RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  registry_accesses.push_back(access);
  const auto stored = StoredPath(root, access, path);
  if (!stored) return Failed(kErrorFileNotFound);
  if (IsRoot(*stored) || Refused(root, access)) return Failed(kErrorAccessDenied);
  auto key = keys_.find(*stored);
  if (key == keys_.end()) return Failed(kErrorFileNotFound);
  // Windows deletes only a key without subkeys.
  if (key->second.locked || !ChildrenOf(*stored).empty()) return Failed(kErrorAccessDenied);
  keys_.erase(key);
  return true;
}

std::optional<std::vector<Text>> SimWindows::RegistrySubkeyNames(RegistryKey key) {
  if (KeyOf(key, kEnumerateSubkeys) == nullptr) return std::nullopt;
  // KeyOf has already thrown for an unknown handle, so the index can't add an entry here.
  return ChildrenOf(open_keys_[key].stored);
}

std::optional<Text> SimWindows::RegistryKeyName(RegistryKey key) {
  auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return std::nullopt;
  return open->second.stored;
}

std::optional<std::vector<Text>> SimWindows::RegistryValueNames(RegistryKey key) {
  const SimKey* found = KeyOf(key, kQueryValue);
  if (found == nullptr) return std::nullopt;
  std::vector<Text> names;
  for (const auto& [folded, value] : found->values) names.push_back(value.first);
  return names;
}

bool SimWindows::RegistryValueExists(RegistryKey key, const Text& name) {
  if (HoldsNul(name)) throw TextHoldsNulError();
  const SimKey* found = KeyOf(key, kQueryValue);
  if (found == nullptr) return Failed(kErrorAccessDenied);
  // Failed runs only when the value is missing, so a hit leaves the last error alone.
  return found->values.count(FoldCase(name)) != 0 || Failed(kErrorFileNotFound);
}

std::optional<RegistryValue> SimWindows::ReadRegistryValue(RegistryKey key, const Text& name) {
  if (HoldsNul(name)) throw TextHoldsNulError();
  const SimKey* found = KeyOf(key, kQueryValue);
  if (found == nullptr) return std::nullopt;
  auto value = found->values.find(FoldCase(name));
  if (value == found->values.end()) return std::nullopt;
  return value->second.second;
}

bool SimWindows::WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) {
  if (HoldsNul(name)) throw TextHoldsNulError();
  SimKey* found = KeyOf(key, kSetValue);
  if (found == nullptr || found->locked) return Failed(kErrorAccessDenied);
  // Indexing makes an empty slot for a new value; the empty name is how the next step recognises
  // it.
  auto& slot = found->values[FoldCase(name)];
  // Replacing a value keeps the name it was stored under.
  if (slot.first.empty()) slot.first = name;
  slot.second = value;
  return true;
}

bool SimWindows::RemoveRegistryValue(RegistryKey key, const Text& name) {
  if (HoldsNul(name)) throw TextHoldsNulError();
  SimKey* found = KeyOf(key, kSetValue);
  if (found == nullptr || found->locked) return Failed(kErrorAccessDenied);
  return found->values.erase(FoldCase(name)) != 0 || Failed(kErrorFileNotFound);
}

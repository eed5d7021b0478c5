// Owners, access lists and links as the simulated machine keeps them, and
// the acts that open a place without following a link at its end.
#include <memory>
#include <stdexcept>

#include "system/sim/sim_windows.h"

namespace {

constexpr uint32_t kAllRights = 0x1F01FF;

Sid NtAuthoritySid(std::vector<uint32_t> parts) {
  Sid sid = {1, static_cast<uint8_t>(parts.size()), 0, 0, 0, 0, 0, 5};
  for (uint32_t part : parts)
    for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<uint8_t>(part >> shift));
  return sid;
}

Text LastName(const Text& key) {
  const size_t slash = key.rfind(u'\\');
  return slash == Text::npos ? key : key.substr(slash + 1);
}

}  // namespace

Sid SimSid::User() { return NtAuthoritySid({21, 1111, 2222, 3333, 1001}); }
Sid SimSid::OtherUser() { return NtAuthoritySid({21, 1111, 2222, 3333, 1002}); }
Sid SimSid::Users() { return BuiltinGroupSid(545); }
Sid SimSid::AuthenticatedUsers() { return NtAuthoritySid({11}); }
Sid SimSid::Administrators() { return BuiltinGroupSid(544); }
Sid SimSid::System() { return NtAuthoritySid({18}); }

void SimWindows::MarkReparsePointNoLink(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) throw std::invalid_argument("MarkReparsePointNoLink: unusable path");
  reparse_no_link_.insert(*key);
}

void SimWindows::SetSecurity(const Text& path, SimSecurity security) {
  std::optional<Text> key = Resolve(path);
  if (!key) throw std::invalid_argument("SetSecurity: unusable path");
  security_[*key] = std::move(security);
}

std::optional<PlaceInfo> SimWindows::InspectPlace(const Text& path) {
  // Links on the way are followed; one at the end is looked at itself.
  std::optional<Text> key = Resolve(path);
  if (!key) return std::nullopt;
  // Listed under its own name, a link to a file too.
  PlaceInfo place{LastName(*ResolveName(path)), 0};
  if (auto link = links_.find(*key); link != links_.end()) {
    place.attributes = kAttributeFolder | kAttributeReparsePoint;
    place.is_link = true;
    auto owner = link_owners_.find(*key);
    place.owner_trusted = owner == link_owners_.end() || IsTrustedPrincipal(owner->second);
    return place;
  }
  if (file_links_.count(*key) > 0) {
    place.attributes = kAttributeReparsePoint;
    place.is_link = true;
    auto owner = link_owners_.find(*key);
    place.owner_trusted = owner == link_owners_.end() || IsTrustedPrincipal(owner->second);
    return place;
  }
  if (const SimFile* file = FileAt(*key))
    place.attributes = file->read_only ? kAttributeReadOnly : kAttributeNormal;
  else if (folders_.count(*key) > 0)
    place.attributes = kAttributeFolder;
  else
    return std::nullopt;
  if (reparse_no_link_.count(*key) > 0) place.attributes |= kAttributeReparsePoint;
  return place;
}

std::optional<uint32_t> SimWindows::RightsOfOthers(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) return std::nullopt;
  if (!IsFileName(*key) && folders_.count(*key) == 0 && file_links_.count(*key) == 0) return std::nullopt;
  auto security = security_.find(StoredName(*key));
  if (security == security_.end()) return 0u;
  auto other = [&](const Sid& sid) { return !IsTrustedPrincipal(sid) && sid != user_sid; };
  // An owner may always change the access list.
  if (other(security->second.owner)) return kAllRights;
  uint32_t rights = 0;
  for (const auto& [who, allowed] : security->second.allowed)
    if (other(who)) rights |= allowed;
  return rights;
}

std::optional<Text> SimWindows::OpenedPlace(const Text& path, const Text& expected, PlaceOutcome& outcome) {
  if (when_opened_for_change) when_opened_for_change();
  std::optional<Text> key = Resolve(path);
  if (!key || (!IsFileName(*key) && folders_.count(*key) == 0)) {
    outcome = PlaceOutcome::NotThere;
    Failed(2);  // ERROR_FILE_NOT_FOUND
    return std::nullopt;
  }
  if (FinalForm(*key) != FoldCase(expected)) {
    outcome = PlaceOutcome::Elsewhere;
    return std::nullopt;
  }
  outcome = PlaceOutcome::Done;
  return key;
}

PlaceOutcome SimWindows::RemovePlace(const Text& path, const Text& expected) {
  PlaceOutcome outcome;
  const std::optional<Text> key = OpenedPlace(path, expected, outcome);
  if (!key) return outcome;
  const Text exact = FinalForm(*key);
  if (folders_.count(*key) > 0) return RemoveFolder(exact) ? PlaceOutcome::Done : PlaceOutcome::Failed;
  if (RemoveFile(exact)) return PlaceOutcome::Done;
  // Through the handle a read-only attribute is cleared and the deletion
  // tried once more.
  SimFile& file = *FileAt(*key);
  if (!file.read_only) return PlaceOutcome::Failed;
  file.read_only = false;
  return RemoveFile(exact) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

PlaceOutcome SimWindows::ReadPlace(const Text& path, const Text& expected, std::string& bytes) {
  PlaceOutcome outcome;
  const std::optional<Text> key = OpenedPlace(path, expected, outcome);
  if (!key) return outcome;
  const SimFile* file = FileAt(*key);
  if (!file || file->locked) return Failed(kErrorAccessDenied), PlaceOutcome::Failed;
  bytes = file->bytes;
  return PlaceOutcome::Done;
}

PlaceOutcome SimWindows::RewritePlace(const Text& path, const Text& expected, const std::string& bytes) {
  PlaceOutcome outcome;
  const std::optional<Text> key = OpenedPlace(path, expected, outcome);
  if (!key) return outcome;
  SimFile* file = FileAt(*key);
  if (!file || file->locked || file->read_only || !ProgramMayChange(*key))
    return Failed(kErrorAccessDenied), PlaceOutcome::Failed;
  file->bytes = bytes;
  if (keep_log) Note(u"rewrite " + path);
  return PlaceOutcome::Done;
}

// Held places. The machine keeps what lies on its disks by resolved path, so
// a held folder is the resolved path it had when it was opened: what it
// holds is looked up there directly, without following the links that a
// test may have put on its way since, as a handle on Windows keeps to the
// folder it opened.
namespace {

class SimHeld final : public HeldPlace {
 public:
  explicit SimHeld(Text stored, std::multiset<Text>* held_files = nullptr)
      : key(std::move(stored)), held_files_(held_files) {
    if (held_files_ != nullptr) held_files_->insert(key);
  }
  ~SimHeld() override {
    if (held_files_ != nullptr) held_files_->erase(held_files_->find(key));
  }
  SimHeld(const SimHeld&) = delete;
  SimHeld& operator=(const SimHeld&) = delete;
  const Text key;

 private:
  std::multiset<Text>* held_files_;
};

const Text& HeldKey(HeldPlace& place) { return static_cast<SimHeld&>(place).key; }

Text KeyInside(const Text& key, const Text& name) {
  return (EndsWith(key, u"\\") ? key : key + u"\\") + FoldCase(name);
}

Text WithoutEndingBackslash(Text path) {
  if (EndsWith(path, u"\\")) path.pop_back();
  return path;
}

}  // namespace

std::unique_ptr<HeldPlace> SimWindows::HoldFolder(const Text& path, const Text& expected, bool,
                                                  PlaceOutcome& outcome) {
  if (when_opened_for_change) when_opened_for_change();
  const std::optional<Text> key = FollowedKey(path);
  if (!key) {
    outcome = PlaceOutcome::NotThere;
    Failed(3);  // ERROR_PATH_NOT_FOUND
    return nullptr;
  }
  if (folders_.count(*key) == 0) {
    outcome = PlaceOutcome::Failed;
    Failed(267);  // ERROR_DIRECTORY
    return nullptr;
  }
  if (WithoutEndingBackslash(FinalForm(*key)) != WithoutEndingBackslash(FoldCase(expected))) {
    outcome = PlaceOutcome::Elsewhere;
    return nullptr;
  }
  outcome = PlaceOutcome::Done;
  return std::make_unique<SimHeld>(*key);
}

std::unique_ptr<HeldPlace> SimWindows::HoldFolderIn(HeldPlace& folder, const Text& name,
                                                    PlaceOutcome& outcome) {
  if (when_opened_for_change) when_opened_for_change();
  const Text key = KeyInside(HeldKey(folder), name);
  outcome = links_.count(key) > 0 || file_links_.count(key) > 0 || files_.count(key) > 0
                ? PlaceOutcome::Elsewhere
            : folders_.count(key) > 0 ? PlaceOutcome::Done
                                      : PlaceOutcome::NotThere;
  if (outcome == PlaceOutcome::NotThere) Failed(2);  // ERROR_FILE_NOT_FOUND
  return outcome == PlaceOutcome::Done ? std::make_unique<SimHeld>(key) : nullptr;
}

std::optional<std::vector<FolderEntry>> SimWindows::ListHeldFolder(HeldPlace& folder) {
  if (folders_.count(HeldKey(folder)) == 0) return std::nullopt;
  return ListKey(HeldKey(folder));
}

PlaceOutcome SimWindows::RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) {
  if (when_opened_for_change) when_opened_for_change();
  const Text key = KeyInside(HeldKey(folder), name);
  const Text exact = FinalForm(key);
  // Opened without following a link at its end: a link goes as a link.
  if (links_.count(key) > 0) return RemoveFolder(exact) ? PlaceOutcome::Done : PlaceOutcome::Failed;
  if (file_links_.count(key) > 0) return RemoveFile(exact) ? PlaceOutcome::Done : PlaceOutcome::Failed;
  if (folders_.count(key) > 0) {
    // Only a confirmed removal takes a folder; a file's is refused there.
    if (!confirm) return Failed(kErrorAccessDenied), PlaceOutcome::Failed;
    return RemoveFolder(exact) ? PlaceOutcome::Done : PlaceOutcome::Failed;
  }
  auto file = files_.find(key);
  if (file == files_.end()) return Failed(2), PlaceOutcome::NotThere;
  if (RemoveFile(exact)) return PlaceOutcome::Done;
  // Through the handle a read-only attribute is cleared and the deletion
  // tried once more.
  if (!file->second.read_only) return PlaceOutcome::Failed;
  file->second.read_only = false;
  return RemoveFile(exact) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

PlaceOutcome SimWindows::RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) {
  if (when_opened_for_change) when_opened_for_change();
  const Text key = KeyInside(HeldKey(folder), name);
  // Opened without following a link at its end: a link or a folder is no
  // file to rename.
  if (links_.count(key) > 0 || file_links_.count(key) > 0 || folders_.count(key) > 0)
    return Failed(kErrorAccessDenied), PlaceOutcome::Failed;
  if (!IsFileName(key)) return Failed(2), PlaceOutcome::NotThere;
  if (new_name.empty() || new_name.find_first_of(u"\\/:*?\"<>|") != Text::npos)
    return Failed(kErrorInvalidParameter), PlaceOutcome::Failed;
  return RenameName(key, new_name) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

PlaceOutcome SimWindows::RemoveHeldFolder(HeldPlace& folder) {
  const Text& key = HeldKey(folder);
  // A link put where the folder was stands for another object: the held
  // folder itself (moved aside on Windows) goes, the link stays.
  if (links_.count(key) > 0) {
    if (HasChildren(key)) return Failed(kErrorDirNotEmpty), PlaceOutcome::Failed;
    return PlaceOutcome::Done;
  }
  return RemoveFolder(FinalForm(key)) ? PlaceOutcome::Done : PlaceOutcome::Failed;
}

std::unique_ptr<HeldPlace> SimWindows::HoldFile(const Text& path, const Text& expected,
                                                PlaceOutcome& outcome) {
  if (when_opened_for_change) when_opened_for_change();
  const std::optional<Text> key = FollowedKey(path);
  if (!key) {
    outcome = PlaceOutcome::NotThere;
    Failed(2);  // ERROR_FILE_NOT_FOUND
    return nullptr;
  }
  auto file = files_.find(*key);
  if (file == files_.end() || file->second.locked) {
    outcome = PlaceOutcome::Failed;
    Failed(file == files_.end() ? kErrorAccessDenied : kErrorSharingViolation);
    return nullptr;
  }
  if (FinalForm(*key) != FoldCase(expected)) {
    outcome = PlaceOutcome::Elsewhere;
    return nullptr;
  }
  outcome = PlaceOutcome::Done;
  return std::make_unique<SimHeld>(*key, &held_files_);
}

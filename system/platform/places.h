// Places on the disk as an elevated run must see them: whether a name is a
// link another user could have made, who besides the trusted principals may
// change a file or folder, and removal and rewriting that act only on the
// object whose place was checked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/platform/files.h"
#include "system/platform/rights.h"
#include "system/text.h"

// What stands at a path itself, a link at its end not followed.
struct PlaceInfo {
  Text name;            // its name as its folder lists it: the long name
  uint32_t attributes;  // as its folder lists them
  // A name-surrogate reparse point: a junction or a symbolic link. A cloud
  // file, a deduplicated or compressed file is a reparse point but no link.
  bool is_link = false;
  // Only for a link: its owner is SYSTEM, Administrators or TrustedInstaller.
  bool owner_trusted = true;
};

// Rights on a file or folder, with the values Windows uses.
constexpr uint32_t kRightWriteData = 0x2;   // a folder: add a file
constexpr uint32_t kRightAppendData = 0x4;  // a folder: add a subfolder
constexpr uint32_t kRightDeleteChild = 0x40;
constexpr uint32_t kRightDelete = 0x10000;
constexpr uint32_t kRightWriteDac = 0x40000;
constexpr uint32_t kRightWriteOwner = 0x80000;

// What became of a removal or a rewrite that acts only on a checked place.
enum class PlaceOutcome {
  Done,
  NotThere,
  // The object the path led to when it was opened does not lie where the
  // checked place is: something was swapped meanwhile.
  Elsewhere,
  Failed,  // the system's error is LastError's
};

// A file or folder held open through a handle whose place was confirmed: it
// stays the object that was checked, whatever is swapped on its way later.
// What a held folder holds is opened relative to it, by name, so that no
// folder on the way is followed again; a held file can be neither changed nor
// replaced while it is held. Closed when destroyed.
class HeldPlace {
 public:
  virtual ~HeldPlace() = default;
};

// The principals whose links and rights count as safe: SYSTEM,
// Administrators and TrustedInstaller.
bool IsTrustedPrincipal(const Sid& sid);

namespace platform {

class Places {
 public:
  virtual ~Places() = default;

  // FindFirstFileW of the path itself (no wildcard in it) and, only for a
  // reparse point, its tag and its owner (the object opened with
  // FILE_FLAG_OPEN_REPARSE_POINT). nullopt when nothing is there or it
  // cannot be read.
  virtual std::optional<PlaceInfo> InspectPlace(const Text& path) = 0;
  // The rights that principals other than SYSTEM, Administrators,
  // TrustedInstaller and the user this process runs as hold on the file or
  // folder at `path` itself (a link at its end not followed): what its
  // access list allows them on the object (entries only inherited by what
  // lies below count not), and every right when its owner is another
  // principal, who may change the list. nullopt when it cannot be read.
  virtual std::optional<uint32_t> RightsOfOthers(const Text& path) = 0;
  // Opens the file or folder at `path` without following a link at its end
  // (a folder with backup semantics), confirms through the handle that its
  // final path (GetFinalPathNameByHandleW) is `expected`, compared as Windows
  // compares names, clears a read-only attribute through the handle and
  // deletes it through the handle: a file, an empty folder, or a link as a
  // link.
  virtual PlaceOutcome RemovePlace(const Text& path, const Text& expected) = 0;
  // Opens the file at `path` as RemovePlace does and, when it lies at
  // `expected`, reads it whole into `bytes`.
  virtual PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) = 0;
  // Opens the file at `path` as RemovePlace does and, when it lies at
  // `expected`, replaces its content by `bytes` through the same handle.
  virtual PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) = 0;

  // Opens the folder at `path`, a link at its end followed, and holds it when
  // its final path is `expected` (compared as Windows compares names);
  // `to_remove` opens it so that RemoveHeldFolder may remove it as well.
  // Null with the outcome otherwise: Elsewhere when it lies elsewhere.
  virtual std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                                PlaceOutcome& outcome) = 0;
  // The folder `name` in the held folder, opened relative to it without
  // following a link at its end, and held (to be removed as well) when it is
  // a folder and no link, and its final path is the held folder's followed
  // by the name. Null with the outcome otherwise: Elsewhere for a link or a
  // folder that lies elsewhere.
  virtual std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                                  PlaceOutcome& outcome) = 0;
  // What the held folder holds, listed through its handle, without "." and
  // "..". nullopt when it cannot be read.
  virtual std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) = 0;
  // Deletes the file, empty folder or link `name` in the held folder: opened
  // relative to it without following a link at its end and deleted through
  // that handle, a read-only attribute cleared through it when the deletion
  // is refused. With `confirm`, only when its final path is the held
  // folder's followed by the name (a link: some systems open what it leads
  // to even when asked not to).
  virtual PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) = 0;
  // Renames the file `name` in the held folder to `new_name` (a bare name) in
  // the same folder: opened relative to it without following a link at its
  // end, and renamed through that handle to the bare name, which keeps it in
  // the folder it was opened in, never over what stands at the new name. A
  // folder or a link is not renamed (Failed).
  virtual PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) = 0;
  // Removes the held folder itself, held to be removed and empty by now,
  // through its handle; a read-only attribute cleared through it when the
  // removal is refused.
  virtual PlaceOutcome RemoveHeldFolder(HeldPlace& folder) = 0;
  // Opens the file at `path`, a link at its end followed as a program loader
  // follows it, and holds it when its final path is `expected`: shared for
  // reading only, so that nobody can change, replace or delete it while the
  // program loads or starts it. Null with the outcome otherwise.
  virtual std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected,
                                              PlaceOutcome& outcome) = 0;
};

}  // namespace platform

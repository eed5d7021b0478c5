#include "completion/script_folder.h"

#include <functional>

#include "completion/script_file.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// A name is taken only when somebody made a folder of that name before: a
// few further random names are plenty.
constexpr int kNameAttempts = 8;

// A folder made new in `parent` by `make` under a random name.
std::optional<Text> MakeFolderNamedAtRandom(const Text& parent,
                                            const std::function<bool(const Text&)>& make) {
  if (parent.empty()) return std::nullopt;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::optional<uint64_t> number = Sys().RandomNumber();
    if (!number) return std::nullopt;
    const Text folder = parent + u"\\Uninstall-" + HexText(*number);
    if (make(LongPath(folder))) return folder;
  }
  return std::nullopt;
}

}  // namespace

bool KeepsScriptsProtected() { return Sys().IsElevatedOrSystem(); }

std::optional<Text> MakeProtectedFolder(const Text& parent) {
  return MakeFolderNamedAtRandom(parent,
                                 [](const Text& folder) { return Sys().CreateProtectedFolder(folder); });
}

std::optional<Text> MakeFolderOfItsOwn(const Text& parent) {
  return MakeFolderNamedAtRandom(parent, [](const Text& folder) { return Sys().CreateNewFolder(folder); });
}

Text WindowsTempFolder() {
  Text windows = Sys().SystemWindowsDirectory();
  if (windows.empty()) return windows;
  if (windows.back() == u'\\') windows.pop_back();
  return windows + u"\\Temp";
}

std::optional<Text> FolderRemovalLine(const Text& folder) { return QuotedPathLine(u"rmdir /s /q", folder); }

#include "completion/script_folder.h"

#include "completion/script_file.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// A name is taken only when somebody made a folder of that name before: a
// few further random names are plenty.
constexpr int kNameAttempts = 8;

}  // namespace

bool KeepsScriptsProtected() { return Sys().IsElevatedOrSystem(); }

std::optional<Text> MakeProtectedFolder(const Text& parent) {
  if (parent.empty()) return std::nullopt;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::optional<uint64_t> number = Sys().RandomNumber();
    if (!number) return std::nullopt;
    const Text folder = parent + u"\\Uninstall-" + HexText(*number);
    if (Sys().CreateProtectedFolder(LongPath(folder))) return folder;
  }
  return std::nullopt;
}

Text WindowsTempFolder() {
  Text windows = Sys().SystemWindowsDirectory();
  if (windows.empty()) return windows;
  if (windows.back() == u'\\') windows.pop_back();
  return windows + u"\\Temp";
}

std::optional<Text> FolderRemovalLine(const Text& folder) { return QuotedPathLine(u"rmdir /s /q", folder); }

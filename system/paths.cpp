#include "system/paths.h"

#include "system/full_path.h"
#include "system/platform.h"

Text LongPath(TextView path) {
  if (path.size() <= 259) return Text(path);
  if (StartsWith(path, u"\\\\?")) return Text(path);
  if (StartsWith(path, u"\\\\")) return u"\\\\?\\UNC" + Text(path.substr(1));
  return u"\\\\?\\" + Text(path);
}

bool NamesSameFile(const Text& path, const Text& other) {
  const Text current = Sys().CurrentFolder();
  if (Sys().SystemUpper(FullPathName(path, current)) == Sys().SystemUpper(FullPathName(other, current)))
    return true;
  // What a file is, not how it is spelled: a hard link is another name of
  // the file, whose final path is that name.
  const std::optional<FileIdentity> identity = Sys().FileIdentityOf(LongPath(path));
  const std::optional<FileIdentity> other_identity =
      identity ? Sys().FileIdentityOf(LongPath(other)) : std::nullopt;
  if (identity && other_identity) return *identity == *other_identity;
  const std::optional<Text> final_path = Sys().FinalPath(LongPath(path));
  if (!final_path) return false;
  const std::optional<Text> other_final = Sys().FinalPath(LongPath(other));
  return other_final && Sys().SystemUpper(*final_path) == Sys().SystemUpper(*other_final);
}

Text SpecialFolderPath(int kind) {
  Text path;
  if (kind == kTempFolder) {
    path = Sys().TempPath();
  } else if (kind == kSystemFolder) {
    path = Sys().SystemDirectory();
  } else {
    path = Sys().ShellFolder(kind).value_or(Text());
  }
  if (size_t nul = path.find(u'\0'); nul != Text::npos) path.resize(nul);
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

bool IsWow64() {
  // What the callers ask is whether the program runs on 64-bit Windows: a
  // 64-bit program always does; a 32-bit one asks whether it runs under
  // WOW64.
  return Sys().Is64BitProcess() || Sys().QueryWow64().value_or(false);
}

bool DisableRedirection(SavedRedirection& saved, bool& off) {
  // Even a switch that fails leaves the system's 0 saved, which a switch
  // back reads as "on".
  saved = SavedRedirection{};
  // A 64-bit program reaches the 64-bit system folder as it is: there is
  // nothing to switch, and nothing fails.
  const bool switched = Sys().Is64BitProcess() ||
                        (Sys().FindRedirectionFunctions() && Sys().DisableFsRedirection(saved.system_state));
  if (!switched) return false;
  saved.was_off = off;
  off = true;
  return true;
}

bool RevertRedirection(const SavedRedirection& saved, bool& off) {
  // The platform keeps the functions the last look-up found, for the life
  // of the process: without one nothing is called.
  const bool switched = Sys().Is64BitProcess() || Sys().RevertFsRedirection(saved.system_state);
  if (switched) off = saved.was_off;
  return switched;
}

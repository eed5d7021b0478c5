#include "completion/script_file.h"

#include <string>

#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kUtf8CodePage = 65001;
// Paths of this length and longer need the long-path form.
constexpr size_t kLongPathLength = 260;

// cmd reads a batch file in the OEM code page, not the ANSI one.
bool FitsCodePage(const Text& text) {
  const uint32_t code_page = Sys().OemCodePage();
  return code_page == kUtf8CodePage || Sys().Decode(Sys().Encode(text, code_page), code_page) == text;
}

Text Joined(const Text& folder, const Text& name) {
  return !folder.empty() && folder.back() == u'\\' ? folder + name : folder + u"\\" + name;
}

// The short form of an existing path, without the long-path prefix.
std::optional<Text> ShortName(const Text& path) {
  std::optional<Text> short_path = Sys().ShortPathName(LongPath(path));
  if (!short_path) return std::nullopt;
  if (StartsWith(*short_path, u"\\\\?\\UNC\\")) {
    Text unc = u"\\";
    unc.append(*short_path, 7);
    return unc;
  }
  if (StartsWith(*short_path, u"\\\\?\\")) return short_path->substr(4);
  return short_path;
}

// The path itself when cmd can use it as it stands; else its short name, or
// for a file not written yet its folder's short name with the file's name.
// cmd cannot use a path the code page cannot spell, nor one as long as the
// long-path form is needed for. A long path that the code page spells and
// that has no short name is still the best there is.
std::optional<Text> SpellablePath(const Text& path) {
  if (path.size() < kLongPathLength && FitsCodePage(path)) return path;
  if (std::optional<Text> short_path = ShortName(path); short_path && FitsCodePage(*short_path))
    return *short_path;
  const Text name = FileNamePart(path);
  if (std::optional<Text> short_folder = ShortName(FolderPart(path))) {
    const Text joined = Joined(*short_folder, name);
    if (FitsCodePage(joined)) return joined;
  }
  if (FitsCodePage(path)) return path;
  return std::nullopt;
}

// Whether cmd reads the path as one name of what the program meant: a full
// path (the script runs in another folder than the program, so a relative
// one would name something else there), with no double quote (it would end
// the quotes and let the rest be read as commands), no control character
// (a line break would start a command of its own) and no "*" or "?" (a
// pattern to del, which could delete files never named). Windows allows
// none of these in a file's name.
bool CmdReadsAsOneName(TextView path) {
  const bool full = StartsWith(path, u"\\\\") ||
                    (BeginsWithDrive(path) && path.size() >= 3 && (path[2] == u'\\' || path[2] == u'/'));
  if (!full) return false;
  for (char16_t c : path)
    if (c < 32 || c == u'"') return false;
  if (StartsWith(path, u"\\\\?\\")) path.remove_prefix(4);
  return path.find_first_of(u"*?") == TextView::npos;
}

}  // namespace

std::optional<Text> ScriptPath(const Text& path) {
  if (!CmdReadsAsOneName(path)) return std::nullopt;
  const std::optional<Text> spellable = SpellablePath(path);
  if (!spellable) return std::nullopt;
  Text escaped;
  escaped.reserve(spellable->size());
  for (char16_t c : *spellable) {
    escaped.push_back(c);
    if (c == u'%') escaped.push_back(u'%');
  }
  return escaped;
}

std::optional<Text> QuotedPathLine(TextView command, const Text& path) {
  const std::optional<Text> spelled = ScriptPath(path);
  if (!spelled) return std::nullopt;
  return Text(command) + u" \"" + *spelled + u"\"";
}

void AppendPathLine(TextList& lines, TextView command, const Text& path) {
  if (std::optional<Text> line = QuotedPathLine(command, path)) lines.push_back(std::move(*line));
}

namespace {

// The scripts run in the temporary folder, or wherever the next logon
// starts them: a relative installation folder would name another folder
// there. It is written after the folder the removal read it from, so that
// Windows resolves it the same way again.
Text InstallDirForScripts() { return WithCurrentFolder(State().InstallDir, Sys().CurrentFolder()); }

}  // namespace

bool CmdLineCarries(TextView path) { return path.find(u'%') == TextView::npos; }

void AppendInstallDirLines(TextList& lines, const FolderDisposition& folders) {
  // An elevated script removes nothing in a folder that others could have
  // swapped for a link by the time it runs.
  if (WhyNotInALaterRun(State().InstallDir)) return;
  Text folder = InstallDirForScripts();
  if (!folders.InstallDirTreeRemoved) {
    if (folders.InstallDirListed) AppendPathLine(lines, u"rmdir", folder);
    return;
  }
  // The folder itself is named as it is written; the paths below it are
  // joined to it without a second separator.
  const Text whole = folder;
  if (EndsWith(folder, u"\\")) folder.pop_back();
  Text in_run = State().InstallDir;
  if (EndsWith(in_run, u"\\")) in_run.pop_back();
  const auto append = [&](TextView command, const Text& below) {
    if (below.empty()) {
      AppendPathLine(lines, command, whole);
    } else if (!WhyNotInALaterRun(in_run + u"\\" + below)) {
      AppendPathLine(lines, command, folder + u"\\" + below);
    }
  };
  for (const Text& file : folders.TreeFilesAside) append(u"del /q", file);
  for (const Text& below : folders.TreeFoldersLeft) append(u"rmdir", below);
}

namespace {

std::string ScriptBytes(const TextList& lines) {
  Text text;
  for (const Text& line : lines) text += line + u"\r\n";
  std::string bytes;
  // cmd reads a byte-order mark as part of the first command; on a line of
  // its own it costs nothing but an error in the hidden window.
  const uint32_t code_page = Sys().OemCodePage();
  if (code_page == kUtf8CodePage) bytes = "\xEF\xBB\xBF\r\n";
  bytes += Sys().Encode(text, code_page);
  return bytes;
}

}  // namespace

bool WriteScript(const Text& path, const TextList& lines) {
  return Sys().WriteWholeFile(LongPath(path), ScriptBytes(lines));
}

bool CreateScript(const Text& path, const TextList& lines) {
  return Sys().CreateNewFile(LongPath(path), ScriptBytes(lines));
}

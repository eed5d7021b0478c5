// The scripts the program leaves behind (the self-removal script and the
// leftovers script), written for any paths. Each line is read back by a
// small model of cmd written here, apart from the writer: the file is read
// in the OEM code page, "%%" is one "%" and a lone "%" expands something,
// double quotes toggle, and outside them "&", "|", "<", ">", "^", "(" and ")"
// are cmd's own. Every line must be one command of the kind meant, naming one
// path meant for that kind, from the folder the script runs in; nothing from
// a path may end up outside its quotes, and no "?" or "*" may make a name a
// pattern. A path that cmd can read as it is, or through its short name,
// must get its line.
//
// An elevated run keeps each script in a folder of its own, whose removal is
// the script's last line; the self-removal script then runs in the system
// folder and waits with the system folder's timeout.exe named whole.
//
// Input: a byte that picks the OEM code page, a byte of choices (1: [Folders]
// names the installation folder, 2: its tree was removed and the folder stayed, 4: files stayed,
// 8: an earlier self-removal script is held open, 16: Windows keeps short
// names, 32: the run is elevated), then the
// user's name (in the temporary folder's path), the installation folder's
// name (holding the program), the installation folder as the configuration
// names it, and up to four files that stayed, each ending at a NUL.
#include <set>
#include <stdexcept>
#include <vector>

#include "completion/completion.h"
#include "fuzz/fuzz_support.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"

namespace {

const Text kProgramFolder = u"C:\\Work\\Current";    // where the program runs
const Text kLogonFolder = u"C:\\Windows\\system32";  // where a script run at logon starts

enum class Kind { Wait, Delete, RemoveFolder, RemoveTree, DeleteOwnScript, DeleteToLineEnd };

struct Meant {
  Kind kind;
  Text path;
  bool required = true;  // a path cmd can read must get its line
};

// One line as cmd reads it: the "%" already expanded, then the command's
// text before the first quote, and the text in quotes.
struct ReadLine {
  Text command;        // up to the first double quote
  Text quoted;         // between it and the next one (or the line's end)
  bool closed = true;  // the quote was closed
  Text after;          // after the closing quote
};

ReadLine ReadAsCmd(TextView line, const Text& shown) {
  Text expanded;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != u'%') {
      expanded.push_back(line[at]);
      continue;
    }
    Require(at + 1 < line.size() && line[at + 1] == u'%', "every \"%\" is doubled", shown);
    expanded.push_back(u'%');
    ++at;
  }
  ReadLine read;
  const size_t open = expanded.find(u'"');
  read.command = expanded.substr(0, open);
  if (open == Text::npos) return read;
  const size_t close = expanded.find(u'"', open + 1);
  read.closed = close != Text::npos;
  read.quoted = expanded.substr(open + 1, read.closed ? close - open - 1 : Text::npos);
  if (read.closed) read.after = expanded.substr(close + 1);
  return read;
}

// The object a path names, from a working folder, as the machine resolves
// it (short names included).
std::optional<Text> Named(SimWindows& sim, const Text& path, const Text& folder) {
  const Text saved = sim.current_folder;
  sim.current_folder = folder;
  std::optional<Text> key = sim.Resolve(path);
  sim.current_folder = saved;
  return key;
}

bool IsPattern(TextView path) {
  if (StartsWith(path, u"\\\\?\\")) path.remove_prefix(4);
  return path.find_first_of(u"*?") != TextView::npos;
}

// A path cmd can read just as it is written, from any folder.
bool IsPlain(const Text& path) {
  if (path.size() < 4 || path.size() > 200 || path[1] != u':' || path[2] != u'\\') return false;
  if (path[0] == u'\\' || path[0] == u'/') return false;  // "\:\x" is rooted, not on a drive
  for (char16_t c : path)
    if (c < 32 || c >= 127 || Text(u"\"*?<>|/").find(c) != Text::npos) return false;
  return true;
}

class ScriptCheck {
 public:
  ScriptCheck(SimWindows& sim, const Text& script, const Text& folder, std::vector<Meant> meant)
      : sim_(sim), script_(script), folder_(folder), meant_(std::move(meant)) {}

  // False when there is no such script.
  bool Run() {
    const SimFile* file = sim_.GetFile(script_);
    if (!file) return false;  // not written: the temporary folder cannot take it
    std::string bytes = file->bytes;
    if (sim_.oem_code_page == 65001) {
      Require(bytes.starts_with("\xEF\xBB\xBF\r\n"), "a UTF-8 script's mark stands on a line of its own",
              script_);
      bytes.erase(0, 5);
    }
    const Text text = sim_.Decode(bytes, sim_.oem_code_page);
    Require(text.empty() || EndsWith(text, u"\r\n"), "the last line ends in CR LF", script_);
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find(u'\n', start);
      Require(end != Text::npos && end > start && text[end - 1] == u'\r', "every line ends in CR LF",
              script_);
      const Text line = text.substr(start, end - 1 - start);
      Require(line.find(u'\r') == Text::npos, "no line holds a line break", line);
      CheckLine(line);
      start = end + 1;
    }
    for (const Meant& meant : meant_)
      if (meant.required && meant.kind != Kind::Wait && meant.kind != Kind::DeleteOwnScript &&
          IsPlain(meant.path))
        Require(found_.count(meant.path) != 0, "a path cmd can read gets its line",
                meant.path + u" in " + script_);
    return true;
  }

 private:
  void CheckLine(const Text& line) {
    const ReadLine read_line = ReadAsCmd(line, line);
    const ReadLine* read = &read_line;
    // The text cmd reads as commands holds none of its own characters but
    // those of the waiting line.
    const Text outside = read->command + read->after;
    // The wait: "timeout 2 >nul", or in an elevated run the system folder's
    // timeout.exe named whole.
    const bool system_timeout =
        read->command.empty() && read->closed && read->after == u" 2 >nul" &&
        Named(sim_, read->quoted, folder_) == Named(sim_, sim_.system_directory + u"\\timeout.exe", folder_);
    if (outside == u"timeout 2 >nul" || system_timeout) {
      Require(Wanted(Kind::Wait), "the wait belongs to the self-removal script", line);
      return;
    }
    Require(outside.find_first_of(u"&|<>^()") == Text::npos, "no special character outside quotes", line);
    Require(read->after.empty(), "nothing follows the quoted path", line);
    if (read->quoted.empty() && read->closed) {
      // "del /q Uninstall.bat": the script's own name, in its own folder.
      const Text name = read->command.substr(std::min<size_t>(7, read->command.size()));
      Require(StartsWith(read->command, u"del /q ") && Wanted(Kind::DeleteOwnScript, name),
              "an unquoted line deletes the script itself", line);
      return;
    }
    Kind kind = Kind::Delete;
    if (read->command == u"rmdir ") {
      kind = Kind::RemoveFolder;
    } else if (read->command == u"rmdir /s /q ") {
      kind = Kind::RemoveTree;
    } else {
      Require(read->command == u"del /q ", "a line is del, rmdir or the wait", line);
      if (!read->closed) kind = Kind::DeleteToLineEnd;
    }
    Require(!IsPattern(read->quoted), "a path is no pattern", line);
    // Every path meant that the line names counts as reached: two spellings
    // of one file may share a line.
    const std::optional<Text> named = Named(sim_, read->quoted, folder_);
    bool meant_path = false;
    for (const Meant& meant : meant_) {
      if (meant.kind != kind) continue;
      const std::optional<Text> intended = Named(sim_, meant.path, kProgramFolder);
      // A path the machine cannot resolve (too long) is written as it is,
      // after the program's folder when relative.
      // A file moved aside is meant by the name the machine keeps (case folded).
      const bool as_written =
          !intended && (read->quoted == meant.path || FoldCase(read->quoted) == FoldCase(meant.path) ||
                        read->quoted == WithCurrentFolder(meant.path, kProgramFolder));
      // A path too long for cmd as it is may be written through short names:
      // it names the object its long form names.
      const std::optional<Text> reached =
          intended ? intended : Named(sim_, LongPath(meant.path), kProgramFolder);
      if ((named && named == reached) || as_written) {
        found_.insert(meant.path);
        meant_path = true;
      }
    }
    Require(meant_path, "a line names a path meant for its command, from the script's folder",
            line + u" in " + script_);
  }

  bool Wanted(Kind kind, const Text& path = Text()) const {
    for (const Meant& meant : meant_)
      if (meant.kind == kind && meant.path == path) return true;
    return false;
  }

  SimWindows& sim_;
  Text script_;
  Text folder_;
  std::vector<Meant> meant_;
  std::set<Text> found_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  FreshMachine machine;
  SimWindows& sim = machine.sim;
  sim.oem_code_page = input.Pick<uint32_t>({437, 850, 866, 932, 65001});
  const uint8_t choices = input.Byte();
  const Text user = input.Field();
  const Text folder_name = input.Field();
  const Text install_dir = input.Field();
  std::vector<Text> leftovers;
  while (!input.Empty() && leftovers.size() < 4) leftovers.push_back(input.Field());

  // The machine: the temporary folder, the program in its folder, the files
  // that stayed (in use, so that they can be moved aside), and where Windows
  // keeps short names.
  const Text user_folder = u"C:\\Users\\" + user;
  const Text temp = user_folder + u"\\Temp";
  const Text program_folder = u"C:\\Programs\\" + folder_name;
  // Windows allows no ":" in a name: such a program cannot be there. Nor
  // does it spell the program's path other than in its full form: no "."
  // or "..", no "/", no doubled "\\", no name that ends in a dot or a blank
  // (the program's path comes from Windows, which never spells it so).
  if (Contains(user, u":") || Contains(folder_name, u":")) return 0;
  if (FullPathName(program_folder, kProgramFolder) != program_folder) return 0;
  try {
    sim.AddFolder(kProgramFolder);
    sim.AddFolder(temp);
    sim.module_path = program_folder + u"\\Uninstall.exe";
    sim.AddFile(sim.module_path, "MZ");
    // An earlier self-removal script that is held open gives way to another name.
    if ((choices & 8) != 0) {
      sim.AddFile(temp + u"\\Uninstall.bat", "held");
      sim.GetFile(temp + u"\\Uninstall.bat")->locked = true;
    }
  } catch (const std::invalid_argument&) {
    return 0;  // a path the machine cannot hold
  }
  // Only a full path as Windows reads it is put on the disk: the machine
  // resolves other spellings ("." and "..", "/", a bare long-path prefix) its
  // own way, which the names of the files moved aside would not follow.
  for (const Text& entry : leftovers) {
    try {
      if (FullPathName(entry, kProgramFolder) != entry || !BeginsWithDrive(entry)) continue;
      if (sim.HasFile(entry) || sim.HasFolder(entry)) continue;
      sim.AddFile(entry, "x");
      sim.GetFile(entry)->loaded = true;
    } catch (const std::invalid_argument&) {
      // Not on the disk: the entry gets no line.
    }
  }
  sim.current_folder = kProgramFolder;
  // An elevated run keeps its scripts in folders of their own.
  const bool elevated = (choices & 32) != 0;
  sim.token.elevated = elevated;
  sim.AddFolder(u"C:\\Windows\\Temp");
  sim.temp_path = temp + u"\\";
  // Short names are kept for names that are one name each.
  const auto one_name = [](const Text& name) {
    return !name.empty() && name.find_first_of(u"\\/") == Text::npos && name.back() != u'.' &&
           name.back() != u' ';
  };
  if ((choices & 16) != 0 && one_name(user)) sim.short_names[user_folder] = u"C:\\Users\\USER~1";
  if ((choices & 16) != 0 && one_name(folder_name))
    sim.short_names[program_folder] = u"C:\\Programs\\FOLDER~1";

  UseConfig(u"[General]\nAppName=Tool\n");
  State().Silent = true;
  State().TempDir = SpecialFolderPath(kTempFolder);
  // Never empty: the program's own folder stands in for a missing one.
  State().InstallDir = install_dir.empty() ? program_folder : install_dir;
  FolderDisposition folders;
  folders.InstallDirListed = (choices & 1) != 0;
  folders.InstallDirTreeRemoved = (choices & 2) != 0;
  // What stayed of the tree: the installation folder itself.
  if ((choices & 2) != 0) folders.TreeFoldersLeft = {Text()};
  if ((choices & 4) != 0) State().LeftoverList = std::make_unique<TextList>(leftovers);
  try {
    ReportLeftoversAndCompletion(folders);
    FinishAndRemoveSelf(folders);
  } catch (const SimProcessEnded&) {
    Require(false, "the completion never ends the program itself", temp);
  }

  // What each script is meant to hold. An elevated run's scripts name no
  // path whose folders others could change by the time they run (the
  // host tests show which; a folder that is not there counts).
  // Files are deleted only under the names the run moved them aside to, as
  // the machine noted each rename ("rename \\?\KEY to NAME"), in the folder
  // the file lay in; the program's must be there. A folder goes only when
  // empty.
  std::vector<Meant> moved;
  std::optional<Text> program;
  const std::optional<Text> program_key = sim.Resolve(sim.module_path);
  const Text renamed = u"rename \\\\?\\";
  for (const Text& line : sim.log) {
    const size_t to = line.find(u" to ");
    if (!StartsWith(line, renamed) || to == Text::npos) continue;
    Text key = line.substr(renamed.size(), to - renamed.size());
    if (StartsWith(key, u"UNC\\")) key = u"\\" + key.substr(3);  // a share's final form
    const Text aside = key.substr(0, key.rfind(u'\\') + 1) + line.substr(to + 4);
    // The program's folder as Windows spells it, not in the machine's folded
    // key: whether cmd can read the path depends on its letters.
    if (program_key == key)
      program = FolderPart(sim.module_path) + u"\\" + line.substr(to + 4);
    else
      moved.push_back({Kind::Delete, aside, false});
  }
  std::vector<Meant> folder_lines;
  const bool folder_named = !WhyNotInALaterRun(State().InstallDir);
  if (folder_named && (folders.InstallDirTreeRemoved || folders.InstallDirListed))
    folder_lines.push_back({Kind::RemoveFolder, State().InstallDir});
  std::vector<Meant> leftover_lines = folder_lines;
  if ((choices & 4) != 0) leftover_lines.insert(leftover_lines.end(), moved.begin(), moved.end());
  // A program whose path Windows would read otherwise may stay where it is.
  if (program) leftover_lines.push_back({Kind::Delete, *program});
  std::vector<Meant> self_lines = folder_lines;
  self_lines.push_back({Kind::Wait, Text()});
  self_lines.insert(self_lines.end(), moved.begin(), moved.end());
  if (program) self_lines.push_back({Kind::Delete, *program});

  if (elevated) {
    // Each script in a folder of its own, whose removal is its last line;
    // the self-removal script runs in the system folder.
    const auto in_own_folder = [&](const Text& parent, TextView name, std::vector<Meant> lines,
                                   const Text& runs_in) {
      bool found = false;
      const std::vector<FolderEntry> listed =
          sim.ListFolder(parent + u"\\*.*").value_or(std::vector<FolderEntry>{});
      for (const FolderEntry& entry : listed) {
        if (!EqualIgnoringCase(TextView(entry.name).substr(0, 10), u"Uninstall-")) continue;
        const Text folder = parent + u"\\" + entry.name;
        std::vector<Meant> meant = lines;
        meant.push_back({Kind::RemoveTree, folder});
        for (TextView script : {name, TextView(u"Uninstall3.bat")})
          found = ScriptCheck(sim, folder + u"\\" + Text(script), runs_in, meant).Run() || found;
      }
      Require(found, "an elevated run leaves its script in a folder of its own", Text(name));
    };
    in_own_folder(u"C:\\Windows\\Temp", u"Uninstall.bat", self_lines, sim.system_directory);
    // The run is silent: its leftovers script is never registered, and lies
    // where the system's clean-up of temporary files reaches it.
    if ((choices & 4) != 0 && !leftovers.empty())
      in_own_folder(u"C:\\Windows\\Temp", u"ZephList.bat", leftover_lines, kLogonFolder);
    return 0;
  }

  leftover_lines.push_back({Kind::DeleteToLineEnd, temp + u"\\ZephList.bat"});
  if ((choices & 4) != 0) ScriptCheck(sim, temp + u"\\ZephList.bat", kLogonFolder, leftover_lines).Run();
  for (const Text name : {u"Uninstall.bat", u"Uninstall1.bat", u"Uninstall3.bat"}) {
    if ((choices & 8) != 0 && name == u"Uninstall.bat") continue;  // the earlier one, held open
    std::vector<Meant> lines = self_lines;
    lines.push_back({Kind::DeleteOwnScript, name});
    lines.push_back({Kind::DeleteOwnScript, u"Uninstall3.bat"});
    ScriptCheck(sim, temp + u"\\" + name, temp, lines).Run();
  }
  return 0;
}

// The simulated machine's command interpreter: it runs the batch files the
// program leaves behind, reading them as cmd does (in the OEM code page, "%"
// expanded), so that a script that names a path wrongly misses it here as it
// does on Windows.
#include <algorithm>
#include <map>

#include "system/registry.h"
#include "system/sim/sim_windows.h"

namespace {

// The value of a variable of cmd's environment (names ignore case).
const Text* Variable(const std::map<Text, Text>& environment, TextView name) {
  const auto found = environment.find(AsciiUpper(name));
  return found == environment.end() || name.empty() ? nullptr : &found->second;
}

// A batch file's line: "%%" is one "%"; "%0" to "%9" are the script's
// arguments, none of which is set here; "%name%" is the variable's value,
// nothing when it is not set; a "%" without a closing one is dropped.
Text Expanded(TextView line, const std::map<Text, Text>& environment) {
  Text out;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != u'%') {
      out.push_back(line[at]);
    } else if (at + 1 < line.size() && line[at + 1] == u'%') {
      out.push_back(u'%');
      ++at;
    } else if (at + 1 < line.size() && line[at + 1] >= u'0' && line[at + 1] <= u'9') {
      ++at;
    } else if (const size_t close = line.find(u'%', at + 1); close != TextView::npos) {
      if (const Text* value = Variable(environment, line.substr(at + 1, close - at - 1))) out += *value;
      at = close;
    }
  }
  return out;
}

// A command line (cmd /C, and once more what "call" names): "%name%" is the
// variable's value, quotes or not; there is no escape, and "%%" is no "%".
// A "%" that opens no set variable stays, and the next one may open one.
Text ExpandedOnCommandLine(TextView line, const std::map<Text, Text>& environment) {
  Text out;
  for (size_t at = 0; at < line.size(); ++at) {
    const size_t close = line[at] == u'%' ? line.find(u'%', at + 1) : TextView::npos;
    const Text* value =
        close == TextView::npos ? nullptr : Variable(environment, line.substr(at + 1, close - at - 1));
    if (value) {
      out += *value;
      at = close;
    } else {
      out.push_back(line[at]);
    }
  }
  return out;
}

// A command's words: switches ("/q") and names. A name in double quotes
// runs to the next one, or to the end of the line when none follows.
std::vector<Text> Words(TextView line) {
  std::vector<Text> words;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == u' ' || line[at] == u'\t') {
      ++at;
    } else if (line[at] == u'"') {
      const size_t close = line.find(u'"', at + 1);
      const size_t end = close == TextView::npos ? line.size() : close;
      words.emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      size_t end = at + 1;
      while (end < line.size() && line[end] != u' ' && line[end] != u'\t' && line[end] != u'"' &&
             line[end] != u'/')
        ++end;
      words.emplace_back(line.substr(at, end - at));
      at = end;
    }
  }
  return words;
}

bool IsSwitch(const Text& word, char16_t letter) { return AsciiUpper(word) == Text{u'/', letter}; }

}  // namespace

bool SimWindows::RunBatchFile(const Text& path, const Text& folder) {
  if (!ReadWholeFile(path)) return false;
  Note(u"cmd " + path);
  program_exited_ = true;
  const Text program_folder = current_folder;
  current_folder = folder;
  for (size_t next = 0;;) {
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
      Note(u"cmd: the batch file is gone");
      break;
    }
    if (next >= bytes->size()) break;
    size_t end = bytes->find('\n', next);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(next, end - next);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    next = end + 1;
    const std::vector<Text> words = Words(Expanded(Decode(line, oem_code_page), environment));
    if (!words.empty()) RunBatchCommand(words);
  }
  current_folder = program_folder;
  return true;
}

void SimWindows::RunCommandLine(const Text& command_line) {
  Note(u"cmd /C " + command_line);
  program_exited_ = true;
  // cmd takes away the first and the last quote of a line that begins with
  // one and holds more than two.
  Text line = ExpandedOnCommandLine(command_line, environment);
  if (StartsWith(line, u"\"") && EndsWith(line, u"\"") && std::count(line.begin(), line.end(), u'"') > 2)
    line = line.substr(1, line.size() - 2);
  // "&" and "&&" outside double quotes join two commands; "call" runs a
  // batch file, expanding what follows it once more.
  auto run = [this](const Text& part) {
    const std::vector<Text> words = Words(part);
    if (words.empty()) return;
    if (AsciiUpper(words[0]) == u"CALL" && words.size() > 1)
      RunBatchFile(ExpandedOnCommandLine(words[1], environment), current_folder);
    else
      RunBatchCommand(words);
  };
  bool quoted = false;
  size_t start = 0;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == u'"') quoted = !quoted;
    if (quoted || line[at] != u'&') continue;
    run(line.substr(start, at - start));
    if (at + 1 < line.size() && line[at + 1] == u'&') ++at;
    start = at + 1;
  }
  run(line.substr(start));
}

void SimWindows::RunBatchCommand(const std::vector<Text>& words) {
  const Text command = AsciiUpper(words[0]);
  std::vector<Text> names;
  bool tree = false;
  for (size_t index = 1; index < words.size(); ++index) {
    if (IsSwitch(words[index], u'S')) tree = true;
    if (words[index][0] != u'/' && words[index][0] != u'>') names.push_back(words[index]);
  }
  if (command == u"DEL" || command == u"ERASE") {
    for (const Text& name : names) DeleteNamed(name);
  } else if (command == u"RMDIR" || command == u"RD") {
    for (const Text& name : names) {
      if (tree) {
        RemoveTree(name);
      } else if (!RemoveFolder(name)) {
        Note(u"cmd: could not remove " + name);
      }
    }
  } else if (const std::optional<Text> program = CommandProgram(words[0])) {
    Note(u"cmd: run " + *program);
    if (AsciiUpper(FileNamePart(*program)) == u"TIMEOUT.EXE" && while_script_waits) while_script_waits();
  } else {
    Note(u"cmd: unknown command " + words[0]);
  }
}

std::optional<Text> SimWindows::CommandProgram(const Text& name) {
  const Text shipped = system_directory + u"\\timeout.exe";
  auto found = [&](const Text& path) { return HasFile(path) || Resolve(path) == Resolve(shipped); };
  if (name.find(u'\\') != Text::npos || name.find(u':') != Text::npos)
    return found(name) ? std::optional<Text>(name) : std::nullopt;
  const Text file = Contains(name, u".") ? name : name + u".exe";
  for (const Text& folder : {current_folder, system_directory})
    if (found(folder + u"\\" + file)) return folder + u"\\" + file;
  return std::nullopt;
}

void SimWindows::DeleteNamed(const Text& name) {
  // "del" given a folder deletes the files in it.
  if (FolderExists(name)) {
    for (const FolderEntry& entry : ListFolder(name + u"\\*.*").value_or(std::vector<FolderEntry>{}))
      if ((entry.attributes & kAttributeFolder) == 0) RemoveFile(name + u"\\" + entry.name);
    return;
  }
  if (!RemoveFile(name)) Note(u"cmd: could not delete " + name);
}

void SimWindows::RemoveTree(const Text& name) {
  // A folder link goes as a link; what it points to stays.
  const std::optional<uint32_t> attributes = ReadAttributes(name);
  if (attributes && (*attributes & kAttributeReparsePoint) == 0) {
    for (const FolderEntry& entry : ListFolder(name + u"\\*.*").value_or(std::vector<FolderEntry>{})) {
      if (entry.name == u"." || entry.name == u"..") continue;
      const Text child = name + u"\\" + entry.name;
      if ((entry.attributes & kAttributeFolder) != 0)
        RemoveTree(child);
      else
        RemoveFile(child);
    }
  }
  if (!RemoveFolder(name)) Note(u"cmd: could not remove " + name);
}

void SimWindows::RunWhatWasLeftBehind(size_t first_start) {
  const std::vector<SimStart> left(starts.begin() + static_cast<std::ptrdiff_t>(first_start), starts.end());
  const std::optional<Text> cmd = Resolve(system_directory + u"\\cmd.exe");
  const auto batch = [](const Text& file) { return EndsWith(AsciiUpper(file), u".BAT"); };
  for (const SimStart& start : left) {
    const bool command_line = Resolve(start.file) == cmd && StartsWith(start.parameters, u"/C ");
    if (start.plain_open && batch(start.file)) {
      // The shell hands a batch file to cmd on its command line.
      RunBatchFile(ExpandedOnCommandLine(start.file, environment), start.folder);
    } else if (command_line && (start.plain_open || !start.want_process)) {
      if (!start.folder.empty()) current_folder = start.folder;
      RunCommandLine(start.parameters.substr(3));
    }
  }
  if (before_next_logon) before_next_logon();
  constexpr TextView kRunOnce = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  constexpr TextView kLeftovers = u"ZephList.bat";
  for (const Text& name : ValuesOf(RegistryRoot::CurrentUser, SimView::Bits64, Text(kRunOnce))) {
    const auto value = GetValue(RegistryRoot::CurrentUser, SimView::Bits64, Text(kRunOnce), name);
    const Text command = value ? ValueText(*value).value_or(Text()) : Text();
    const size_t end = command.find(kLeftovers);
    if (!StartsWith(name, u"Uninstall ") || end == Text::npos) continue;
    // The script's path stands in quotes, single ones inside PowerShell's.
    const size_t begin = command.find_last_of(u"'\"", end) + 1;
    RunBatchFile(ExpandedOnCommandLine(command.substr(begin, end + kLeftovers.size() - begin), environment),
                 system_directory);
  }
}

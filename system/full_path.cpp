#include "system/full_path.h"

#include <algorithm>
#include <optional>

namespace {

Text WithBackslashes(TextView path) {
  Text out(path);
  std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

// Takes the next name off the front of `rest`, with the "\" before it.
TextView TakeName(TextView& rest) {
  while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  const size_t end = std::min(rest.find(u'\\'), rest.size());
  const TextView name = rest.substr(0, end);
  rest.remove_prefix(end);
  return name;
}

// "\\server\share", taking both names off the front of `rest`.
Text TakeShareRoot(TextView& rest) {
  const TextView server = TakeName(rest);
  const TextView share = TakeName(rest);
  Text root(u"\\\\");
  root += server;
  if (!share.empty()) {
    root += u'\\';
    root += share;
  }
  return root;
}

void AddNames(TextView rest, std::vector<Text>& names) {
  while (!rest.empty()) {
    TextView name = TakeName(rest);
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
  }
}

// The parts of a path that names its root; nullopt for any other.
std::optional<PathParts> AbsoluteParts(TextView path) {
  PathParts parts;
  TextView rest = path;
  if (StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\") || StartsWith(path, u"\\??\\")) {
    rest.remove_prefix(4);
    // Runs of "\" count as one here too: "\\?\\C:\" is the drive.
    while (StartsWith(rest, u"\\")) rest.remove_prefix(1);
    if (BeginsWithDrive(rest)) {
      parts.root = Text(rest.substr(0, 2));
      rest.remove_prefix(2);
    } else if (EqualIgnoringAsciiCase(rest.substr(0, 3), u"UNC") && (rest.size() == 3 || rest[3] == u'\\')) {
      rest.remove_prefix(3);
      parts.root = TakeShareRoot(rest);
    } else {
      parts.root = u"\\\\?\\";
      parts.root += TakeName(rest);
    }
  } else if (StartsWith(path, u"\\\\")) {
    rest.remove_prefix(2);
    parts.root = TakeShareRoot(rest);
  } else if (BeginsWithDrive(path) && path.size() > 2 && path[2] == u'\\') {
    parts.root = Text(path.substr(0, 2));
    rest.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  AddNames(rest, parts.names);
  return parts;
}

}  // namespace

PathParts FullPathParts(TextView written, TextView current_folder) {
  const Text path = WithBackslashes(written);
  if (std::optional<PathParts> absolute = AbsoluteParts(path)) return *absolute;

  PathParts parts = AbsoluteParts(WithBackslashes(current_folder)).value_or(PathParts{});
  TextView rest = path;
  if (BeginsWithDrive(path)) {
    // Without a current folder of its own, a drive is taken from its root.
    if (!EqualIgnoringCase(parts.root, path.substr(0, 2))) parts = PathParts{Text(path.substr(0, 2)), {}};
    rest.remove_prefix(2);
  } else if (StartsWith(path, u"\\")) {
    parts.names.clear();
  }
  AddNames(rest, parts.names);
  return parts;
}

Text FullPathName(TextView path, TextView current_folder) {
  const PathParts parts = FullPathParts(path, current_folder);
  Text full = parts.root;
  for (const Text& name : parts.names) full += u"\\" + name;
  if (parts.names.empty() && BeginsWithDrive(full)) full += u"\\";
  return full;
}

bool BeginsWithDrive(TextView path) {
  return path.size() >= 2 && path[1] == u':' && path[0] != u'\\' && path[0] != u'/';
}

Text WithCurrentFolder(TextView path, TextView current_folder) {
  if (AbsoluteParts(WithBackslashes(path))) return Text(path);
  const auto joined = [](TextView folder, TextView rest) {
    Text out(folder);
    if (!rest.empty() && !out.empty() && out.back() != u'\\' && out.back() != u'/') out += u'\\';
    out += rest;
    return out;
  };
  if (BeginsWithDrive(path)) {
    const bool same_drive = EqualIgnoringCase(current_folder.substr(0, 2), path.substr(0, 2));
    return joined(same_drive ? current_folder : Text(path.substr(0, 2)) + u"\\", path.substr(2));
  }
  if (StartsWith(path, u"\\") || StartsWith(path, u"/")) {
    const PathParts current = FullPathParts(current_folder, u"");
    return current.root + Text(path);
  }
  return joined(current_folder, path);
}

bool IsSameOrInside(const PathParts& inner, const PathParts& outer) {
  return EqualIgnoringCase(inner.root, outer.root) && inner.names.size() >= outer.names.size() &&
         std::equal(outer.names.begin(), outer.names.end(), inner.names.begin(),
                    [](const Text& a, const Text& b) { return EqualIgnoringCase(a, b); });
}

namespace {

// "CON", "COM1", ...: the device names every folder has.
bool IsDeviceName(TextView name) {
  // Windows reads up to the first "." or ":", blanks at its end aside.
  name = name.substr(0, std::min(name.find_first_of(u".:"), name.size()));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  const Text upper = AsciiUpper(name);
  for (TextView device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
    if (upper == device) return true;
  if (upper.size() != 4 || (!StartsWith(upper, u"COM") && !StartsWith(upper, u"LPT"))) return false;
  // A digit, or a superscript one, one, two or three.
  const char16_t digit = upper[3];
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

}  // namespace

bool NamesADevice(TextView written) {
  const Text path = WithBackslashes(written);
  if (StartsWith(path, u"\\\\?\\") || StartsWith(path, u"\\\\.\\") || StartsWith(path, u"\\??\\")) {
    TextView rest = TextView(path).substr(4);
    while (StartsWith(rest, u"\\")) rest.remove_prefix(1);
    // A drive, a share and a volume hold files; every other name there is a
    // device.
    const bool unc =
        EqualIgnoringAsciiCase(rest.substr(0, 3), u"UNC") && (rest.size() == 3 || rest[3] == u'\\');
    return !BeginsWithDrive(rest) && !unc && !EqualIgnoringAsciiCase(rest.substr(0, 7), u"Volume{");
  }
  // A share's names are the server's to read.
  if (StartsWith(path, u"\\\\")) return false;
  TextView name = path;
  if (BeginsWithDrive(name)) name.remove_prefix(2);
  if (const size_t slash = name.rfind(u'\\'); slash != TextView::npos) name.remove_prefix(slash + 1);
  // Windows drops the dots and blanks at the end of the last name.
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
  return IsDeviceName(name);
}

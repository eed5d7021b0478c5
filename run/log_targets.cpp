#include "run/log_targets.h"

#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// The path as Windows acts on it. One in the long-path form ("\\?\"), as
// written or made so for its length, is taken literally, dots and blanks at
// the end of a name included: it is logged as written. Any other is made
// full as Windows makes it.
Text ActedOnPath(TextView path) {
  if (StartsWith(LongPath(path), u"\\\\?\\") || StartsWith(path, u"\\??\\")) return Text(path);
  return FullPathName(path, Sys().CurrentFolder());
}

}  // namespace

// A 32-bit program on 64-bit Windows sees the 32-bit view of the registry
// unless it asks for the other one; 32-bit Windows has one view only, which
// an entry that asks for the 64-bit one reaches too.
Text OwnRegistryView() { return Sys().Is64BitProcess() ? u"64-bit view" : IsWow64() ? u"32-bit view" : u""; }

Text KeyTarget(RegistryRoot root, uint32_t access, TextView path, TextView own_view) {
  Text target(RegistryRootName(root));
  // Appended piece by piece, here and in CommandLineTarget: the optimised
  // build warns falsely on a literal plus a text.
  if (!path.empty()) {
    target += u'\\';
    target += path;
  }
  // 32-bit Windows has one view, whatever the flag asks for.
  const Text view = (access & kKeyWow64_64Key) != 0 && IsWow64() ? Text(u"64-bit view") : Text(own_view);
  if (!view.empty()) target += u" (" + view + u")";
  return target;
}

Text ValueTarget(RegistryRoot root, uint32_t access, TextView path, TextView value, TextView own_view) {
  const Text name = value.empty() ? Text(u"the default value") : u"value \"" + Text(value) + u"\"";
  return KeyTarget(root, access, path, own_view) + u", " + name;
}

Text FileTarget(TextView path, TextView detail, bool redirection_off) {
  Text target = path.empty() ? Text() : ActedOnPath(path);
  target += detail;
  if (redirection_off) target += u" (file-system redirection off)";
  return target;
}

Text CommandLineTarget(TextView program, TextView parameters, bool elevated) {
  Text target(program);
  if (!parameters.empty()) {
    target += u' ';
    target += parameters;
  }
  if (elevated) target += u" (elevated)";
  return target;
}

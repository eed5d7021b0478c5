#include "removal/registry_entry.h"

#include "removal/protected_keys.h"
#include "system/registry.h"

namespace {

constexpr TextView kSeparator = u"*?";

std::optional<RegistryViewCode> ViewCodeOf(char16_t code) {
  switch (code) {
    case u'D':
      return RegistryViewCode::Chosen;
    case u'3':
      return RegistryViewCode::Process;
    case u'6':
      return RegistryViewCode::Bits64;
    default:
      return std::nullopt;
  }
}

// The key path an entry means, with one trailing "\" dropped, as writers of
// folder paths add it. Nothing when the path has an empty name in it (a
// leading or doubled "\"): Windows has no key with an empty name, so such a
// path names nothing the entry could mean.
std::optional<TextView> KeyPathOf(TextView path, PassOver* why) {
  if (StartsWith(path, u"\\") || Contains(path, u"\\\\"))
    return PassedOver(why, FindingCode::RegistryEmptyName, {Text(path)});
  if (EndsWith(path, u"\\")) path.remove_suffix(1);
  return path;
}

// A root as an author may write it at the very start of an entry, the view
// code forgotten: in the long form or the short one (HKCU, HKLM, HKU, HKCR).
std::optional<RegistryRoot> RootWithoutViewCode(TextView name) {
  if (const auto root = RegistryRootNamed(name)) return root;
  constexpr struct {
    TextView name;
    RegistryRoot root;
  } kShortNames[] = {{u"HKCU", RegistryRoot::CurrentUser},
                     {u"HKLM", RegistryRoot::LocalMachine},
                     {u"HKU", RegistryRoot::Users},
                     {u"HKCR", RegistryRoot::ClassesRoot}};
  for (const auto& short_name : kShortNames)
    if (EqualIgnoringAsciiCase(name, short_name.name)) return short_name.root;
  return std::nullopt;
}

// The parts both formats share: view code, root name, and the rest after the
// first "\".
struct Head {
  RegistryViewCode view;
  RegistryRoot root;
  TextView rest;
};

std::optional<Head> ParseHead(TextView entry, PassOver* why) {
  const size_t slash = entry.find(u'\\');
  if (slash == TextView::npos) return PassedOver(why, FindingCode::RegistryNoBackslash);
  const auto view = ViewCodeOf(entry[0]);
  if (!view) {
    // The entry as it was meant: with the view code most entries use.
    if (const auto root = RootWithoutViewCode(entry.substr(0, slash))) {
      Text meant = u"D";
      meant += RegistryRootName(*root);
      meant += entry.substr(slash);
      return PassedOver(why, FindingCode::RegistryViewCodeMissing, {meant});
    }
    return PassedOver(why, FindingCode::RegistryViewCode, {Text(1, entry[0])});
  }
  const auto root = RegistryRootNamed(entry.substr(1, slash - 1));
  if (!root) return PassedOver(why, FindingCode::RegistryRootName, {Text(entry.substr(1, slash - 1))});
  return Head{*view, *root, entry.substr(slash + 1)};
}

}  // namespace

std::optional<RegistryKeyEntry> ParseRegistryKeyEntry(TextView entry, PassOver* why) {
  const auto head = ParseHead(entry, why);
  if (!head) return std::nullopt;
  const auto key = KeyPathOf(head->rest, why);
  if (!key) return std::nullopt;
  if (IsProtectedKey(head->root, *key))
    return PassedOver(why, FindingCode::RegistryProtectedKey,
                      {Text(RegistryRootName(head->root)) + u"\\" + Text(*key)});
  return RegistryKeyEntry{head->view, head->root, Text(*key),
                          Contains(AsciiUpper(*key), u"SOFTWARE\\CLASSES\\")};
}

std::optional<RegistryValueEntry> ParseRegistryValueEntry(TextView entry, PassOver* why) {
  const auto head = ParseHead(entry, why);
  if (!head) return std::nullopt;
  const size_t separator = head->rest.find(kSeparator);
  if (separator == TextView::npos) return PassedOver(why, FindingCode::RegistryValueSeparator);
  const auto key = KeyPathOf(head->rest.substr(0, separator), why);
  if (!key) return std::nullopt;
  return RegistryValueEntry{head->view, head->root, Text(*key),
                            Text(head->rest.substr(separator + kSeparator.size()))};
}

uint32_t RegistryAccess(RegistryViewCode view, bool use_64bit_view) {
  switch (view) {
    case RegistryViewCode::Chosen:
      return FullAccess(use_64bit_view);
    case RegistryViewCode::Process:
      return FullAccess(false);
    case RegistryViewCode::Bits64:
      break;
  }
  return FullAccess(true);
}

#include "removal/registry_entry.h"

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

std::optional<RegistryRoot> RootOf(TextView name) {
  const Text upper = AsciiUpper(name);
  if (upper == u"HKEY_CURRENT_USER") return RegistryRoot::CurrentUser;
  if (upper == u"HKEY_LOCAL_MACHINE") return RegistryRoot::LocalMachine;
  if (upper == u"HKEY_USERS") return RegistryRoot::Users;
  if (upper == u"HKEY_CLASSES_ROOT") return RegistryRoot::ClassesRoot;
  return std::nullopt;
}

// Windows has no key with an empty name; such a path names nothing the
// entry could mean, and a trailing "\" would let "Software\" past the
// protection below.
bool HasEmptyName(TextView path) {
  return StartsWith(path, u"\\") || EndsWith(path, u"\\") || Contains(path, u"\\\\");
}

bool IsProtected(TextView path) {
  size_t first = path.find_first_not_of(u' ');
  size_t last = path.find_last_not_of(u' ');
  const Text upper = first == TextView::npos ? Text() : AsciiUpper(path.substr(first, last - first + 1));
  return upper.empty() || upper == u"SOFTWARE" || upper == u"SYSTEM" || upper == u"HARDWARE";
}

// The parts both formats share: view code, root name, and the rest after the
// first "\".
struct Head {
  RegistryViewCode view;
  RegistryRoot root;
  TextView rest;
};

std::optional<Head> ParseHead(TextView entry) {
  const size_t slash = entry.find(u'\\');
  if (slash == TextView::npos) return std::nullopt;
  const auto view = ViewCodeOf(entry[0]);
  if (!view) return std::nullopt;
  const auto root = RootOf(entry.substr(1, slash - 1));
  if (!root) return std::nullopt;
  return Head{*view, *root, entry.substr(slash + 1)};
}

}  // namespace

std::optional<RegistryKeyEntry> ParseRegistryKeyEntry(TextView entry) {
  const auto head = ParseHead(entry);
  if (!head || IsProtected(head->rest) || HasEmptyName(head->rest)) return std::nullopt;
  return RegistryKeyEntry{head->view, head->root, Text(head->rest),
                          Contains(AsciiUpper(head->rest), u"SOFTWARE\\CLASSES\\")};
}

std::optional<RegistryValueEntry> ParseRegistryValueEntry(TextView entry) {
  const auto head = ParseHead(entry);
  if (!head) return std::nullopt;
  const size_t separator = head->rest.find(kSeparator);
  if (separator == TextView::npos) return std::nullopt;
  const TextView key = head->rest.substr(0, separator);
  if (!key.empty() && HasEmptyName(key)) return std::nullopt;
  return RegistryValueEntry{head->view, head->root, Text(key),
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

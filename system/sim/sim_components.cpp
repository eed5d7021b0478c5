// The simulated machine's fonts, type libraries and rewritten files.
#include <algorithm>

#include "system/sim/sim_windows.h"

namespace {

// TrueType, OpenType and TrueType collection files begin with one of these.
bool LooksLikeFont(const std::string& bytes) {
  for (std::string_view signature : {std::string_view("\0\1\0\0", 4), std::string_view("OTTO"),
                                     std::string_view("true"), std::string_view("ttcf")})
    if (bytes.compare(0, signature.size(), signature) == 0) return true;
  return false;
}

}  // namespace

bool SimWindows::LoadFont(const Text& path) {
  const SimFile* file = GetFile(path);
  if (!file || file->locked || !LooksLikeFont(file->bytes)) return false;
  ++font_loads[*Resolve(path)];
  return true;
}

int SimWindows::LoadFontFile(const Text& path) {
  Note(u"add font " + path);
  return LoadFont(path) ? 1 : 0;
}

bool SimWindows::UnloadFontFile(const Text& path) {
  Note(u"remove font " + path);
  std::optional<Text> key = Resolve(path);
  if (!key) return false;
  auto loaded = font_loads.find(*key);
  if (loaded == font_loads.end()) return false;
  if (--loaded->second == 0) font_loads.erase(loaded);
  return true;
}

void SimWindows::AddTypeLibraryFile(const Text& path, const TypeLibraryIdentity& identity) {
  AddFile(path, "MSFT");
  type_library_files[*Resolve(path)] = identity;
}

std::optional<TypeLibraryIdentity> SimWindows::ReadTypeLibraryAttributes(const Text& path) {
  Note(u"load type library " + path);
  const SimFile* file = GetFile(path);
  if (!file || file->locked) return std::nullopt;
  auto library = type_library_files.find(*Resolve(path));
  if (library == type_library_files.end()) return std::nullopt;
  return library->second;
}

bool SimWindows::UnregisterTypeLibrary(const TypeLibraryIdentity& identity) {
  Note(u"unregister type library");
  auto registered = std::find(registered_type_libraries.begin(), registered_type_libraries.end(), identity);
  if (registered == registered_type_libraries.end()) return false;
  registered_type_libraries.erase(registered);
  return true;
}

bool SimWindows::WriteWholeFile(const Text& path, const std::string& bytes) {
  Note(u"write " + path);
  std::optional<Text> key = Resolve(path);
  if (!key) return Failed(kErrorPathNotFound);
  if (folders_.count(*key) > 0) return Failed(kErrorAccessDenied);
  if (disk_space && bytes.size() > *disk_space) return Failed(kErrorDiskFull);
  if (SimFile* file = GetFile(path)) {
    if (file->read_only || !ProgramMayChange(*key)) return Failed(kErrorAccessDenied);
    if (file->locked) return Failed(kErrorSharingViolation);
    file->bytes = bytes;
    return true;
  }
  if (!CanCreateFile(*key)) return Failed(kErrorAccessDenied);
  AddFile(path, bytes);
  return true;
}

bool SimWindows::ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) {
  Note(u"write " + temporary);
  const std::optional<Text> key = Resolve(temporary);
  if (!key) return Failed(kErrorPathNotFound);
  if (NameTaken(temporary) || !CanCreateFile(*key)) return Failed(kErrorAccessDenied);
  // The temporary file appears in the folder; a write that fails takes it
  // away again and leaves the file alone.
  files_[*key] = SimFile{};
  if (disk_space && bytes.size() > *disk_space) {
    files_.erase(*key);
    return Failed(kErrorDiskFull);
  }
  files_[*key].bytes = bytes;
  Note(u"replace " + path);
  SimFile* file = GetFile(path);
  if (!file || file->read_only || file->locked) {
    files_.erase(*key);
    return Failed(!file ? kErrorFileNotFound : file->locked ? kErrorSharingViolation : kErrorAccessDenied);
  }
  // The file keeps its attributes; the temporary file's name is gone.
  file->bytes = std::move(files_[*key].bytes);
  files_.erase(*key);
  return true;
}

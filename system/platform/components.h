// Components the removal takes apart: fonts, type libraries, and files whose
// content is rewritten (other programs' INI files).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system/platform/files.h"
#include "system/text.h"

// What a type library declares about itself: the values under which it is
// registered.
struct TypeLibraryIdentity {
  Guid guid;
  uint16_t major = 0;
  uint16_t minor = 0;
  uint32_t lcid = 0;
  uint32_t syskind = 0;  // SYS_WIN16 0, SYS_WIN32 1, SYS_MAC 2, SYS_WIN64 3
  bool operator==(const TypeLibraryIdentity&) const = default;
};

namespace platform {

class Components {
 public:
  virtual ~Components() = default;

  // --- Fonts -----------------------------------------------------------------
  // AddFontResourceW: the number of fonts added, 0 on failure.
  virtual int LoadFontFile(const Text& path) = 0;
  // RemoveFontResourceW: false when the file was not loaded as a font.
  virtual bool UnloadFontFile(const Text& path) = 0;

  // --- Type libraries --------------------------------------------------------
  // LoadTypeLib (without registering anything) and the library's
  // GetLibAttr: the identity the file itself declares. nullopt when the
  // file holds no type library or its attributes cannot be read.
  virtual std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) = 0;
  // UnRegisterTypeLib with the identity's GUID, major and minor version,
  // locale and system kind: false when the system refused.
  virtual bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) = 0;

  // --- Rewritten files -------------------------------------------------------
  // Replaces the whole content of a file (creating it when missing): false
  // when it cannot be opened for writing (read-only, held open by another
  // program) or not every byte could be written.
  virtual bool WriteWholeFile(const Text& path, const std::string& bytes) = 0;
  // Replaces the content of the existing file at `path` so that it is never
  // half written: the bytes go to a new file at `temporary` (in the same
  // folder; created new, never over anything that exists there), which then
  // takes the file's place with the file's attributes and access list
  // (ReplaceFileW). False when any step fails; the file then stays as it
  // was and the temporary file is deleted again, unless the system had
  // already removed the file and the temporary file is all that is left of
  // it.
  virtual bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) = 0;
};

}  // namespace platform

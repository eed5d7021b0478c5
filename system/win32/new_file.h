// A file made new with its whole content, which the components and the
// scripts both write.
#pragma once

#include <string>

namespace win32 {

// Writes `bytes` to a file made new at `path`, through to the disk, so that
// it can take another file's place; deletes it again when that fails.
bool WriteNewFile(const std::wstring& path, const std::string& bytes);

}  // namespace win32

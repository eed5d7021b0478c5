// Conversions between the program's Text and the wide strings of the Windows
// calls. With MinGW wchar_t is 16 bits wide and holds UTF-16, the same code
// units as char16_t, so a conversion is a plain copy of the units.
#pragma once

#include <cwchar>
#include <string>

#include "system/text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

namespace win32 {

// A text for a call that takes a NUL-terminated name, path or text: one that
// holds a NUL is refused here, the one place where texts become Windows
// strings, since the call would act on the part before the NUL.
inline std::wstring ToWide(TextView text) {
  if (HoldsNul(text)) throw TextHoldsNulError();
  return std::wstring(text.begin(), text.end());
}

// The same units for a call that is given their number, which reads a NUL
// as any other character.
inline std::wstring ToWideUnits(TextView text) { return std::wstring(text.begin(), text.end()); }

inline Text FromWide(const wchar_t* text, size_t length) { return Text(text, text + length); }

// A NUL-terminated wide string.
inline Text FromWide(const wchar_t* text) {
  return text == nullptr ? Text() : FromWide(text, std::wcslen(text));
}

// The text of a fixed buffer up to its first NUL; the whole buffer when it
// holds none.
inline Text FromWideBuffer(const wchar_t* buffer, size_t capacity) {
  size_t length = 0;
  while (length < capacity && buffer[length] != L'\0') ++length;
  return FromWide(buffer, length);
}

}  // namespace win32

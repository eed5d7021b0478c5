// Text encoding: the system's code pages, conversions to and from them, and
// its rules for upper case.
#pragma once

#include <cstdint>
#include <string>

#include "system/text.h"

namespace platform {

class TextEncoding {
 public:
  virtual ~TextEncoding() = default;

  // The system's ANSI code page (1252, 1251, 65001, ...): the one of text
  // files without a byte-order mark, such as configuration files.
  virtual uint32_t AnsiCodePage() = 0;
  // The system's OEM code page (437, 850, 866, 932, 65001, ...): the one cmd
  // reads batch files in.
  virtual uint32_t OemCodePage() = 0;
  // Converts bytes in a code page to text.
  virtual Text Decode(const std::string& bytes, uint32_t code_page) = 0;
  // Converts text to a code page. A character the code page lacks becomes
  // its default character, never a look-alike (which could name another
  // file).
  virtual std::string Encode(const Text& text, uint32_t code_page) = 0;
  // Upper case by the system's rules (all letters, not only ASCII).
  virtual Text SystemUpper(const Text& text) = 0;
};

}  // namespace platform

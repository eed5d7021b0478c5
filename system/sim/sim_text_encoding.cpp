// The simulated Windows' code pages, converted through iconv, and its upper
// case.
#include <errno.h>
#include <iconv.h>

#include <stdexcept>

#include "system/sim/sim_windows.h"

uint32_t SimWindows::AnsiCodePage() { return code_page; }

uint32_t SimWindows::OemCodePage() { return oem_code_page; }

Text SimWindows::Decode(const std::string& bytes, uint32_t page) {
  if (page == 65001) return Utf8ToText(bytes);
  std::string from = "CP" + std::to_string(page);
  iconv_t converter = iconv_open("UTF-16LE", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("code page unknown to iconv");
  Text out;
  out.reserve(bytes.size());
  std::string input = bytes;
  char* in = input.data();
  size_t in_left = input.size();
  while (in_left > 0) {
    char buffer[4096];
    char* outp = buffer;
    size_t out_left = sizeof buffer;
    size_t result = iconv(converter, &in, &in_left, &outp, &out_left);
    for (char* p = buffer; p + 1 < outp; p += 2)
      out.push_back(char16_t(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
    if (result == size_t(-1) && errno != E2BIG) {
      // A byte the code page leaves undefined stands for itself, as Windows
      // does; the first byte of a pair whose second is missing for the
      // default character.
      out.push_back(errno == EINVAL ? u'?' : char16_t(static_cast<unsigned char>(*in)));
      ++in;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

std::string SimWindows::Encode(const Text& text, uint32_t page) {
  if (page == 65001) return TextToUtf8(text);
  std::string to = "CP" + std::to_string(page);
  iconv_t converter = iconv_open(to.c_str(), "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("code page unknown to iconv");
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    char input[2] = {char(unit & 0xFF), char(unit >> 8)};
    char* in = input;
    size_t in_left = sizeof input;
    char buffer[8];
    char* outp = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(converter, &in, &in_left, &outp, &out_left) == size_t(-1)) {
      // A byte the code page leaves undefined was read as the character of
      // the same number and goes back as that byte; anything else the code
      // page lacks becomes its default character.
      const std::string byte(1, char(unit));
      out.push_back(unit < 0x100 && Decode(byte, page) == Text(1, unit) ? byte[0] : '?');
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
    } else {
      out.append(buffer, size_t(outp - buffer));
    }
  }
  iconv_close(converter);
  return out;
}

Text SimWindows::SystemUpper(const Text& text) { return FoldCase(text); }

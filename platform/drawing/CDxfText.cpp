#include "platform/drawing/CDxfText.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace {

// The longest value of one MTEXT chunk, in bytes.
constexpr size_t kChunk = 250;

void AppendUtf8(char32_t c, std::string& text) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character of UTF-8 text at `at`, advancing `at` past it; false (and `at` past one byte)
// for a byte that starts no character.
bool NextCharacter(const std::string& text, size_t& at, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at++);
  const int extra = first < 0x80             ? 0
                    : (first & 0xE0) == 0xC0 ? 1
                    : (first & 0xF0) == 0xE0 ? 2
                    : (first & 0xF8) == 0xF0 ? 3
                                             : -1;
  if (extra < 0) return false;
  c = extra == 0 ? first : first & (0x3F >> extra);
  size_t next = at;
  for (int i = 0; i < extra; ++i) {
    if (next >= text.size() || (byte(next) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(next++) & 0x3F);
  }
  at = next;
  return true;
}

std::string Escape(char32_t c) {
  char escape[16];
  std::snprintf(escape, sizeof(escape), "\\U+%04X", static_cast<unsigned>(c));
  return escape;
}

// The text as the units that DXF spells it in, each a character or one escape, never cut.
std::vector<std::string> Units(const std::string& text) {
  std::vector<std::string> units;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t c = 0;
    if (!NextCharacter(text, at, c)) {
      units.push_back(Escape(0xFFFD));  // a byte of no character: the replacement character
      continue;
    }
    if (c == '\\' || c == '{' || c == '}') {
      units.push_back(std::string("\\") + static_cast<char>(c));
    } else if (c == '^') {
      units.push_back("^ ");
    } else if (c == '%' && at < text.size() && text[at] == '%') {
      units.push_back(Escape(c));  // "%%c" and its like are DXF's codes of symbols
    } else if (c == '\n') {
      units.push_back("\\P");
    } else if (c < 0x20) {
      units.push_back(std::string("^") + static_cast<char>(c + 0x40));
    } else if (c < 0x80) {
      units.push_back(text.substr(start, at - start));
    } else {
      units.push_back(CDxfText::UnicodeEscapes(c));
    }
  }
  return units;
}

// The UTF-16 unit that a DXF escape "\U+XXXX" at `at` stands for; 0 when none stands there.
char32_t UnicodeEscape(const std::string& text, size_t at) {
  if (text.compare(at, 3, "\\U+") != 0 || text.size() < at + 7) return 0;
  const char* digits = text.data() + at + 3;
  unsigned value = 0;
  const auto result = std::from_chars(digits, digits + 4, value, 16);
  return result.ptr == digits + 4 ? static_cast<char32_t>(value) : 0;
}

bool HighHalf(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool LowHalf(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
char32_t Joined(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// The UTF-16 half spelt in UTF-8 (three bytes, 0xED first) at `at`; 0 when none stands there.
char32_t Utf8Half(const std::string& text, size_t at) {
  if (text.size() < at + 3 || static_cast<unsigned char>(text[at]) != 0xED) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]),
             third = static_cast<unsigned char>(text[at + 2]);
  if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80) return 0;
  return 0xD000 | ((second & 0x3F) << 6) | (third & 0x3F);
}

}  // namespace

std::string CDxfText::MTextGroups(const std::string& text) {
  std::vector<std::string> units = Units(text);
  // GDAL's reader drops one new line at the end of an MTEXT.
  if (!text.empty() && text.back() == '\n') units.push_back("\\P");
  std::vector<std::string> chunks(1);
  for (const std::string& unit : units) {
    if (chunks.back().size() + unit.size() > kChunk) chunks.emplace_back();
    chunks.back() += unit;
  }
  std::string groups;
  for (size_t i = 0; i < chunks.size(); ++i)
    groups += (i + 1 < chunks.size() ? "  3\n" : "  1\n") + chunks[i] + "\n";
  return groups;
}

std::string CDxfText::UnicodeEscapes(char32_t c) {
  if (c < 0x10000) return Escape(c);
  const char32_t offset = c - 0x10000;
  return Escape(0xD800 + (offset >> 10)) + Escape(0xDC00 + (offset & 0x3FF));
}

std::string CDxfText::DecodeUnicodeEscapes(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = UnicodeEscape(text, i);
    if (HighHalf(c) && LowHalf(UnicodeEscape(text, i + 7))) {
      AppendUtf8(Joined(c, UnicodeEscape(text, i + 7)), decoded);
      i += 13;
    } else if (c != 0 && !HighHalf(c) && !LowHalf(c)) {
      AppendUtf8(c, decoded);
      i += 6;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string CDxfText::JoinUtf16Halves(const std::string& text) {
  if (text.find('\xED') == std::string::npos) return text;
  std::string joined;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t high = Utf8Half(text, i), low = Utf8Half(text, i + 3);
    if (HighHalf(high) && LowHalf(low)) {
      AppendUtf8(Joined(high, low), joined);
      i += 5;
    } else {
      joined += text[i];
    }
  }
  return joined;
}

bool CDxfText::CaretCode(std::string_view value, size_t at) {
  if (at + 1 >= value.size()) return false;
  const char next = value[at + 1];
  return next == ' ' || (next >= '@' && next <= '_');
}

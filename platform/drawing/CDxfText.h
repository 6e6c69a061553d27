// Texts in DXF's spelling: the content of the MTEXT entities that the kit writes, and the escapes
// that its reader decodes where GDAL does not.
//
// A text the kit writes reads back as the same bytes through GDAL's DXF reader: its braces,
// backslashes, carets and percent codes are escaped so that they read as themselves, new lines
// are "\P", other control characters DXF's caret codes ("^I" a tab), and every character beyond
// ASCII "\U+XXXX" (those beyond U+FFFF as the pair of UTF-16 halves); a new line at the end is
// written twice, as GDAL drops one. The content goes in chunks
// of at most 250 bytes, cut between escapes: GDAL decodes each chunk on its own.
#pragma once

#include <string>
#include <string_view>

class CDxfText {
 public:
  // The MTEXT groups that hold the text: "  3" chunks, then the last part under "  1", each
  // value on its own line, every line ended by "\n".
  static std::string MTextGroups(const std::string& text);
  // DXF's escapes "\U+XXXX" as the characters, a pair of UTF-16 halves as the one character
  // beyond U+FFFF; escapes that name no character a text can hold (NUL, a lone half) stay as they
  // stand, as does every other backslash.
  static std::string DecodeUnicodeEscapes(const std::string& text);
  // A character as DXF's escapes spell it: "\U+XXXX", or two of them (the UTF-16 halves) beyond
  // U+FFFF.
  static std::string UnicodeEscapes(char32_t c);
  // The text with each pair of UTF-16 halves spelt in UTF-8 (as GDAL decodes a pair of escapes)
  // made the one character beyond U+FFFF they stand for.
  static std::string JoinUtf16Halves(const std::string& text);
  // Whether the caret at `at` of a text value starts one of DXF's caret codes: "^" followed by
  // "@" to "_" is a control character ("^I" a tab, "^J" a new line), "^ " the caret itself. Any
  // other caret is a caret ("m^2").
  static bool CaretCode(std::string_view value, size_t at);
};

#include "platform/drawing/CDxfLayerTable.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CDxfText.h"

namespace {

// Line weights that DXF accepts (hundredths of a millimetre), besides -3 (default).
constexpr int kDxfLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// Reads the group codes and values of an ASCII DXF text, one pair at a time, without copying.
class CGroupReader {
 public:
  enum Result { kGroup, kEnd, kCodeNotANumber };

  explicit CGroupReader(const std::string& text) : m_text(text) {
    if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_at = 3;  // a byte-order mark, which GDAL skips
  }
  // kEnd when the text ends before the group's value (whether that is damage is GDAL's to say).
  Result Next(int& code, std::string_view& value) {
    std::string_view codeLine;
    m_codeAt = m_at;
    if (!Line(codeLine) || !Line(value)) return kEnd;
    m_codeLength = codeLine.size() - (!codeLine.empty() && codeLine.back() == '\r' ? 1 : 0);
    codeLine = Trim(codeLine);
    value = Trim(value);
    int parsed = 0;
    const auto result = std::from_chars(codeLine.data(), codeLine.data() + codeLine.size(), parsed);
    if (codeLine.empty() || result.ec != std::errc() || result.ptr != codeLine.data() + codeLine.size())
      return kCodeNotANumber;
    code = parsed;
    return kGroup;
  }
  // The line of the last group's code, from 1 (its value is on the next).
  long CodeLine() const { return m_lines - 1; }
  // Where the next group starts in the text.
  size_t Position() const { return m_at; }
  // Where the last group's code line stands in the text, without its line end.
  std::pair<size_t, size_t> CodeSpan() const { return {m_codeAt, m_codeLength}; }

 private:
  bool Line(std::string_view& line) {
    if (m_at >= m_text.size()) return false;
    const size_t end = m_text.find('\n', m_at);
    const size_t stop = end == std::string::npos ? m_text.size() : end;
    line = std::string_view(m_text).substr(m_at, stop - m_at);
    m_at = stop + 1;
    ++m_lines;
    return true;
  }
  static std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  }

  const std::string& m_text;
  size_t m_at = 0;
  long m_lines = 0;
  size_t m_codeAt = 0, m_codeLength = 0;
};

// The deepest nesting of blocks that the expansion count follows.
constexpr int kMaxNesting = 1000;

// The vertices that GDAL draws an arc, a circle, an ellipse or a bulged segment with (a step of
// a few degrees), counted for each of them: more than most hold.
constexpr double kCurveVertices = 100;

// What the model expands into, its blocks inserted in place: the entities and vertices of each
// block and of the model, and the blocks each inserts, how many times (an array of insertions,
// MINSERT, counts its columns times its rows; a dimension inserts the block that draws it).
class CExpansionCount {
 public:
  // A BLOCK record begins (its name comes next), or ends.
  void BeginBlock() {
    EndEntity();
    m_current = &m_pendingBlock;
    m_pendingBlock = {};
    m_expectBlockName = true;
  }
  void EndBlock() {
    EndEntity();
    if (m_current == &m_pendingBlock && !m_pendingName.empty()) m_blocks[m_pendingName] = m_pendingBlock;
    m_current = nullptr;
    m_pendingName.clear();
  }
  // The model's entities come next (an ENTITIES section), or nothing that counts (another).
  void Model() {
    EndEntity();
    m_current = &m_model;
  }
  void Other() {
    EndEntity();
    m_current = nullptr;
  }
  // An entity of the kind begins, in the block or model being read.
  void Entity(std::string_view kind) {
    const double lastCopies = m_insert.open ? m_insert.columns * m_insert.rows : m_attributeCopies;
    EndEntity();
    m_attributeCopies = kind == "ATTRIB" || kind == "SEQEND" ? lastCopies : 0;
    if (!m_current) return;
    // An insertion's attributes come with each of its copies.
    if (kind == "ATTRIB") m_current->entities += m_attributeCopies;
    if (kind == "VERTEX" || kind == "SEQEND" || kind == "ATTRIB") return;
    if (kind == "ARC" || kind == "CIRCLE" || kind == "ELLIPSE") m_current->vertices += kCurveVertices;
    m_insert = Insert{};
    m_insert.open = kind == "INSERT" || kind == "DIMENSION";
    m_insert.array = kind == "INSERT";
    if (kind != "INSERT") m_current->entities += 1;
  }
  // A group of the entity or block record being read.
  void Group(int code, std::string_view value, const std::string& upperValue) {
    if (m_expectBlockName && code == 2) {
      m_pendingName = upperValue;
      m_expectBlockName = false;
    }
    if (m_current && code >= 10 && code <= 18) m_current->vertices += 1;
    if (m_current && code == 42 && std::atof(std::string(value).c_str()) != 0)
      m_current->vertices += kCurveVertices;
    if (!m_insert.open) return;
    if (code == 2) m_insert.name = upperValue;
    if (m_insert.array && (code == 70 || code == 71)) {
      double count = std::max(std::atof(std::string(value).c_str()), 1.0);
      (code == 70 ? m_insert.columns : m_insert.rows) = count;
    }
  }
  struct Expansion {
    double entities = 0, vertices = 0;
  };
  Expansion Total() {
    EndEntity();
    std::map<std::string, Expansion> expanded;
    return Expanded(m_model, expanded);
  }
  // The insertions met within the blocks they insert (each block's once).
  long Recursive() const { return m_recursive; }

 private:
  struct Content {
    double entities = 0, vertices = 0;
    std::vector<std::pair<std::string, double>> inserts;
  };
  struct Insert {
    bool open = true, array = false;
    std::string name;
    double columns = 1, rows = 1;
  };
  void EndEntity() {
    if (m_insert.open && m_current)
      m_current->inserts.emplace_back(m_insert.name, m_insert.columns * m_insert.rows);
    m_insert.open = false;
  }
  // A block's expansion; entities -1 in `expanded` while it is being counted. Blocks nested
  // deeper than any drawing nests them count their own content only: the count must not run out
  // of stack.
  Expansion Expanded(const Content& content, std::map<std::string, Expansion>& expanded, int depth = 0) {
    Expansion total{content.entities, content.vertices};
    if (depth > kMaxNesting) return total;
    for (const auto& insert : content.inserts) {
      const auto block = m_blocks.find(insert.first);
      if (block == m_blocks.end()) continue;
      auto known = expanded.find(insert.first);
      if (known == expanded.end()) {
        expanded[insert.first] = {-1, 0};
        const Expansion count = Expanded(block->second, expanded, depth + 1);
        known = expanded.insert_or_assign(insert.first, count).first;
      } else if (known->second.entities < 0) {
        ++m_recursive;
      }
      if (known->second.entities > 0) {
        total.entities += insert.second * known->second.entities;
        total.vertices += insert.second * known->second.vertices;
      }
    }
    return total;
  }

  std::map<std::string, Content> m_blocks;
  Content m_model, m_pendingBlock;
  Content* m_current = nullptr;
  std::string m_pendingName;
  bool m_expectBlockName = false;
  Insert m_insert{false, false, {}, 1, 1};
  // The copies of the insertion whose attributes are being read.
  double m_attributeCopies = 0;
  long m_recursive = 0;
};

// A number's value as written in a group, with its sign turned.
std::string Negated(const std::string& number) {
  if (!number.empty() && number[0] == '-') return number.substr(1);
  return "-" + (!number.empty() && number[0] == '+' ? number.substr(1) : number);
}

// One group of an entity being read: its value and where the value and the code stand.
struct DxfGroupPlace {
  bool present = false;
  std::string value;
  size_t at = 0, length = 0, codeAt = 0, codeLength = 0;

  void Set(std::string_view text, size_t valueAt, std::pair<size_t, size_t> code) {
    *this = {true, std::string(text), valueAt, text.size(), code.first, code.second};
  }
  double Number() const { return present ? std::atof(value.c_str()) : 0.0; }
  // The edit that writes `written` in place of the value.
  void Write(const std::string& written, std::vector<DxfScan::ValueEdit>& edits) const {
    if (present && written != value) edits.push_back({at, length, written});
  }
  // The edits that make the group another (its code and value).
  void Become(int code, const std::string& written, std::vector<DxfScan::ValueEdit>& edits) const {
    edits.push_back({codeAt, codeLength, std::to_string(code)});
    edits.push_back({at, length, written});
  }
};

// The extrusion of an entity being read (210, 220, 230), and whether it looks at the drawing from
// below: its plane's x runs the other way (the arbitrary axis of 0, 0, -1 is -x).
class CExtrusion {
 public:
  void Group(int code, std::string_view value, size_t at, std::pair<size_t, size_t> codeSpan) {
    if (code == 210 || code == 220 || code == 230) m_axes[(code - 210) / 10].Set(value, at, codeSpan);
  }
  bool FromBelow() const {
    return m_axes[2].present && m_axes[0].Number() == 0.0 && m_axes[1].Number() == 0.0 &&
           m_axes[2].Number() < 0;
  }
  // The edit that turns the extrusion up, or makes its last group the one given.
  void TurnUp(std::vector<DxfScan::ValueEdit>& edits) const { m_axes[2].Write("1", edits); }
  void Become(int code, const std::string& value, std::vector<DxfScan::ValueEdit>& edits) const {
    m_axes[2].Become(code, value, edits);
  }

 private:
  DxfGroupPlace m_axes[3];
};

// The two alignment points of a TEXT or attribute being read, its alignment, angle and extrusion.
class CTextAlignment {
 public:
  // Attributes keep their vertical alignment under 74 (73 is their field length), TEXT under 73;
  // an MTEXT has one point (its 11 is the direction of its lines).
  void Begin(std::string_view kind) {
    *this = CTextAlignment();
    m_active = kind != "MTEXT";
    m_verticalCode = kind == "TEXT" ? 73 : 74;
  }
  void Group(int code, std::string_view value, size_t at, std::pair<size_t, size_t> codeSpan) {
    if (!m_active) return;
    for (int axis = 0; axis < 3; ++axis) {
      if (code == 10 + 10 * axis) m_first[axis].Set(value, at, codeSpan);
      if (code == 11 + 10 * axis) m_second[axis].Set(value, at, codeSpan), m_hasSecond = true;
    }
    if (code == 50) m_angle.Set(value, at, codeSpan);
    if (code == 71) m_generation.Set(value, at, codeSpan);
    if (code == 72)
      m_horizontalGroup.Set(value, at, codeSpan), m_horizontal = std::atoi(std::string(value).c_str());
    if (code == m_verticalCode) m_vertical = std::atoi(std::string(value).c_str());
    m_extrusion.Group(code, value, at, codeSpan);
  }
  // The edits that make the two points one and turn a text seen from below, or written backward
  // (71: 2), up (see DxfScan::alignmentEdits).
  void End(std::vector<DxfScan::ValueEdit>& edits) {
    if (!m_active || m_horizontal == 3 || m_horizontal == 5) return;
    m_active = false;
    const bool fromBelow = m_extrusion.FromBelow();
    const bool backward = (std::atoi(m_generation.value.c_str()) & 2) != 0;
    if (!m_hasSecond && !fromBelow && !backward) return;
    const bool onTheLeft = m_horizontal == 0 && m_vertical == 0;
    const auto& from = onTheLeft ? m_first : m_second;
    for (int axis = 0; axis < 3; ++axis) {
      for (const DxfGroupPlace* point : {&m_first[axis], &m_second[axis]}) {
        std::string value = m_hasSecond && !from[axis].value.empty() ? from[axis].value : point->value;
        if (fromBelow && axis != 1) value = Negated(value);
        point->Write(value, edits);
      }
    }
    if (fromBelow) m_angle.Write(Negated(m_angle.value), edits);
    // Its letters run the other way (mirrored or backward, not both): its left end is where the
    // drawing shows its right. GDAL reads no backward flag.
    const bool flip = fromBelow != backward && (m_horizontal == 0 || m_horizontal == 2);
    const std::string flipped = m_horizontal == 0 ? "2" : "0";
    if (flip && m_horizontalGroup.present)
      m_horizontalGroup.Write(flipped, edits);
    else if (flip && fromBelow)
      return m_extrusion.Become(72, flipped, edits);
    else if (flip)
      m_generation.Become(72, flipped, edits);
    if (fromBelow) m_extrusion.TurnUp(edits);
  }

 private:
  DxfGroupPlace m_first[3], m_second[3], m_angle, m_horizontalGroup, m_generation;
  CExtrusion m_extrusion;
  bool m_active = false, m_hasSecond = false;
  int m_horizontal = 0, m_vertical = 0, m_verticalCode = 73;
};

// A block insertion (INSERT) being read, seen from below or not: one seen from below is written
// seen from above, its x scale, angle, column spacing and the x and z of its point turned.
class CInsertMirror {
 public:
  void Begin() { *this = CInsertMirror(), m_active = true; }
  void Group(int code, std::string_view value, size_t at, std::pair<size_t, size_t> codeSpan) {
    if (!m_active) return;
    for (const int turned : {10, 30, 41, 43, 44, 50}) {
      if (code == turned) m_groups[turned].Set(value, at, codeSpan);
    }
    m_extrusion.Group(code, value, at, codeSpan);
  }
  void End(std::vector<DxfScan::ValueEdit>& edits) {
    if (!m_active || !m_extrusion.FromBelow()) return;
    m_active = false;
    for (auto& group : m_groups) group.second.Write(Negated(group.second.value), edits);
    if (m_groups[41].present)
      m_extrusion.TurnUp(edits);
    else
      m_extrusion.Become(41, "-1", edits);
  }

 private:
  std::map<int, DxfGroupPlace> m_groups;
  CExtrusion m_extrusion;
  bool m_active = false;
};

// Whether the values of a group code are numbers (reals, integers, flags); those of the others
// are texts, names and hexadecimal handles.
bool NumericGroup(int code) {
  constexpr std::pair<int, int> kRanges[] = {{10, 79},   {90, 99},   {110, 149},  {160, 179},
                                             {210, 239}, {270, 299}, {370, 389},  {400, 409},
                                             {420, 429}, {440, 469}, {1010, 1071}};
  for (const auto& range : kRanges)
    if (code >= range.first && code <= range.second) return true;
  return false;
}

// A number as DXF writes them ("-.5", "+2", "1e3"; "nan" and "inf" too, which the reader leaves
// out as not finite); GDAL would read "1O" or "12,5" as the number they start with.
bool IsNumber(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double number = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && result.ptr == text.data() + text.size() &&
         (result.ec == std::errc() || result.ec == std::errc::result_out_of_range);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

int ToInt(std::string_view text) {
  int value = 0;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void Apply(DxfLayerRecord& record, int code, std::string_view value) {
  switch (code) {
    case 2:
      record.name = std::string(value);
      break;
    case 62: {
      const int colour = ToInt(value);
      record.visible = colour >= 0;
      if ((record.colour & kCadTrueColor) == 0) record.colour = colour < 0 ? -colour : colour;
      break;
    }
    case 70:
      record.locked = (ToInt(value) & 4) != 0;
      if (ToInt(value) & 1) record.visible = false;  // frozen
      break;
    case 420: {
      const int rgb = ToInt(value);  // 0xRRGGBB
      record.colour =
          kCadTrueColor | static_cast<int>(CadRGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
      break;
    }
    default:
      break;
  }
}

bool ValidLineweight(int lineweight) {
  for (int valid : kDxfLineweights)
    if (valid == lineweight) return true;
  return false;
}

// The entities that GDAL 3.6's DXF reader reads (3-D solids, regions and bodies only in a mode the
// kit does not use), and those that belong to another or describe no content.
const std::set<std::string> kReadEntities = {
    "POINT", "MTEXT",  "TEXT",    "ATTDEF", "LWPOLYLINE", "POLYLINE",    "LINE",
    "MLINE", "CIRCLE", "ELLIPSE", "ARC",    "SPLINE",     "INSERT",      "DIMENSION",
    "HATCH", "SOLID",  "TRACE",   "3DFACE", "LEADER",     "MULTILEADER", "MLEADER"};
const std::set<std::string> kNotContent = {"VERTEX", "SEQEND", "ATTRIB", "VIEWPORT"};

// The entities whose values of codes 1 and 3 are texts.
const std::set<std::string> kTextEntities = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF"};

// Adds where the carets of a text value that start no caret code stand in `text`. The value is
// seen in the text: the space of a caret code "^ " may end the line.
void FindLiteralCarets(const std::string& text, std::string_view value, std::vector<size_t>& carets) {
  const size_t start = static_cast<size_t>(value.data() - text.data());
  for (size_t i = value.find('^'); i != std::string_view::npos; i = value.find('^', i + 1)) {
    if (CDxfText::CaretCode(text, start + i))
      ++i;
    else
      carets.push_back(start + i);
  }
}

// The encoding of the DXF files the kit writes: GDAL's header template names code page 1252.
constexpr char kWrittenEncoding[] = "CP1252";

std::string ToUtf8(const std::string& text, const std::string& encoding) {
  if (encoding == CPL_ENC_UTF8) return text;
  char* recoded = CPLRecode(text.c_str(), encoding.c_str(), CPL_ENC_UTF8);
  const std::string utf8 = recoded;
  CPLFree(recoded);
  return utf8;
}

// The encoding of a DXF file's texts: UTF-8 from AutoCAD 2007 (AC1021) on, else the code page
// that its header names ("ANSI_1251" is CP1251), CP1252 when it names none that is known.
std::string DxfEncoding(const std::string& version, const std::string& codePage) {
  if (version.size() == 6 && version.compare(0, 2, "AC") == 0 && version >= "AC1021") return CPL_ENC_UTF8;
  if (codePage.size() > 5 && codePage.compare(0, 5, "ANSI_") == 0) {
    const std::string encoding = "CP" + codePage.substr(5);
    const iconv_t known = iconv_open(CPL_ENC_UTF8, encoding.c_str());
    if (known != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(known);
      return encoding;
    }
  }
  return kWrittenEncoding;
}

// The longest layer name, in bytes, that DXF readers take.
constexpr size_t kMaxDxfName = 255;

// The characters of code page 1252 from 0x80 to 0x9F (0 where it has none); from 0xA0 it is
// Latin-1.
constexpr char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};

// The next character of UTF-8 text at `at` (advanced past it); 0xFFFD for a byte that starts none.
char32_t NextCharacter(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at++);
  const int extra = first < 0x80             ? 0
                    : (first & 0xE0) == 0xC0 ? 1
                    : (first & 0xF0) == 0xE0 ? 2
                    : (first & 0xF8) == 0xF0 ? 3
                                             : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = extra == 0 ? first : first & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (byte(at++) & 0x3F);
  }
  return c;
}

// The byte of code page 1252 for a character; 0 when the code page has none.
unsigned char Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// The layer's name in code page 1252 (the code page of the files the kit writes) with what a DXF
// layer name cannot hold replaced by '_' and the characters the code page has not spelt
// "\U+XXXX", cut to at most `limit` bytes. Spaces at its ends count among what is replaced: DXF
// readers drop them from the layer table's name, and GDAL keeps them in the entities' layer, so
// that the name would read as two layers.
std::string DxfName(const std::string& name, size_t limit) {
  std::string written;
  for (size_t at = 0; at < name.size() && written.size() < limit;) {
    const char32_t c = NextCharacter(name, at);
    const unsigned char byte = Cp1252Byte(c);
    if (byte == 0) {  // spelt "\U+XXXX", as DXF spells what its code page has not
      const std::string escaped = CDxfText::UnicodeEscapes(c);
      if (written.size() + escaped.size() > limit) break;
      written += escaped;
      continue;
    }
    const bool refused = byte < 0x20 || byte == 0x7F ||
                         std::string("<>/\\\":;?*|=`'").find(static_cast<char>(byte)) != std::string::npos;
    written += refused ? '_' : static_cast<char>(byte);
  }
  for (size_t i = 0; i < written.size() && written[i] == ' '; ++i) written[i] = '_';
  for (size_t i = written.size(); i > 0 && written[i - 1] == ' '; --i) written[i - 1] = '_';
  return written;
}

std::string LayerRecord(const CCadLayer& layer, const std::string& name, unsigned handle) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%X", handle);
  const bool trueColour = (layer.colour & kCadTrueColor) != 0;
  const int index = trueColour || layer.colour < 1 || layer.colour > 255 ? 7 : layer.colour;
  std::ostringstream out;
  out << "  0\nLAYER\n  5\n" << hex << "\n330\n2\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n";
  out << "  2\n" << name << "\n 70\n" << (layer.locked ? 4 : 0) << "\n";
  out << " 62\n" << (layer.visible ? index : -index) << "\n";
  if (trueColour) {
    const uint32_t rgb = CadGetColorRGB(layer.colour);
    out << "420\n" << (((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) << "\n";
  }
  out << "  6\nContinuous\n370\n"
      << (ValidLineweight(layer.lineweight) ? layer.lineweight : -3) << "\n390\nF\n";
  return out.str();
}

}  // namespace

DxfScan CDxfLayerTable::Scan(const std::string& text) {
  DxfScan scan;
  std::vector<DxfLayerRecord>& records = scan.layers;
  CGroupReader reader(text);
  int code = 0;
  std::string_view value;
  std::string section;
  bool inLayerTable = false, expectSectionName = false, expectTableName = false;
  DxfLayerRecord* record = nullptr;
  // Block names (upper case: DXF compares them without regard to case) defined and inserted.
  std::set<std::string> defined;
  std::vector<std::string> inserted;
  // What the next name (code 2) is: the name of a block defined, or of a block inserted.
  enum { kNoName, kDefinedName, kInsertedName } nextName = kNoName;
  // The header variable whose value comes next, and the two that name the texts' encoding.
  std::string variable, version, codePage;
  // GDAL reads what comes before the first ENTITIES section and that section only.
  bool entitiesSeen = false;
  // The codes of the groups since the end of the last ENTITIES section.
  std::vector<std::pair<size_t, size_t>> sinceEntities;
  bool afterEntities = false;
  // Whether the groups that follow are those of a text.
  bool textEntity = false;
  CExpansionCount expansion;
  CTextAlignment alignment;
  CInsertMirror insertMirror;
  // Where the last section began, and the BLOCKS section after the entities being read.
  size_t sectionAt = 0, lateBlocksAt = std::string::npos;
  for (;;) {
    const CGroupReader::Result result = reader.Next(code, value);
    if (result == CGroupReader::kEnd) break;
    if (result == CGroupReader::kCodeNotANumber || (NumericGroup(code) && !IsNumber(value))) {
      scan.damagedLine = reader.CodeLine() + (result == CGroupReader::kCodeNotANumber ? 0 : 1);
      break;
    }
    if (code == 0 && value == "EOF") break;
    if (afterEntities) sinceEntities.push_back(reader.CodeSpan());
    if (expectSectionName) {
      expectSectionName = false;
      if (code == 2) section = std::string(value);
      if (section == "ENTITIES" && !entitiesSeen) scan.firstEntitiesAt = sectionAt;
      if (section == "BLOCKS" && entitiesSeen) lateBlocksAt = sectionAt;
      if (section == "ENTITIES")
        expansion.Model();
      else
        expansion.Other();
      if (section == "ENTITIES") {
        entitiesSeen = true;
        if (afterEntities)
          scan.codesBetweenEntitiesSections.insert(scan.codesBetweenEntitiesSections.end(),
                                                   sinceEntities.begin(), sinceEntities.end());
        afterEntities = false;
      }
      continue;
    }
    if (expectTableName) {
      expectTableName = false;
      inLayerTable = code == 2 && value == "LAYER";
      continue;
    }
    if (section == "HEADER" && code == 9) {
      variable = std::string(value);
      continue;
    }
    if (section == "HEADER" && code != 0) {
      if (variable == "$ACADVER") version = std::string(value);
      if (variable == "$DWGCODEPAGE") codePage = std::string(value);
      variable.clear();
      continue;
    }
    if (code != 0) {
      if (textEntity && (code == 1 || code == 3)) FindLiteralCarets(text, value, scan.literalCarets);
      const size_t valueAt = static_cast<size_t>(value.data() - text.data());
      if (textEntity) alignment.Group(code, value, valueAt, reader.CodeSpan());
      insertMirror.Group(code, value, valueAt, reader.CodeSpan());
      if (record) Apply(*record, code, value);
      expansion.Group(code, value, code == 2 ? UpperCase(value) : std::string());
      if (nextName != kNoName && code == 2) {
        if (nextName == kDefinedName) defined.insert(UpperCase(value));
        if (nextName == kInsertedName) inserted.push_back(UpperCase(value));
        nextName = kNoName;
      }
      continue;
    }
    record = nullptr;
    nextName = kNoName;
    if (textEntity) alignment.End(scan.alignmentEdits);
    insertMirror.End(scan.alignmentEdits);
    if ((section == "ENTITIES" || section == "BLOCKS") && value == "INSERT")
      insertMirror.Begin();
    else
      insertMirror = CInsertMirror();
    textEntity =
        (section == "ENTITIES" || section == "BLOCKS") && kTextEntities.count(std::string(value)) != 0;
    if (textEntity) alignment.Begin(value);
    if (section == "BLOCKS" && value == "BLOCK")
      expansion.BeginBlock();
    else if (section == "BLOCKS" && value == "ENDBLK")
      expansion.EndBlock();
    else if ((section == "BLOCKS" || section == "ENTITIES") && value != "ENDSEC")
      expansion.Entity(value);
    if (value == "SECTION") {
      expectSectionName = true;
      sectionAt = reader.CodeSpan().first;
    } else if (value == "ENDSEC") {
      if (section == "BLOCKS" && lateBlocksAt != std::string::npos)
        scan.blocksAfterEntities.emplace_back(lateBlocksAt,
                                              std::min(reader.Position(), text.size()) - lateBlocksAt);
      lateBlocksAt = std::string::npos;
      if (section == "ENTITIES") {
        afterEntities = true;
        sinceEntities.assign(1, reader.CodeSpan());
      }
      section.clear();
      expansion.Other();
    } else if (section == "TABLES") {
      if (value == "TABLE")
        expectTableName = true;
      else if (value == "ENDTAB")
        inLayerTable = false;
      else if (inLayerTable && value == "LAYER")
        record = &records.emplace_back();
    } else if (section == "BLOCKS" && value == "BLOCK") {
      // GDAL does not read blocks defined after the entities: references to them are counted.
      if (!entitiesSeen) nextName = kDefinedName;
    } else if (section == "ENTITIES" && value != "VERTEX" && value != "SEQEND" && value != "ATTRIB") {
      ++scan.entities;
      if (value == "INSERT") nextName = kInsertedName;
      const std::string kind(value);
      if (kReadEntities.count(kind) == 0 && kNotContent.count(kind) == 0) ++scan.unreadEntities[kind];
    }
  }
  const CExpansionCount::Expansion expanded = expansion.Total();
  scan.expandedEntities = expanded.entities;
  scan.expandedVertices = expanded.vertices;
  scan.recursiveInsertions = expansion.Recursive();
  for (const std::string& insert : inserted) scan.undefinedBlockReferences += defined.count(insert) ? 0 : 1;
  // A record without a name is no layer. Names as GDAL gives them, in UTF-8.
  scan.encoding = DxfEncoding(version, codePage);
  std::vector<DxfLayerRecord> named;
  for (DxfLayerRecord& r : records) {
    r.name = CDxfText::DecodeUnicodeEscapes(ToUtf8(r.name, scan.encoding));
    if (!r.name.empty()) named.push_back(std::move(r));
  }
  records = std::move(named);
  return scan;
}

DxfLayerNames CDxfLayerTable::WrittenNames(const CCadDrawing& drawing) {
  DxfLayerNames written;
  std::set<std::string> taken;
  for (const auto& layer : drawing.Layers()) {
    if (layer->deleted) continue;
    std::string name = DxfName(layer->name, kMaxDxfName);
    for (int n = 2; taken.count(UpperCase(name)) != 0; ++n) {
      const std::string suffix = "~" + std::to_string(n);
      name = DxfName(layer->name, kMaxDxfName - suffix.size()) + suffix;
    }
    taken.insert(UpperCase(name));
    written.changed += CDxfText::DecodeUnicodeEscapes(ToUtf8(name, kWrittenEncoding)) != layer->name ? 1 : 0;
    written.names[layer->id] = name;
  }
  return written;
}

std::string CDxfLayerTable::HeaderWithLayers(const std::string& headerTemplate, const CCadDrawing& drawing,
                                             const DxfLayerNames& names) {
  // The layer table: "0/TABLE", "2/LAYER", its own fields, records from the first "0/LAYER",
  // then "0/ENDTAB".
  const size_t table = headerTemplate.find("TABLE\n  2\nLAYER\n");
  if (table == std::string::npos) return "";
  const size_t firstRecord = headerTemplate.find("  0\nLAYER\n", table);
  const size_t end = headerTemplate.find("  0\nENDTAB\n", table);
  if (firstRecord == std::string::npos || end == std::string::npos || firstRecord > end) return "";

  std::string records;
  unsigned handle = 0x100;  // above the template's own handles, below those of entities
  int count = 0;
  for (const auto& layer : drawing.Layers()) {
    if (layer->deleted) continue;
    // Layer "0" keeps the template's handle, which the rest of the template refers to.
    records += LayerRecord(*layer, names.names.at(layer->id), layer->id == 0 ? 0x10 : handle++);
    ++count;
  }
  std::string tableHead = headerTemplate.substr(table, firstRecord - table);
  const size_t countField = tableHead.find("AcDbSymbolTable\n 70\n");
  if (countField != std::string::npos) {
    const size_t valueStart = countField + std::string("AcDbSymbolTable\n 70\n").size();
    const size_t valueEnd = tableHead.find('\n', valueStart);
    tableHead.replace(valueStart, valueEnd - valueStart, std::to_string(count));
  }
  return headerTemplate.substr(0, table) + tableHead + records + headerTemplate.substr(end);
}

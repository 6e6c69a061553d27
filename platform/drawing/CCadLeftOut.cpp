/*
 * Keeps one running count per kind in a vector searched from the front, and turns the counts and
 * the uncounted lines into one message.
 */
#include "platform/drawing/CCadLeftOut.h"

void CCadLeftOut::Add(const CadLeftOutKind& kind, long count) {
  if (count <= 0) return;
  for (auto& known : m_kinds) {
    // The plural name alone identifies a kind; the singular of the first one met is kept.
    if (known.first.many == kind.many) {
      known.second += count;
      return;
    }
  }
  m_kinds.emplace_back(kind, count);
}

void CCadLeftOut::AddUncounted(const std::string& line) { m_uncounted.push_back(line); }

long CCadLeftOut::Total() const {
  long total = 0;
  for (const auto& kind : m_kinds) total += kind.second;
  return total;
}

std::string CCadLeftOut::Text() const {
  std::string text;
  for (const auto& kind : m_kinds) {
    if (!text.empty()) text += '\n';
    text += std::to_string(kind.second) + " " + (kind.second == 1 ? kind.first.one : kind.first.many);
  }
  for (const std::string& line : m_uncounted) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

/*
 * Each override first notes its call through Record and then forwards it unchanged to the base
 * class, so the drawing still changes as usual. One mutex guards the call list, the counts, the
 * rectangles and the thread ids, and it is held only while these are touched, not during a
 * forwarded call. Sequence, Count and Threads return copies made under that lock.
 */
#include "testing/CRecordingDrawingAccess.h"

void CRecordingDrawingAccess::Record(const std::string& call, uint64_t drawing) {
  // Runs before the lock is taken: the mutex is not recursive, so a hook that asks for Count() or
  // Sequence() would otherwise deadlock. Such a hook does not yet see the call it is told of.
  if (m_beforeCall) m_beforeCall(call, drawing);
  std::lock_guard<std::mutex> lock(m_lock);
  m_threads.insert(std::this_thread::get_id());
  ++m_counts[call];
  // Only neighbours merge: regen, regen, update, regen is kept as (regen, 2), (update, 1), (regen,
  // 1), which Sequence() writes as "regen*2 update regen".
  if (!m_calls.empty() && m_calls.back().first == call)
    ++m_calls.back().second;
  else
    m_calls.emplace_back(call, 1);
}

std::set<std::thread::id> CRecordingDrawingAccess::Threads() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_threads;
}

std::string CRecordingDrawingAccess::Sequence() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::string text;
  for (const auto& call : m_calls)
    text +=
        (text.empty() ? "" : " ") + call.first + (call.second > 1 ? "*" + std::to_string(call.second) : "");
  return text;
}

int CRecordingDrawingAccess::Count(const std::string& call) const {
  std::lock_guard<std::mutex> lock(m_lock);
  // A lookup with find leaves the map unchanged for a name that was not called, and gives 0.
  const auto found = m_counts.find(call);
  return found == m_counts.end() ? 0 : found->second;
}

uint64_t CRecordingDrawingAccess::AddRect(uint64_t drawing, double centreX, double centreY, double z,
                                          double width, double height, double angle) {
  Record("addrect", drawing);
  const uint64_t rectangle = CCadDrawingAccess::AddRect(drawing, centreX, centreY, z, width, height, angle);
  // The handle exists only after the forwarded call, so Record's lock cannot cover it and a second
  // one is taken.
  std::lock_guard<std::mutex> lock(m_lock);
  m_rectangles.push_back(rectangle);
  return rectangle;
}

void CRecordingDrawingAccess::EntityPutLayerID(uint64_t entity, uint64_t drawing, uint64_t layerId) {
  Record("layer");
  CCadDrawingAccess::EntityPutLayerID(entity, drawing, layerId);
}

void CRecordingDrawingAccess::EntityPutColor(uint64_t entity, int colour) {
  Record("colour");
  CCadDrawingAccess::EntityPutColor(entity, colour);
}

void CRecordingDrawingAccess::EntityPutFilled(uint64_t entity, int filled) {
  Record("filled");
  CCadDrawingAccess::EntityPutFilled(entity, filled);
}

void CRecordingDrawingAccess::EntityPutVisible(uint64_t entity, int visible) {
  Record("visible");
  CCadDrawingAccess::EntityPutVisible(entity, visible);
}

void CRecordingDrawingAccess::Regen(uint64_t drawing) {
  Record("regen", drawing);
  CCadDrawingAccess::Regen(drawing);
}

void CRecordingDrawingAccess::Update(uint64_t drawing) {
  Record("update", drawing);
  CCadDrawingAccess::Update(drawing);
}

void CRecordingDrawingAccess::EntityErase(uint64_t entity, int erase) {
  Record("erase");
  CCadDrawingAccess::EntityErase(entity, erase);
}

void CRecordingDrawingAccess::Purge(uint64_t drawing, int flags) {
  Record("purge", drawing);
  CCadDrawingAccess::Purge(drawing, flags);
}

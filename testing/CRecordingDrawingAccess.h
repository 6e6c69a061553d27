// The drawing kit behind the library's drawing access, recording the calls the library makes:
// tests compare the sequence ("addrect regen*2 ...") and look at the drawing between calls.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/clouds/kit/CCadDrawingAccess.h"

class CRecordingDrawingAccess : public CCadDrawingAccess {
 public:
  uint64_t AddRect(uint64_t drawing, double centreX, double centreY, double z, double width, double height,
                   double angle) override;
  void EntityPutLayerID(uint64_t entity, uint64_t drawing, uint64_t layerId) override;
  void EntityPutColor(uint64_t entity, int colour) override;
  void EntityPutFilled(uint64_t entity, int filled) override;
  void EntityPutVisible(uint64_t entity, int visible) override;
  void Regen(uint64_t drawing) override;
  void Update(uint64_t drawing) override;
  void EntityErase(uint64_t entity, int erase) override;
  void Purge(uint64_t drawing, int flags) override;

  // The calls in order by name ("addrect", "layer", "colour", "filled", "visible", "regen",
  // "update", "erase", "purge"), runs of one name written once with their count: "regen*2".
  std::string Sequence() const;
  int Count(const std::string& call) const;
  // The rectangles made, in order.
  const std::vector<uint64_t>& Rectangles() const { return m_rectangles; }
  // The threads that made the calls (the calls may come from any thread).
  std::set<std::thread::id> Threads() const;

  // Runs before each recorded call is forwarded to the kit, with the call's name and drawing
  // (0 for calls on an entity).
  std::function<void(const std::string& call, uint64_t drawing)> m_beforeCall;

 private:
  void Record(const std::string& call, uint64_t drawing = 0);

  mutable std::mutex m_lock;  // the records below
  std::vector<std::pair<std::string, int>> m_calls;
  std::map<std::string, int> m_counts;
  std::vector<uint64_t> m_rectangles;
  std::set<std::thread::id> m_threads;
};

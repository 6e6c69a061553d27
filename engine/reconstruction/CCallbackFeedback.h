// The run feedback of a caller that gave the set-up's C callbacks: each point of CRunFeedback goes
// to its callback (a null callback is not called) and Cancelled reads the abort flag (null: never).
// TileResult calls UpdateCloudFunc and, when the report asks for the text and UpdateCloudFunc is
// given, TileResultFunc with "%d points found on tile %d/%d".
#pragma once

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CRunFeedback.h"

struct AreaCallbacks {
  LogFunc log = nullptr;
  ProgressFunc progress = nullptr;
  UpdateCloudFunc updateCloud = nullptr;
  TileResultFunc tileResult = nullptr;
  int* cancel = nullptr;  // 1 = cancel; read with ReadSharedFlag
};

class CCallbackFeedback : public CRunFeedback {
 public:
  explicit CCallbackFeedback(const AreaCallbacks& callbacks) : m_Callbacks(callbacks) {}

  void Progress(int done, int total) override;
  void LogLine(const std::string& line) override;
  bool Cancelled() const override;
  void TileResult(const TileReport& report) override;

 private:
  AreaCallbacks m_Callbacks;
};

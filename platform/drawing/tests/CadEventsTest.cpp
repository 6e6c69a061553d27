// The kit's events: handlers, their answers, and the commands of a window that raise them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/CadEvents.h"
#include "testing/TemporaryFolder.h"

namespace {

// What the handlers saw; handlers are plain functions, so the record is file-wide.
struct Seen {
  std::vector<std::string> calls;
  uint64_t entity = 0;
  double area = 0.0, perimeter = 0.0;
  int answer = 0;
};
Seen g_seen;

void OnEntityCreated(uint64_t, uint64_t entity) {
  g_seen.calls.push_back("created");
  g_seen.entity = entity;
}
void OnViewChanged(uint64_t, uint64_t) { g_seen.calls.push_back("view"); }
void OnArea(uint64_t, double area, double perimeter) {
  g_seen.calls.push_back("area");
  g_seen.area = area;
  g_seen.perimeter = perimeter;
}
void OnLoadSave(uint64_t, int mode, int stage, int percent) {
  g_seen.calls.push_back("io " + std::to_string(mode) + " " + std::to_string(stage) + " " +
                         std::to_string(percent));
}
// Answers with its image code; for code 1 it first raises a nested draw-image event for code 7.
void OnDrawImage(uint64_t drawing, void*, int, int, int, int, int code, int, int, int, int) {
  CadSetReturnInt(code);
  if (code == 1) g_seen.answer = CadRaiseDrawImage(drawing, nullptr, 0, 0, 0, 0, 7, 0, 0, 0, 0);
}
void OnPolyFillSilent(uint64_t, uint64_t, void*, void*, const CadPoint*, const int*, int, uint32_t) {}

class Events : public testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen();
    m_drawing = CadCreate();
    CadOnEventEntityCreated(OnEntityCreated);
    CadOnEventViewChanged(OnViewChanged);
    CadOnEventArea(OnArea);
    CadOnEventLoadSave(OnLoadSave);
    CadOnEventDrawImage(OnDrawImage);
    CadOnEventPolyFill(OnPolyFillSilent, 0);
  }
  void TearDown() override {
    CadOnEventEntityCreated(nullptr);
    CadOnEventViewChanged(nullptr);
    CadOnEventArea(nullptr);
    CadOnEventLoadSave(nullptr);
    CadOnEventDrawImage(nullptr);
    CadOnEventPolyFill(nullptr, 0);
    CadDelete(m_drawing);
  }

  // The window's state, as the canvas drives it.
  CCadView& View(uint64_t window) { return *CadRegistry().View(window); }

  uint64_t m_drawing = 0;
};

TEST_F(Events, AnswersBelongToTheirOwnCall) {
  EXPECT_EQ(CadRaiseDrawImage(m_drawing, nullptr, 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(g_seen.answer, 7);  // the nested call's answer did not replace the outer one
  // A handler that does not answer gives 0, and so does a missing handler.
  EXPECT_EQ(CadRaisePolyFill(m_drawing, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
  CadOnEventDrawImage(nullptr);
  EXPECT_EQ(CadRaiseDrawImage(m_drawing, nullptr, 0, 0, 0, 0, 5, 0, 0, 0, 0), 0);
  CadSetReturnInt(9);  // outside a handler: no effect on the next call
  EXPECT_EQ(CadRaisePolyFill(m_drawing, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
}

TEST_F(Events, ThePolylineCommandCreatesAnOpenPolylineAndTellsTheProgram) {
  const uint64_t window = CadWndCreate(m_drawing, 0, 0, 0, 0, 100, 100);
  EXPECT_TRUE(g_seen.calls.empty());  // creating a window is no view change
  ASSERT_EQ(CadExecute(m_drawing, window, kCadCmdPolyline), 1);
  EXPECT_EQ(CadGetCommand(window), kCadCmdPolyline);
  View(window).CommandClick(0, 0);
  View(window).CommandClick(10, 0);
  View(window).CommandClick(99, 99);
  CadExecute(m_drawing, window, kCadCmdUndo);  // takes back (99, 99)
  View(window).CommandClick(10, 10);
  CadExecute(m_drawing, window, kCadCmdEnter);

  EXPECT_EQ(g_seen.calls, std::vector<std::string>({"created"}));
  EXPECT_EQ(CadGetCommand(window), 0);
  EXPECT_EQ(View(window).Message(), "");  // no prompt left behind
  ASSERT_EQ(CadEntityGetType(g_seen.entity), kCadEntPolyline);
  EXPECT_EQ(CadPlineGetClosed(g_seen.entity), 0);
  ASSERT_EQ(CadPlineGetNumVers(g_seen.entity), 3);
  double x, y, z;
  CadPlineGetVer(g_seen.entity, 2, &x, &y, &z);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);

  // Cancel, or Enter after a single point, creates nothing.
  g_seen.calls.clear();
  CadExecute(m_drawing, window, kCadCmdPolyline);
  View(window).CommandClick(1, 1);
  CadExecute(m_drawing, window, kCadCmdEnter);
  CadExecute(m_drawing, window, kCadCmdPolyline);
  View(window).CommandClick(1, 1);
  View(window).CommandClick(2, 2);
  CadExecute(m_drawing, window, kCadCmdCancel);
  EXPECT_TRUE(g_seen.calls.empty());
  EXPECT_EQ(CadGetEntityCount(m_drawing), 1);
}

TEST_F(Events, MeasuringAnAreaReportsAreaAndPerimeter) {
  const uint64_t window = CadWndCreate(m_drawing, 0, 0, 0, 0, 100, 100);
  CadExecute(m_drawing, window, kCadCmdMeasureArea);
  for (auto p : {std::make_pair(0.0, 0.0), {3.0, 0.0}, {3.0, 4.0}})
    View(window).CommandClick(p.first, p.second);
  CadExecute(m_drawing, window, kCadCmdEnter);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>({"area"}));
  EXPECT_DOUBLE_EQ(g_seen.area, 6.0);
  EXPECT_DOUBLE_EQ(g_seen.perimeter, 12.0);
  EXPECT_EQ(CadGetEntityCount(m_drawing), 0);  // measuring draws nothing

  CadExecute(m_drawing, window, kCadCmdMeasureDistance);
  View(window).CommandClick(0, 0);
  View(window).CommandClick(6, 8);
  EXPECT_EQ(CadGetCommand(window), 0);
  EXPECT_EQ(View(window).Message(), "Distance: 10.000");
}

TEST_F(Events, ZoomWindowAndZoomsRaiseViewChanged) {
  const uint64_t window = CadWndCreate(m_drawing, 0, 0, 0, 0, 100, 100);
  CadExecute(m_drawing, window, kCadCmdZoomWindow);
  View(window).CommandClick(10, 10);
  View(window).CommandClick(20, 30);
  double l, b, r, t;
  CadGetWinRect(m_drawing, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ(b, 10);
  EXPECT_DOUBLE_EQ(t, 30);
  CadWndResize(window, 0, 0, 200, 100);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>({"view", "view"}));
}

TEST_F(Events, LoadAndSaveReportStartProgressAndEnd) {
  quivane::testing::TemporaryFolder folder("kit-events");
  CadAddRect(m_drawing, 0, 0, 0, 1, 1, 0);
  const std::string path = (folder / "a.vec").string();
  ASSERT_EQ(CadFileSaveAs(m_drawing, 0, path.c_str()), 1);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>({"io 1 0 0", "io 1 1 100", "io 1 2 100"}));
  g_seen.calls.clear();
  ASSERT_EQ(CadFileOpen(m_drawing, 0, path.c_str()), 1);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>({"io 0 0 0", "io 0 1 100", "io 0 2 100"}));
  // A failure still ends what it started.
  g_seen.calls.clear();
  const std::string damaged = (folder / "damaged.vec").string();
  std::ofstream(damaged) << "VECDRAW";
  EXPECT_EQ(CadFileOpen(m_drawing, 0, damaged.c_str()), 0);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>({"io 0 0 0", "io 0 2 100"}));
}

}  // namespace

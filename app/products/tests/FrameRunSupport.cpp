/*
 * Drives the application's prompts and drawing view through simulated input. Prompt answers are
 * armed ahead of the action that opens the dialog, and drawing an area relies on this for its
 * final naming step. Between steps the event loop is pumped so that the view and the template menu
 * can catch up.
 */
#include "app/products/tests/FrameRunSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <cmath>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/testing/ModalDriver.h"

using ladrimo::testing::CFrameFixture;

namespace products::testing {

void AnswerValuePrompt(const char* text, QString* caption) {
  const QString answer = text ? QString(text) : QString();
  // Keeps null apart from "": null leaves the preset in place, while "" clears the field.
  const bool preset = text == nullptr;
  WhenModal<CInputValueDlg>(
      [answer, preset, caption](CInputValueDlg* dialog) {
        if (caption) *caption = dialog->windowTitle();
        if (!preset) dialog->findChild<QLineEdit*>()->setText(answer);
        // Queued, so the dialog closes only after this callback has returned to the event loop.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      },
      kPatience);
}

void DrawAreaWithTheMouse(CProjectDocument& document, const std::vector<std::pair<double, double>>& vertices,
                          const char* templateName, const char* name) {
  CLadrimoView* view = CFrameFixture::ViewOf(&document);
  ASSERT_NE(view, nullptr);
  CadExecute(document.m_hDrawing, view->GetDrawingWindow(), kCadCmdZoomExtents);
  CFrameFixture::Pump(100);
  CFrameFixture::FrameOf(&document)->ExecuteCommand(ladrimo::ID_DRAW_AREA);
  CCadCanvas* canvas = view->GetCanvas();
  for (const auto& [px, py] : vertices) {
    double wx = 0, wy = 0;
    // Converted after the zoom has been pumped, because window positions depend on the current
    // view; each is then rounded to the nearest pixel, so 100.6 clicks at 101.
    ASSERT_TRUE(CadCoordModelToWin(document.m_hDrawing, px, py, &wx, &wy));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(wx)), int(std::lround(wy))));
  }
  QTest::keyClick(canvas, Qt::Key_Return);
  CFrameFixture::Pump();
  QMenu* menu = view->GetTemplateMenu();
  ASSERT_NE(menu, nullptr);
  QAction* choice = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == templateName) choice = action;
  ASSERT_NE(choice, nullptr) << templateName;
  // Must precede the trigger, which leads to the name prompt.
  AnswerValuePrompt(name);
  choice->trigger();
  menu->close();
  CFrameFixture::Pump(200);
}

}  // namespace products::testing

// The Qt message box as the programs show it: a text of any length stays on the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "platform/mfc-ui/CQtMessageBox.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/mfc-ui/testing/WidgetScreenshot.h"

TEST(CQtMessageBox, AnyTextFitsTheScreenAndOnlyALongOneScrolls) {
  CString lines = "Following layers are not imported because their outlines are not closed:";
  // Three hundred extra lines make the text too tall for an ordinary screen, which forces the
  // scrolling case.
  for (int i = 0; i < 300; ++i) lines += "\nlayer " + CString(std::to_string(i).c_str());
  const struct {
    const char* name;
    CString text;
    bool scrolls;
  } cases[] = {{"one line", "1 area added", false},
               {"a few lines", "Unable to open '/data/a.txt'\nIt does not exist.", false},
               {"300 lines", lines, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    // The handler is set up before Show, because Show returns only once the click on OK has ended
    // the box.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      EXPECT_EQ(box->text(), QString::fromUtf8(c.text.GetString()));
      EXPECT_EQ(box->findChild<QScrollArea*>() != nullptr, c.scrolls);
      const QRect screen = box->screen()->availableGeometry();
      EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->width() << " x " << box->height();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      // A missing button leaves the lambda here, before ok is dereferenced below.
      ASSERT_NE(ok, nullptr);
      // The button's own coordinates are relative to the widget, so its corner is mapped to global
      // ones before the comparison with the screen.
      EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
      Screenshot(*box, (std::string("message_box_") + c.name).c_str());
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(CQtMessageBox::Show(c.text, MB_OK | MB_ICONINFORMATION), IDOK);
    // Without this check, a handler that did not run would skip the expectations inside it
    // unnoticed.
    EXPECT_TRUE(seen);
  }
}

// The templates pane's rules: the fixed templates "Default" and "Holes" re-created with their
// files, new templates, and the two removals; and the template selector.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplatePropertyGrid.h"
#include "app/shell/panes/CTemplateSelectorDlg.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "app/shell/panes/TemplateRules.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using ladrimo::testing::AddArea;
using ladrimo::testing::CFrameFixture;

namespace {

// An application model and one document without any window, with the template files in a temporary
// folder. The order of the members matters: the document holds a pointer to app, so app is made
// before it and destroyed after it, and the folder outlives both.
struct CTemplateWorld {
  CTemplateWorld() : folder("templates") {
    app.m_TemplateFolder = (folder / "Template").c_str();
    fs::create_directories(folder / "Template");
    // Gives the document a path inside the temporary folder; neither the file nor the folder "P"
    // is created here.
    document.SetPathName((folder / "P" / "P.qzr").c_str());
  }
  // The file of a template is its name plus ".qzrt" in the template folder, so "Dense" gives
  // Template/Dense.qzrt.
  fs::path File(const char* name) const { return folder / "Template" / (std::string(name) + ".qzrt"); }

  quivane::testing::TemporaryFolder folder;
  CLadrimoAppModel app;
  CLadrimoDoc document{&app};
};

}  // namespace

// Follows EnsureFixedTemplate through its outcomes: it returns the template only when it had to
// create one, and null both when nothing was missing and when it failed. Only the message box
// tells the last two apart.
TEST(TemplateRules, FixedTemplatesAreRecreatedWithTheirColoursAndLayers) {
  CTemplateWorld world;
  CMessageBoxAnswers boxes;
  // "Holes" is made first on purpose for the checks below: command numbers follow the order of
  // creation, so it gets 100000 and "Default" gets 100001.
  CReconstructionTemplate* holes = EnsureFixedTemplate(world.app, &world.document, "Holes");
  CReconstructionTemplate* fallback = EnsureFixedTemplate(world.app, &world.document, "Default");
  ASSERT_NE(holes, nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->m_Color, 0xFFFFFF);
  EXPECT_EQ(fallback->m_TileSize, 800);
  EXPECT_EQ(holes->m_Color, 0x0000FF);
  EXPECT_EQ(holes->m_TileSize, 0);
  EXPECT_EQ(holes->m_Step, 0.0);
  EXPECT_FALSE(holes->m_UseFiducialPenalty);
  EXPECT_EQ(holes->m_CommandID, 100000);
  EXPECT_EQ(fallback->m_CommandID, 100001);
  // Reading the file back shows that the colour reached the disk and not only the object in
  // memory.
  CReconstructionTemplate read;
  ASSERT_TRUE(ReadTemplateFile(world.File("Holes").c_str(), read));
  EXPECT_EQ(read.m_Color, 0x0000FF);
  EXPECT_NE(CadGetLayerByName(world.document.m_hDrawing, "Holes"), 0u);
  // The layer of "Holes" carries the bare name, while that of "Default" has the prefix "Template_"
  // and is locked.
  const uint64_t layer = CadGetLayerByName(world.document.m_hDrawing, "Template_Default");
  EXPECT_NE(layer, 0u);
  EXPECT_TRUE(CadLayerGetLock(layer));

  // With their files present nothing happens; a deleted file is written again from the template.
  EXPECT_EQ(EnsureFixedTemplate(world.app, &world.document, "Default"), nullptr);
  // 999 differs from the 800 of a new "Default", so the file read below tells whether it was
  // written from the living template or from the fixed values.
  fallback->m_TileSize = 999;
  fs::remove(world.File("Default"));
  // The null document shows that rewriting a file needs no drawing. The result is null again,
  // because no template was created.
  EXPECT_EQ(EnsureFixedTemplate(world.app, nullptr, "Default"), nullptr);
  ASSERT_TRUE(ReadTemplateFile(world.File("Default").c_str(), read));
  EXPECT_EQ(read.m_TileSize, 999);
  // The pointer is still the one from the start: the template was kept, not replaced, so pointers
  // to it stay valid.
  EXPECT_EQ(world.app.FindTemplate("Default"), fallback);

  // A folder that cannot take the file names the template.
  CTemplateWorld broken;
  // The template folder's path names an ordinary file, so no folder can be made there and no
  // template file can be written into it.
  broken.app.m_TemplateFolder = (broken.folder / "missing" / "deeper").c_str();
  fs::create_directories(broken.folder / "missing");
  std::ofstream(broken.folder / "missing" / "deeper") << "a file, not a folder";
  EXPECT_EQ(EnsureFixedTemplate(broken.app, nullptr, "Holes"), nullptr);
  // The collector has been listening since the start of the test, so this single message also
  // proves that the earlier calls were silent.
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Unable to add 'holes' template"});
}

// A new template needs a name that is not blank, not taken and usable as a file name. Each refusal
// returns null and shows its own message.
TEST(TemplateRules, NewTemplatesNeedAFreshValidName) {
  CTemplateWorld world;
  CMessageBoxAnswers boxes;
  ASSERT_NE(AddNewTemplate(world.app, &world.document, "Dense"), nullptr);
  EXPECT_EQ(world.app.FindTemplate("Dense")->m_Color, 0x00FF00);
  EXPECT_TRUE(fs::exists(world.File("Dense")));
  EXPECT_NE(CadGetLayerByName(world.document.m_hDrawing, "Template_Dense"), 0u);
  EXPECT_EQ(AddNewTemplate(world.app, nullptr, ""), nullptr);
  EXPECT_EQ(AddNewTemplate(world.app, nullptr, "Dense"), nullptr);
  EXPECT_NE(AddNewTemplate(world.app, nullptr, "DENSE"), nullptr);  // names compare exactly
  // Joined to the template folder, this name would lead one level up, to escape.qzrt beside
  // "Template". The next check makes sure that no such file was written.
  EXPECT_EQ(AddNewTemplate(world.app, nullptr, "../escape"), nullptr);
  EXPECT_FALSE(fs::exists(world.folder / "escape.qzrt"));
  // Three messages for the three refused names, in the order of the calls; "Dense" and "DENSE"
  // caused none.
  EXPECT_EQ(boxes.Texts(),
            (std::vector<CString>{"A template name is needed", "A template with this name already exists",
                                  "Unable to add new template with this name"}));
}

// Compares the two removals: RemoveTemplatesWithAreas deletes the areas that use a template, while
// RemoveTemplatesToDefault keeps them and gives them "Default". Both pass over the fixed templates
// in the list they are given.
TEST(TemplateRules, RemovalsSkipTheFixedTemplatesAndTakeOrHandOverTheAreas) {
  CTemplateWorld world;
  for (const char* name : {"Default", "Holes"}) EnsureFixedTemplate(world.app, &world.document, name);
  for (const char* name : {"Dense", "Sparse"}) AddNewTemplate(world.app, &world.document, name);
  // A colour other than the usual 0xFFFFFF, so that the area's colour after the hand-over can only
  // have come from this template.
  world.app.FindTemplate("Default")->m_Color = 0x123456;
  AddArea(world.document, "d1", "Dense", 0, 0, 10);
  AddArea(world.document, "s1", "Sparse", 0, 0, 10);
  AddArea(world.document, "h1", "Holes", 0, 0, 10);
  // Gives the area an entity in the drawing, so that the removal runs on an area that has been
  // drawn.
  FindArea(&world.document, "d1")->m_hOutline = CadAddRect(world.document.m_hDrawing, 0, 0, 0, 1, 1, 0);
  fs::create_directories(world.folder / "P" / "d1");

  // "Default" and "Holes" are in the list but must survive, and so must the area "h1" that uses
  // "Holes".
  RemoveTemplatesWithAreas(world.app, world.document, {"Dense", "Default", "Holes"});
  EXPECT_EQ(world.app.FindTemplate("Dense"), nullptr);
  EXPECT_FALSE(fs::exists(world.File("Dense")));
  EXPECT_NE(world.app.FindTemplate("Default"), nullptr);
  EXPECT_NE(world.app.FindTemplate("Holes"), nullptr);
  EXPECT_EQ(FindArea(&world.document, "d1"), nullptr);
  EXPECT_NE(FindArea(&world.document, "h1"), nullptr);
  EXPECT_TRUE(fs::exists(world.folder / "P" / "d1"));  // results stay on disk

  // The call succeeds although "Holes" is in the list: a fixed template is skipped and does not
  // count as a failure.
  ASSERT_TRUE(RemoveTemplatesToDefault(world.app, world.document, {"Sparse", "Holes"}));
  CReconstructionArea* s1 = FindArea(&world.document, "s1");
  ASSERT_NE(s1, nullptr);
  // The area takes over both the name and the colour, since it stores its own copy of each.
  EXPECT_EQ(s1->m_TemplateName, "Default");
  EXPECT_EQ(s1->m_Color, 0x123456);
  EXPECT_EQ(world.app.FindTemplate("Sparse"), nullptr);
  EXPECT_EQ(FindArea(&world.document, "h1")->m_TemplateName, "Holes");

  // Without "Default" the hand-over does nothing.
  AddNewTemplate(world.app, nullptr, "Other");
  // An empty list is allowed and removes nothing; "Other" is still there for the next step.
  RemoveTemplatesWithAreas(world.app, world.document, {});
  // Taken straight out of the map, because the removal functions would refuse "Default".
  world.app.m_Templates.RemoveKey("Default");
  // With no template to receive the areas the call returns false before it removes anything, so
  // "Other" stays.
  EXPECT_FALSE(RemoveTemplatesToDefault(world.app, world.document, {"Other"}));
  EXPECT_NE(world.app.FindTemplate("Other"), nullptr);
}

TEST(TemplatesPane, TheSelectorNeverOffersHolesAndNeedsAChoice) {
  ladrimo::testing::CFrameFixture fixture;
  CMessageBoxAnswers boxes;
  CTemplateSelectorDlg selector;
  // The callback is registered before DoModal, which does not return until the dialog closes; the
  // callback then works on the open dialog.
  WhenModal<CTemplateSelectorDlg>([](CTemplateSelectorDlg* dialog) {
    QStringList names;
    for (int i = 0; i < dialog->GetList()->count(); ++i) names << dialog->GetList()->itemText(i);
    EXPECT_EQ(names, QStringList({"Default", "Dense"}));
    // With two entries nothing is chosen in advance, so the user cannot confirm a template by
    // accident.
    EXPECT_EQ(dialog->GetList()->currentIndex(), -1);
    QMetaObject::invokeMethod(dialog, "accept");  // nothing chosen: asked to choose, the dialog stays
    // Entry 1 is "Dense", as the list of names above shows. This works only if the first accept
    // left the dialog open.
    dialog->GetList()->setCurrentIndex(1);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  EXPECT_EQ(selector.DoModal(), IDOK);
  EXPECT_EQ(selector.GetTemplateName(), "Dense");
  // One message for two accepts: the second one had a choice and passed.
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Select a template"});
}

TEST(TemplatesPane, ListsTheTemplatesWithTheFixedOnesMarkedAndKeepsThemSelectedApart) {
  ladrimo::testing::CFrameFixture fixture;
  // "a:Dense" makes an area "a" that uses the template "Dense"; the removal at the end of the test
  // relies on this pair.
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Dense"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CTemplateView& pane = CFrameFixture::FrameOf(document)->GetTemplateView();
  CViewList* list = pane.GetList();
  // The pane is brought to the front and events are processed, so that the list is laid out before
  // its cells are measured.
  pane.raise();
  CFrameFixture::Pump(50);
  Screenshot(fixture.MainFrame(), "templates-pane");
  // Every name shows whole under its icon.
  for (int i = 0; i < list->count(); ++i) {
    // The text's width in the list's own font must fit the item's cell, or the name would be cut
    // off.
    const QRect cell = list->visualItemRect(list->item(i));
    EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(i)->text()), cell.width())
        << list->item(i)->text().toStdString();
  }
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  EXPECT_EQ(names.size(), 3);
  EXPECT_TRUE(names.contains("Default") && names.contains("Holes") && names.contains("Dense"));
  // Removing a selection of "Default" and "Dense" keeps "Default" and takes the area.
  CMessageBoxAnswers boxes{IDYES};
  // Selects all entries but "Holes", so the command gets a fixed template together with a
  // removable one.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(list->item(i)->text() != "Holes");
  pane.ExecuteCommand(ladrimo::ID_REMOVE_TEMPLATES);
  EXPECT_EQ(
      boxes.Texts(),
      std::vector<CString>{"Do you want to remove selected templates? All related area will be removed too"});
  EXPECT_EQ(fixture.Application().FindTemplate("Dense"), nullptr);
  EXPECT_NE(fixture.Application().FindTemplate("Default"), nullptr);
  EXPECT_EQ(FindArea(document, "a"), nullptr);
  // Three entries less "Dense": the pane has already followed the removal.
  EXPECT_EQ(list->count(), 2);
}

// The templates belong to the application: a template removed or added in one project's pane is
// gone from, or shown in, the pane of every open project, and no pane keeps a removed template.
TEST(TemplatesPane, EveryProjectsPaneFollowsTheApplicationsTemplates) {
  ladrimo::testing::CFrameFixture fixture;
  CProjectDocument* first = fixture.Open(
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Dense"}));
  CProjectDocument* second = fixture.Open(
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "Q", {"b:Default"}));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  CTemplateView& removing = CFrameFixture::FrameOf(first)->GetTemplateView();
  CLadrimoFrame& other = *CFrameFixture::FrameOf(second);
  CViewList* otherList = other.GetTemplateView().GetList();
  // The names are sorted before they are joined, so the comparisons do not depend on the order in
  // which a pane lists its templates.
  const auto names = [](CViewList* list) {
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    shown.sort();
    return shown.join(",").toStdString();
  };
  // Selects the named entry and clears the others, then processes events so that whatever follows
  // a selection has happened before the next check.
  const auto select = [](CViewList* list, const QString& name) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(list->item(i)->text() == name);
    CFrameFixture::Pump();
  };
  // The other project shows "Dense" in its properties pane when it is removed in the first.
  select(otherList, "Dense");
  CTemplatePropertyGrid& otherGrid = other.GetPropertiesWnd().GetTemplateGrid();
  // Asserted as a precondition: the later check that the grid has let go of "Dense" means nothing
  // unless it showed it first.
  ASSERT_EQ(otherGrid.FindProperty("Template Name")->GetValue(), "Dense");
  {
    // The inner scope ends the prepared Yes before the later steps, which expect no question.
    CMessageBoxAnswers boxes{IDYES};
    select(removing.GetList(), "Dense");
    removing.ExecuteCommand(ladrimo::ID_REMOVE_TEMPLATES);
  }
  ASSERT_EQ(fixture.Application().FindTemplate("Dense"), nullptr);
  EXPECT_EQ(names(otherList), "Default,Holes");
  // The grid must not go on showing a template that no longer exists.
  EXPECT_NE(otherGrid.FindProperty("Template Name")->GetValue(), "Dense");
  // Real clicks on every remaining entry show that the other pane still works after the removal:
  // each click must bring up the properties of the entry that was clicked.
  for (int i = 0; i < otherList->count(); ++i) {
    QTest::mouseClick(otherList->viewport(), Qt::LeftButton, Qt::NoModifier,
                      otherList->visualItemRect(otherList->item(i)).center());
    EXPECT_EQ(otherGrid.FindProperty("Template Name")->GetValue(), otherList->item(i)->text());
  }

  // A template added in the first project is listed in the other, with its layer there.
  WhenModal<CInputValueDlg>([](CInputValueDlg* dialog) {
    dialog->findChild<QLineEdit*>()->setText("Sparse");
    // Queued, so the dialog closes from its event loop after this callback has returned, not in
    // the middle of it.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  removing.AddTemplate();
  EXPECT_EQ(names(otherList), "Default,Holes,Sparse");
  // The command ran in the first project, yet the layer must also exist in the second project's
  // own drawing.
  EXPECT_NE(CadGetLayerByName(second->m_hDrawing, "Template_Sparse"), 0u);
}

// A choice shown is a choice made: the entry highlighted in the open list is taken when the list
// closes without a click on an entry (as a click on OK closes it), not when Escape closed it; a
// list with one entry starts with it chosen.
TEST(TemplatesPane, TheSelectorTakesTheChoiceItShows) {
  // In the first case the list closes with "Dense" highlighted, so OK succeeds. In the second,
  // Escape drops the highlight, OK is refused with a message and the test cancels the dialog. In
  // the third, the only entry is already chosen, so OK works at once.
  const struct {
    const char* scenario;
    bool onlyDefault;  // the application has "Default" (and "Holes") only
    bool escape;       // the open list is closed with Escape before OK
    int result;
    const char* name;
  } cases[] = {
      {"OK clicked while the list shows Dense", false, false, IDOK, "Dense"},
      {"Escape, then OK", false, true, IDCANCEL, ""},
      {"one entry", true, false, IDOK, "Default"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.scenario);
    ladrimo::testing::CFrameFixture fixture;  // the programs' visual style
    // "Default" and "Holes" remain, and the selector does not offer "Holes", which leaves one
    // entry.
    if (item.onlyDefault) fixture.Application().m_Templates.RemoveKey("Dense");
    CMessageBoxAnswers boxes;
    CTemplateSelectorDlg selector;
    // Holding item by reference is sound here, because DoModal runs the callback within the same
    // round of the loop.
    WhenModal<CTemplateSelectorDlg>([&item](CTemplateSelectorDlg* dialog) {
      QComboBox* list = dialog->GetList();
      if (!item.onlyDefault) {
        EXPECT_EQ(list->currentIndex(), -1);
        list->showPopup();
        // Moves only the highlight in the open list; the combo box's current index stays -1 until
        // the list closes.
        list->view()->setCurrentIndex(list->model()->index(list->findText("Dense"), 0));  // under the mouse
        if (item.escape) {
          QTest::keyClick(list->view(), Qt::Key_Escape);
        } else {
          QApplication::activePopupWidget()->close();  // as the click on OK outside the list does first
        }
      }
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
      // A refused OK leaves the dialog open, and DoModal would then never return. After an
      // accepted OK the dialog is hidden and this does nothing.
      if (dialog->isVisible()) dialog->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(selector.DoModal(), item.result);
    EXPECT_EQ(selector.GetTemplateName(), item.name);
    // The message must appear exactly when OK was refused.
    EXPECT_EQ(boxes.Texts().empty(), item.result == IDOK);
  }
}

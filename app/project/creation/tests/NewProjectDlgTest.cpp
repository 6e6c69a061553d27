// The new-project dialog: OK's checks in their order, the images it accepts and refuses (with
// their paths kept as chosen), Remove, the reference-surface list and the passport store's
// buttons.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/ProfileText.h"
#include "app/project/creation/CNewProjectDlg.h"
#include "app/project/creation/tests/CreationFixtures.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/mfc-ui/CComboBoxChoice.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/tools/GRV_Profile.h"
#include "testing/TestData.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Child;
using ladrimo::testing::ChooseInList;
using ladrimo::testing::Drive;
using ladrimo::testing::WhenFileDialog;

// Holds one dialog per test, on private settings. A test passes its steps to Run, which plays them
// while the dialog is modal, and afterwards reads the results from m_Dialog and the messages from
// m_Boxes.
class NewProjectDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Location());
    // Written after m_Dialog is constructed but before it is shown, so the start location has to
    // be read when the dialog opens.
    GRV_WriteUserProfileString("Project", "LastLocation", Location().c_str());
    m_First = quivane::testing::DataPath("rpc/img_01.tif");
    m_Second = quivane::testing::DataPath("rpc/img_02.tif");
  }
  fs::path Location() const { return m_Settings.Path() / "projects"; }
  // An empty path stands for a test image that was not found; the tests that need the pair then
  // skip instead of failing.
  bool HavePair() const { return !m_First.empty() && !m_Second.empty(); }

  // Runs the dialog with the action; its result.
  INT_PTR Run(std::function<void(CNewProjectDlg*)> action) {
    // The action must be registered before DoModal, which blocks until the dialog closes. Since
    // Run returns only after that, the actions may capture a test's locals by reference.
    Drive<CNewProjectDlg>(std::move(action), 30000);
    return m_Dialog.DoModal();
  }

  // Comes first among the members so that the environment already points at the private folders
  // when the model and the dialog are constructed, and is restored only after both are gone.
  ladrimo::testing::CPrivateSettings m_Settings;
  CLadrimoAppModel m_App;
  CMessageBoxAnswers m_Boxes;
  CNewProjectDlg m_Dialog;
  fs::path m_First, m_Second;
};

// OK through the dialog's default action (the Return key), which also works while the button is
// disabled; the message it gave, empty for none.
CString PressOk(CNewProjectDlg* dialog, CMessageBoxAnswers& boxes) {
  // Texts() grows over the whole test, so only a count above the earlier one shows that this press
  // gave a message. If a press gave several, the last is returned.
  const size_t before = boxes.Texts().size();
  // Called through QDialog, where accept is public and virtual, so an override in the dialog's own
  // class still runs.
  static_cast<QDialog*>(dialog)->accept();
  return boxes.Texts().size() > before ? boxes.Texts().back() : CString();
}

// Starts from an empty form and repairs one input at a time, so each press of OK must get past the
// checks already met and stop at the next. An ASSERT that fails inside the action leaves only the
// lambda; Drive then rejects the open dialog, and the result is no longer IDOK.
TEST_F(NewProjectDlgTest, OkChecksEachInputInOrder) {
  if (!HavePair()) GTEST_SKIP() << "rpc/img_01.tif and img_02.tif are missing from the test data";
  fs::create_directories(Location() / "Taken");
  const INT_PTR result = Run([&](CNewProjectDlg* dialog) {
    EXPECT_EQ(fs::path(dialog->GetLocation().ToStdString()), Location());
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_OK")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>(dialog, "m_Passport")->isEnabled());  // no name yet
    EXPECT_EQ(PressOk(dialog, m_Boxes), "Enter project name");
    QLineEdit* name = Child<QLineEdit>(dialog, "m_Name");
    // No passport is chosen yet either, so these names also show that the name is checked before
    // the passport.
    for (const char* invalid : {"a/b", "..", "con", "name.", "x:y", "trailing "}) {
      name->setText(invalid);
      EXPECT_EQ(PressOk(dialog, m_Boxes), "Invalid project name") << invalid;
    }
    name->setText("Taken");
    // "Taken" is a valid name, so it passes the check above and fails only because its folder was
    // created before the dialog opened.
    EXPECT_EQ(
        PressOk(dialog, m_Boxes),
        "Selected location already contains a folder with the same project name.\nChange project name.");
    name->setText("Pair");
    EXPECT_TRUE(Child<QComboBox>(dialog, "m_Passport")->isEnabled());
    EXPECT_EQ(PressOk(dialog, m_Boxes), "Select camera passport");
    ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
    EXPECT_EQ(PressOk(dialog, m_Boxes), "Select at least two images to import!");
    // The answer is set up before the click because the click does not return until the file
    // dialog has closed.
    WhenFileDialog({m_First});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    EXPECT_EQ(PressOk(dialog, m_Boxes), "Select at least two images to import!");
    WhenFileDialog({m_Second});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    EXPECT_EQ(PressOk(dialog, m_Boxes), "Select a Reference Surface Option!");
    ASSERT_TRUE(
        ChooseInList(Child<QComboBox>(dialog, "m_ReferenceSurface"), "No Reference Surface Available"));
    // An empty text means that OK raised no message. The dialog must also have closed, or Drive
    // reports it as left open.
    EXPECT_EQ(PressOk(dialog, m_Boxes), "");
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_TRUE(fs::is_directory(Location() / "Pair"));
  EXPECT_EQ(fs::path(m_Dialog.GetProjectFolder().ToStdString()), Location() / "Pair");
  EXPECT_EQ(m_Dialog.GetProjectName(), "Pair");
  EXPECT_TRUE(m_Dialog.GetReferenceSurfaceFile().IsEmpty());
  // "*Satellite*" is an entry of the passport list without a passport behind it, so the pointer
  // stays null.
  EXPECT_EQ(m_Dialog.m_pPassport, nullptr);
  EXPECT_EQ(fs::path(GetProfileText("Project", "LastLocation", "").ToStdString()), Location());
  CNewProjectChoice choice;
  m_Dialog.TakeChoice(choice);
  EXPECT_EQ(choice.rpcInfos.GetCount(), 2);
  CImageSize size;
  // The sizes are keyed by the file name without folder and extension: rpc/img_02.tif is found as
  // "img_02".
  ASSERT_TRUE(choice.imageSizes.Lookup("img_02", size));
  EXPECT_EQ(size.cx, 1031);
  EXPECT_EQ(size.cy, 1102);
}

// Images added while the reference-surface list is disabled (as after a passport and an
// orientation file) leave its entries open to the mouse once it is enabled, also when the list
// had been opened before.
TEST_F(NewProjectDlgTest, TheReferenceSurfaceListOpensToTheMouseAfterImagesAreAdded) {
  if (!HavePair()) GTEST_SKIP() << "rpc/img_01.tif and img_02.tif are missing from the test data";
  Run([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Open");
    ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
    auto* list = Child<QComboBox>(dialog, "m_ReferenceSurface");
    CComboBoxChoice::Install(list);  // as the programs' style does
    ASSERT_TRUE(list->isEnabled());
    list->showPopup();  // the list's entries exist from now on
    list->hidePopup();
    WhenFileDialog({m_First, m_Second});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    // Emptying the image list disables the reference-surface list, which gives the starting state
    // for the second round of adding.
    QTest::mouseClick(Child<QPushButton>(dialog, "m_RemoveAllImages"), Qt::LeftButton);
    ASSERT_FALSE(list->isEnabled());
    WhenFileDialog({m_First, m_Second});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    ASSERT_EQ(dialog->ImageCount(), 2);
    ASSERT_TRUE(list->isEnabled());
    // The popup's view is a widget with an enabled state of its own, so an enabled combo box alone
    // does not prove that its entries react.
    EXPECT_TRUE(list->view()->isEnabled()) << "the list's entries stay greyed";
    // Chosen with the mouse, as a user does.
    QTest::mouseClick(list, Qt::LeftButton);
    const QModelIndex entry = list->model()->index(list->findText("No Reference Surface Available"), 0);
    // Item views take mouse events on their viewport, and visualRect gives its rectangle in the
    // viewport's coordinates.
    QWidget* entries = list->view()->viewport();
    const QPoint centre = list->view()->visualRect(entry).center();
    // The pointer moves first because the popup makes the entry under it the current one, and the
    // click then chooses that entry.
    QTest::mouseMove(entries, centre);
    QTest::mouseClick(entries, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(list->currentText().toStdString(), "No Reference Surface Available");
    static_cast<QDialog*>(dialog)->reject();
  });
}

// Three rounds of adding give one message each. The first takes IMG_01.tif and refuses broken.tif,
// the second refuses img_01.tif as a duplicate and takes img_02.tif, and the third refuses the
// frame image for its lack of RPCs, which leaves two images.
TEST_F(NewProjectDlgTest, ImagesAreTestedKeptAsChosenAndRemovedWithTheirEntries) {
  if (!HavePair()) GTEST_SKIP() << "rpc/img_01.tif and img_02.tif are missing from the test data";
  // The first image again under another folder and name case, an image without RPCs and a file
  // that is no image.
  const fs::path other = m_Settings.Path() / "Other Folder";
  fs::create_directories(other);
  fs::copy_file(m_First, other / "IMG_01.tif");
  const fs::path frame = ladrimo::testing::FrameScene().images.front();
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // dialog tries to read the file.
  std::ofstream(other / "broken.tif") << "no image";
  const INT_PTR result = Run([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Images");
    ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
    WhenFileDialog({other / "IMG_01.tif", other / "broken.tif"});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    WhenFileDialog({m_First, m_Second});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    WhenFileDialog({frame});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    ASSERT_EQ(dialog->ImageCount(), 2);
    // Remove takes the selected row out, with its entries.
    // Rows are sorted by full path without regard to case, so the order depends on where the
    // test data lies; img_02 is the row to remove.
    auto* images = Child<QTreeWidget>(dialog, "m_Images");
    const bool copyFirst =
        CString((other / "IMG_01.tif").c_str()).CompareNoCase(CString(m_Second.c_str())) < 0;
    EXPECT_EQ(images->topLevelItem(copyFirst ? 0 : 1)->text(0), "IMG_01.tif");
    EXPECT_EQ(images->topLevelItem(copyFirst ? 1 : 0)->text(0), "img_02.tif");
    // If the copy sorts first, img_02.tif is in row 1, otherwise in row 0.
    images->topLevelItem(copyFirst ? 1 : 0)->setSelected(true);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_RemoveImages"), Qt::LeftButton);
    EXPECT_EQ(dialog->ImageCount(), 1);
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(result, IDCANCEL);
  const std::vector<CString> expected = {
      "Some images cannot be imported:\n- 1 images not readable",
      "Some images cannot be imported:\n- 1 images already imported",  // img_01 by its name, again
      "Some images cannot be imported:\n- 1 images don't have external orientation"};
  EXPECT_EQ(m_Boxes.Texts(), expected);
  // Cancelling does not clear the dialog's lists, so they can still be examined after it has
  // closed.
  ASSERT_EQ(m_Dialog.m_ImagePaths.GetSize(), 1);
  EXPECT_EQ(fs::path(m_Dialog.m_ImagePaths[0].ToStdString()), other / "IMG_01.tif");  // the path as chosen
  CRpcInfoMap rpcs;
  CImageSizeMap sizes;
  m_Dialog.GetRpcInfos(rpcs);
  m_Dialog.GetImageSizes(sizes);
  EXPECT_EQ(rpcs.GetCount(), 1);
  // The key is in lower case although the file is IMG_01.tif; this is what made img_01.tif from
  // the other folder a duplicate.
  EXPECT_TRUE(sizes.PLookup("img_01"));
  EXPECT_FALSE(sizes.PLookup("img_02"));
}

// The dialog offers only the image types a project takes, and refuses a file of another type that
// GDAL reads, instead of letting creation drop it and end with "Insufficient number of images".
TEST_F(NewProjectDlgTest, OnlyImageTypesTheProjectTakesAreOfferedAndAdded) {
  if (!HavePair()) GTEST_SKIP() << "rpc/img_01.tif and img_02.tif are missing from the test data";
  const fs::path other = m_Settings.Path() / "types";
  fs::create_directories(other);
  // The copies keep their TIFF content, which GDAL recognizes whatever the extension, so only the
  // check of the file type can refuse them.
  fs::copy_file(m_First, other / "scene_a.img");
  fs::copy_file(m_Second, other / "scene_b.TIL");
  QStringList offered;
  const INT_PTR result = Run([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Types");
    ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
    // WhenModal is used directly because the name filters can be read only while the file dialog
    // is up.
    WhenModal<QFileDialog>([&](QFileDialog* files) {
      offered = files->nameFilters();
      files->setDirectory(QString::fromStdString(other.string()));
      // Several files are given as quoted names separated by spaces. Naming them this way also
      // gets round the filter, which only limits what is listed.
      files->selectFile("\"scene_a.img\" \"scene_b.TIL\"");
      static_cast<QDialog*>(files)->accept();
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "m_AddImages"), Qt::LeftButton);
    EXPECT_EQ(dialog->ImageCount(), 0);
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(result, IDCANCEL);
  // Stops here on an empty list, since front() below needs at least one filter.
  ASSERT_FALSE(offered.isEmpty());
  for (const QString& filter : offered) {
    EXPECT_FALSE(filter.contains("*.til") || filter.contains("*.img")) << filter.toStdString();
  }
  EXPECT_TRUE(offered.front().contains("*.tif") && offered.front().contains("*.jpg"));
  EXPECT_EQ(m_Boxes.Texts(),
            std::vector<CString>{"Some images cannot be imported:\n- 2 images neither TIFF nor JPEG files"});
}

TEST_F(NewProjectDlgTest, TheReferenceSurfaceListHoldsOneCheckedFile) {
  const fs::path dem = ladrimo::testing::FrameScene().files.reference;
  const fs::path image = ladrimo::testing::FrameScene().images.front();  // three bytes per pixel
  Run([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Dem");
    ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
    auto* list = Child<QComboBox>(dialog, "m_ReferenceSurface");
    // The image is refused with the one message expected at the end, the first DEM adds an entry
    // to the two fixed ones, and the second DEM replaces that entry, so the count ends at 3.
    for (const fs::path& file : {image, dem, dem}) {
      WhenFileDialog({file});
      ASSERT_TRUE(ChooseInList(list, "Use Reference Surface"));
    }
    EXPECT_EQ(list->count(), 3);  // the second choice replaced the first file
    EXPECT_EQ(fs::path(list->currentText().toStdString()), dem);
    // An empty list of files makes the driver cancel the file dialog.
    WhenFileDialog({});
    ASSERT_TRUE(ChooseInList(list, "Use Reference Surface"));
    EXPECT_EQ(list->currentIndex(), 0);  // cancelled: no reference surface
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(m_Boxes.Texts(), std::vector<CString>{"Invalid file!"});
}

// Answers every file dialog that opens with the file, counting them.
class CFileDialogCounter : public QObject {
 public:
  // A filter on the application sees the events of every object in it, so a file dialog is noticed
  // whoever opens it. An unexpected second one is answered and counted too, instead of blocking
  // the test.
  explicit CFileDialogCounter(fs::path file) : m_File(std::move(file)) { qApp->installEventFilter(this); }
  ~CFileDialogCounter() override { qApp->removeEventFilter(this); }
  int Count() const { return m_Count; }

 protected:
  // Returns false on both paths so that the watched object still receives its event; the filter
  // only observes.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog || event->type() != QEvent::Show) return false;
    ++m_Count;
    // The answer waits for the event loop because the dialog is still being shown at this point.
    // With the dialog as context the call is dropped if the dialog is destroyed first, and the
    // copied path keeps it independent of the counter.
    QTimer::singleShot(0, dialog, [dialog, file = m_File] {
      dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
      dialog->selectFile(QString::fromStdString(file.filename().string()));
      static_cast<QDialog*>(dialog)->accept();
    });
    return false;
  }

 private:
  fs::path m_File;
  int m_Count = 0;
};

// "Use Reference Surface" chosen with the mouse or with the keyboard in the list as the programs
// show it (their style gives every drop-down list the rules of CComboBoxChoice) asks for the file
// once.
TEST_F(NewProjectDlgTest, UseReferenceSurfaceAsksForTheFileOnceByMouseOrByKeyboard) {
  const fs::path dem = ladrimo::testing::FrameScene().files.reference;
  for (const bool mouse : {true, false}) {
    SCOPED_TRACE(mouse ? "mouse" : "keyboard");
    // Counter and dialog are new in each pass, so the count starts at 0 and the list starts with
    // nothing chosen.
    CFileDialogCounter fileDialogs(dem);
    CNewProjectDlg dialog;
    Drive<CNewProjectDlg>([&](CNewProjectDlg* shown) {
      auto* list = Child<QComboBox>(shown, "m_ReferenceSurface");
      CComboBoxChoice::Install(list);
      list->setEnabled(true);  // as once images are listed
      ASSERT_EQ(list->currentIndex(), -1);
      // The entry is reached with real mouse and key events because ChooseInList emits the
      // activated signal itself and could not reveal a choice that is reported twice.
      const QModelIndex entry = list->model()->index(list->findText("Use Reference Surface"), 0);
      if (mouse) {
        QTest::mouseClick(list, Qt::LeftButton);
        QWidget* entries = list->view()->viewport();
        const QPoint centre = list->view()->visualRect(entry).center();
        QTest::mouseMove(entries, centre);
        QTest::mouseClick(entries, Qt::LeftButton, Qt::NoModifier, centre);
      } else {
        list->setFocus();
        // Alt+Down opens the popup. Down is then pressed until the entry is current, at most once
        // per entry, so the loop also ends when the entry is never reached.
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        for (int step = 0; step < list->count() && list->view()->currentIndex() != entry; ++step)
          QTest::keyClick(list->view(), Qt::Key_Down);
        QTest::keyClick(list->view(), Qt::Key_Return);
      }
      // The file dialog is modal and has been answered within the click or the Return key, so the
      // count already includes it.
      EXPECT_EQ(fileDialogs.Count(), 1);
      EXPECT_EQ(fs::path(list->currentText().toStdString()), dem);
      ladrimo::testing::Screenshot(shown,
                                   mouse ? "new-project-reference-surface" : "new-project-reference-keys");
      static_cast<QDialog*>(shown)->reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  EXPECT_TRUE(m_Boxes.Texts().empty());
}

// Follows one passport through the store: imported from a file, chosen, shown and deleted, with
// the buttons checked after the steps that change them. The message boxes are answered by m_Boxes,
// so neither the information nor the question before deletion blocks the test.
TEST_F(NewProjectDlgTest, PassportsAreImportedShownAndDeleted) {
  const fs::path passport = ladrimo::testing::FrameScene().files.passport;
  Run([&](CNewProjectDlg* dialog) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Store");
    auto* passports = Child<QComboBox>(dialog, "m_Passport");
    EXPECT_EQ(passports->count(), 1);  // "*Satellite*" alone
    WhenFileDialog({passport});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_ImportPassport"), Qt::LeftButton);
    ASSERT_EQ(passports->count(), 2);
    EXPECT_EQ(passports->itemText(0), "*Satellite*");
    EXPECT_EQ(passports->currentText(), "synthetic-camera.bcc");  // the passport imported is chosen
    EXPECT_TRUE(Child<QPushButton>(dialog, "m_ChooseOrientations")->isEnabled());
    // The import has already selected this entry; choosing it again runs the list's own handler,
    // which must leave the orientation button enabled as well.
    ASSERT_TRUE(ChooseInList(passports, "synthetic-camera.bcc"));
    EXPECT_TRUE(Child<QPushButton>(dialog, "m_ChooseOrientations")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_AddImages")->isEnabled());  // orientations first
    QTest::mouseClick(Child<QPushButton>(dialog, "m_PassportInfo"), Qt::LeftButton);
    ladrimo::testing::Screenshot(dialog, "new-project-passport");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_DeletePassport"), Qt::LeftButton);
    EXPECT_EQ(passports->count(), 1);
    // No other passport takes the place of the deleted one, and without a choice the orientation
    // button is disabled again.
    EXPECT_EQ(passports->currentIndex(), -1);
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_ChooseOrientations")->isEnabled());
    static_cast<QDialog*>(dialog)->reject();
  });
  const std::vector<CString> asked = m_Boxes.Texts();
  ASSERT_EQ(asked.size(), 2u);
  // "Camera Model: " has 14 characters with its final space, so only the start of the text is
  // compared and not the model's name.
  EXPECT_EQ(asked[0].Left(14), "Camera Model: ");
  // 200 is the image width set for the synthetic scene, so the text shows values read from the
  // imported file.
  EXPECT_GE(asked[0].Find("Raster Dimension X (pix): 200\n"), 0);
  EXPECT_EQ(asked[1], "Do you want to remove this passport?");
  // Deleting must remove the file from the passport folder and not just the entry from the list.
  EXPECT_FALSE(
      fs::exists(fs::path(CLadrimoAppModel::GetPassportsFolder().ToStdString()) / "synthetic-camera.bcc"));
}

}  // namespace

// The coordinate-system dialog and its map page: the lists each projection offers, the systems
// stored in the document, the EPSG and .prj imports with their refusals, OK that keeps the dialog
// open while the choice does not apply, and the page shown in a web view without a network.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/creation/CGeoProjectionDlg.h"
#include "app/project/creation/CGoogleMapDlg.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/FileContent.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Child;
using ladrimo::testing::ChooseInList;
using ladrimo::testing::Drive;
using ladrimo::testing::Screenshot;

// Each test drives the real modal dialog: Run arms an action and enters DoModal, and the action
// works the controls and ends the dialog by accepting or rejecting it. What the user would have
// been told is read afterwards from m_Boxes, and what was chosen from m_Document.
class CoordinateSystemDlgTest : public ::testing::Test {
 protected:
  INT_PTR Run(std::function<void(CGeoProjectionDlg*)> action,
              Wml::Point3<double> reference = Wml::Point3<double>(500000.0, 5000000.0, 300.0)) {
    // The action must be armed first, because DoModal does not return until the dialog has closed.
    Drive<CGeoProjectionDlg>(std::move(action));
    CGeoProjectionDlg dialog(&m_Document, reference);
    return dialog.DoModal();
  }
  static QStringList Items(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
  }
  fs::path WritePrj(const char* name, const std::string& content) const {
    const fs::path path = m_Settings.Path() / name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(path) << content;
    return path;
  }

  // Members are built in this order and destroyed in reverse: the private settings are in place
  // before the application model is made, and the document, which holds on to the model's address,
  // goes before the model does.
  ladrimo::testing::CPrivateSettings m_Settings;
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CMessageBoxAnswers m_Boxes;
};

// Chooses UTM first and Transvers Mercator after it, so that the datum and zone lists must be
// refilled for the second projection instead of keeping the entries of the first.
TEST_F(CoordinateSystemDlgTest, ProjectionsOfferTheirDatumsAndZones) {
  const INT_PTR result = Run([](CGeoProjectionDlg* dialog) {
    auto* projection = Child<QComboBox>(dialog, "m_Projection");
    auto* datum = Child<QComboBox>(dialog, "m_Datum");
    auto* zone = Child<QComboBox>(dialog, "m_Zone");
    EXPECT_EQ(Items(projection), QStringList({"None (Local Coordinate System)", "UTM", "Transvers Mercator",
                                              "User WKT String", "User EPSG Code"}));
    // The count is exact: a change to the datums offered here needs a new number.
    EXPECT_EQ(datum->count(), 237);
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_OK")->isEnabled());  // a new project has no system yet
    // An ASSERT that fails in here leaves the lambda, not the test; the checks after DoModal still
    // run.
    ASSERT_TRUE(ChooseInList(projection, "UTM"));
    EXPECT_EQ(datum->currentText(), "World Geodetic System 1984");
    // Sixty zones in each hemisphere make 120 entries, so the last index is 119.
    ASSERT_EQ(zone->count(), 120);
    EXPECT_EQ(zone->itemText(0), "60 S");
    EXPECT_EQ(zone->itemText(119), "60 N");
    ASSERT_TRUE(ChooseInList(projection, "Transvers Mercator"));
    EXPECT_EQ(datum->currentText(), "Monte Mario");
    EXPECT_EQ(Items(zone), QStringList({"W", "E"}));
    ASSERT_TRUE(ChooseInList(zone, "E"));
    EXPECT_TRUE(Child<QPushButton>(dialog, "m_ShowWkt")->isEnabled());
    Screenshot(dialog, "coordinate-system-tm");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(m_Boxes.Texts().empty());
  EXPECT_EQ(m_Document.m_ProjectionCode, 4);
  // The document stores a code for the zone, not its position in the list: "E" has index 1 there
  // and is stored as 362.
  EXPECT_EQ(m_Document.m_ZoneCode, 362);
  OGRSpatialReference system;
  // The WKT is parsed again by GDAL, so the checks below test what a reader of the text gets and
  // not how it is written.
  ASSERT_EQ(system.importFromWkt(m_Document.BuildCoordinateSystemWkt().GetString()), OGRERR_NONE);
  // The eastern zone of Monte Mario has its central meridian at 15 degrees and a false easting of
  // 2520000 m, which tells it apart from the western one.
  EXPECT_DOUBLE_EQ(system.GetProjParm(SRS_PP_CENTRAL_MERIDIAN), 15.0);
  EXPECT_DOUBLE_EQ(system.GetProjParm(SRS_PP_FALSE_EASTING), 2520000.0);
  double toWgs84[7];
  ASSERT_EQ(system.GetTOWGS84(toWgs84, 7), OGRERR_NONE);
  // The first of the seven datum shift parameters is the shift along X in metres; a nonzero value
  // shows that the shift to WGS84 went into the WKT.
  EXPECT_DOUBLE_EQ(toWgs84[0], -104.1);
  EXPECT_NE(m_Document.m_pWgs84ToProject, nullptr);
}

TEST_F(CoordinateSystemDlgTest, OkStaysOpenUntilTheChoiceAppliesAndNoneNeedsNoMessage) {
  m_Document.m_ProjectionCode = 1;  // UTM without a zone
  m_Document.SetDatum(m_App.FindDatumByName("World Geodetic System 1984"));
  const INT_PTR result = Run([&](CGeoProjectionDlg* dialog) {
    // Calls accept instead of clicking the button, since a click on a disabled button would do
    // nothing and the refusal would not be reached.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Projection"), "None (Local Coordinate System)"));
    EXPECT_TRUE(Child<QPushButton>(dialog, "m_OK")->isEnabled());
    // Without a projection the centre cannot be turned into a longitude and latitude, so there is
    // nothing to show on a map.
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_Verify")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  // One box for two attempts: the first OK was refused with a message, the second, with no
  // projection, passed without one.
  ASSERT_EQ(m_Boxes.Texts().size(), 1u);
  EXPECT_EQ(m_Boxes.Texts()[0], "Select Fuse!");
  EXPECT_EQ(m_Document.m_ProjectionCode, 0);
  EXPECT_EQ(m_Document.m_pWgs84ToProject, nullptr);
}

TEST_F(CoordinateSystemDlgTest, EpsgCodesAreImportedOrRefused) {
  const INT_PTR result = Run([](CGeoProjectionDlg* dialog) {
    // The refused code comes first, so the end state also shows that a refusal leaves the dialog
    // open and ready for the next import.
    for (const char* code : {"99999", "3035"}) {
      // Armed before the click below, because that click opens a modal input dialog and returns
      // only when it has closed.
      Drive<CInputValueDlg>([code](CInputValueDlg* input) {
        EXPECT_EQ(input->windowTitle(), "Insert EPSG code");
        QLineEdit* edit = input->findChild<QLineEdit*>();
        // Selecting the old text makes the typed digits replace it instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, code);
        static_cast<QDialog*>(input)->accept();
      });
      QTest::mouseClick(Child<QPushButton>(dialog, "m_ImportEpsg"), Qt::LeftButton);
    }
    EXPECT_EQ(Child<QComboBox>(dialog, "m_Projection")->currentText(), "User EPSG Code");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(m_Boxes.Texts().size(), 1u);
  EXPECT_EQ(m_Boxes.Texts()[0], "Invalid EPSG code!");
  EXPECT_EQ(m_Document.m_ProjectionCode, 11);
  EXPECT_EQ(m_Document.m_UserEpsgCode, 3035);
  // Longitude goes in x and latitude in y. The point 10 E, 52 N is the origin of EPSG:3035, so its
  // easting must equal the false easting, 4321000 m.
  double x = 10.0, y = 52.0;
  ASSERT_NE(m_Document.m_pWgs84ToProject, nullptr);
  ASSERT_TRUE(m_Document.m_pWgs84ToProject->Transform(1, &x, &y));
  EXPECT_NEAR(x, 4321000.0, 1.0);
}

// A system given by its EPSG code is shown by its code and name, with no datum or zone of another
// choice left in the lists.
TEST_F(CoordinateSystemDlgTest, AnImportedEpsgCodeIsShownByCodeAndName) {
  m_Document.m_ProjectionCode = 1;  // UTM 32 N on WGS84 chosen before
  m_Document.m_ZoneCode = 32;
  m_Document.SetDatum(m_App.FindDatumByName("World Geodetic System 1984"));
  m_Document.RebuildTransformations();
  const INT_PTR result = Run([](CGeoProjectionDlg* dialog) {
    auto* title = Child<QLabel>(dialog, "m_SystemName");
    // The title gives the EPSG code even for a system set by projection, zone and datum: zone 32 N
    // on WGS84 is 32632.
    EXPECT_EQ(title->text(), "WGS 84 / UTM zone 32N (EPSG:32632)");
    Drive<CInputValueDlg>([](CInputValueDlg* input) {
      QLineEdit* edit = input->findChild<QLineEdit*>();
      edit->selectAll();
      // Another UTM zone on the same datum: the new system could also be shown as "UTM", but one
      // imported by code must stay under "User EPSG Code".
      QTest::keyClicks(edit, "32651");
      static_cast<QDialog*>(input)->accept();
    });
    QTest::mouseClick(Child<QPushButton>(dialog, "m_ImportEpsg"), Qt::LeftButton);
    EXPECT_EQ(Child<QComboBox>(dialog, "m_Projection")->currentText(), "User EPSG Code");
    EXPECT_EQ(title->text(), "WGS 84 / UTM zone 51N (EPSG:32651)");
    EXPECT_EQ(Child<QComboBox>(dialog, "m_Datum")->currentText(), "");
    EXPECT_EQ(Child<QComboBox>(dialog, "m_Zone")->currentText(), "");
    Screenshot(dialog, "coordinate-system-epsg");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(m_Document.m_ProjectionCode, 11);
  EXPECT_EQ(m_Document.m_UserEpsgCode, 32651);
}

// The system of a reference GeoTIFF is taken as the dialog offers it: UTM on WGS84 as "UTM" with
// its zone, another system with an EPSG code by that code, one without a code as WKT.
TEST_F(CoordinateSystemDlgTest, ASurfacesSystemIsOfferedAsTheDialogChoosesIt) {
  const struct {
    const char* definition;
    int projection;
    const char* shown;
  } cases[] = {{"EPSG:32651", 1, "UTM"},
               {"EPSG:3035", 11, "User EPSG Code"},
               {"+proj=tmerc +lat_0=0 +lon_0=123.5 +k=0.9996 +x_0=500000 +y_0=0 +datum=WGS84 +units=m", 10,
                "User WKT String"}};
  // Each case has a document of its own, so nothing left by one system can make the next one pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    OGRSpatialReference system;
    // SetFromUserInput reads both forms used in the table, the EPSG codes and the PROJ string.
    ASSERT_EQ(system.SetFromUserInput(c.definition), OGRERR_NONE);
    CLadrimoDoc document(&m_App);
    EXPECT_TRUE(document.TakeCoordinateSystem(system));
    EXPECT_EQ(document.m_ProjectionCode, c.projection);
    EXPECT_EQ(document.m_UnitCode, 0);
    OGRSpatialReference built;
    ASSERT_EQ(built.importFromWkt(document.BuildCoordinateSystemWkt().GetString()), OGRERR_NONE);
    // IsSame compares the systems themselves, because equal systems can be written as different
    // WKT.
    EXPECT_TRUE(built.IsSame(&system));
    Drive<CGeoProjectionDlg>([&](CGeoProjectionDlg* dialog) {
      EXPECT_EQ(Child<QComboBox>(dialog, "m_Projection")->currentText(), c.shown);
      // Of the three cases, only UTM takes its zone from the list: EPSG:32651 must show "51 N".
      if (c.projection == 1) {
        EXPECT_EQ(Child<QComboBox>(dialog, "m_Zone")->currentText(), "51 N");
        Screenshot(dialog, "coordinate-system-from-surface");
      }
      // OK is available without a choice in the lists, unlike for a new document, because the
      // document already holds a system.
      EXPECT_TRUE(Child<QPushButton>(dialog, "m_OK")->isEnabled());
      QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
    });
    CGeoProjectionDlg dialog(&document, Wml::Point3<double>(500000.0, 5000000.0, 300.0));
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
}

// Imports four files that must be refused and then a good one, all in the same dialog. The test
// must also end when the FIFO is opened for reading, so a second thread stands by to release the
// reader.
TEST_F(CoordinateSystemDlgTest, PrjFilesAreImportedOrRefused) {
  OGRSpatialReference utm33;
  utm33.importFromEPSG(32633);
  char* text = nullptr;
  utm33.exportToWkt(&text);
  const std::string wkt = text;
  CPLFree(text);
  const fs::path good = WritePrj("utm33.prj", wkt);
  const fs::path empty = WritePrj("empty.prj", "");
  // The WKT in front is valid and the limit's worth of blanks follows it, so the file exceeds the
  // limit by the length of the WKT and its size alone can cause the refusal.
  const fs::path huge = WritePrj("huge.prj", wkt + std::string(CGeoProjectionDlg::kMaxPrjBytes, ' '));
  const fs::path notWkt = WritePrj("text.prj", "this is no coordinate system");
  // A FIFO chosen under "All Files": a reader that opens it waits for a writer. A writer comes
  // only when the dialog is still waiting after a watchdog's while, and then ends the wait.
  const fs::path fifo = m_Settings.Path() / "fifo.prj";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::mutex mutex;
  std::condition_variable finished;
  // Guarded by the mutex. The variable readerWaited needs no lock, because it is read only after
  // the writer has been joined.
  bool done = false;
  bool readerWaited = false;
  std::thread writer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait gives up the lock while it sleeps and returns the value of the predicate: true once
    // the dialog part is over, and the thread leaves without touching the FIFO; false after ten
    // seconds, and it goes on to look for a blocked reader.
    if (finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;  // a watchdog
    // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it open. A
    // valid descriptor therefore proves that the dialog is reading the FIFO, and the thread itself
    // cannot hang here.
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    readerWaited = descriptor >= 0;
    // Closing the only writing end gives the reader its end of file, so the dialog continues and
    // the test can report the failure.
    if (descriptor >= 0) ::close(descriptor);
  });
  const INT_PTR result = Run([&](CGeoProjectionDlg* dialog) {
    // The good file comes last: its system must be taken although four refusals went before.
    for (const fs::path& file : {empty, huge, notWkt, fifo, good}) {
      // The answer is armed before the click, which returns only after the file dialog and a
      // message box, if one appears, are done.
      ladrimo::testing::WhenFileDialog({file});
      QTest::mouseClick(Child<QPushButton>(dialog, "m_ImportWkt"), Qt::LeftButton);
    }
    EXPECT_EQ(Child<QComboBox>(dialog, "m_Projection")->currentText(), "User WKT String");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  // Each refusal names the file.
  const std::vector<CString> expected = {CString("Unable to read selected file!\n") + empty.c_str(),
                                         CString("Unable to read selected file!\n") + huge.c_str(),
                                         CString("Invalid WKT string!\n") + notWkt.c_str() +
                                             " holds no coordinate system (WKT, PROJ string or EPSG code).",
                                         CString("Unable to read selected file!\n") + fifo.c_str()};
  {
    // Set under the lock, so that the writer cannot miss the change between testing the predicate
    // and going to sleep.
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_all();
  // The thread must be joined before readerWaited is read, and before the mutex and the condition
  // variable it uses go out of scope.
  writer.join();
  EXPECT_FALSE(readerWaited) << "the FIFO was opened and waited on";
  // Compares the number, order and text of the boxes at once: four refusals, and none for the good
  // file.
  EXPECT_EQ(m_Boxes.Texts(), expected);
  EXPECT_EQ(m_Document.m_ProjectionCode, 10);
  OGRSpatialReference stored;
  ASSERT_EQ(stored.importFromWkt(m_Document.BuildCoordinateSystemWkt().GetString()), OGRERR_NONE);
  EXPECT_TRUE(stored.IsSame(&utm33));
}

// What a .prj file may hold besides WKT: whatever GDAL reads from it without reaching the network
// or another file.
TEST_F(CoordinateSystemDlgTest, PrjFilesMayHoldProjStringsAndEpsgCodes) {
  OGRSpatialReference utm51;
  utm51.importFromEPSG(32651);
  const struct {
    const char* content;
    bool taken;
  } cases[] = {
      {"+proj=utm +zone=51 +datum=WGS84 +units=m +no_defs\n", true},
      {"EPSG:32651", true},
      {"32651\n", true},
      {"urn:ogc:def:crs:EPSG::32651", true},
      {"PROJCRS[\"WGS 84 / UTM zone 51N\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System "
       "1984\",ELLIPSOID["
       "\"WGS 84\",6378137,298.257223563]],UNIT[\"degree\",0.0174532925199433]],CONVERSION[\"UTM zone "
       "51N\",METHOD["
       "\"Transverse Mercator\",ID[\"EPSG\",9807]],PARAMETER[\"Latitude of natural "
       "origin\",0],PARAMETER[\"Longitude "
       "of natural origin\",123],PARAMETER[\"Scale factor at natural origin\",0.9996],PARAMETER[\"False "
       "easting\","
       "500000],PARAMETER[\"False "
       "northing\",0]],CS[Cartesian,2],AXIS[\"easting\",east],AXIS[\"northing\",north],"
       "LENGTHUNIT[\"metre\",1]]",
       true},
      {"http://127.0.0.1:9/32651.prj", false},
      {"/etc/hostname", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Each case overwrites the same file, so the content is all that differs between them.
    const fs::path prj = WritePrj("given.prj", c.content);
    CLadrimoDoc document(&m_App);
    // A collector for each case, so that the boxes counted below are those of this case alone.
    CMessageBoxAnswers boxes;
    Drive<CGeoProjectionDlg>([&](CGeoProjectionDlg* dialog) {
      ladrimo::testing::WhenFileDialog({prj});
      QTest::mouseClick(Child<QPushButton>(dialog, "m_ImportWkt"), Qt::LeftButton);
      // The dialog is left by rejecting it, yet code 10 is expected below for the accepted
      // contents: the import reaches the document at once, without waiting for OK.
      static_cast<QDialog*>(dialog)->reject();
    });
    CGeoProjectionDlg dialog(&document, Wml::Point3<double>(500000.0, 5000000.0, 300.0));
    dialog.DoModal();
    if (!c.taken) {
      ASSERT_EQ(boxes.Texts().size(), 1u);
      // A result of 0 means that the message begins with this text; the explanation after the file
      // name is not compared.
      EXPECT_EQ(boxes.Texts()[0].Find(CString("Invalid WKT string!\n") + prj.c_str()), 0);
      EXPECT_NE(document.m_ProjectionCode, 10);
      continue;
    }
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(document.m_ProjectionCode, 10);
    OGRSpatialReference stored;
    ASSERT_EQ(stored.importFromWkt(document.BuildCoordinateSystemWkt().GetString()), OGRERR_NONE);
    // The accepted contents are different spellings of UTM zone 51 N on WGS84, so one reference
    // system serves them all.
    EXPECT_TRUE(stored.IsSame(&utm51));
    ASSERT_NE(document.m_pWgs84ToProject, nullptr);
  }
}

// The marker kNoReference in the second coordinate stands for a missing point, although the first
// coordinate here is 1.0. The result of Run is ignored, as the dialog is simply rejected.
TEST_F(CoordinateSystemDlgTest, VerifyIsHiddenWithoutAReferencePoint) {
  Run(
      [](CGeoProjectionDlg* dialog) {
        EXPECT_FALSE(Child<QPushButton>(dialog, "m_Verify")->isVisible());
        static_cast<QDialog*>(dialog)->reject();
      },
      Wml::Point3<double>(1.0, CGeoProjectionDlg::kNoReference, 0.0));
}

TEST(MapPage, ThePageCentresTheMapOnTheLatitudeAndLongitude) {
  // The arguments are longitude, latitude, zoom, width and height, but the map address wants the
  // latitude first: 9 and 45.1 must come out as ll=45.100000,9.000000.
  const CString page = MapPageHtml("9.000000", "45.100000", "12", 860, 500);
  EXPECT_GE(page.Find("<title>Hethra Server Coordinate Verify</title>"), 0);
  EXPECT_GE(
      page.Find("<iframe width=\"860\" height=\"500\" frameborder=\"0\" scrolling=\"no\" marginheight=\"0\" "
                "marginwidth=\"0\" src=\"https://maps.google.com/maps?ll=45.100000,9.000000&amp;z=12&amp;"
                "output=embed\" style=\"color:#0000FF;text-align:left\">View inside Browser</iframe>"),
      0)
      << page.GetString();
  // Quotes and angle brackets in a value must appear as entities, or the quote would end the src
  // attribute early. The latitude 2 again comes before the longitude text.
  EXPECT_GE(MapPageHtml("1\"><script>", "2", "3", 1, 1).Find("ll=2,1&quot;&gt;&lt;script&gt;"), 0);
}

TEST(MapPage, TheDialogWritesThePageAndShowsItWithoutANetwork) {
  if (QApplication::platformName() == "offscreen") GTEST_SKIP() << "Qt WebEngine needs a display (xvfb-run)";
  // This test has no fixture, so it makes its own private settings; the page is then expected in
  // their data folder.
  ladrimo::testing::CPrivateSettings settings;
  // Declared outside the action so that the result outlives the dialog and can be checked after
  // DoModal.
  bool loaded = false;
  Drive<CGoogleMapDlg>(
      [&](CGoogleMapDlg* dialog) {
        QWebEngineView* browser = dialog->GetBrowser();
        // The spy must exist before the resize below, or a load that finishes quickly could go
        // unnoticed.
        QSignalSpy finished(browser, &QWebEngineView::loadFinished);
        dialog->resize(1000, 700);  // a new size writes and loads the page again
        // Waits at most 20 seconds for a load to finish. The argument of the signal says whether
        // the load succeeded, and it is read only when the wait was successful, since the spy's
        // list might otherwise be empty.
        loaded = finished.wait(20000) && finished.last().at(0).toBool();
        const fs::path page = settings.Path() / "data" / "googlePage.html";
        EXPECT_EQ(fs::path(dialog->GetPagePath().ToStdString()), page);
        const std::string content = quivane::testing::FileContent(page);
        // The map frame is 40 pixels smaller than the browser in both directions: a browser 900
        // pixels wide gives width="860".
        const std::string size = "width=\"" + std::to_string(browser->width() - 40) + "\" height=\"" +
                                 std::to_string(browser->height() - 40) + "\"";
        EXPECT_NE(content.find(size), std::string::npos) << content;
        EXPECT_GE(dialog->width(), CGoogleMapDlg::kMinimumWidth);
        Screenshot(dialog, "map-verification");
        QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
      },
      30000);
  CGoogleMapDlg dialog("9.000000", "45.100000", "12");
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(loaded);
  // This dialog is not run: WriteMapPage is called directly and must return 0 when there is no
  // zoom.
  CGoogleMapDlg withoutZoom("9.0", "45.1", "");
  EXPECT_EQ(withoutZoom.WriteMapPage(), 0);
}

}  // namespace

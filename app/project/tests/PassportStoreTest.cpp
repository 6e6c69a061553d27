// The camera-passport store (listing, loading, import, deletion, the "Info" text) and the checks of
// the passport editor.
#include <gtest/gtest.h>

#include <fstream>

#include "app/project/CPassportStore.h"
#include "app/project/NewPassportChecks.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::MakePassport;

// Exercises the passport store against real files in temporary folders, then the editor's value
// checks without any files. The fixture gives each test one folder that the store manages and
// another for files to import, and the results are read back through the store or straight from
// the disk. Message boxes are answered from a queue that also records their texts, so the queue
// has to exist before the call that may ask. The certificate text here is written out as a file
// wherever a test needs one.
const char* kCertificate =
    "FENX-CAMERA-CERTIFICATE 1 CCB\nName = Aerial\nRasterWidth = 1000\nRasterHeight = 800\nPixelSize = "
    "0.005\n"
    "FocalLength = 50\nPrincipalPointOffsetX = 0\nPrincipalPointOffsetY = 0\nRadialK1 = 0\nRadialK2 = 0\n"
    "RadialK3 = 0\nDecenteringP1 = 0\nDecenteringP2 = 0\nEND\n";

// GoogleTest builds a new fixture for each test, so every test starts with a temporary folder of
// its own and no passports. The two subfolders are siblings, which keeps files waiting for import
// out of the store's listing.
class PassportStoreTest : public ::testing::Test {
 protected:
  fs::path Store() const { return m_Folder / "passports"; }
  fs::path Outside() const { return m_Folder / "outside"; }

  void SetUp() override {
    fs::create_directories(Store());
    fs::create_directories(Outside());
  }

  // The fatal assertion leaves only this helper, not the calling test. The raster is always 400 by
  // 300, which the info text test relies on.
  void Save(const fs::path& path, int kind, const char* name) {
    ASSERT_EQ(MakePassport(kind, name, 400, 300)->Save(CString(path.c_str())), 1) << path;
  }

  quivane::testing::TemporaryFolder m_Folder{"passports"};
};

TEST_F(PassportStoreTest, ListsPassportFilesInLowerCaseSortedAndFindsThemInAnyCase) {
  Save(Store() / "Zeta.BCC", CPT_BCC, "zeta");
  Save(Store() / "alpha.cvc", CPT_CVC, "alpha");
  Save(Store() / "Mid.rdr", CPT_RDR, "mid");
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before the store looks at it.
  std::ofstream(Store() / "cert.CCB") << kCertificate;
  std::ofstream(Store() / "notes.txt") << "not a passport";
  // A directory with a passport extension must not be listed.
  fs::create_directories(Store() / "folder.bcc");
  const CPassportStore store(Store().c_str());
  // The order is that of the lower-case names. Sorting the names on disk by character code would
  // put "Mid.rdr" and "Zeta.BCC" before "alpha.cvc".
  const std::vector<CString> expected = {"alpha.cvc", "cert.ccb", "mid.rdr", "zeta.bcc"};
  EXPECT_EQ(store.List(), expected);

  // Entries are keys: the files keep their names and still load.
  std::unique_ptr<CCameraPassport> zeta(store.Load("zeta.bcc"));
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(zeta, nullptr);
  EXPECT_EQ(zeta->GetName(), "zeta");
  std::unique_ptr<CCameraPassport> certificate(store.Load("cert.ccb"));
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(certificate->GetType(), CPT_BCC);  // converted at each load
  EXPECT_EQ(certificate->GetRasterWidth(), 1000);
  // The satellite entry loads as null, just like a name with no file behind it.
  EXPECT_EQ(store.Load(CPassportStore::kSatelliteEntry), nullptr);
  EXPECT_EQ(store.Load("missing.bcc"), nullptr);
}

TEST_F(PassportStoreTest, ImportCopiesReadablePassportsUnderLowerCaseNamesAndAsksBeforeReplacing) {
  const CPassportStore store(Store().c_str());
  Save(Outside() / "Cam.BCC", CPT_BCC, "first");
  // The answers are used in order. The first import finds no such entry and asks nothing, so No
  // goes to the second import and Yes to the third; that is why two texts are expected below.
  CMessageBoxAnswers answers{IDNO, IDYES};
  EXPECT_TRUE(store.Import((Outside() / "Cam.BCC").c_str()));
  EXPECT_TRUE(fs::exists(Store() / "cam.bcc"));

  // A name that differs only in case is the same entry.
  Save(Outside() / "cam.bcc", CPT_BCC, "second");
  EXPECT_FALSE(store.Import((Outside() / "cam.bcc").c_str()));  // answered No
  EXPECT_EQ(std::unique_ptr<CCameraPassport>(store.Load("cam.bcc"))->GetName(), "first");
  EXPECT_TRUE(store.Import((Outside() / "cam.bcc").c_str()));  // answered Yes
  EXPECT_EQ(std::unique_ptr<CCameraPassport>(store.Load("cam.bcc"))->GetName(), "second");
  ASSERT_EQ(answers.Texts().size(), 2u);
  EXPECT_EQ(answers.Texts()[0],
            "Camera passport already present into database.\nDo you want to overwrite it?");

  // A certificate is stored as it is; a file that is not a passport is never copied.
  std::ofstream(Outside() / "Lab.CCB") << kCertificate;
  EXPECT_TRUE(store.Import((Outside() / "Lab.CCB").c_str()));
  EXPECT_EQ(std::ifstream(Store() / "lab.ccb").peek(), 'F');
  // The text breaks off after the name, without the remaining values or the END line, so it cannot
  // be read as a passport.
  std::ofstream(Outside() / "broken.bcc") << "FENX-CAMERA-PASSPORT 1 BCC\nName = x\n";
  EXPECT_FALSE(store.Import((Outside() / "broken.bcc").c_str()));
  EXPECT_FALSE(fs::exists(Store() / "broken.bcc"));
  // Both queued answers are used up by now, yet the text of this box is still recorded.
  EXPECT_EQ(answers.Texts().back(), "Unable to open camera passport");
}

// What an import replaces is lost only once the new passport is completely in the store.
TEST_F(PassportStoreTest, ImportNeverLosesThePassportItReplaces) {
  const CPassportStore store(Store().c_str());
  // Directory iteration has no fixed order, so the result can be compared directly only because
  // one file is expected each time. A leftover partial or temporary file would show up as a second
  // name.
  const auto storedNames = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Store()))
      names.push_back(entry.path().filename().string());
    return names;
  };
  // The store's own file chosen again, in any case, and Yes to any question: nothing changes.
  Save(Store() / "Cam.BCC", CPT_BCC, "kept");
  // The second path spells the same file differently, so comparing path strings would not
  // recognise it as the store's own file.
  for (const fs::path& chosen : {Store() / "Cam.BCC", Store() / "." / "Cam.BCC"}) {
    CMessageBoxAnswers answers{IDYES};
    EXPECT_TRUE(store.Import(chosen.c_str())) << chosen;
    // The name keeps its capitals: importing a file onto itself does not even rename it.
    ASSERT_EQ(storedNames(), std::vector<std::string>{"Cam.BCC"});
    EXPECT_EQ(std::unique_ptr<CCameraPassport>(store.Load("cam.bcc"))->GetName(), "kept");
  }
  // A full disk: the copy fails, the older passport stays whole and nothing else is left.
  Save(Outside() / "cam.bcc", CPT_BCC, std::string(8192, 'n').c_str());
  CMessageBoxAnswers answers{IDYES};
  {
    // The limit lasts only for this block. The passport's name alone takes 8192 characters, so a
    // copy cannot fit into 4096 bytes.
    quivane::testing::CFileSizeLimit fullDisk(4096);
    // Without an active limit the copy could succeed, and the checks below would prove nothing.
    ASSERT_TRUE(fullDisk.Active());
    EXPECT_FALSE(store.Import((Outside() / "cam.bcc").c_str()));
  }
  EXPECT_EQ(answers.Texts().back(), "Unable to import the certificate!");
  ASSERT_EQ(storedNames(), std::vector<std::string>{"Cam.BCC"});
  EXPECT_EQ(std::unique_ptr<CCameraPassport>(store.Load("cam.bcc"))->GetName(), "kept");
  // With room, the new passport replaces the older one under the entry's name.
  answers.Push(IDYES);
  EXPECT_TRUE(store.Import((Outside() / "cam.bcc").c_str()));
  // The old spelling "Cam.BCC" must be gone as well, or a case-sensitive file system would hold
  // two files for one entry.
  ASSERT_EQ(storedNames(), std::vector<std::string>{"cam.bcc"});
  EXPECT_EQ(std::unique_ptr<CCameraPassport>(store.Load("cam.bcc"))->GetName().GetLength(), 8192);
}

TEST_F(PassportStoreTest, DeleteAndInfo) {
  const CPassportStore store(Store().c_str());
  Save(Store() / "cam.bcc", CPT_BCC, "cam");
  Save(Store() / "multi.cvcc", CPT_CVCMSP, "multi");
  Save(Store() / "cert.rdr", CPT_RDR, "cert");
  CString text;
  ASSERT_TRUE(store.InfoText("cam.bcc", text));
  // Model and serial number are empty here, but their labels are still printed. The 41 characters
  // are 15 and 23 for the two lines plus "Len".
  EXPECT_EQ(text.Left(41), "Camera Model: \nCamera Serial Number: \nLen");
  // 5000 pixels of 0.006 mm each make a focal length of 30 mm.
  EXPECT_GE(text.Find("Focal Length (pix): 5000.00\nPixel Size (mm): 0.0060000\n"), 0);
  EXPECT_GE(text.Find("Raster Dimension X (pix): 400\n"), 0);
  EXPECT_FALSE(store.InfoText("multi.cvcc", text));  // shows nothing
  EXPECT_TRUE(store.InfoText("cert.rdr", text));     // shows an empty box
  // Success with an empty text differs from the failure above, so callers must go by the return
  // value and not by the text.
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(store.InfoText(CPassportStore::kSatelliteEntry, text));

  EXPECT_FALSE(store.Delete(CPassportStore::kSatelliteEntry));
  EXPECT_TRUE(store.Delete("cam.bcc"));
  EXPECT_FALSE(fs::exists(Store() / "cam.bcc"));
  // Deleting an entry whose file is missing counts as success.
  EXPECT_TRUE(store.Delete("cam.bcc"));  // already gone
}

TEST(NewPassportChecks, FirstFailingCheckInTheEditorsOrder) {
  struct CheckCase {
    const char* what;
    // Makes one change to an otherwise valid passport. The lambdas capture nothing, so they
    // convert to plain function pointers.
    void (*change)(CCameraPassport&);
    const char* message;
  };
  // The limits themselves are valid: a 1 mm pixel passes and 1.0001 fails, and on a raster 4000
  // wide x = 4000 passes and 4001 fails. The "no raster" case also shows the order: with width 0
  // the point at 2000 lies outside too, but the raster message comes first.
  const CheckCase cases[] = {
      {"valid", [](CCameraPassport&) {}, ""},
      {"pixel of 1 mm", [](CCameraPassport& p) { p.SetPixelSize(1.0); }, ""},
      {"principal point on the far corner", [](CCameraPassport& p) { p.SetPrincipalPoint(4000, 3000); }, ""},
      {"no focal length", [](CCameraPassport& p) { p.SetFocalLength(0.0); }, "Invalid focal length!"},
      {"pixel of 1.0001 mm", [](CCameraPassport& p) { p.SetPixelSize(1.0001); }, "Invalid pixel size value!"},
      {"no pixel size", [](CCameraPassport& p) { p.SetPixelSize(0.0); }, "Invalid pixel size value!"},
      {"no date", [](CCameraPassport& p) { p.SetCalibrationDate(""); },
       "Please check\n- Camera name\n- Camera serial number\n- lens serial number\n- calibration "
       "date\nvalues"},
      {"no raster", [](CCameraPassport& p) { p.SetRasterSize(0, 3000); }, "Invalid camera raster size!"},
      {"principal point one pixel out", [](CCameraPassport& p) { p.SetPrincipalPoint(4001, 10); },
       "Invalid Principal Point coordinates!"},
      {"negative principal point", [](CCameraPassport& p) { p.SetPrincipalPoint(10, -1); },
       "Invalid Principal Point coordinates!"},
      {"date with slashes", [](CCameraPassport& p) { p.SetCalibrationDate("01/02/2024"); },
       "Invalid passport name!\nCamera name, serial numbers and calibration date cannot contain\n"
       "/ \\ : * ? \" < > | or end with a dot or a blank."},
  };
  for (const CheckCase& c : cases) {
    // A new passport for each case, so that no change carries over to the next.
    CBCCCameraPassport passport;
    passport.SetCameraModel("Cam");
    passport.SetCameraSerialNumber("1234");
    passport.SetLensSerialNumber("5678");
    passport.SetCalibrationDate("01-03-2024");
    passport.SetFocalLength(35.0);
    passport.SetPixelSize(0.006);
    passport.SetRasterSize(4000, 3000);
    passport.SetPrincipalPoint(2000, 1500);
    c.change(passport);
    EXPECT_EQ(CheckNewPassportValues(passport), c.message) << c.what;
    // An empty message means valid, and the name is built only for those cases. The 14 characters
    // compared end before the date.
    if (CString(c.message).IsEmpty()) {
      EXPECT_EQ(NewPassportName(passport).Left(14), "Cam-1234-5678-") << c.what;
    }
  }
}

}  // namespace

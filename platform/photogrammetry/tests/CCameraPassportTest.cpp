/*
 * Checks camera passports through their text files, archive bodies, certificate conversion and
 * image correction, together with the text forms of sensor types. Many cases start from
 * MakeFilled, which builds a passport with recognisable values, send it through a save or a store,
 * and compare the outcome with ExpectSame. Several refusal cases also check that the target keeps
 * what it held before the failed read. Files live in a TemporaryFolder made by each test that
 * needs them.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CCBtoBCC.h"
#include "platform/photogrammetry/CCVCCameraPassport.h"
#include "platform/photogrammetry/CCVCMSPCameraPassport.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CRDRCameraPassport.h"
#include "testing/CommaLocale.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

// The values show losses readily: a non-ASCII letter, a slash, leading zeros, doubles with many
// digits. shift moves the raster width, principal point x and pixel size, so that bands differ:
// shift 2 gives width 6002 and x 3014.25.
void Fill(CCameraPassport& p, double shift = 0.0) {
  p.SetName("Kamera Ü-1 / 2024");
  p.SetCameraModel("Kamera Ü");
  p.SetCameraSerialNumber("SN 0042");
  p.SetLensSerialNumber("L-7");
  p.SetCalibrationDate("01-03-2024");
  p.SetSensorType(SENSOR_BGRN);
  p.SetRasterSize(6000 + static_cast<int>(shift), 4000);
  p.SetPrincipalPoint(3012.25 + shift, 1987.4999);
  p.SetPixelSize(0.0039 + shift * 1e-5);
  p.SetFocalLength(35.123456789);
  p.SetDistortion(-0.151, 0.0823, -0.0211, 0.00113, -0.000711);
}

// Returns a filled passport of the given kind, owned by the caller. The multi-spectral kind also
// gets three bands, filled with shifts 0, 1 and 2, of which band 1 is chosen.
std::unique_ptr<CCameraPassport> MakeFilled(int type) {
  std::unique_ptr<CCameraPassport> p(CCameraPassport::New(type));
  if (type == CPT_CVCMSP) {
    // The cast relies on New making a CCVCMSPCameraPassport for CPT_CVCMSP.
    auto* msp = static_cast<CCVCMSPCameraPassport*>(p.get());
    for (int band = 0; band < 3; ++band) {
      auto* b = new CCVCCameraPassport();
      Fill(*b, band);
      // Fill gave the band the common name; this one tells the bands apart after a read.
      b->SetName(("band " + std::to_string(band)).c_str());
      msp->AddBandPassport(b);
    }
    msp->SetChosenBand(1);
  }
  // Shift 1 gives the outer passport the same camera values as chosen band 1, so both have width
  // 6001.
  Fill(*p, type == CPT_CVCMSP ? 1.0 : 0.0);
  return p;
}

// Compares texts and integers exactly and the doubles within a tolerance, through the getters of
// the base class. The bands of a multi-spectral passport are not looked at here; they have a test
// of their own.
void ExpectSame(const CCameraPassport& a, const CCameraPassport& b, double tolerance) {
  EXPECT_EQ(a.GetType(), b.GetType());
  EXPECT_EQ(a.GetName(), b.GetName());
  EXPECT_EQ(a.GetCameraModel(), b.GetCameraModel());
  EXPECT_EQ(a.GetCameraSerialNumber(), b.GetCameraSerialNumber());
  EXPECT_EQ(a.GetLensSerialNumber(), b.GetLensSerialNumber());
  EXPECT_EQ(a.GetCalibrationDate(), b.GetCalibrationDate());
  EXPECT_EQ(a.GetSensorType(), b.GetSensorType());
  EXPECT_EQ(a.GetRasterWidth(), b.GetRasterWidth());
  EXPECT_EQ(a.GetRasterHeight(), b.GetRasterHeight());
  const double values[][2] = {{a.GetPrincipalPointX(), b.GetPrincipalPointX()},
                              {a.GetPrincipalPointY(), b.GetPrincipalPointY()},
                              {a.GetPixelSize(), b.GetPixelSize()},
                              {a.GetFocalLength(), b.GetFocalLength()},
                              {a.GetK1(), b.GetK1()},
                              {a.GetK2(), b.GetK2()},
                              {a.GetK3(), b.GetK3()},
                              {a.GetP1(), b.GetP1()},
                              {a.GetP2(), b.GetP2()}};
  // The tolerance is relative above magnitude 1 and absolute below: 1e-12 allows about 3e-9 on
  // 3012.25 but 1e-12 on K1 = -0.151. A tolerance of 0 demands equal values.
  for (const auto& v : values) EXPECT_NEAR(v[0], v[1], tolerance * std::max(1.0, std::abs(v[0])));
}

// Binary mode writes the bytes as given, so line ends stay '\n' on every platform, and truncation
// lets one path serve case after case.
void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

// Each kind is read back in two ways and copied in a third: New given only the path must come up
// with the kind itself, Load fills a passport of known kind, and New given a passport duplicates
// it.
TEST(CCameraPassport, EveryKindRoundTripsThroughItsFile) {
  quivane::testing::TemporaryFolder folder("passport");
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    SCOPED_TRACE(CCameraPassport::FileExtension(type));
    std::unique_ptr<CCameraPassport> original = MakeFilled(type);
    const std::string path = (folder / (std::string("p") + CCameraPassport::FileExtension(type))).string();
    ASSERT_EQ(original->Save(path.c_str()), 1);
    // RDR files hold converted values; the conversion back costs a few units in the last digit.
    const double tolerance = type == CPT_RDR ? 1e-12 : 0.0;

    std::unique_ptr<CCameraPassport> read(CCameraPassport::New(CString(path.c_str())));
    ASSERT_NE(read, nullptr);
    ExpectSame(*original, *read, tolerance);

    std::unique_ptr<CCameraPassport> loaded(CCameraPassport::New(type));
    ASSERT_EQ(loaded->Load(path.c_str()), 1);
    ExpectSame(*original, *loaded, tolerance);

    std::unique_ptr<CCameraPassport> copy(CCameraPassport::New(original.get()));
    // The copy does not pass through a file, so even the RDR kind must match exactly.
    ExpectSame(*original, *copy, 0.0);
  }
}

// Passport files carry numbers with a decimal point whatever locale the program has set: a file
// written under a decimal-comma locale reads back in a program without one, and the other way round.
TEST(CCameraPassport, FilesDoNotDependOnTheProgramsLocale) {
  quivane::testing::TemporaryFolder folder("passport-locale");
  const std::string comma = quivane::testing::SetCommaNumericLocale(folder.Path());
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be had";
  std::unique_ptr<CCameraPassport> original = MakeFilled(CPT_BCC);
  const std::string underComma = (folder / "comma.bcc").string();
  // The result is only kept here and asserted once the locale is "C" again; an assertion that
  // returned early would leave the comma locale set for later tests.
  const int savedUnderComma = original->Save(underComma.c_str());
  std::setlocale(LC_NUMERIC, "C");
  const std::string underC = (folder / "c.bcc").string();
  ASSERT_EQ(original->Save(underC.c_str()), 1);
  ASSERT_EQ(savedUnderComma, 1);
  // Equal bytes say more than equal values: a decimal comma anywhere in the first file would show
  // here.
  EXPECT_EQ(quivane::testing::FileContent(underComma), quivane::testing::FileContent(underC));

  std::unique_ptr<CCameraPassport> read(CCameraPassport::New(CString(underComma.c_str())));
  ASSERT_NE(read, nullptr);
  ExpectSame(*original, *read, 0.0);
  // The same comma locale is set again for the opposite direction, a file written under "C" and
  // read under the comma.
  ASSERT_EQ(quivane::testing::SetCommaNumericLocale(folder.Path()), comma);
  std::unique_ptr<CCameraPassport> readUnderComma(CCameraPassport::New(CString(underC.c_str())));
  // The locale goes back before the next assertion, which may leave the test.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_NE(readUnderComma, nullptr);
  ExpectSame(*original, *readUnderComma, 0.0);
}

// Covers what ExpectSame leaves out: the number of bands, their order, the choice among them and
// what happens past the last index.
TEST(CCameraPassport, MultiSpectralPassportKeepsItsBandsAndChoice) {
  quivane::testing::TemporaryFolder folder("passport");
  std::unique_ptr<CCameraPassport> original = MakeFilled(CPT_CVCMSP);
  ASSERT_EQ(original->Save((folder / "m.cvcc").c_str()), 1);
  std::unique_ptr<CCameraPassport> read(CCameraPassport::New(CString((folder / "m.cvcc").c_str())));
  auto* msp = dynamic_cast<CCVCMSPCameraPassport*>(read.get());
  ASSERT_NE(msp, nullptr);
  ASSERT_EQ(msp->GetBandCount(), 3);
  EXPECT_EQ(msp->GetChosenBand(), 1);
  // This compares pointers: the chosen passport is the very object held at index 1, not a copy of
  // it.
  EXPECT_EQ(msp->GetChosenBandPassport(), msp->GetBandPassport(1));
  EXPECT_EQ(msp->GetBandPassport(2)->GetName(), "band 2");
  EXPECT_EQ(msp->GetBandPassport(2)->GetRasterWidth(), 6002);
  EXPECT_EQ(msp->GetRasterWidth(), 6001);  // the chosen band's camera values
  // Three bands have indexes 0 to 2, so 3 is the first one past the end and gives null.
  EXPECT_EQ(msp->GetBandPassport(3), nullptr);
  // A refused choice must leave the earlier one, band 1, in place.
  EXPECT_EQ(msp->SetChosenBand(5), 0);
  EXPECT_EQ(msp->GetChosenBand(), 1);
}

// Apart from the empty and binary cases, the texts are derived from one good file, so each differs
// from a readable file only by its damage. New and Load must both refuse it.
TEST(CCameraPassport, TruncatedDamagedOrForeignFilesAreRefusedWhole) {
  quivane::testing::TemporaryFolder folder("passport");
  std::unique_ptr<CCameraPassport> original = MakeFilled(CPT_BCC);
  ASSERT_EQ(original->Save((folder / "good.bcc").c_str()), 1);
  const std::string good = quivane::testing::FileContent(folder / "good.bcc");
  // Searching from the back finds the closing line even if the same letters occur earlier in the
  // text.
  const size_t end = good.rfind("END");
  // Changes the first match in a fresh copy of the good text. The searched text must occur in it:
  // when find returns npos, replace throws std::out_of_range.
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
  };
  // The cut at FocalLength + 14 covers the 11 letters of the key and the three characters of " =
  // ", so the line ends without its value. Renaming P2 to Q2 leaves P2 without a value, and adding
  // a second K2 line before K1 makes a repeated key. The binary text passes its length, 16,
  // because it contains zero bytes that would otherwise end it.
  const Case cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, good.find('\n') + 1)},
      {"cut inside a line", good.substr(0, good.find("FocalLength") + 14)},
      {"no END", good.substr(0, end)},
      {"text after END", good + "K1 = 0\n"},
      {"later version", replace("PASSPORT 1 BCC", "PASSPORT 2 BCC")},
      {"other magic", replace("FENX-CAMERA-PASSPORT", "SOME-OTHER-FORMAT")},
      {"unknown kind", replace(" BCC", " XYZ")},
      {"bad number", replace("K2 = ", "K2 = 0.1x")},
      {"fraction in an integer", replace("RasterHeight = 4000", "RasterHeight = 4000.5")},
      {"infinite number", replace("K3 = ", "K3 = inf")},
      {"missing value", replace("P2 = ", "Q2 = ")},
      {"repeated key", replace("K1 = ", "K2 = 0\nK1 = ")},
      {"line without key", replace("K1 = ", "K1 ")},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder / "bad.bcc";
    WriteAll(path, c.text);
    EXPECT_EQ(CCameraPassport::New(CString(path.c_str())), nullptr);
    CBCCCameraPassport target;
    // Shift 3 gives width 6003 where the good file has 6000, so a load that stored values before
    // failing would show.
    Fill(target, 3.0);
    EXPECT_EQ(target.Load(path.c_str()), 0);
    EXPECT_EQ(target.GetRasterWidth(), 6003);  // unchanged
  }
  // A passport of another kind is refused by Load but read by New.
  std::unique_ptr<CCameraPassport> cvc = MakeFilled(CPT_CVC);
  ASSERT_EQ(cvc->Save((folder / "other.cvc").c_str()), 1);
  CBCCCameraPassport bcc;
  EXPECT_EQ(bcc.Load((folder / "other.cvc").c_str()), 0);
  EXPECT_EQ(CCameraPassport::New(CString((folder / "missing.bcc").c_str())), nullptr);
  EXPECT_EQ(CCameraPassport::New(7), nullptr);
  // The cast names the overload of New that copies a passport; a copy of null is null.
  EXPECT_EQ(CCameraPassport::New(static_cast<const CCameraPassport*>(nullptr)), nullptr);
}

// A save can fail on the passport's values, on a missing folder or on an empty path. All three
// must return 0, and the first must leave nothing under the target name.
TEST(CCameraPassport, FailedSavesLeaveNoFile) {
  quivane::testing::TemporaryFolder folder("passport");
  CRDRCameraPassport rdr;  // no focal length: the certificate convention cannot be written
  rdr.SetName("empty");
  EXPECT_EQ(rdr.Save((folder / "a.rdr").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.rdr"));
  std::unique_ptr<CCameraPassport> bcc = MakeFilled(CPT_BCC);
  EXPECT_EQ(bcc->Save((folder / "no-such-folder" / "a.bcc").c_str()), 0);
  EXPECT_EQ(bcc->Save(""), 0);
}

TEST(CCameraPassport, CertificateConvertsToTheSameLens) {
  // A certificate in millimetres (y up); the converted passport must distort every point alike.
  quivane::testing::TemporaryFolder folder("passport");
  // p is the pixel size, x0 and y0 are the principal point's offsets from the raster centre, and
  // the distortion coefficients below act on coordinates in millimetres.
  const double f = 100.5, p = 0.0052, x0 = 0.021, y0 = -0.013;
  const double K1 = -2.1e-5, K2 = 3.3e-9, K3 = -1.2e-13, P1 = 1.5e-6, P2 = -2.5e-6;
  std::ostringstream text;
  // Seventeen significant digits let each double be read back as exactly the same value.
  text.precision(17);
  text << "FENX-CAMERA-CERTIFICATE 1 CCB\nName = Aerial\nRasterWidth = 11310\nRasterHeight = 17310\n"
       << "PixelSize = " << p << "\nFocalLength = " << f << "\nPrincipalPointOffsetX = " << x0
       << "\nPrincipalPointOffsetY = " << y0 << "\nRadialK1 = " << K1 << "\nRadialK2 = " << K2
       << "\nRadialK3 = " << K3 << "\nDecenteringP1 = " << P1 << "\nDecenteringP2 = " << P2 << "\nEND\n";
  WriteAll(folder / "a.ccb", text.str());
  CBCCCameraPassport bcc;
  ASSERT_EQ(CCBtoBCC((folder / "a.ccb").c_str(), &bcc), 1);
  EXPECT_EQ(bcc.GetName(), "Aerial");
  // The centre of 11310 columns counted from 0 is (11310 - 1) / 2 = 5654.5; the offset 0.021 /
  // 0.0052 moves it about 4.04 pixels to the right.
  EXPECT_NEAR(bcc.GetPrincipalPointX(), 5654.5 + x0 / p, 1e-9);
  // The sign turns over because rows count downwards: y0 = -0.013 lies 2.5 pixels below the centre
  // row 8654.5, at 8657.
  EXPECT_NEAR(bcc.GetPrincipalPointY(), 8654.5 - y0 / p, 1e-9);
  for (const double x : {-25.0, 3.0, 28.0}) {
    for (const double y : {-40.0, 1.0, 44.0}) {
      // The expected shift is worked out here in millimetres from the certificate's coefficients
      // and only then divided by p, so it does not lean on the passport's own distortion code.
      const double r2 = x * x + y * y, radial = K1 * r2 + K2 * r2 * r2 + K3 * r2 * r2 * r2;
      const double dx = x * radial + 2 * P1 * x * y + P2 * (r2 + 2 * x * x);
      const double dy = y * radial + P1 * (r2 + 2 * y * y) + 2 * P2 * x * y;
      const Wml::Point2<double> ideal(bcc.GetPrincipalPointX() + x / p, bcc.GetPrincipalPointY() - y / p);
      const Wml::Point2<double> raw = bcc.IdealToRawPixel(ideal);
      EXPECT_NEAR(raw.X(), ideal.X() + dx / p, 1e-6);
      // dy is subtracted for the same reason as y / p in ideal: up in the certificate means
      // towards smaller rows.
      EXPECT_NEAR(raw.Y(), ideal.Y() - dy / p, 1e-6);
      EXPECT_NEAR((bcc.RawToIdealPixel(raw) - ideal).Length(), 0.0, 1e-6);
    }
  }
  EXPECT_EQ(CCBtoBCC((folder / "a.ccb").c_str(), nullptr), 0);
  std::unique_ptr<CCameraPassport> passport = MakeFilled(CPT_BCC);
  passport->Save((folder / "b.bcc").c_str());
  EXPECT_EQ(CCBtoBCC((folder / "b.bcc").c_str(), &bcc), 0);  // a passport is not a certificate
}

TEST(CCameraPassport, CorrectImageResamplesTheIdealImage) {
  // A raw image of a smooth pattern seen through the lens; its correction must show the pattern
  // undistorted. The raster is small so that the strong distortion moves pixels a lot.
  CBCCCameraPassport passport;
  passport.SetName("small");
  passport.SetRasterSize(400, 300);
  passport.SetPixelSize(0.01);
  passport.SetFocalLength(3.0);  // 300 pixels
  passport.SetPrincipalPoint(205.0, 148.0);
  passport.SetDistortion(-0.2, 0.05, 0.0, 0.002, -0.001);
  const auto pattern = [](double x, double y) {
    return 100.0 + 50.0 * std::sin(x / 23.0) * std::cos(y / 17.0);
  };
  IplImage* image = cvCreateImage(cvSize(400, 300), IPL_DEPTH_32F, 1);
  cv::Mat raw = cv::cvarrToMat(image);
  for (int r = 0; r < raw.rows; ++r) {
    for (int c = 0; c < raw.cols; ++c) {
      // Each raw pixel gets the pattern's value at its undistorted place, computed without
      // interpolation, so the only resampling happens in CorrectImage.
      const Wml::Point2<double> ideal = passport.RawToIdealPixel({double(c), double(r)});
      raw.at<float>(r, c) = static_cast<float>(pattern(ideal.X(), ideal.Y()));
    }
  }
  // The first correction changes what image holds, so a clone of the raw pixels is kept for the
  // second run.
  IplImage* prepared = cvCloneImage(image);
  ASSERT_EQ(passport.CorrectImage(&image), 1);
  // This header is made after the call, from whatever image points to by then; raw was made before
  // it and is not used again.
  const cv::Mat ideal = cv::cvarrToMat(image);
  double worst = 0.0;
  // A border of 40 pixels stays out of the comparison: rows 40 to 259 and columns 40 to 359 count.
  for (int r = 40; r < 260; ++r) {
    for (int c = 40; c < 360; ++c) worst = std::max(worst, std::abs(ideal.at<float>(r, c) - pattern(c, r)));
  }
  EXPECT_LT(worst, 0.2);  // bilinear on a pattern of about 20-pixel wavelength, 50 grey levels deep

  // Preparation is optional, as the first correction ran without it, and it must not alter the
  // outcome.
  ASSERT_EQ(passport.PrepareImageCorrection(), 1);
  ASSERT_EQ(passport.CorrectImage(&prepared), 1);
  EXPECT_EQ(cv::norm(cv::cvarrToMat(prepared), ideal, cv::NORM_INF), 0.0);  // same pixels both ways
  cvReleaseImage(&prepared);
  cvReleaseImage(&image);

  CBCCCameraPassport plain;
  IplImage* untouched = cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 3);
  // Remembers the address: a passport with no distortion must report success and leave the very
  // same image in place.
  IplImage* before = untouched;
  EXPECT_EQ(plain.NeedsImageCorrection(), 0);
  EXPECT_EQ(plain.CorrectImage(&untouched), 1);
  EXPECT_EQ(untouched, before);
  cvReleaseImage(&untouched);
  IplImage* none = nullptr;
  EXPECT_EQ(passport.CorrectImage(&none), 0);
}

// Goes through the static functions of CCameraPassport; the texts and counts expected here agree
// with the table in SensorType.cpp.
TEST(SensorTypes, TextFormsAndBandCounts) {
  struct Case {
    SensorType type;
    const char* text;
    int bands;
  };
  const Case cases[] = {{SENSOR_RGB, "RGB", 3},   {SENSOR_NGB, "NGB", 3},   {SENSOR_RGN, "RGN", 3},
                        {SENSOR_PAN, "PAN", 1},   {SENSOR_RGBN, "RGBN", 4}, {SENSOR_BGRN, "BGRN", 4},
                        {SENSOR_NRGB, "NRGB", 4}, {SENSOR_NBGR, "NBGR", 4}, {SENSOR_UNKNOWN, "UNKNOWN", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CCameraPassport::SensorTypeToString(c.type), c.text);
    EXPECT_EQ(CCameraPassport::StringToSensorType(c.text), c.type);
    EXPECT_EQ(CCameraPassport::GetSensorTypeNumbersOfBands(c.type), c.bands);
  }
  EXPECT_EQ(CCameraPassport::StringToSensorType(" rgb "), SENSOR_RGB);
  EXPECT_EQ(CCameraPassport::StringToSensorType("Elevation"), SENSOR_UNKNOWN);
  // The number 4 is not assigned to a kind, so it shares the text of SENSOR_UNKNOWN.
  EXPECT_EQ(CCameraPassport::SensorTypeToString(static_cast<SensorType>(4)), "UNKNOWN");
}

TEST(CCameraPassport, ArchiveBodyRoundTripsAndRefusesDamage) {
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    SCOPED_TRACE(CCameraPassport::FileExtension(type));
    std::unique_ptr<CCameraPassport> original = MakeFilled(type);
    CMemFile file;
    {
      CArchive store(&file, CArchive::store);
      store << 12345;  // something before and after, as in a project file
      ASSERT_TRUE(original->Serialize(store));
      store << 678;
      ASSERT_TRUE(store.Close());
    }
    // The bytes are taken after the archive is closed, when nothing of the body can still wait in
    // its buffer.
    const std::vector<BYTE> bytes = file.Bytes();
    {
      CMemFile in(bytes);
      CArchive load(&in, CArchive::load);
      int before = 0, after = 0;
      load >> before;
      std::unique_ptr<CCameraPassport> read(CCameraPassport::New(type));
      ASSERT_TRUE(read->Serialize(load));
      load >> after;
      EXPECT_TRUE(load.IsOk());
      // The next read meets 678 only if the body consumed exactly its own bytes, neither fewer nor
      // more.
      EXPECT_EQ(after, 678);
      ExpectSame(*original, *read, 0.0);
    }
    // Every truncation fails and leaves the passport as it was.
    for (size_t cut = 4; cut < bytes.size() - 4; cut += 7) {
      CMemFile in(std::vector<BYTE>(bytes.begin(), bytes.begin() + cut));
      CArchive load(&in, CArchive::load);
      int before = 0;
      load >> before;
      std::unique_ptr<CCameraPassport> target(CCameraPassport::New(type));
      // The name is set beforehand so that a failed Serialize can be seen to leave it alone.
      target->SetName("kept");
      EXPECT_FALSE(target->Serialize(load)) << cut;
      EXPECT_EQ(target->GetName(), "kept");
    }
  }
  // A later body version is refused.
  CMemFile file;
  {
    CArchive store(&file, CArchive::store);
    // A body begins with its version number, which is 1 in the bodies that ArchivedBody writes.
    store << 2;
    store.Close();
  }
  CMemFile in(file.Bytes());
  CArchive load(&in, CArchive::load);
  CBCCCameraPassport passport;
  EXPECT_FALSE(passport.Serialize(load));
}

namespace {

// A version-1 archive body as a project file holds it, with the given sensor type number and
// focal length (the other values those of a plain camera).
std::vector<BYTE> ArchivedBody(int sensorType, double focalLength) {
  CMemFile file;
  CArchive store(&file, CArchive::store);
  // The order is the format: version, five texts, sensor type and raster size as integers, then
  // principal point, pixel size, focal length and distortion as doubles.
  store << 1 << CString("cam") << CString("model") << CString("sn") << CString("lens") << CString("date");
  store << sensorType << 6000 << 4000;
  // The literal types matter too: 0.0 stores a double, where a plain 0 would store an int and
  // shorten the body.
  store << 2999.5 << 1999.5 << 0.0039 << focalLength << -0.1 << 0.01 << 0.0 << 0.0 << 0.0;
  store.Close();
  return file.Bytes();
}

}  // namespace

// The bodies are complete and differ only in sensor type and focal length, so a refusal comes from
// the value and not from missing bytes. SENSOR_UNKNOWN is a legal stored number, unlike 3 and
// 1000.
TEST(CCameraPassport, ArchiveBodiesWithUnknownSensorTypesOrValuesOutOfRangeAreRefused) {
  struct Case {
    const char* name;
    int sensorType;
    double focalLength;
    bool accepted;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c :
       {Case{"a camera", SENSOR_BGRN, 35.0, true}, Case{"unknown layout", SENSOR_UNKNOWN, 35.0, true},
        Case{"unassigned number 3", 3, 35.0, false}, Case{"number 1000", 1000, 35.0, false},
        Case{"focal length 1e-300", SENSOR_RGB, 1e-300, false},
        Case{"focal length inf", SENSOR_RGB, inf, false},
        Case{"negative focal length", SENSOR_RGB, -35.0, false}}) {
    SCOPED_TRACE(c.name);
    CMemFile in(ArchivedBody(c.sensorType, c.focalLength));
    CArchive load(&in, CArchive::load);
    CBCCCameraPassport passport;
    passport.SetName("kept");
    EXPECT_EQ(passport.Serialize(load) != FALSE, c.accepted);
    // The stored name "cam" may replace "kept" only when the whole body is accepted.
    EXPECT_EQ(passport.GetName(), c.accepted ? "cam" : "kept");
  }
}

TEST(CCameraPassport, ValuesOutOfRangeAreRefusedOnReadAndOnSave) {
  quivane::testing::TemporaryFolder folder("passport");
  // Files whose numbers parse but whose camera does not fit a passport: the conversion of a
  // certificate's coefficient overflows, a focal length of 1e-300 mm.
  const std::string certificate =
      "1 KIND\nName = c\nRasterWidth = 100\nRasterHeight = 100\nPixelSize = 0.005\nFocalLength = 100\n"
      "PrincipalPointOffsetX = 0\nPrincipalPointOffsetY = 0\nRadialK1 = 0\nRadialK2 = 0\n"
      "RadialK3 = 1e300\nDecenteringP1 = 0\nDecenteringP2 = 0\nEND\n";
  // The prefix supplies the format word, and the next statement exchanges KIND for RDR; the + 4
  // skips the four letters of the placeholder. The certificate below is completed the same way
  // with CCB.
  const std::string rdr = "FENX-CAMERA-PASSPORT " + certificate;
  WriteAll(folder / "overflow.rdr",
           rdr.substr(0, rdr.find("KIND")) + "RDR" + rdr.substr(rdr.find("KIND") + 4));
  const std::string ccb = "FENX-CAMERA-CERTIFICATE " + certificate;
  WriteAll(folder / "overflow.ccb",
           ccb.substr(0, ccb.find("KIND")) + "CCB" + ccb.substr(ccb.find("KIND") + 4));
  WriteAll(
      folder / "tiny.bcc",
      "FENX-CAMERA-PASSPORT 1 BCC\nName = t\nRasterWidth = 100\nRasterHeight = 100\nPrincipalPointX = 50\n"
      "PrincipalPointY = 50\nPixelSize = 0.005\nFocalLength = 1e-300\nK1 = 0\nK2 = 0\nK3 = 0\nP1 = 0\n"
      "P2 = 0\nEND\n");
  // Bringing K3 to the passport's units multiplies it by the sixth power of the focal length:
  // 1e300 * 100^6 = 1e312, beyond the largest double of about 1.8e308.
  EXPECT_EQ(CCameraPassport::New(CString((folder / "overflow.rdr").c_str())), nullptr);
  CRDRCameraPassport rdrPassport;
  EXPECT_EQ(rdrPassport.Load((folder / "overflow.rdr").c_str()), 0);
  CBCCCameraPassport converted;
  EXPECT_EQ(CCBtoBCC((folder / "overflow.ccb").c_str(), &converted), 0);
  EXPECT_EQ(CCameraPassport::New(CString((folder / "tiny.bcc").c_str())), nullptr);

  // Saving: a value out of range, or one whose conversion to the file's units overflows, writes
  // no file for any kind (rather than "inf" or "-nan", which no reader takes back).
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    SCOPED_TRACE(CCameraPassport::FileExtension(type));
    const std::string path = (folder / (std::string("out") + CCameraPassport::FileExtension(type))).string();
    std::unique_ptr<CCameraPassport> passport = MakeFilled(type);
    passport->SetFocalLength(1e-300);
    EXPECT_EQ(passport->Save(path.c_str()), 0);
    // NaN needs its own case because each ordered comparison with it is false, so a test for "too
    // small or too large" alone would let it through.
    passport->SetFocalLength(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(passport->Save(path.c_str()), 0);
    // One check serves both saves, since neither may leave a file at this path.
    EXPECT_FALSE(std::filesystem::exists(path));
    CMemFile file;
    CArchive store(&file, CArchive::store);
    // The archive keeps to the same limits as the files: storing a passport whose focal length is
    // NaN fails as well.
    EXPECT_FALSE(passport->Serialize(store));
  }
  CRDRCameraPassport overflowing;  // in range, but K1 / f^2 is not finite
  Fill(overflowing);
  // The limit itself still counts as in range, so the refusal has to come from the conversion and
  // not from the range check.
  overflowing.SetFocalLength(CCameraPassport::kMinMillimetres);
  overflowing.SetDistortion(1e300, 0, 0, 0, 0);
  EXPECT_EQ(overflowing.Save((folder / "k.rdr").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "k.rdr"));
}

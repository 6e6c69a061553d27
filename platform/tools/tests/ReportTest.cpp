/*
 * Builds text reports and compares them with the expected layout. The report is state shared by
 * the whole process: titles and values pile up in call order until GRV_ReportBuild writes them to
 * the path set. Each test therefore starts with a reset.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/tools/GRV_Report.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(GRV_Report, RowsInOrderWithAlignedLabels) {
  quivane::testing::TemporaryFolder folder("grv-report");
  const std::string path = (folder / "report.txt").string();
  CStringArray processed;
  processed.Add("001");
  processed.Add("002");
  GRV_ReportReset();
  GRV_ReportAddTitle("AREA RECONSTRUCTION");
  GRV_ReportAddValue("Area Name", "001");
  // The last argument is the number of decimals, so 1.23456 is written as 1.23.
  GRV_ReportAddValue("Extension (km^2)", 1.23456, 2);
  GRV_ReportAddTitle("Building");
  GRV_ReportAddValue("Tile processed", 12);
  GRV_ReportAddValue("Processed", processed);
  GRV_ReportAddValue("Skipped", CStringArray());
  GRV_ReportSetTXTPath(path.c_str());
  ASSERT_TRUE(GRV_ReportBuild());
  // Labels are padded per section: to the 16 characters of "Extension (km^2)" in the first, to the
  // 14 of "Tile processed" in the second. Further items of an array go on lines of their own under
  // the first.
  EXPECT_EQ(quivane::testing::FileContent(path),
            "AREA RECONSTRUCTION\n"
            "-------------------\n"
            "Area Name        : 001\n"
            "Extension (km^2) : 1.23\n"
            "\n"
            "Building\n"
            "--------\n"
            "Tile processed : 12\n"
            "Processed      : 001\n"
            "                 002\n"
            "Skipped        : (none)\n");
}

TEST(GRV_Report, CommonBlocksAndFailures) {
  quivane::testing::TemporaryFolder folder("grv-report");
  GRV_ReportReset();
  // Drops the path an earlier test may have left.
  GRV_ReportSetTXTPath(nullptr);
  GRV_ReportFillCommonHeader();
  GRV_ReportAddTitle("PROCESS INFORMATION");
  GRV_ReportAddValue("Process result", "Done");
  GRV_ReportFillCommonData();
  EXPECT_FALSE(GRV_ReportBuild());  // no path

  const std::string path = (folder / "run" / "report.txt").string();  // the folder is created
  GRV_ReportSetTXTPath(path.c_str());
  // The failed build kept the rows, so they need not be added again.
  ASSERT_TRUE(GRV_ReportBuild());
  const std::string text = quivane::testing::FileContent(path);
  for (const char* part :
       {"Version", "Date", "PROCESS INFORMATION", "Process result : Done", "Memory", "RAM "}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_LT(text.find("Version"), text.find("PROCESS INFORMATION"));
  EXPECT_LT(text.find("PROCESS INFORMATION"), text.find("Operating system"));

  // A path below a file cannot be written.
  GRV_ReportSetTXTPath((folder / "run" / "report.txt" / "x.txt").c_str());
  EXPECT_FALSE(GRV_ReportBuild());
}

}  // namespace

/*
 * Checks that settings survive a write and a read through an .ini file whose folder comes from the
 * environment. QUIVANE_CONFIG_DIR names that folder itself; without it the file lies in a quivane
 * folder under XDG_CONFIG_HOME. Both tests set the variables before the first call, so the user's
 * own settings stay out of it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/tools/GRV_Profile.h"
#include "platform/tools/tests/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

// Wraps the buffer call so that results compare as strings.
std::string Get(const char* section, const char* key, const char* fallback) {
  char buffer[2048];
  GRV_GetUserProfileString(section, key, fallback, buffer, sizeof(buffer));
  return buffer;
}

TEST(GRV_Profile, RoundTripsAndFallsBackToTheDefault) {
  quivane::testing::TemporaryFolder folder("grv-profile");
  const ScopedEnvironment config("QUIVANE_CONFIG_DIR", folder.Path().c_str());
  const std::filesystem::path file = folder / "platform_tools_tests.ini";
  EXPECT_EQ(std::filesystem::path(GRV_GetUserProfilePath().GetString()), file);

  EXPECT_EQ(Get("Project", "LastLocation", "default"), "default");  // no file yet
  ASSERT_TRUE(GRV_WriteUserProfileString("Project", "LastLocation", "/data/projects/Val d'Orcia"));
  ASSERT_TRUE(GRV_WriteUserProfileString("Raster", "resampleFactor", "High"));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Get("Project", "LastLocation", ""), "/data/projects/Val d'Orcia");
  EXPECT_EQ(Get("Raster", "resampleFactor", "Medium"), "High");
  EXPECT_EQ(Get("SRTM", "UseRemoteSRTM", "1"), "1");  // missing key: the default
  // Writing an existing key again replaces its value.
  ASSERT_TRUE(GRV_WriteUserProfileString("Raster", "resampleFactor", "Low"));
  EXPECT_EQ(Get("Raster", "resampleFactor", "Medium"), "Low");

  char small[4];
  // A size of 2 leaves room for one character and the terminator: "Low" is cut to "L", and the
  // returned length, 1, leaves the terminator out.
  EXPECT_EQ(GRV_GetUserProfileString("Raster", "resampleFactor", "", small, 2), 1);
  EXPECT_STREQ(small, "L");
  EXPECT_FALSE(GRV_WriteUserProfileString("Raster", "resampleFactor", nullptr));
}

TEST(GRV_Profile, LivesUnderTheXdgConfigFolderWithoutTheOverride) {
  quivane::testing::TemporaryFolder folder("grv-xdg");
  // Null unsets the variable, as a value inherited from the caller's environment would win over
  // XDG_CONFIG_HOME.
  const ScopedEnvironment config("QUIVANE_CONFIG_DIR", nullptr);
  const ScopedEnvironment xdg("XDG_CONFIG_HOME", folder.Path().c_str());
  ASSERT_TRUE(GRV_WriteUserProfileString("Ismera", "LastFolder", "/clouds"));
  EXPECT_TRUE(std::filesystem::exists(folder / "quivane" / "platform_tools_tests.ini"));
  EXPECT_EQ(Get("Ismera", "LastFolder", ""), "/clouds");
}

}  // namespace

// The project's screenshot folder (<project folder>/ScreenShot) and what the screenshot manager
// reads and writes in it:
//   YYYY-MM-DD_hh.mm.ss.jpg       a single capture, named after the local time it was taken
//   user_session_<n>/<k>.jpg      frame k (from 1) of timed capture session n (from 1)
//   process_session_<n>/<k>.jpg   sessions recorded by the product runs; played like user ones
// Only files ending in ".jpg" (any case) are captures. Qt-free; thread-safe.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

constexpr const char* kUserSessionPrefix = "user_session_";
constexpr const char* kProcessSessionPrefix = "process_session_";

// "%04d-%02d-%02d_%02d.%02d.%02d" of the time (year, month, day, hour, minute, second).
std::string ScreenShotTimeName(const std::tm& time);

// True for a path ending in ".jpg", compared without regard to case.
bool IsCapturePath(const std::filesystem::path& path);

// True when the name holds "user_session_" or "process_session_": a folder the player plays.
bool IsSessionFolderName(const std::string& name);

// The highest n of the folder's user_session_<n> folders; 0 when it has none (or no folder).
int HighestUserSession(const std::filesystem::path& folder);

// <folder>/user_session_<n>.
std::filesystem::path UserSessionFolder(const std::filesystem::path& folder, int session);

// The captures directly in the folder, ordered by the integer value of their names without
// extension (1, 2, 10); names of equal value (and names that are no number, valued 0) keep the
// order of their names.
std::vector<std::filesystem::path> SortedCaptures(const std::filesystem::path& folder);

// Removes target with everything in it, but only when it lies inside root or is root itself (both
// resolved, links followed): a screenshot manager never deletes outside its folder. False when
// target lies elsewhere or could not be removed.
bool RemoveInsideFolder(const std::filesystem::path& root, const std::filesystem::path& target);

// The player's speed: the frames per second for the speed slider at position within
// [minimum, maximum] (1 at the low end, 30 at the high end, linear in between), and the period of
// a frame in milliseconds (1000 / frames per second, integer division).
int PlayerFramesPerSecond(int position, int minimum, int maximum);
int PlayerPeriodMs(int framesPerSecond);

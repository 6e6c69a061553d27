// The file searches and deletions of a project's folders: one case-insensitive matcher for the
// patterns the project looks for (*.r5, *.cld, *DTM*.*, report.*, ...), and deletions that stay
// inside the project folder whatever names and links they meet.
//
// Patterns follow the Windows file search: '*' matches any run of characters, '?' one character,
// letters match without regard to case, and a pattern ending in ".*" also matches names without
// an extension ("report.*" matches "report" and "Report.TXT").
// Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// TRUE when the file name (no folder part) matches the pattern.
bool MatchesFilePattern(const std::string& name, const std::string& pattern);

// The regular files of the folder whose names match the pattern, sorted by name (byte order);
// empty when the folder does not exist or cannot be read. Folders and links to folders never match.
std::vector<std::filesystem::path> FindMatchingFiles(const std::filesystem::path& folder,
                                                     const std::string& pattern);

// TRUE when path, with every link and "." or ".." resolved, lies strictly inside root (also
// resolved): a proper sub-folder or a file below it, never root itself or anything outside it.
// FALSE when either cannot be resolved or root is empty.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& root);

// Deletes the matching files of the folder (see FindMatchingFiles), only when the folder lies
// inside root; files that cannot be deleted stay. Returns the number deleted.
int DeleteMatchingFiles(const std::filesystem::path& folder, const std::string& pattern,
                        const std::filesystem::path& root);

// Removes the folder with everything in it, only when it lies inside root. TRUE when it is gone.
bool DeleteFolderInside(const std::filesystem::path& folder, const std::filesystem::path& root);

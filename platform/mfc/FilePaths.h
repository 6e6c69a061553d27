// Small questions and chores on local files that every part of the suite asks: whether something
// is at a path, removing a file without caring whether it was there, and joining a folder and a
// name. None of them throws: a file-system error reads as "no" or is left as it is. Thread-safe.
#pragma once

#include <filesystem>

#include "platform/mfc/CString.h"

// Whether anything is at path (a file, a folder, a link to either): what a writer asks before it
// takes a name that must not be in use. False for an empty or null path.
bool PathExists(const std::filesystem::path& path);
inline bool PathExists(const char* path) { return path && PathExists(std::filesystem::path(path)); }

// Whether a regular file, or a link to one, is at path: what a reader asks before it opens it (a
// folder of the same name is no file). False for an empty or null path.
bool FileExists(const std::filesystem::path& path);
inline bool FileExists(const char* path) { return path && FileExists(std::filesystem::path(path)); }

// Whether a and b name the same existing file, however either is spelt (another relative form, a
// symbolic or a hard link): a writer that replaced b would replace a. False when either is missing.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes the regular file (or the link to one) at path when there is one; a folder at path, or a
// file that cannot be removed, stays as it is.
void RemoveQuietly(const std::filesystem::path& path);
inline void RemoveQuietly(const char* path) {
  if (path) RemoveQuietly(std::filesystem::path(path));
}

// The path of name in folder ("out" and "3_4.tif" give "out/3_4.tif"; a trailing separator of
// folder is not doubled).
CString PathIn(const CString& folder, const CString& name);

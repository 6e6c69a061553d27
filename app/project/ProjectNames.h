// The names that become file and folder names of a project: project names (the project folder and
// its file), area names (the area's folder) and template names (the template's file). One check for every
// place a name enters: the drawing view, the properties pane, the imports, the templates pane and the files
// that are read.
#pragma once

#include "platform/mfc/CString.h"

// TRUE when the name may name an area: a valid file name by the tools library's rules (not empty,
// at most 255 bytes, no '/', '\\', ':', other reserved characters or control characters, not "."
// or "..", no trailing blank or dot, no device name), no DEL character either, and none of the
// names the project keeps for its own files and folders, compared without regard to case: "Grid",
// "ScreenShot", "AreaMap" and "report".
BOOL IsValidAreaName(const char* name);
// The same for a name as read from a file or typed: a NUL byte inside it (which archive strings
// keep) makes it invalid, where the C string above would end at it.
BOOL IsValidAreaName(const CString& name);

// TRUE when the name may name a template: a valid file name by the same rules (the template's
// file is <template folder>/<name>.qzrt).
BOOL IsValidTemplateName(const char* name);
BOOL IsValidTemplateName(const CString& name);

// TRUE when the name may name a project: a valid file name by the same rules, since it names the
// project folder <location>/<name> and the file <name>.qzr in it.
BOOL IsValidProjectName(const char* name);
BOOL IsValidProjectName(const CString& name);

// The image name key: the file name of path without folder and extension, in lower case; the
// images of a project, its exterior orientations and its RPC records are keyed by it. Windows
// paths with backslashes give the same key.
CString ImageNameKey(const char* path);

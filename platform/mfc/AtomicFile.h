// Writing a whole file so that readers see either the old or the new content, never a part:
// the content goes to a new file beside the target, which is then renamed over it.
//
// The new file's name is hidden and carries a mark that no name a user gives carries: this suite's
// word and the writing process's id, ".<target>.quivane-<process id>-<digits>". A writer that is
// killed leaves it behind, and RemoveStaleTemporaries sweeps it when the target is next written or
// opened, but only once its process is gone: two programs writing the same target at once never
// remove each other's temporaries, and a file a user named is never taken for one.
// Thread-safe.
#pragma once

#include <string>

// Writes content to path, creating the folder when missing. The new file gets the permissions
// of any file the user creates. False (with the old file untouched) when any step fails.
bool WriteFileAtomically(const std::string& path, const std::string& content);
// Copies the file source to target (whose folder must exist) in the same way. False (target
// untouched, nothing left beside it) when source cannot be read or the copy cannot be written;
// also when both name the same file, which would otherwise be read while it is replaced.
bool CopyFileAtomically(const std::string& source, const std::string& target);

// Creates a new, empty file beside path (whose folder must exist) under the temporary name
// pattern and opens it for writing: its descriptor (the caller closes it) and its name in
// temporary; -1 when it cannot be created. The caller renames it over path when complete, or
// removes it.
int CreateTemporaryBeside(const std::string& path, std::string& temporary);
// The same for a library that opens its file by name (GDAL, VTK): the temporary is created and
// closed again, and the library then writes into the empty file this process owns, never into a
// file or link that someone put under a name known beforehand. Its name; empty when it cannot be
// created.
std::string ClaimTemporaryBeside(const std::string& path);
// Cuts the file at path off from whatever in this process still holds it open: every descriptor
// open on it is pointed at /dev/null, so that it then reads as empty and takes every write without
// reaching the disk. It is how a writer abandons a file that a library (GDAL, libtiff) failed to
// write: that library's close would go on writing into the full disk and, reading back what never
// reached it, can walk the file for ever; cut off, the close ends at once. The file stays on disk
// as it was, for the caller to remove or keep. The number of descriptors redirected.
// Linux (/proc/self/fd). Call it on the thread that owns those descriptors' users, right before
// they close.
int DetachOpenDescriptors(const std::string& path);
// Whether name (a file name without folder) is a temporary of the file named target (also
// without folder), of whatever process: exactly the marked name above, nothing before or after it.
bool IsTemporaryName(const std::string& name, const std::string& target);
// Whether name is a temporary of target (IsTemporaryName) that no other running program can be
// writing: its process is gone, or it is this process, whose own writers the caller knows of. What
// a writer may take over (a resumed grid) or remove as its own run's leftover.
bool IsTemporaryOfNoOtherProcess(const std::string& name, const std::string& target);
// Whether name (without folder) is any marked temporary, or a file that a library wrote beside one
// under its name and a further extension (a GDAL .aux.xml, an ASCII grid's .prj).
bool IsMarkedTemporaryName(const std::string& name);
// The temporary name (folder included) that the process processId gives to a file beside path,
// with unique as its last part. For the writers' own use and for planting a killed run's leftovers.
std::string TemporaryPathFor(const std::string& path, long processId, unsigned long long unique);
// Removes the temporaries that writers of path left beside it (see above) and the files libraries
// wrote beside them under their names, when the process that made them is gone; only regular
// files, nothing else is touched. The number of files removed.
int RemoveStaleTemporaries(const std::string& path);

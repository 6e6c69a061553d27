// Giving up a GDAL dataset that is being written, after a failed write, without a close that writes.
//
// Closing a GeoTIFF makes GDAL and libtiff write what they still hold (cached blocks, the empty
// tiles, the directory). On a full disk those writes fail, and libtiff 4.5 can then loop for ever
// while it relinks its directory (TIFFRewriteDirectory), re-reading a chain that the failed
// writes left inconsistent. A dataset that is abandoned is closed with its file cut off first:
// every descriptor of this process open on the file is pointed at /dev/null, so that the close's
// writes go nowhere and its reads end at once; the file itself keeps what reached it and is for
// the caller to remove. Linux only (/proc/self/fd).
// Call from the thread that writes the dataset; no other thread may use it meanwhile.
#pragma once

#include <gdal_priv.h>

#include <filesystem>

// Closes the dataset (null afterwards; nothing when it is null) without writing more into `file`,
// the file it was created or opened as.
void AbandonDataset(GDALDatasetUniquePtr& dataset, const std::filesystem::path& file);

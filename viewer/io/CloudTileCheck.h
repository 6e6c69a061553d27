// Why a cloud file of a folder cannot be shown, or can be shown only in part.
#pragma once

#include <cstdint>
#include <string>

// What the viewer makes of one file of a folder: its header's bounds and count, and, when it
// cannot show all of it, the reason in words for the message that names the files.
struct CloudTileCheck {
  enum Verdict { kShown, kShownInPart, kRefused };
  Verdict verdict = kRefused;
  std::string reason;          // empty when shown whole
  double bounds[6] = {};       // x min, x max, y min, y max, z min, z max
  std::int64_t count = 0;      // points the header announces
  bool hasConfidence = false;  // versions 300 and 301: each record carries a confidence byte
};

// Reads and checks the file's header (the viewer's limits on band lists) and compares its point
// count with the records the file holds. Refused: a file that cannot be opened, ends inside its
// header, announces a negative point count or a band list the viewer refuses, has bounds that
// are not finite or not ordered (minimum above maximum), holds no point, or holds none of the
// points it announces. Shown in part: a file cut short after some of its records.
CloudTileCheck CheckCloudTile(const std::string& path);

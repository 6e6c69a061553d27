// Writes beyond the process's file-size limit (`ulimit -f`, RLIMIT_FSIZE).
#pragma once

// By default a write that would take a file beyond the limit ends the process with SIGXFSZ, in the
// middle of whatever it was writing: the write is never reported, and the writer's temporary file
// stays behind. With the signal ignored, that write fails with EFBIG instead, as a write into a full
// disk fails with ENOSPC, and takes the writer's failure path: the former file is kept, the
// temporary removed, the failure reported. The programs call this at start, before other threads
// run; it holds for the whole process (and for programs it starts, which inherit it).
void IgnoreFileSizeLimitSignal();

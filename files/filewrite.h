// Writing files so that a failure never leaves half of what was written: a
// file is replaced whole or stays as it was, an append goes in whole or the
// file keeps its old length, and bytes rewritten in place are all written or
// put back. Every write is flushed to the disk before it counts as done
// (bytes rewritten in place once FlushFile is called). A file this process
// may not write is never written. On failure the reason ("No space left on
// device", "Permission denied") is given.
//
// A symbolic link is followed to the file it names, and a link that names
// no file yet gets that file made.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// The file holds exactly bytes, or is as it was (a missing file stays
// missing). A new file is written beside it and renamed over it only once
// it is whole on the disk; where its folder takes no new file, a file that
// may be written is rewritten in place instead, its new size reserved on the
// disk first so that a full disk fails before the file changes. Temporary
// files that killed saves of the file left beside it go first.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes, std::string* reason);

// The file holds what it held and then the bytes (made when missing), or is
// as it was, whatever moment the process is stopped at: the old file and the
// bytes are written to a new file beside it that is renamed over it, as
// ReplaceFileWhole does. Where the folder takes no new file, the bytes are
// added at the end of the file itself, and on a failure it is cut back to
// its old length. With onOwnLine, a line feed goes first when the file does
// not end in a line end. The open never waits: a FIFO that no one reads
// fails at once; what a FIFO is given comes as it is written.
bool AppendToFileWhole(const std::string& path, std::string_view bytes, std::string* reason, bool onOwnLine = false);

// Writes size bytes at offset of an open file, not yet flushed (FlushFile);
// when that fails, the old bytes (what the place held) are written back.
bool RewriteInPlace(int fd, off_t offset, const void* bytes, const void* old, std::size_t size, std::string* reason);

// The open file's data is on the disk.
bool FlushFile(int fd, std::string* reason);

// Removes the temporary files that saves of path left beside it when the
// process that made them no longer runs (a save killed before its rename).
// Those of running processes stay.
void RemoveStaleTemporaryFiles(const std::string& path);

// Opening a file a person named, for reading: a FIFO never blocks the open,
// and only a regular file is read, since a FIFO, a device or a folder would
// block the reader, feed it without end or make no sense as a file.
#pragma once

#include <string>

// The descriptor of the regular file at path (links followed), open for
// reading with blocking reads; -1 when it cannot be opened. *notRegular
// (when given) tells whether that was because path names something other
// than a regular file.
int OpenRegularFileForReading(const std::string& path, bool* notRegular);

// Something that is no regular file is at path (links followed): a FIFO, a
// device, a folder. A missing name, or one that cannot be looked at, is not.
bool NamesNonRegularFile(const std::string& path);

// Reading files: only a regular file is read, an open never waits (a FIFO
// would block it) and no read grows without bound, since a FIFO, a device
// or a folder would block the reader, feed it without end or make no sense
// as a file, and a file far larger than its kind ever is would fill the
// memory. Every file the program reads comes through here.
#pragma once

#include <cstddef>
#include <string>

// The descriptor of the regular file at path (links followed), open with
// flags (O_RDONLY or O_RDWR) and blocking reads; -1 when it cannot be
// opened, with errno saying why. *notRegular (when given) tells whether that
// was because path names something other than a regular file.
int OpenRegularFile(const std::string& path, int flags, bool* notRegular);

// OpenRegularFile for reading only.
int OpenRegularFileForReading(const std::string& path, bool* notRegular);

// Something that is no regular file is at path (links followed): a FIFO, a
// device, a folder. A missing name, or one that cannot be looked at, is not.
bool NamesNonRegularFile(const std::string& path);

// Why a file was not read.
struct FileReadFailure {
    enum Kind { None, CannotOpen, NotRegular, TooLarge, ReadFailed };
    Kind What = None;
    int Error = 0;  // errno, for CannotOpen and ReadFailed
};

// The whole regular file at path, when it holds at most limit bytes; false
// (with *failure, when given, saying why) when it cannot be opened, is no
// regular file, holds more, or a read fails. Never more than limit + 1 bytes
// are read, whatever the file's size claims.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* bytes,
                     FileReadFailure* failure = nullptr);

// The first limit bytes of the regular file at path (all of a shorter one);
// false as ReadRegularFile, but never for the file's size.
bool ReadStartOfRegularFile(const std::string& path, std::size_t limit, std::string* bytes,
                            FileReadFailure* failure = nullptr);

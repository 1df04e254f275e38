// Start-up helpers of the main window, and the file paths it passes on.
#pragma once

#include <QString>

#include <cstddef>
#include <string>

struct FileReadFailure;

// The largest shipped file copied into the user's folder: the learning
// book, the settings and personality files are far smaller.
constexpr std::size_t SHIPPED_FILE_LIMIT = 64 * 1024 * 1024;
// The largest move sound read.
constexpr std::size_t MOVE_SOUND_FILE_LIMIT = 16 * 1024 * 1024;

// The directory the program reads its data from and keeps its files in: the
// working directory when it holds the program's data (an images/wood folder),
// else the data installed beside the executable ("data" next to it), else
// the working directory.
std::string StartupDirectory();

// The folder of the files the program rewrites (the learning book, the
// personality file, the settings file) when it starts from startupDir: that
// folder itself when it is a copy of the program's files the user started
// it in (a working directory holding them, other than the data installed
// beside the executable); else the user's data folder, made when missing.
std::string UserFilesDirectory(const std::string& startupDir);

// The path of a file the program rewrites, in userDir. When userDir has
// none yet, the one shipped in startupDir is copied there first (whole or
// not at all, so a failed copy is tried again at the next start; one that is
// no regular file or is larger than SHIPPED_FILE_LIMIT is not copied); why a
// copy failed goes to *failure. Temporary files that killed saves of the
// file left beside it are removed.
std::string UserFilePath(const std::string& startupDir, const std::string& userDir, const std::string& name,
                         QString* failure = nullptr);

// A file name as the standard streams and stdio take it (the local 8-bit
// encoding of file names).
std::string LocalPath(const QString& name);

// What a box says of a name a person chose that is no regular file (a FIFO,
// a device, a folder), which is neither read nor written.
QString NotRegularFileText(const QString& name);

// What a box says of a file whose reading failed before its end: the name
// and the system's reason for the errno.
QString ReadErrorText(const QString& name, int error);

// What a box says of a file that could not be opened: the name and the
// system's reason for the errno ("No such file or directory").
QString OpenErrorText(const QString& name, int error);

// What a box says of a file that was not read: the texts above, or that it
// is larger than limit.
QString FileReadFailureText(const QString& name, const FileReadFailure& failure, std::size_t limit);

// The file is a readable wave file (RIFF header, a format and a data chunk),
// a regular file of at most MOVE_SOUND_FILE_LIMIT bytes.
bool IsReadableWave(const QString& path);

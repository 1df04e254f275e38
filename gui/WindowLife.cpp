// The main window's start-up directory, move sound, exit, help, About and
// debug-window items, and its destroy handler.
#include "WindowLife.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSoundEffect>
#include <QUrl>

#include <cstring>

#include "ChessGUI.h"
#include "dialogs/About.h"
#include "dialogs/Debug.h"
#include "fileread.h"
#include "filewrite.h"
#include "guiglobals.h"
#include "hash.h"
#include "helpsystem.h"

// Starts null; code that reaches the main window through this pointer has to allow for that.
TfrmWinRovik* frmWinRovik = nullptr;

namespace {

// The piece set the window starts with is there: a folder that merely has
// an images folder (a home folder may) is no copy of the program's data.
bool HoldsProgramData(const QString& dir) { return !dir.isEmpty() && QDir(dir).exists("images/wood"); }

// Builds a 32-bit value from four little-endian bytes, the first being the lowest; each byte
// passes through unsigned char so a high byte does not sign-extend into the upper bits. Example:
// bytes 10 00 00 00 give 16.
u32 ReadLe32(const char* p) {
    return static_cast<u32>(static_cast<unsigned char>(p[0])) |
           static_cast<u32>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<u32>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<u32>(static_cast<unsigned char>(p[3])) << 24;
}

}  // namespace

// Falls back to the working directory even when it holds no data, so the result is never empty.
std::string StartupDirectory() {
    const QString cwd = QDir::currentPath();
    if (HoldsProgramData(cwd)) return cwd.toStdString();
    const QString beside = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("data");
    if (HoldsProgramData(beside)) return beside.toStdString();
    return cwd.toStdString();
}

// canonicalFilePath is empty for a path that does not exist, hence the isEmpty test; comparing
// canonical forms makes links and ".." spellings of one folder equal. The mkpath result is not
// checked, so the returned folder may still be missing.
std::string UserFilesDirectory(const std::string& startupDir) {
    const QString start = QFileInfo(QString::fromStdString(startupDir)).canonicalFilePath();
    const QString cwd = QFileInfo(QDir::currentPath()).canonicalFilePath();
    const QString installed =
        QFileInfo(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("data")).canonicalFilePath();
    if (!start.isEmpty() && start == cwd && start != installed && HoldsProgramData(start)) return startupDir;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/morlaquin";
    QDir().mkpath(user);
    return user.toStdString();
}

std::string UserFilePath(const std::string& startupDir, const std::string& userDir, const std::string& name,
                         QString* failure) {
    const QString path = QString::fromStdString(userDir + "/" + name);
    const QString shipped = QString::fromStdString(startupDir + "/" + name);
    // What a save killed in an earlier run left beside the file.
    RemoveStaleTemporaryFiles(QFile::encodeName(path).toStdString());
    // The path != shipped test skips the copy when userDir is startupDir, where the shipped file
    // already is the user's file. A failed read or write only sets *failure; the path is returned
    // either way.
    if (!QFileInfo::exists(path) && QFileInfo(shipped).isFile() && path != shipped) {
        std::string bytes, reason;
        FileReadFailure read;
        if (!ReadRegularFile(LocalPath(shipped), SHIPPED_FILE_LIMIT, &bytes, &read)) {
            if (failure) *failure = FileReadFailureText(shipped, read, SHIPPED_FILE_LIMIT);
        } else if (!ReplaceFileWhole(LocalPath(path), bytes, &reason) && failure) {
            *failure = QString("%1 could not be copied to %2: %3").arg(shipped, path, QString::fromLocal8Bit(reason));
        }
    }
    return path.toStdString();
}

std::string LocalPath(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString NotRegularFileText(const QString& name) { return "\"" + name + "\" is not a regular file."; }

QString ReadErrorText(const QString& name, int error) {
    return name + " could not be read further:\n" + QString::fromLocal8Bit(std::strerror(error));
}

QString OpenErrorText(const QString& name, int error) {
    return name + " could not be opened:\n" + QString::fromLocal8Bit(std::strerror(error));
}

QString FileReadFailureText(const QString& name, const FileReadFailure& failure, std::size_t limit) {
    switch (failure.What) {
        case FileReadFailure::NotRegular: return NotRegularFileText(name);
        case FileReadFailure::TooLarge:
            // Whole megabytes by integer division: 64 * 1024 * 1024 prints as 64.
            return QString("%1 is too large (more than %2 MB)").arg(name).arg(limit / (1024 * 1024));
        case FileReadFailure::ReadFailed: return ReadErrorText(name, failure.Error);
        default: return OpenErrorText(name, failure.Error);
    }
}

bool IsReadableWave(const QString& path) {
    std::string bytes;
    if (!ReadRegularFile(LocalPath(path), MOVE_SOUND_FILE_LIMIT, &bytes)) return false;
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A RIFF file opens with "RIFF", a 4-byte size and "WAVE"; chunks start at byte 12.
    if (data.size() < 12 || std::memcmp(data.constData(), "RIFF", 4) != 0 ||
        std::memcmp(data.constData() + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    qsizetype at = 12;
    // Each chunk has an 8-byte header: a 4-byte id, then its body size as little-endian u32.
    while (at + 8 <= data.size()) {
        const char* chunk = data.constData() + at;
        const u32 size = ReadLe32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fmt body needs 16 bytes: format tag at offset 0, channels at 2, bits per sample
            // at 14.
            if (size < 16 || at + 8 + 16 > data.size()) return false;
            const char* fmt = chunk + 8;
            const int tag = static_cast<unsigned char>(fmt[0]) | static_cast<unsigned char>(fmt[1]) << 8;
            const int channels = static_cast<unsigned char>(fmt[2]) | static_cast<unsigned char>(fmt[3]) << 8;
            const int bits = static_cast<unsigned char>(fmt[14]) | static_cast<unsigned char>(fmt[15]) << 8;
            // Tags 1, 3 and 0xFFFE are the WAVE codes for integer PCM, IEEE float and the
            // extensible format.
            format = (tag == 1 || tag == 3 || tag == 0xFFFE) && channels > 0 && bits > 0 && bits % 8 == 0;
            if (!format) return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk met before any fmt chunk makes the file unreadable, as does an empty
            // one.
            return format && size > 0;
        }
        // Chunk bodies are padded to even length, so an odd size skips one more byte: size 17
        // advances 8 + 17 + 1 = 26.
        at += 8 + static_cast<qsizetype>(size) + (size & 1);
    }
    return false;
}

// ------------------------------------------------------------- sound

void TfrmWinRovik::OpenMoveSound() {
    const QString path = QString::fromStdString(AppDir + "/sounds/move.wav");
    if (!IsReadableWave(path)) {
        SoundUnavailable();
        return;
    }
    // The effect is made only after the file checks pass, so MediaPlayer stays null when they
    // fail.
    MediaPlayer = new QSoundEffect(this);
    MediaPlayer->setObjectName("MediaPlayer");
    // SoundOpened keeps an Error that follows a Ready from turning sound off.
    connect(MediaPlayer, &QSoundEffect::statusChanged, this, [this] {
        // A file that does not decode; a missing audio device is no error.
        if (MediaPlayer->status() == QSoundEffect::Ready)
            SoundOpened = true;
        else if (MediaPlayer->status() == QSoundEffect::Error && !SoundOpened)
            SoundUnavailable();
    });
    // The source is set after the connection, so the first status change is not missed.
    MediaPlayer->setSource(QUrl::fromLocalFile(path));
}

// Disabling the menu item also stops PlayMoveSound, which tests that item rather than SoundsOn.
void TfrmWinRovik::SoundUnavailable() {
    SoundsOn = false;
    Sounds1->setChecked(false);
    Sounds1->setEnabled(false);
}

void TfrmWinRovik::PlayMoveSound() {
    if (MediaPlayer && Sounds1->isEnabled()) MediaPlayer->play();
}

void TfrmWinRovik::Sounds1Click() { SoundsOn = Toggled(Sounds1); }

// ------------------------------------------------------------ menu items

void TfrmWinRovik::btnExitClick() { close(); }

void TfrmWinRovik::About1Click() {
    if (AboutBox) AboutBox->exec();
}

void TfrmWinRovik::Contents1Click() { ShowHelpContents(); }

void TfrmWinRovik::ShowDebugWindow1Click() {
    // The menu item's state changes even when there is no debug window.
    const bool shown = Toggled(ShowDebugWindow1);
    if (!frmDebug) return;
    if (shown)
        frmDebug->show();
    else
        frmDebug->close();
}

void TfrmWinRovik::FormDestroy() {
    FreeHashTables();
    QuitHelp();
}

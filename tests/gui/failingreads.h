// Reads that fail in the middle of a file, as on a failing disk: once armed
// on a file, its next read is served whole, and every read after it fails
// with EIO. The folder's notice of that first read (dnotify) comes as a
// signal to the thread that read, before the read returns to it; the
// handler then puts /proc/self/mem, positioned at address 0 where nothing
// is mapped, in the place of every descriptor the process holds on the file.
// One at a time; the file should be alone in its folder, as the notice
// comes of the first read of any file in it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

class FailingReads {
public:
    explicit FailingReads(const std::string& file) {
        const std::string folder = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/') + 1);
        struct stat st{};
        if (stat(file.c_str(), &st) != 0) {
            why_ = "no file " + file;
            return;
        }
        Device = st.st_dev;
        Inode = st.st_ino;
        FirstRead = -1;
        MemFd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        folderFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct sigaction action{};
        action.sa_handler = OnRead;
        sigemptyset(&action.sa_mask);
        if (MemFd < 0 || folderFd_ < 0 || sigaction(Signal(), &action, &before_) != 0) {
            why_ = std::string("cannot open /proc/self/mem or the folder: ") + std::strerror(errno);
            return;
        }
        handled_ = true;
        // One notice, of the first read of a file in the folder.
        if (fcntl(folderFd_, F_SETSIG, Signal()) != 0 || fcntl(folderFd_, F_NOTIFY, DN_ACCESS) != 0)
            why_ = std::string("no notice of reads (dnotify): ") + std::strerror(errno);
        else
            armed_ = true;
    }
    ~FailingReads() {
        if (folderFd_ >= 0) {
            fcntl(folderFd_, F_NOTIFY, 0);
            close(folderFd_);
        }
        if (handled_) sigaction(Signal(), &before_, nullptr);
        if (MemFd >= 0) close(MemFd);
        MemFd = -1;
    }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    bool Armed() const { return armed_; }
    // Why it is not armed.
    const std::string& Why() const { return why_; }
    // The file position the first read ended at (the bytes that could be
    // read), -1 before it.
    static long long ReadUpTo() { return FirstRead; }

private:
    static int Signal() { return SIGRTMIN + 4; }

    static void OnRead(int) {
        const int saved = errno;
        for (int fd = 0; fd < 4096; ++fd) {
            struct stat st{};
            if (fd == MemFd || fstat(fd, &st) != 0 || st.st_dev != Device || st.st_ino != Inode) continue;
            if (FirstRead < 0) FirstRead = lseek(fd, 0, SEEK_CUR);
            dup2(MemFd, fd);
        }
        errno = saved;
    }

    static inline int MemFd = -1;
    static inline dev_t Device = 0;
    static inline ino_t Inode = 0;
    static inline volatile long long FirstRead = -1;

    int folderFd_ = -1;
    bool handled_ = false;
    bool armed_ = false;
    std::string why_;
    struct sigaction before_{};
};

#include "fileread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenRegularFileForReading(const std::string& path, bool* notRegular) {
    if (notRegular) *notRegular = false;
    // Looked at first, so that no device is opened at all; the descriptor is
    // looked at again, since the name may have changed in between.
    if (NamesNonRegularFile(path)) {
        if (notRegular) *notRegular = true;
        return -1;
    }
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st{};
    const bool looked = fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        close(fd);
        if (notRegular) *notRegular = looked;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool NamesNonRegularFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

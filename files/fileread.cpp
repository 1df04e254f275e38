#include "fileread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

int OpenRegularFile(const std::string& path, int flags, bool* notRegular) {
    if (notRegular) *notRegular = false;
    // Looked at first, so that no device is opened at all; the descriptor is
    // looked at again, since the name may have changed in between.
    if (NamesNonRegularFile(path)) {
        if (notRegular) *notRegular = true;
        errno = EINVAL;
        return -1;
    }
    int fd;
    do fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st{};
    const bool looked = fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        const int error = looked ? EINVAL : errno;
        close(fd);
        if (notRegular) *notRegular = looked;
        errno = error;
        return -1;
    }
    const int now = fcntl(fd, F_GETFL);
    if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int OpenRegularFileForReading(const std::string& path, bool* notRegular) {
    return OpenRegularFile(path, O_RDONLY, notRegular);
}

bool NamesNonRegularFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

namespace {

// Reads up to limit + 1 bytes of the regular file (limit bytes when only the
// start is wanted); a whole read of more than limit is refused.
bool ReadLimited(const std::string& path, std::size_t limit, bool whole, std::string* bytes,
                 FileReadFailure* failure) {
    bytes->clear();
    auto fail = [failure](FileReadFailure::Kind what, int error) {
        if (failure) *failure = {what, error};
        return false;
    };
    bool notRegular = false;
    const int fd = OpenRegularFileForReading(path, &notRegular);
    if (fd < 0) return notRegular ? fail(FileReadFailure::NotRegular, 0) : fail(FileReadFailure::CannotOpen, errno);
    struct stat st{};
    if (fstat(fd, &st) == 0 && whole && static_cast<unsigned long long>(st.st_size) > limit) {
        close(fd);
        return fail(FileReadFailure::TooLarge, 0);
    }
    // The size it had when looked at, and one byte more to see it grew.
    const std::size_t most = whole ? limit + 1 : limit;
    const std::size_t size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    std::string read(std::min(size + 1, most), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == read.size()) {
            if (read.size() >= most) break;
            read.resize(std::min(most, std::max<std::size_t>(read.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, read.data() + got, read.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return fail(FileReadFailure::ReadFailed, error);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got > limit) return fail(FileReadFailure::TooLarge, 0);
    read.resize(got);
    *bytes = std::move(read);
    if (failure) *failure = {};
    return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string* bytes, FileReadFailure* failure) {
    return ReadLimited(path, limit, true, bytes, failure);
}

bool ReadStartOfRegularFile(const std::string& path, std::size_t limit, std::string* bytes,
                            FileReadFailure* failure) {
    return ReadLimited(path, limit, false, bytes, failure);
}

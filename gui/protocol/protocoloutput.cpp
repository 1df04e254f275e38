/*
 * Sends every protocol line through one mutex and one descriptor, writing each line as a single
 * buffer so that lines from different threads never interleave. PrepareProtocolOutput ignores
 * SIGPIPE, so a vanished reader makes write fail instead of ending the process. It also switches
 * that descriptor to a private copy of standard output.
 */
#include "protocoloutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "bitboard.h"
#include "messageboxes.h"

namespace {

std::mutex OutputLock;
int OutputFd = STDOUT_FILENO;  // guarded by OutputLock

class SilentBoxes : public MessageBoxes {
public:
    BoxAnswer Show(QWidget*, const QString&, const QString&, BoxButtons buttons) override {
        return ClosedBoxAnswer(buttons);
    }
};

}  // namespace

void SendProtocolLine(const std::string& line) {
    std::string whole;
    // Line and feed go in one buffer, so another writer cannot split the feed from its line.
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    std::lock_guard<std::mutex> lock(OutputLock);
    const char* p = whole.data();
    std::size_t left = whole.size();
    // Loops because write may take only part of the buffer, or may be interrupted by a signal.
    while (left > 0) {
        const ssize_t n = ::write(OutputFd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the peer has gone (EPIPE) or the output is unusable
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int SetProtocolOutputFd(int fd) {
    std::lock_guard<std::mutex> lock(OutputLock);
    const int old = OutputFd;
    OutputFd = fd;
    return old;
}

void PrepareProtocolOutput() {
    std::signal(SIGPIPE, SIG_IGN);
    // Takes the lowest free descriptor at 3 or above, so it is never 0, 1 or 2, and it is closed
    // on exec.
    const int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return;
    SetProtocolOutputFd(own);
    // Standard output is now the protocol's alone: whatever else writes to
    // it goes to standard error.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void SendOpeningFeatures(const ProtocolSender& send) {
    send("feature done=0");
    send("feature myname=\"Morlaquin " + VersionText + "\"");
    send("feature ping=1 setboard=1 reuse=1 time=1 usermove=1");
    send("feature sigint=0 sigterm=0 analyze=0 colors=0  draw=0");
    send("feature ics=0 name=0 pause=0 playother=0 san=0");
}

MessageBoxes* ProtocolMessageBoxes() {
    static SilentBoxes boxes;
    return &boxes;
}

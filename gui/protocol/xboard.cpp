/*
 * Reads standard input for the protocol on a reader thread and hands the lines to the GUI thread
 * through a mutex-guarded queue. ProtocolInput keeps one buffer, with Start at the first unread
 * character and Scanned past the text already searched for a line feed, so each byte is searched
 * once; Fill compacts and refills that buffer. Execute reads a line, then every further line
 * already buffered, and queues them as one batch stamped with one time. The stop-signal handler
 * only sets flags and writes to a pipe that a deadline thread watches.
 */
#include "xboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include "globals.h"
#include "guiglobals.h"
#include "host.h"
#include "protocolcommands.h"

// ---------------------------------------------------------------- input

namespace {

constexpr std::size_t FIRST_WORD_LIMIT = 80;
constexpr int STOP_POLL_MS = 100;
constexpr std::size_t READ_CHUNK = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool ProtocolInput::Fill(const std::function<bool()>& stop, bool* stopped) {
    *stopped = false;
    // AtEnd is sticky: after end of input or a read error, no further read is tried.
    if (AtEnd) return false;
    // Drop what has been handed out once it is worth the move.
    if (Start == Buffer.size()) {
        Buffer.clear();
        Start = Scanned = 0;
    } else if (Start > READ_CHUNK) {
        Buffer.erase(0, Start);
        // Scanned moves with the text, and is clamped to 0 if it lay before Start.
        Scanned = Scanned > Start ? Scanned - Start : 0;
        Start = 0;
    }
    for (;;) {
        if (stop) {
            if (stop()) {
                *stopped = true;
                return false;
            }
            pollfd p{Fd, POLLIN, 0};
            // With a stop test, poll waits at most 100 ms, so the test is asked again even when no
            // input comes. Without a test, read blocks until there is data or the input ends.
            const int r = ::poll(&p, 1, STOP_POLL_MS);
            if (r == 0 || (r < 0 && errno == EINTR)) continue;
            // Readable, hung up or failed: the read tells which.
        }
        char chunk[READ_CHUNK];
        const ssize_t n = ::read(Fd, chunk, sizeof chunk);
        if (n > 0) {
            Buffer.append(chunk, static_cast<std::size_t>(n));
            // Returns after each chunk, so the caller looks for a line feed before reading more.
            return true;
        }
        // EINTR and EAGAIN are retried; zero bytes or any other error end the input for good.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        AtEnd = true;  // end of input, or an error no later read would mend
        return false;
    }
}

// Worked: for "xboard\nprotover 2\n" it returns "xboard" and leaves Start on the line feed. The
// first ReadLine then gives an empty line, which matches no keyword and no move.
std::string ProtocolInput::ReadWord() {
    std::string word;
    bool stopped = false;
    for (;;) {
        while (Start < Buffer.size()) {
            const char c = Buffer[Start];
            if (IsBlank(c)) {
                if (!word.empty()) return word;
                ++Start;
                continue;
            }
            word.push_back(c);
            ++Start;
            if (word.size() == FIRST_WORD_LIMIT) return word;
        }
        // Everything before Start has been consumed, so a later line search may start there.
        Scanned = Start;
        // An empty stop makes this read block until input arrives or ends.
        if (!Fill({}, &stopped)) return word;
    }
}

ProtocolInput::Result ProtocolInput::ReadLine(std::string* line, const std::function<bool()>& stop) {
    for (;;) {
        // Searches from the larger of Scanned and Start, skipping text already known to hold no
        // line feed.
        const std::size_t nl = Buffer.find('\n', std::max(Scanned, Start));
        std::size_t end = nl;
        // When nl is npos this wraps to 0; both end and next are set again below before use.
        std::size_t next = nl + 1;
        if (nl == std::string::npos) {
            // An overlong line is not kept: what has come of it is dropped
            // as it comes, until its end.
            if (Buffer.size() - Start > PROTOCOL_LINE_LIMIT) {
                Discarding = true;
                Buffer.clear();
                Start = 0;
            }
            Scanned = Buffer.size();
            bool stopped = false;
            if (Fill(stop, &stopped)) continue;
            if (stopped) return Result::Stopped;
            // Nothing is left and no dropped line is pending, so the input is over. With
            // Discarding set, an empty line is still returned for the dropped tail.
            if (Start == Buffer.size() && !Discarding) return Result::End;
            end = next = Buffer.size();  // the last line has no line feed
        }
        if (end > Start && Buffer[end - 1] == '\r') --end;
        // An overlong line found whole in the buffer, or the end of a discarded one, comes out as
        // an empty line.
        if (Discarding || end - Start > PROTOCOL_LINE_LIMIT) {
            Discarding = false;
            line->clear();  // matches nothing
        } else {
            line->assign(Buffer, Start, end - Start);
        }
        // Moves past the line feed, or to the buffer's end for a last line without one.
        Start = Scanned = next;
        return Result::Line;
    }
}

bool ProtocolInput::HasBufferedLine() const {
    return Buffer.find('\n', std::max(Scanned, Start)) != std::string::npos;
}

ProtocolInput& StandardInput() {
    static ProtocolInput input(STDIN_FILENO);
    return input;
}

bool FirstWordSelectsProtocol(ProtocolInput& input) {
    return input.ReadWord().find("xboard") != std::string::npos;
}

bool DetectProtocolMode() {
    if (::isatty(STDIN_FILENO)) return false;
    return FirstWordSelectsProtocol(StandardInput());
}

// ------------------------------------------------------ the command queue

namespace {

std::mutex QueueLock;
std::deque<ProtocolCommand> Queue;  // guarded by QueueLock

// The end of input acts as "quit".
ProtocolInterrupt InterruptOf(const ProtocolCommand& c) {
    // The end of input counts as a cancel.
    return c.endOfInput ? ProtocolInterrupt::Cancel : InterruptOfLine(c.line);
}

bool AnyWaiting(bool (*test)(ProtocolInterrupt)) {
    std::lock_guard<std::mutex> lock(QueueLock);
    return std::any_of(Queue.begin(), Queue.end(), [test](const ProtocolCommand& c) { return test(InterruptOf(c)); });
}

// volatile sig_atomic_t because the signal handler writes it.
volatile std::sig_atomic_t StopSignal = 0;

// Written by the handler when the program is to end by a deadline.
int DeadlinePipe = -1;

extern "C" void OnStopSignal(int) {
    StopSignal = 1;
    StopSearch = true;  // lock-free, so safe in a handler
    if (DeadlinePipe >= 0) {
        // errno is saved and restored so the interrupted code does not see the write's error.
        const int saved = errno;
        // Writes the literal's terminating zero byte; only the wake-up of the read end matters,
        // not the byte.
        [[maybe_unused]] const ssize_t n = write(DeadlinePipe, "", 1);
        errno = saved;
    }
}

}  // namespace

void QueueProtocolCommands(std::vector<ProtocolCommand> commands) {
    std::lock_guard<std::mutex> lock(QueueLock);
    for (auto& c : commands) Queue.push_back(std::move(c));
}

bool TakeProtocolCommand(ProtocolCommand* command) {
    std::lock_guard<std::mutex> lock(QueueLock);
    if (Queue.empty()) return false;
    *command = std::move(Queue.front());
    Queue.pop_front();
    return true;
}

bool ProtocolCommandsWaiting() {
    std::lock_guard<std::mutex> lock(QueueLock);
    return !Queue.empty();
}

bool EngineMoveCancelWaiting() {
    return AnyWaiting([](ProtocolInterrupt i) { return i == ProtocolInterrupt::Cancel; });
}

bool SearchInterruptWaiting() {
    return AnyWaiting([](ProtocolInterrupt i) { return i != ProtocolInterrupt::None; });
}

std::vector<std::string> TakeThinkingSwitches(bool pondering) {
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(QueueLock);
    // Walks from the oldest entry, taking switches out until the first line that ends the search;
    // while pondering, any other line ends it. Worked, not pondering: with "post", "st 5",
    // "nopost" and "?" queued, "post" and "nopost" are taken and the walk stops at "?".
    for (auto c = Queue.begin(); c != Queue.end();) {
        if (!c->endOfInput && IsThinkingSwitchLine(c->line)) {
            taken.push_back(std::move(c->line));
            c = Queue.erase(c);
        } else if (pondering || InterruptOf(*c) != ProtocolInterrupt::None) {
            break;
        } else {
            ++c;
        }
    }
    return taken;
}

// ---------------------------------------------------------------- signals

void InstallStopSignals() {
    // The handler writes StopSearch, which is only allowed there because the atomic is lock-free.
    static_assert(std::atomic<bool>::is_always_lock_free);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Asks for interrupted system calls to be restarted, where the system allows, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool StopSignalled() { return StopSignal != 0; }

void EndByDeadlineAfterStopSignal() {
    int ends[2];
    // Set up only once; a second call or a failed pipe leaves things as they were.
    if (DeadlinePipe >= 0 || pipe2(ends, O_CLOEXEC) != 0) return;
    const int readEnd = ends[0];
    std::thread([readEnd] {
        char c;
        // Blocks until the handler writes a byte, retrying after interruptions.
        while (read(readEnd, &c, 1) < 0 && errno == EINTR) {
        }
        // The game loop ends the program at its next tick; a start-up or a
        // read that holds it up does not keep it running.
        std::this_thread::sleep_for(std::chrono::milliseconds(STOP_DEADLINE_MS));
        // _exit ends the process at once, without destructors or atexit handlers.
        _exit(0);
    }).detach();
    // Published after the thread has started; from then on the handler wakes that thread.
    DeadlinePipe = ends[1];
}

// ---------------------------------------------------------------- state

void ResetProtocolState() {
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        Queue.clear();
    }
    PendingPositionText.clear();
    ProtocolSecondsPerMove = 0;
    ProtocolSecondsPending = false;
    StopSignal = 0;
}

// ------------------------------------------------------------- the thread

xboard::xboard(bool CreateSuspended, ProtocolInput* input, std::function<void()> wake)
    : Input(input), Wake(std::move(wake)) {
    setObjectName("xboard");
    if (!CreateSuspended) start();
}

xboard::~xboard() {
    // ReadLine's stop test reads this request, so a reader waiting for input ends within one poll
    // interval and wait returns.
    requestInterruption();
    wait();
}

void xboard::Execute() {
    const std::function<bool()> stop = [this] { return isInterruptionRequested(); };
    for (;;) {
        std::string line;
        ProtocolInput::Result r = Input->ReadLine(&line, stop);
        // Stopped only when asked to end, and nothing is queued then.
        if (r == ProtocolInput::Result::Stopped) return;
        // The lines that came together go to the queue together.
        const i64 now = SteadyClockMs();
        std::vector<ProtocolCommand> batch;
        bool last = false;
        while (r == ProtocolInput::Result::Line) {
            last = IsQuitLine(line);  // nothing after "quit" is carried out
            batch.push_back({std::move(line), false, now});
            // HasBufferedLine ensures the next ReadLine returns a line without waiting, so
            // building a batch never blocks on input.
            if (last || !Input->HasBufferedLine()) break;
            r = Input->ReadLine(&line, stop);
        }
        // Reached only when the first read already hit the end, since later reads happen only with
        // a line buffered. The end goes into the queue as a command of its own.
        if (r == ProtocolInput::Result::End) {
            batch.push_back({std::string(), true, now});
            last = true;
        }
        QueueProtocolCommands(std::move(batch));
        // Wake runs on the reader thread, after the batch is already visible in the queue.
        if (Wake) Wake();
        if (last) return;
    }
}

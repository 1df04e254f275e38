/*
 * Runs the engine's side of a line-based chess protocol on standard input and output. A reader
 * thread (xboard::Execute) takes lines from a ProtocolInput buffer and queues the lines that
 * arrived together as one batch under QueueLock, then calls its wake callback. TakeProtocolCommand
 * hands commands out oldest first, and HandleProtocolLine carries one out by matching the keyword
 * table or a move, setting shared globals such as PendingCommand. The queue can be scanned for
 * commands that cancel or hurry a search. Replies go out whole, under a lock, to a descriptor that
 * PrepareProtocolOutput splits off standard output.
 */
#include "xboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <deque>
#include <mutex>

#include "bitboard.h"
#include "globals.h"
#include "guiglobals.h"
#include "host.h"
#include "messageboxes.h"
#include "movetext.h"

// ---------------------------------------------------------------- input

namespace {

// ReadWord returns once a word reaches this many characters, so a first word with no blank after
// it cannot grow without bound.
constexpr std::size_t FIRST_WORD_LIMIT = 80;
// With a stop test, Fill polls for at most this long between tests, so a stop request is seen
// within about this time.
constexpr int STOP_POLL_MS = 100;
constexpr std::size_t READ_CHUNK = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Appends the bytes of one successful read to Buffer and returns true. It returns false at end of
// input or on a lasting error, after which AtEnd makes every later call return false at once. It
// also returns false when the stop test holds, with *stopped set. With no stop test, the read
// blocks.
bool ProtocolInput::Fill(const std::function<bool()>& stop, bool* stopped) {
    *stopped = false;
    if (AtEnd) return false;
    // Drop what has been handed out once it is worth the move.
    if (Start == Buffer.size()) {
        Buffer.clear();
        Start = Scanned = 0;
    } else if (Start > READ_CHUNK) {
        Buffer.erase(0, Start);
        // Scanned keeps its place among the bytes that are kept: with Start 5000 and Scanned 6000,
        // Scanned becomes 1000.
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
            const int r = ::poll(&p, 1, STOP_POLL_MS);
            // A timeout or an interrupted poll goes back to the stop test, so the read below never
            // blocks while a stop could arrive.
            if (r == 0 || (r < 0 && errno == EINTR)) continue;
            // Readable, hung up or failed: the read tells which.
        }
        char chunk[READ_CHUNK];
        const ssize_t n = ::read(Fd, chunk, sizeof chunk);
        if (n > 0) {
            Buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        // An interrupted read, or nothing yet on a non-blocking descriptor, is simply tried again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        AtEnd = true;  // end of input, or an error no later read would mend
        return false;
    }
}

// Skips leading blanks, line feeds included, and returns the first word. The blank after the word
// stays buffered, so a later ReadLine gets the rest of that line. At end of input it returns what
// it has, possibly empty. It takes no stop test and may block.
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
        // Every byte before Start has now been looked at, so ReadLine's search for a line feed may
        // begin from here.
        Scanned = Start;
        if (!Fill({}, &stopped)) return word;
    }
}

// Returns the next line without its line feed and without one carriage return before it. Scanned
// records how far a search has already found no line feed, so each byte is searched once even when
// a line arrives in many reads.
ProtocolInput::Result ProtocolInput::ReadLine(std::string* line, const std::function<bool()>& stop) {
    for (;;) {
        const std::size_t nl = Buffer.find('\n', std::max(Scanned, Start));
        std::size_t end = nl;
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
            // End is reported only when no bytes are left and no overlong line is being dropped.
            if (Start == Buffer.size() && !Discarding) return Result::End;
            end = next = Buffer.size();  // the last line has no line feed
        }
        if (end > Start && Buffer[end - 1] == '\r') --end;
        // A line that was dropped while it arrived, or one over the limit that arrived whole,
        // comes out empty. An empty line matches no keyword and no move, so it is passed over.
        if (Discarding || end - Start > PROTOCOL_LINE_LIMIT) {
            Discarding = false;
            line->clear();  // matches nothing
        } else {
            line->assign(Buffer, Start, end - Start);
        }
        // Both marks move past the line feed, or to the buffer's end for a last line without one.
        Start = Scanned = next;
        return Result::Line;
    }
}

// True when a whole line is already buffered, so Execute can take it into the current batch
// without blocking.
bool ProtocolInput::HasBufferedLine() const {
    return Buffer.find('\n', std::max(Scanned, Start)) != std::string::npos;
}

// One reader is shared for standard input, so bytes after the word DetectProtocolMode reads stay
// in this buffer for later reads.
ProtocolInput& StandardInput() {
    static ProtocolInput input(STDIN_FILENO);
    return input;
}

bool FirstWordSelectsProtocol(ProtocolInput& input) {
    // Matches "xboard" anywhere in the first word, for example "xboard" or "myxboard".
    return input.ReadWord().find("xboard") != std::string::npos;
}

bool DetectProtocolMode() {
    // Nothing is read from a terminal: an interactive start never selects the protocol.
    if (::isatty(STDIN_FILENO)) return false;
    return FirstWordSelectsProtocol(StandardInput());
}

// --------------------------------------------------------------- output

namespace {

std::mutex OutputLock;
int OutputFd = STDOUT_FILENO;  // guarded by OutputLock

}  // namespace

// The line and its line feed are built before the lock is taken and written in one locked loop, so
// lines from different threads never interleave. A partial write is continued from where it
// stopped.
void SendProtocolLine(const std::string& line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    std::lock_guard<std::mutex> lock(OutputLock);
    const char* p = whole.data();
    std::size_t left = whole.size();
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

// Swaps the output descriptor under the lock and returns the old one, so a caller can put it back.
int SetProtocolOutputFd(int fd) {
    std::lock_guard<std::mutex> lock(OutputLock);
    const int old = OutputFd;
    OutputFd = fd;
    return old;
}

void PrepareProtocolOutput() {
    // With SIGPIPE ignored, a write to a peer that has gone fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // Copies standard output to a descriptor numbered 3 or more, closed on exec. If the copy
    // fails, output stays on standard output and nothing is redirected.
    const int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return;
    SetProtocolOutputFd(own);
    // Standard output is now the protocol's alone: whatever else writes to
    // it goes to standard error.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void SendOpeningFeatures(const ProtocolSender& send) {
    // done=0 comes first, so the interface treats the feature lines that follow as part of one
    // announcement.
    send("feature done=0");
    send("feature myname=\"Morlaquin " + VersionText + "\"");
    send("feature ping=1 setboard=1 reuse=1 time=1 usermove=1");
    send("feature sigint=0 sigterm=0 analyze=0 colors=0  draw=0");
    send("feature ics=0 name=0 pause=0 playother=0 san=0");
}

namespace {

// Answers every box as if it had been closed, showing nothing, so no dialog waits for a user while
// the protocol drives the program.
class SilentBoxes : public MessageBoxes {
public:
    BoxAnswer Show(QWidget*, const QString&, const QString&, BoxButtons buttons) override {
        return ClosedBoxAnswer(buttons);
    }
};

}  // namespace

MessageBoxes* ProtocolMessageBoxes() {
    static SilentBoxes boxes;
    return &boxes;
}

// ------------------------------------------------------ the command queue

namespace {

std::mutex QueueLock;
std::deque<ProtocolCommand> Queue;  // guarded by QueueLock

// The lock is held for the whole scan, so no command is added or taken while it runs.
bool AnyWaiting(bool (*test)(const ProtocolCommand&)) {
    std::lock_guard<std::mutex> lock(QueueLock);
    return std::any_of(Queue.begin(), Queue.end(), test);
}

// Declared ahead of the keyword table, which their definitions use.
bool CancelsEngineMove(const ProtocolCommand& c);
bool MovesNow(const ProtocolCommand& c);

// A volatile sig_atomic_t is a type the signal handler may write.
volatile std::sig_atomic_t StopSignal = 0;

// The static_assert in InstallStopSignals checks that std::atomic<bool> is lock-free.
extern "C" void OnStopSignal(int) {
    StopSignal = 1;
    StopSearch = true;  // lock-free, so safe in a handler
}

}  // namespace

// The whole batch is appended under one lock, so another batch can never land in the middle of it.
void QueueProtocolCommands(std::vector<ProtocolCommand> commands) {
    std::lock_guard<std::mutex> lock(QueueLock);
    for (auto& c : commands) Queue.push_back(std::move(c));
}

// Moves the oldest command out. On an empty queue it returns false and leaves *command unchanged.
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

bool EngineMoveCancelWaiting() { return AnyWaiting(CancelsEngineMove); }

// Also true for a waiting "?", which asks for a move now instead of cancelling.
bool SearchInterruptWaiting() {
    return AnyWaiting([](const ProtocolCommand& c) { return CancelsEngineMove(c) || MovesNow(c); });
}

void InstallStopSignals() {
    static_assert(std::atomic<bool>::is_always_lock_free);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls these signals interrupt where the system can; the EINTR
    // loops above cover the rest.
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool StopSignalled() { return StopSignal != 0; }

void SetPendingPositionText(const std::string& text) { PendingPositionText = text; }

std::string TakePendingPositionText() {
    // A moved-from string is valid but unspecified, so it is cleared to be sure it is empty.
    std::string text = std::move(PendingPositionText);
    PendingPositionText.clear();
    return text;
}

int ProtocolSecondsPerMove = 0;
bool ProtocolSecondsPending = false;

// Empties the queue and pending text, zeroes the "st" values and clears the stop flag. StopSearch
// is left as it is.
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

// ---------------------------------------------------------------- parsers

std::string RestAfter(std::string_view line, std::size_t n) {
    // n counts the keyword and its blank: RestAfter("ping 7", 5) is "7", and RestAfter("ping", 5)
    // is empty.
    return n < line.size() ? std::string(line.substr(n)) : std::string();
}

// Accepts an optional sign and then one or more digits, with nothing else. Blanks and empty text
// are rejected.
bool ParseProtocolInteger(std::string_view text, int* out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Stopping at INT_MAX + 1 lets "-2147483648" through and keeps the long long from
        // overflowing. The check below rejects "2147483648" without a minus.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int>(value);
    return true;
}

// Accepts an optional sign, digits and at most one point: "5.", ".5" and "1.25" are read, while
// "." and "" have no digits and are rejected. A second point fails as a non-digit.
bool ParseProtocolNumber(std::string_view text, double* out) {
    // Far beyond any clock or level; keeps every later conversion defined.
    constexpr double LIMIT = 1e15;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0;
    double scale = 1;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digits = true;
        if (point) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
        if (value > LIMIT) return false;
    }
    if (!digits) return false;
    *out = negative ? -value : value;
    return true;
}

// Reads "level MPS BASE INC": "level 40 5 0" gives 40 moves in 5 minutes with no increment. All
// three fields are required, text after the third is ignored, and a doubled blank leaves a field
// empty, so the line fails.
bool ParseLevel(std::string_view line, ProtocolLevel* level) {
    *level = ProtocolLevel{};
    const std::string rest = RestAfter(line, 6);
    std::string mps, base, inc;
    const std::size_t b1 = rest.find(' ');
    if (b1 == std::string::npos) {
        mps = rest;
    } else {
        mps = rest.substr(0, b1);
        const std::string after = rest.substr(b1 + 1);
        const std::size_t b2 = after.find(' ');
        if (b2 == std::string::npos) {
            base = after;
        } else {
            base = after.substr(0, b2);
            inc = after.substr(b2 + 1);
            const std::size_t b3 = inc.find(' ');
            if (b3 != std::string::npos) inc.resize(b3);
        }
    }

    int moves = 0;
    if (!ParseProtocolInteger(mps, &moves)) return false;
    double increment = 0;
    if (!ParseProtocolNumber(inc, &increment)) return false;
    // Minutes, or minutes:seconds.
    int minutes = 0;
    int seconds = 0;
    const std::size_t colon = base.find(':');
    if (!ParseProtocolInteger(base.substr(0, colon), &minutes)) return false;
    if (colon != std::string::npos) {
        const std::string s = base.substr(colon + 1);
        // The seconds must start with a digit, so "2:-5" and "2:+5" are rejected.
        if (s.empty() || s[0] < '0' || s[0] > '9' || !ParseProtocolInteger(s, &seconds)) return false;
    }
    level->moves = moves;
    // "2:30" gives 2.5 minutes. Seconds above 59 are accepted, so "5:90" gives 6.5.
    level->minutes = minutes + seconds / 60.0;
    // The increment is rounded to whole milliseconds: 1.23456 becomes 1.235.
    level->increment = std::round(increment * 1000) / 1000;
    return true;
}

namespace {

}  // namespace

// "usermove e2e4" yields "e2e4", skipping the keyword and one character after it, and needs at
// least four characters after that. A bare line counts only at 4 or 5 characters starting with a
// file letter in either case and a rank digit.
MoveLineKind ParseMoveLine(std::string_view line, ProtocolMove* move) {
    std::string_view text;
    if (line.substr(0, 8) == "usermove" && line.size() >= 13) {
        text = line.substr(9);
    } else if ((line.size() == 4 || line.size() == 5) &&
               ((line[0] >= 'a' && line[0] <= 'h') || (line[0] >= 'A' && line[0] <= 'H')) && line[1] >= '1' &&
               line[1] <= '8') {
        text = line;
    } else {
        return MoveLineKind::NotAMove;
    }
    CoordinateMove parsed;
    // A line shaped like a move that ParseCoordinateText rejects is Unreadable, which
    // HandleProtocolLine answers with "Illegal move".
    if (!ParseCoordinateText(text, &parsed)) return MoveLineKind::Unreadable;
    move->from = parsed.from;
    move->to = parsed.to;
    move->promotion = parsed.promotion;
    return MoveLineKind::Move;
}

// ---------------------------------------------------------- the commands

namespace {

// Holds references to the line and sender, valid only while HandleProtocolLine runs. running set
// to false tells the caller to stop.
struct Context {
    const std::string& line;
    const ProtocolSender& send;
    bool running = true;
};

void Quit(Context& c) {
    c.running = false;
    PendingCommand = CMD_QUIT;
}

void St(Context& c) {
    TimeControlType = TIME_PER_MOVE;
    int seconds = 0;
    if (!ParseProtocolInteger(RestAfter(c.line, 3), &seconds)) {
        c.send("error : " + c.line);
        return;
    }
    ProtocolSecondsPerMove = seconds;
    // The pending flag marks a new per-move time as not yet taken.
    ProtocolSecondsPending = true;
}

void Level(Context& c) {
    ProtocolLevel level;
    if (!ParseLevel(c.line, &level)) {
        c.send("error : " + c.line);
        return;
    }
    // A nonzero move count selects tournament timing. Zero selects blitz: "level 0 2 12" gives 2
    // minutes plus 12 seconds a move.
    if (level.moves != 0) {
        TimeControlType = TIME_TOURNAMENT;
        TournamentMoves = level.moves;
        TournamentMinutes = level.minutes;
        TournamentRest = 0;
    } else {
        TimeControlType = TIME_BLITZ;
        BlitzMinutes = level.minutes;
        BlitzBonus = level.increment;
    }
}

// "time" and "otim": centiseconds, kept in whole milliseconds.
void Clock(Context& c, std::atomic<double>& slot) {
    double centiseconds = 0;
    if (!ParseProtocolNumber(RestAfter(c.line, 5), &centiseconds)) {
        c.send("error : " + c.line);
        return;
    }
    // "time 12345" gives 123450 ms, and "time 1.26" gives 12.6, truncated to 12.
    slot = std::trunc(centiseconds * 10);
}

void Ignore(Context&) {}

// What a waiting command does to the engine's search under way.
enum class Interrupt { None, MoveNow, Cancel };

// A keyword's handler, and its effect on a running search, which is None unless given.
struct Keyword {
    const char* word;
    void (*act)(Context&);
    Interrupt interrupt = Interrupt::None;
};

// Matched in this order; a keyword matches every line that begins with it.
// Each is carried out when no search runs: while one runs, a waiting cancel
// or "?" stops it, and any waiting command ends a ponder search.
const Keyword Keywords[] = {
    {"hard", [](Context&) { PonderEnabled = true; }},
    {"easy", [](Context&) { PonderEnabled = false; }},
    {"post", [](Context&) { PostThinking = true; }},
    {"nopost", [](Context&) { PostThinking = false; }},
    {"?", Ignore, Interrupt::MoveNow},
    {"new",
     [](Context&) {
         HumanVsHuman = false;
         PendingCommand = CMD_NEW_GAME;
     },
     Interrupt::Cancel},
    {"setboard",
     [](Context& c) {
         SetPendingPositionText(RestAfter(c.line, 9));
         PendingCommand = CMD_LOAD_POSITION;
     }},
    {"result",
     [](Context& c) {
         // Records a draw only while LearnResult still holds -1.0; other results leave it as it
         // is.
         if (c.line.find("1/2-1/2") != std::string::npos && LearnResult == -1.0) LearnResult = 0.5;
         HumanVsHuman = true;
     },
     Interrupt::Cancel},
    {"go",
     [](Context&) {
         HumanVsHuman = false;
         HumanToMove = false;
     }},
    {"remove",
     [](Context&) {
         if (HumanToMove) PendingCommand = CMD_UNDO_TWO;
     }},
    {"undo",
     [](Context&) {
         if (HumanToMove) PendingCommand = CMD_UNDO;
     }},
    {"quit", Quit, Interrupt::Cancel},
    {"force",
     [](Context&) {
         InfiniteSearch = false;
         HumanVsHuman = true;
         AutoPlay = false;
     },
     Interrupt::Cancel},
    {"st", St},
    {"level", Level},
    // Everything before it has been carried out.
    {"ping", [](Context& c) { c.send("pong " + RestAfter(c.line, 5)); }},
    {"playother",
     [](Context&) {
         HumanVsHuman = false;
         HumanToMove = true;
         AutoPlay = false;
     }},
    {"time", [](Context& c) { Clock(c, XboardTimeMs); }},
    {"otim", [](Context& c) { Clock(c, XboardOtimMs); }},
    {"draw", Ignore},
    {"white", Ignore},
    {"black", Ignore},
    {"edit", Ignore},
    {"hint", Ignore},
    {"analyze", Ignore},
    {"name", Ignore},
    {"rating", Ignore},
    {"ics", Ignore},
    {"computer", Ignore},
    {"pause", Ignore},
    {"resume", Ignore},
    {"variant ", Ignore},
    {"sd ", Ignore},
    {"random", Ignore},
};

// Returns the first entry in table order whose word begins the line. Any line beginning "st"
// reaches St, whose number check then decides.
const Keyword* MatchKeyword(const std::string& line) {
    for (const Keyword& k : Keywords)
        if (line.starts_with(k.word)) return &k;
    return nullptr;
}

Interrupt InterruptOf(const ProtocolCommand& c) {
    // End of input counts as a cancel, so a search under way is stopped for it.
    if (c.endOfInput) return Interrupt::Cancel;
    const Keyword* k = MatchKeyword(c.line);
    return k ? k->interrupt : Interrupt::None;
}

bool CancelsEngineMove(const ProtocolCommand& c) { return InterruptOf(c) == Interrupt::Cancel; }

bool MovesNow(const ProtocolCommand& c) { return InterruptOf(c) == Interrupt::MoveNow; }

// Compares the handler, so any line that matches the "quit" entry counts.
bool IsQuit(const std::string& line) {
    const Keyword* k = MatchKeyword(line);
    return k && k->act == Quit;
}

}  // namespace

// Returns false only for quit. A line that is neither a keyword nor move-shaped is dropped without
// a reply.
bool HandleProtocolLine(const std::string& line, const ProtocolSender& send) {
    Context c{line, send};
    if (const Keyword* k = MatchKeyword(line)) {
        k->act(c);
        return c.running;
    }
    ProtocolMove move;
    switch (ParseMoveLine(line, &move)) {
        case MoveLineKind::Move:
            UserMoveFrom = move.from;
            UserMoveTo = move.to;
            UserMovePromotion = move.promotion;
            PendingCommand = CMD_USER_MOVE;
            break;
        case MoveLineKind::Unreadable:
            send("Illegal move: " + line);
            break;
        case MoveLineKind::NotAMove:
            break;
    }
    return true;
}

// End of input is handled as a quit.
void HandleEndOfInput() { PendingCommand = CMD_QUIT; }

// ------------------------------------------------------------- the thread

xboard::xboard(bool CreateSuspended, ProtocolInput* input, std::function<void()> wake)
    : Input(input), Wake(std::move(wake)) {
    setObjectName("xboard");
    // A suspended thread must be started later; until then nothing is read.
    if (!CreateSuspended) start();
}

xboard::~xboard() {
    // Execute's stop test sees the request within one poll period, so wait() returns even while
    // input is idle.
    requestInterruption();
    wait();
}

// The first ReadLine may block until a line, end of input or stop. Further lines join the batch
// only while whole lines are already buffered, and every command in a batch carries the same
// arrival time. The thread returns on stop, after quit, or at end of input.
void xboard::Execute() {
    const std::function<bool()> stop = [this] { return isInterruptionRequested(); };
    for (;;) {
        std::string line;
        ProtocolInput::Result r = Input->ReadLine(&line, stop);
        if (r == ProtocolInput::Result::Stopped) return;
        // The lines that came together go to the queue together.
        const i64 now = SteadyClockMs();
        std::vector<ProtocolCommand> batch;
        bool last = false;
        while (r == ProtocolInput::Result::Line) {
            last = IsQuit(line);  // nothing after "quit" is carried out
            // false marks an ordinary line, not the end of input.
            batch.push_back({std::move(line), false, now});
            if (last || !Input->HasBufferedLine()) break;
            r = Input->ReadLine(&line, stop);
        }
        if (r == ProtocolInput::Result::End) {
            // End of input, possibly after lines in this same batch, becomes a final marker
            // command, and the thread then exits.
            batch.push_back({std::string(), true, now});
            last = true;
        }
        QueueProtocolCommands(std::move(batch));
        if (Wake) Wake();
        if (last) return;
    }
}

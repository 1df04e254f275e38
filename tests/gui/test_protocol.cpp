// Protocol mode inside the process: the keyword table and its parsers, the
// input read line by line, the first-word test, the output lines, the reader
// thread's queue, what waiting commands do to a search, and stop signals.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bitboard.h"
#include "dialogs/LEVELS.h"
#include "globals.h"
#include "guiglobals.h"
#include "gui_fixture.h"
#include "host.h"
#include "protocol/protocolcommands.h"
#include "protocol/xboard.h"
#include "rootsearch.h"
#include "search.h"

namespace {

// What a received line can change.
struct ReaderState {
    // Mirrors the PendingCommand global; most later fields likewise mirror one global each, copied
    // by Capture.
    int pendingCommand = 0;
    bool stopSearch = false;
    bool ponderEnabled = false;
    bool postThinking = false;
    bool humanToMove = false;
    bool humanVsHuman = false;
    bool autoPlay = false;
    bool infiniteSearch = false;
    int timeControl = 0;
    double blitzMinutes = 0, blitzBonus = 0;
    int tournamentMoves = 0;
    double tournamentMinutes = 0;
    int tournamentRest = 0;
    double timeMs = 0, otimMs = 0;
    int from = 0, to = 0, promotion = 0;
    std::string position;
    double learnResult = 0;
    // The pair records the st seconds: secondsPending mirrors ProtocolSecondsPending and seconds
    // mirrors ProtocolSecondsPerMove.
    bool secondsPending = false;
    int seconds = 0;
    // Capture never fills output or running. The test sets output from the lines the sender
    // received, and running from HandleProtocolLine's return value. Because running defaults to
    // true, only a line that ends the reader, such as quit, needs to clear it in its expectation.
    std::vector<std::string> output;
    bool running = true;

    // The defaulted comparison covers every field, including the output vector, so one equality
    // check proves that a line changed what it should and nothing else.
    bool operator==(const ReaderState&) const = default;
};

// Builds one line of text holding every field, for failure messages. The stream has no boolalpha,
// so flags print as 0 or 1, and each output line is quoted so that empty lines stay visible.
std::string Describe(const ReaderState& s) {
    std::ostringstream o;
    o << "cmd=" << s.pendingCommand << " stop=" << s.stopSearch << " ponder=" << s.ponderEnabled
      << " post=" << s.postThinking << " htm=" << s.humanToMove << " hvh=" << s.humanVsHuman
      << " auto=" << s.autoPlay << " inf=" << s.infiniteSearch << " tc=" << s.timeControl << " blitz=" << s.blitzMinutes
      << "/" << s.blitzBonus << " tourn=" << s.tournamentMoves << "/" << s.tournamentMinutes << "/"
      << s.tournamentRest << " time=" << s.timeMs << " otim=" << s.otimMs << " move=" << s.from << "-" << s.to
      << "=" << s.promotion << " pos='" << s.position << "' learn=" << s.learnResult << " secs=" << s.secondsPending
      << "/" << s.seconds << " running=" << s.running << " out=[";
    for (const auto& l : s.output) o << "'" << l << "' ";
    o << "]";
    return o.str();
}

// Takes a snapshot of the globals a received line may change. The fields that are not read from
// globals keep their defaults: output stays empty and running stays true.
ReaderState Capture() {
    ReaderState s;
    s.pendingCommand = PendingCommand;
    s.stopSearch = StopSearch;
    s.ponderEnabled = PonderEnabled;
    s.postThinking = PostThinking;
    s.humanToMove = HumanToMove;
    s.humanVsHuman = HumanVsHuman;
    s.autoPlay = AutoPlay;
    s.infiniteSearch = InfiniteSearch;
    s.timeControl = TimeControlType;
    s.blitzMinutes = BlitzMinutes;
    s.blitzBonus = BlitzBonus;
    s.tournamentMoves = TournamentMoves;
    s.tournamentMinutes = TournamentMinutes;
    s.tournamentRest = TournamentRest;
    s.timeMs = XboardTimeMs;
    s.otimMs = XboardOtimMs;
    s.from = UserMoveFrom;
    s.to = UserMoveTo;
    s.promotion = UserMovePromotion;
    s.position = PendingPositionText;
    s.learnResult = LearnResult;
    s.secondsPending = ProtocolSecondsPending;
    s.seconds = ProtocolSecondsPerMove;
    return s;
}

// A start state in which every flag a keyword sets shows the change.
void SetStartState(bool humanToMove) {
    // Each value differs from what some keyword sets. AutoPlay and InfiniteSearch start true so
    // that force clearing them shows. TIME_BLITZ lets st's type 1 and a tournament level's type 4
    // show. The blitz and tournament numbers are nonzero so a level line's new values differ.
    // LearnResult of -1 lets a draw's 0.5 show, and a won result leaves it untouched.
    PendingCommand = 0;
    StopSearch = false;
    PonderEnabled = false;
    PostThinking = false;
    HumanToMove = humanToMove;
    HumanVsHuman = false;
    AutoPlay = true;
    InfiniteSearch = true;
    TimeControlType = TIME_BLITZ;
    BlitzMinutes = 5;
    BlitzBonus = 3;
    TournamentMoves = 30;
    TournamentMinutes = 90;
    TournamentRest = 15;
    UserMoveFrom = UserMoveTo = UserMovePromotion = 0;
    LearnResult = -1.0;
}

// A move read for the window to play.
template <int From, int To, int Promotion = 0>
void UserMove(ReaderState& s) {
    // The expected state after a move is parsed. A Promotion of 0, the default, stands for a move
    // that promotes to nothing.
    s.from = From;
    s.to = To;
    s.promotion = Promotion;
    s.pendingCommand = CMD_USER_MOVE;
}

// Builds the expected blitz settings from whole numbers, since template arguments cannot be
// doubles.
template <int Minutes, int Seconds, int Bonus, int BonusMs = 0>
void Blitz(ReaderState& s) {
    // Minutes and seconds become fractional minutes, and the milliseconds become a fractional
    // bonus. For example, Blitz<0, 10, 0, 100> gives 10/60 ≈ 0.1667 minutes and a bonus of 0.1,
    // which matches "level 0 0:10 0.1". timeControl is left alone: the start state is already
    // TIME_BLITZ, so the type must stay unchanged.
    s.blitzMinutes = Minutes + Seconds / 60.0;
    s.blitzBonus = Bonus + BonusMs / 1000.0;
}

template <int Moves, int Minutes, int Seconds>
void Tournament(ReaderState& s) {
    // A tournament level sets type 4 and clears the rest value of 15 set by the start state. For
    // example, Tournament<40, 1, 30> expects 40 moves in 1.5 minutes.
    s.timeControl = 4;
    s.tournamentMoves = Moves;
    s.tournamentMinutes = Minutes + Seconds / 60.0;
    s.tournamentRest = 0;
}

// One table row. name labels failures, line is fed to HandleProtocolLine, humanToMove picks the
// start state, and expect turns the captured start state into the state wanted afterwards.
struct LineCase {
    const char* name;
    std::string line;
    bool humanToMove;
    void (*expect)(ReaderState&);
};

// Longer than eighty characters, so it checks that the position text is not cut at that length.
const std::string LongFen = "setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 "
                            "and a comment that makes the line far longer than eighty characters";

// Each line as the GUI thread carries it out, when no search runs (what a
// waiting line does to a running search is tested on its own).
const std::vector<LineCase> LineCases = {
    {"hard", "hard", true, [](ReaderState& s) { s.ponderEnabled = true; }},
    {"easy", "easy", true, [](ReaderState&) {}},
    {"post", "post", true, [](ReaderState& s) { s.postThinking = true; }},
    {"postmortem is post", "postmortem", true, [](ReaderState& s) { s.postThinking = true; }},
    {"nopost", "nopost", true, [](ReaderState&) {}},
    {"? with no search", "?", true, [](ReaderState&) {}},
    {"new", "new", false, [](ReaderState& s) { s.pendingCommand = CMD_NEW_GAME; }},
    {"setboard with a long FEN", LongFen, true,
     [](ReaderState& s) {
         // substr(9) drops "setboard " (eight letters and the blank). Everything after it,
         // including the trailing words, is expected as the position text.
         s.position = LongFen.substr(9);
         s.pendingCommand = CMD_LOAD_POSITION;
     }},
    {"setboard alone", "setboard", true, [](ReaderState& s) { s.pendingCommand = CMD_LOAD_POSITION; }},
    {"result drawn", "result 1/2-1/2 {Draw by repetition}", false,
     [](ReaderState& s) {
         // A drawn result sets the learned value to 0.5 only because the start state holds -1. A
         // decisive result leaves that value alone, and both kinds switch to human against human.
         s.learnResult = 0.5;
         s.humanVsHuman = true;
     }},
    {"result won", "result 1-0 {White mates}", false, [](ReaderState& s) { s.humanVsHuman = true; }},
    {"go while waiting", "go", true, [](ReaderState& s) { s.humanToMove = false; }},
    {"go while moving", "go", false, [](ReaderState&) {}},
    {"remove while waiting", "remove", true, [](ReaderState& s) { s.pendingCommand = CMD_UNDO_TWO; }},
    {"remove while moving", "remove", false, [](ReaderState&) {}},
    {"undo while waiting", "undo", true, [](ReaderState& s) { s.pendingCommand = CMD_UNDO; }},
    {"undo while moving", "undo", false, [](ReaderState&) {}},
    {"quit", "quit", false,
     [](ReaderState& s) {
         // quit both posts CMD_QUIT and makes HandleProtocolLine return false, which the test
         // records as running.
         s.pendingCommand = CMD_QUIT;
         s.running = false;
     }},
    {"force", "force", false,
     [](ReaderState& s) {
         // force clears autoplay and the infinite search and hands both sides to humans.
         s.infiniteSearch = false;
         s.humanVsHuman = true;
         s.autoPlay = false;
     }},
    {"st", "st 7", true,
     [](ReaderState& s) {
         // A valid st sets type 1 and leaves the seconds pending for the GUI thread to apply.
         s.timeControl = 1;
         s.secondsPending = true;
         s.seconds = 7;
     }},
    {"stop is st", "stop", true,
     [](ReaderState& s) {
         // "stop" is read as st with the argument "op". The type still changes to 1, but the bad
         // argument is reported by echoing the whole received line after "error : ".
         s.timeControl = 1;
         s.output = {"error : stop"};
     }},
    {"st alone", "st", true,
     [](ReaderState& s) {
         s.timeControl = 1;
         s.output = {"error : st"};
     }},
    {"st echoes a percent sign", "st 5%s%n", true,
     [](ReaderState& s) {
         // The echo carries %s and %n unchanged, so the line is not used as a format string.
         s.timeControl = 1;
         s.output = {"error : st 5%s%n"};
     }},
    {"level tournament", "level 40 5 0", true, Tournament<40, 5, 0>},
    {"level blitz", "level 0 2 12", true, Blitz<2, 0, 12>},
    {"level fractional increment", "level 0 2 0.5", true, Blitz<2, 0, 0, 500>},
    {"level fractional increment above one", "level 0 3 2.9", true, Blitz<3, 0, 2, 900>},
    {"level increment to the millisecond", "level 0 1 0.1234", true, Blitz<1, 0, 0, 123>},
    {"level blitz minutes and seconds", "level 0 0:10 0.1", true, Blitz<0, 10, 0, 100>},
    {"level tournament minutes and seconds", "level 40 0:20 0", true, Tournament<40, 0, 20>},
    {"level minutes and seconds", "level 40 1:30 0", true, Tournament<40, 1, 30>},
    {"level two blanks", "level 40  5 0", true, [](ReaderState& s) { s.output = {"error : level 40  5 0"}; }},
    {"level without increment", "level 0 2", true, [](ReaderState& s) { s.output = {"error : level 0 2"}; }},
    {"level bad minutes with seconds", "level 0 x:30 0", true,
     [](ReaderState& s) { s.output = {"error : level 0 x:30 0"}; }},
    {"level bad seconds", "level 0 1:x 0", true, [](ReaderState& s) { s.output = {"error : level 0 1:x 0"}; }},
    {"level no seconds", "level 0 1: 0", true, [](ReaderState& s) { s.output = {"error : level 0 1: 0"}; }},
    {"level negative seconds", "level 0 1:-5 0", true,
     [](ReaderState& s) { s.output = {"error : level 0 1:-5 0"}; }},
    {"level bad moves", "level forty 5 0", true, [](ReaderState& s) { s.output = {"error : level forty 5 0"}; }},
    {"level alone", "level", true, [](ReaderState& s) { s.output = {"error : level"}; }},
    {"ping while waiting", "ping 5", true, [](ReaderState& s) { s.output = {"pong 5"}; }},
    {"ping while moving", "ping 12", false, [](ReaderState& s) { s.output = {"pong 12"}; }},
    {"ping alone", "ping", true, [](ReaderState& s) { s.output = {"pong "}; }},
    {"playother", "playother", false,
     [](ReaderState& s) {
         // playother hands the move to the human and stops autoplay.
         s.humanToMove = true;
         s.autoPlay = false;
     }},
    {"time", "time 30000", true, [](ReaderState& s) { s.timeMs = 300000; }},
    {"time with a fraction", "time 123.45", true, [](ReaderState& s) { s.timeMs = 1234; }},
    {"time not a number", "time 12x", true, [](ReaderState& s) { s.output = {"error : time 12x"}; }},
    {"time alone", "time", true, [](ReaderState& s) { s.output = {"error : time"}; }},
    {"otim", "otim 500", true, [](ReaderState& s) { s.otimMs = 5000; }},
    {"usermove with promotion", "usermove e7e8q", true, UserMove<E7, E8, QUEEN>},
    {"bare move with promotion", "e7e8q", true, UserMove<E7, E8, QUEEN>},
    {"bare knight promotion", "a2a1n", true, UserMove<A2, A1, KNIGHT>},
    {"usermove without promotion", "usermove g1f3", true, UserMove<G1, F3>},
    {"unknown promotion letter", "h7h8k", true, UserMove<H7, H8>},
    {"a move that starts like a keyword", "h2h4", true, UserMove<H2, H4>},
    {"usermove off the board", "usermove e2e9", true,
     [](ReaderState& s) { s.output = {"Illegal move: usermove e2e9"}; }},
    {"upper-case move", "E2E4", true, [](ReaderState& s) { s.output = {"Illegal move: E2E4"}; }},
    {"move with a percent sign", "a1%d", true, [](ReaderState& s) { s.output = {"Illegal move: a1%d"}; }},
    {"short usermove", "usermove e2", true, [](ReaderState&) {}},
    {"xboard", "xboard", true, [](ReaderState&) {}},
    {"protover", "protover 2", true, [](ReaderState&) {}},
    {"accepted", "accepted usermove", true, [](ReaderState&) {}},
    {"rejected", "rejected san", true, [](ReaderState&) {}},
    {"empty line", "", true, [](ReaderState&) {}},
    {"ignored draw", "draw", false, [](ReaderState&) {}},
    {"ignored black", "black", true, [](ReaderState&) {}},
    {"ignored sd", "sd 12", true, [](ReaderState&) {}},
    {"ignored variant", "variant normal", true, [](ReaderState&) {}},
    {"ignored computer", "computer", true, [](ReaderState&) {}},
};

// Everything the queue holds now, taken out.
std::vector<ProtocolCommand> TakeAll() {
    // Drains the queue by calling TakeProtocolCommand until it reports nothing left. The result is
    // in queue order.
    std::vector<ProtocolCommand> all;
    ProtocolCommand c;
    while (TakeProtocolCommand(&c)) all.push_back(c);
    return all;
}

std::vector<std::string> LinesOf(const std::vector<ProtocolCommand>& commands) {
    std::vector<std::string> lines;
    // The end-of-input entry is shown as "<end>", so a whole queue compares as one list of
    // strings.
    for (const auto& c : commands) lines.push_back(c.endOfInput ? "<end>" : c.line);
    return lines;
}

// A pipe whose ends close with the object.
struct Pipe {
    // -1 marks an end that is closed, or a pipe that could not be made.
    int fds[2] = {-1, -1};
    Pipe() {
        // If pipe2 fails, both ends stay -1, and a later write to -1 fails, which makes Write
        // return at once.
        if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int ReadEnd() const { return fds[0]; }
    int WriteEnd() const { return fds[1]; }
    // A single write may take only part of the text, so the loop writes until everything is sent.
    // It gives up on an error or a zero-length write. The pipe blocks, so a write larger than the
    // pipe holds waits until someone reads.
    void Write(const std::string& text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Resetting to -1 lets the destructor call both close functions without closing a descriptor
    // twice. Closing the write end is what lets readers see end of input.
    void CloseRead() {
        if (fds[0] >= 0) ::close(fds[0]);
        fds[0] = -1;
    }
    void CloseWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
};

// Everything readable now from a descriptor whose writers are done.
std::string Drain(int fd) {
    // Reads until read returns 0 or fails. This blocks while any write end is still open, so
    // callers close theirs first.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

}  // namespace

// A test class whose private slots QtTest runs in declaration order, with init before each slot
// and cleanup after it.
class ProtocolTest : public QObject, public WindowFixture<> {
    Q_OBJECT

private slots:
    // The protocol globals are shared by every test, so each one starts from a reset state and
    // with no learned result.
    void init() {
        ResetWindowTest();
        ResetProtocolState();
        LearnResult = -1.0;
    }

    void cleanup() {
        CloseWindow();
        ResetProtocolState();
    }

    // Each line against the whole state: what it must change and that it
    // changes nothing else.
    void eachLineChangesWhatItsKeywordSays() {
        // The state is reset and rebuilt for every row, so one line's effects cannot leak into the
        // next. The sender lambda collects what the line would write, so output is compared
        // instead of being printed.
        for (const LineCase& c : LineCases) {
            ResetProtocolState();
            SetStartState(c.humanToMove);
            ReaderState expected = Capture();
            c.expect(expected);
            std::vector<std::string> output;
            const bool running =
                HandleProtocolLine(c.line, [&](const std::string& l) { output.push_back(l); });
            ReaderState actual = Capture();
            actual.output = output;
            actual.running = running;
            QVERIFY2(actual == expected,
                     qPrintable(QString("%1: got %2, wanted %3")
                                    .arg(c.name, QString::fromStdString(Describe(actual)),
                                         QString::fromStdString(Describe(expected)))));
        }
    }

    // A drawn result already judged keeps its value.
    void aReportedDrawDoesNotOverwriteAResult() {
        // A result already judged as a win must survive a later drawn result.
        LearnResult = 1.0;
        HandleProtocolLine("result 1/2-1/2", [](const std::string&) {});
        QCOMPARE(LearnResult, 1.0);
    }

    void aMoveAfterAPromotionCarriesNoPromotion() {
        const ProtocolSender none = [](const std::string&) {};
        // This first line leaves a promotion in UserMovePromotion. The assertions after the second
        // line prove that the second move clears it instead of inheriting it.
        HandleProtocolLine("usermove e7e8q", none);
        QCOMPARE(UserMovePromotion.load(), 5);
        // Clears the pending command left by the first move before the second move line is
        // handled.
        PendingCommand = 0;
        HandleProtocolLine("usermove e2e4", none);
        QCOMPARE(UserMovePromotion.load(), 0);
        QCOMPARE(UserMoveFrom.load(), int(E2));
        QCOMPARE(UserMoveTo.load(), int(E4));
    }

    // Input closing posts the same command as quit.
    void theEndOfInputActsAsQuit() {
        HandleEndOfInput();
        QCOMPARE(PendingCommand.load(), CMD_QUIT);
    }

    // RestAfter returns the text from the given index on, and an empty string when the line is no
    // longer than that index. For example, "ping 7" at 5 gives "7", while "ping " and "" give
    // nothing.
    void restAfterALineShorterThanItsKeyword() {
        QCOMPARE(RestAfter("ping", 5), std::string());
        QCOMPARE(RestAfter("ping ", 5), std::string());
        QCOMPARE(RestAfter("ping 7", 5), std::string("7"));
        QCOMPARE(RestAfter("", 9), std::string());
    }

    // Integers must be a full optional sign followed by digits that fit an int. That rejects
    // blanks, fractions, hexadecimal text and 2147483648, which is one past INT_MAX. Numbers
    // accept a single point with digits on either side, but no exponent, nan, inf or a value as
    // large as 1e21.
    void numbers() {
        struct {
            const char* text;
            bool ok;
            int value;
        } const ints[] = {{"0", true, 0},          {"-12", true, -12},  {"+7", true, 7},
                          {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
                          {"2147483648", false, 0}, {"99999999999999999999", false, 0},
                          {"", false, 0},           {"-", false, 0},     {" 5", false, 0},
                          {"5 ", false, 0},         {"1.5", false, 0},   {"0x10", false, 0}};
        for (const auto& c : ints) {
            // v starts at a value no row expects, so a parse that succeeds without storing would
            // be caught.
            int v = 12345;
            QCOMPARE(ParseProtocolInteger(c.text, &v), c.ok);
            if (c.ok) QCOMPARE(v, c.value);
        }
        struct {
            const char* text;
            bool ok;
            double value;
        } const numbers[] = {{"0.5", true, 0.5}, {".5", true, 0.5}, {"3.", true, 3}, {"-2.25", true, -2.25},
                             {"12", true, 12},   {".", false, 0},   {"1.2.3", false, 0}, {"1e3", false, 0},
                             {"", false, 0},     {"nan", false, 0}, {"inf", false, 0},
                             {"1000000000000000000000", false, 0}};
        for (const auto& c : numbers) {
            double v = 0;
            QVERIFY2(ParseProtocolNumber(c.text, &v) == c.ok, c.text);
            if (c.ok) QCOMPARE(v, c.value);
        }
    }

    // ------------------------------------------------------------ input

    // Lines up to the limit come whole, without their carriage returns; a
    // longer one comes as an empty line, also the last one.
    void linesUpToTheLimitWithoutCarriageReturns() {
        // After the first-word test takes "xboard", the rest of that line is empty, hence the
        // first wanted "". A carriage return before the newline is dropped. A line of exactly
        // PROTOCOL_LINE_LIMIT arrives whole, while one character more turns it into "". The last,
        // unterminated, doubly long text gives a final "".
        Pipe p;
        const std::string longest(PROTOCOL_LINE_LIMIT, 'x');
        const std::string beyond(PROTOCOL_LINE_LIMIT + 1, 'y');
        p.Write("xboard\nprotover 2\r\n" + longest + "\r\n" + beyond + "\nlast\n" + beyond + beyond);
        p.CloseWrite();
        ProtocolInput in(p.ReadEnd());
        QVERIFY(FirstWordSelectsProtocol(in));
        std::string line;
        const std::vector<std::string> wanted = {"", "protover 2", longest, "", "last", ""};
        for (const auto& want : wanted) {
            QCOMPARE(in.ReadLine(&line), ProtocolInput::Result::Line);
            QCOMPARE(line, want);
        }
        // The end is reported again and again, never the last line anew.
        QCOMPARE(in.ReadLine(&line), ProtocolInput::Result::End);
        QCOMPARE(in.ReadLine(&line), ProtocolInput::Result::End);
    }

    // Leading blanks and blank lines are skipped. A word that contains "xboard" selects protocol
    // mode, as "myxboard2" shows, but the match is case-sensitive and needs the letters together.
    // Whatever follows the word on its line, with its leading blank kept, is the next line read.
    // Input with no word is consumed completely, so the next read reports End.
    void theFirstWord() {
        struct {
            const char* input;
            bool protocol;
            const char* nextLine;
        } const cases[] = {{"xboard\nnew\n", true, ""},
                           {"  \t\n  xboard\n", true, ""},
                           {"myxboard2 new\n", true, " new"},
                           {"XBOARD\n", false, ""},
                           {"xboar d\n", false, " d"},
                           {"", false, nullptr},
                           {" \n\n", false, nullptr}};
        for (const auto& c : cases) {
            Pipe p;
            p.Write(c.input);
            p.CloseWrite();
            ProtocolInput in(p.ReadEnd());
            QVERIFY2(FirstWordSelectsProtocol(in) == c.protocol, c.input);
            std::string line;
            const auto r = in.ReadLine(&line);
            if (c.nextLine == nullptr) {
                QCOMPARE(r, ProtocolInput::Result::End);
            } else {
                QCOMPARE(r, ProtocolInput::Result::Line);
                QCOMPARE(line, std::string(c.nextLine));
            }
        }
    }

    // 80 'a' characters fill the word, so "xboard" is read as the start of the next line.
    void theFirstWordHoldsAtMostEightyCharacters() {
        Pipe p;
        p.Write(std::string(80, 'a') + "xboard\n");
        p.CloseWrite();
        ProtocolInput in(p.ReadEnd());
        QVERIFY(!FirstWordSelectsProtocol(in));  // "xboard" is past the word
        std::string line;
        QCOMPARE(in.ReadLine(&line), ProtocolInput::Result::Line);
        QCOMPARE(line, std::string("xboard"));
    }

    // Started from a terminal, the program must not wait for typing: the
    // first-word test reads nothing there, even what was typed ahead.
    void aTerminalIsNeverRead() {
        // A pseudo-terminal stands in for an interactive standard input. Writing to the master
        // side makes "xboard" already typed on the terminal side.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        QVERIFY(::write(master, "xboard\n", 7) == 7);
        const int saved = ::dup(STDIN_FILENO);
        ::dup2(terminal, STDIN_FILENO);
        const bool protocol = DetectProtocolMode();
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        ::close(terminal);
        ::close(master);
        QVERIFY(!protocol);
    }

    // The write end stays open and nothing is written, so ReadLine can only return through the
    // stop predicate. Another thread sets that predicate after 150 ms.
    void aWaitingReadCanBeStopped() {
        Pipe p;
        ProtocolInput in(p.ReadEnd());
        std::atomic<bool> stop{false};
        std::thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stop = true;
        });
        std::string line;
        QCOMPARE(in.ReadLine(&line, [&] { return stop.load(); }), ProtocolInput::Result::Stopped);
        t.join();
        // After being stopped, the same input still reads a line that arrives later.
        p.Write("ping 1\n");
        QCOMPARE(in.ReadLine(&line, [] { return false; }), ProtocolInput::Result::Line);
        QCOMPARE(line, std::string("ping 1"));
    }

    // ----------------------------------------------------------- output

    void linesAreWrittenLiterallyAndWhole() {
        // SetProtocolOutputFd returns the previous descriptor so it can be restored. The % signs
        // check that lines are written literally, and two threads writing 300 lines each check
        // that no line is interleaved with another.
        Pipe p;
        const int old = SetProtocolOutputFd(p.WriteEnd());
        const std::string a = "error : st %s%n%d " + std::string(100, 'a');
        const std::string b = "Illegal move: " + std::string(100, 'b');
        constexpr int N = 300;
        // Far more than a pipe holds: read while the writers write.
        std::string all;
        // The reader starts first because the writers would block once the pipe is full. It ends
        // only after the write end is closed below.
        std::thread reader([&] { all = Drain(p.ReadEnd()); });
        std::thread t1([&] {
            for (int i = 0; i < N; ++i) SendProtocolLine(a);
        });
        std::thread t2([&] {
            for (int i = 0; i < N; ++i) SendProtocolLine(b);
        });
        t1.join();
        t2.join();
        // The old descriptor is restored before the write end is closed, so nothing sends to a
        // closed descriptor.
        SetProtocolOutputFd(old);
        p.CloseWrite();
        reader.join();
        int as = 0, bs = 0;
        std::istringstream lines(all);
        // Every line read must equal one of the two sent lines exactly. A line made of pieces of
        // both fails the test.
        for (std::string l; std::getline(lines, l);) {
            if (l == a)
                ++as;
            else if (l == b)
                ++bs;
            else
                QFAIL(qPrintable("a mixed line: " + QString::fromStdString(l)));
        }
        QCOMPARE(as, N);
        QCOMPARE(bs, N);
        QVERIFY(!all.empty() && all.back() == '\n');
    }

    // With the read end closed, a write fails with EPIPE. SIGPIPE is ignored for the rest of the
    // process, so the failed write cannot kill the test; reaching the end of the slot is the
    // check.
    void aGonePeerDoesNotEndTheProgram() {
        Pipe p;
        p.CloseRead();
        std::signal(SIGPIPE, SIG_IGN);
        const int old = SetProtocolOutputFd(p.WriteEnd());
        SendProtocolLine("pong 1");  // EPIPE, and nothing else happens
        SetProtocolOutputFd(old);
    }

    void noBoxIsEverShownInProtocolMode() {
        // The protocol boxes show nothing and answer at once: Ok for an Ok box, No for yes/no, and
        // Cancel when cancel is offered.
        MessageBoxes* silent = ProtocolMessageBoxes();
        QCOMPARE(silent->Show(nullptr, "Illegal move!", "Morlaquin says:", BoxButtons::Ok), BoxAnswer::Ok);
        QCOMPARE(silent->Show(nullptr, "Save settings?", "", BoxButtons::YesNo), BoxAnswer::No);
        QCOMPARE(silent->Show(nullptr, "?", "", BoxButtons::YesNoCancel), BoxAnswer::Cancel);
    }

    // ----------------------------------------------------------- thread

    // The reader queues every line as it comes, whatever waits in the
    // mailbox; lines that came together are queued together; the end of
    // input is queued last and ends the reader.
    void theReaderQueuesEveryLineInOrder() {
        Pipe p;
        ProtocolInput in(p.ReadEnd());
        PendingCommand = CMD_HIDE_WINDOW;  // no command is carried out meanwhile
        const i64 before = SteadyClockMs();
        // Created with true and then resumed, while the other reader tests pass false and never
        // call Resume.
        xboard reader(true, &in);
        reader.Resume();
        p.Write("ping 1\nusermove e2e4\nping 2\n");
        QTRY_VERIFY_WITH_TIMEOUT(ProtocolCommandsWaiting(), HangMs);
        const auto first = TakeAll();
        QCOMPARE(LinesOf(first), (std::vector<std::string>{"ping 1", "usermove e2e4", "ping 2"}));
        // receivedMs is stamped on the steady clock when a line arrives, so it must fall between
        // the start of the test and now.
        for (const auto& c : first) QVERIFY(c.receivedMs >= before && c.receivedMs <= SteadyClockMs());

        p.Write("st x\n");
        // Closing the write end makes the reader queue the end-of-input marker after "st x" and
        // then finish.
        p.CloseWrite();
        QTRY_VERIFY_WITH_TIMEOUT(reader.isFinished(), HangMs);
        QCOMPARE(LinesOf(TakeAll()), (std::vector<std::string>{"st x", "<end>"}));
        QCOMPARE(PendingCommand.load(), CMD_HIDE_WINDOW);  // the reader posts nothing itself
    }

    // After quit the reader stops reading, so "ping 3" is never queued and no end-of-input marker
    // follows.
    void theReaderStopsAfterQuit() {
        Pipe p;
        ProtocolInput in(p.ReadEnd());
        xboard reader(false, &in);
        p.Write("ping 2\nquit\nping 3\n");
        QTRY_VERIFY_WITH_TIMEOUT(reader.isFinished(), HangMs);
        QCOMPARE(LinesOf(TakeAll()), (std::vector<std::string>{"ping 2", "quit"}));
    }

    // A reader waiting for input is stopped by its destruction: no input
    // ever comes, so a reader that waited for some would hang here.
    void aWaitingReaderIsStoppedByItsDestruction() {
        // The pipe's write end stays open, so the reader waits for input indefinitely. The reset
        // must end the thread anyway, or the test hangs.
        Pipe p;
        ProtocolInput in(p.ReadEnd());
        auto reader = std::make_unique<xboard>(false, &in);
        QVERIFY(reader->isRunning());
        reader.reset();
    }

    // What a waiting command does to a running search: a ponder search ends
    // for any, the engine's own search for a cancel or "?", and only a
    // cancel keeps the engine's move from being played.
    void whatAWaitingCommandDoesToASearch() {
        MakeWindow();
        // The rows show that keywords match by prefix: "forced" and "newt" act like force and new.
        // The end-of-input command, with endOfInput set, cancels like quit.
        ProtocolMode = true;
        struct {
            ProtocolCommand command;
            bool cancels;
            bool stops;
        } const cases[] = {{{"force"}, true, true},         {{"result 1-0"}, true, true},
                           {{"new"}, true, true},           {{"quit"}, true, true},
                           {{"", true}, true, true},        {{"?"}, false, true},
                           {{"easy"}, false, false},        {{"ping 3"}, false, false},
                           {{"time 100"}, false, false},    {{"usermove e2e4"}, false, false},
                           {{"forced"}, true, true},        {{"newt"}, true, true}};
        QVERIFY(!w->EngineMoveCancelled());
        for (const auto& c : cases) {
            const char* name = c.command.endOfInput ? "end of input" : c.command.line.c_str();
            for (const bool pondering : {false, true}) {
                ResetProtocolState();
                // "ping 1" is queued ahead of each command, so the command is found even when it
                // is not first in the queue.
                QueueProtocolCommands({ProtocolCommand{"ping 1"}, c.command});
                Pondering = pondering;
                StopSearch = false;
                // A ponder search stops whatever is queued, which is why the stop check is ORed
                // with pondering. The cancel does not depend on pondering.
                w->StopSearchForProtocol();
                QVERIFY2(StopSearch == (c.stops || pondering), name);
                QVERIFY2(w->EngineMoveCancelled() == c.cancels, name);
            }
        }
        // These globals are shared process-wide and are restored so that later tests start with no
        // search running.
        Pondering = false;
        StopSearch = false;
        ProtocolMode = false;
    }

    // "post" and "nopost" waiting while a search runs are carried out at
    // once, unless a line that ends the search stands before them (while
    // pondering, any other line does); every other line keeps its place.
    void thinkingSwitchesReachARunningSearch() {
        // In the third row, nopost and then postmortem run at once, leaving PostThinking true,
        // while ping and usermove stay queued. In the fourth row, post and nopost run, then "?"
        // ends the search, so it and the final post stay queued. When pondering, the first line
        // that is not a switch ends the search, so a switch behind it waits.
        MakeWindow();
        ProtocolMode = true;
        struct {
            std::vector<std::string> queued;
            bool pondering;
            bool postAfter;
            std::vector<std::string> left;
            bool stops;
        } const cases[] = {
            {{"nopost"}, false, false, {}, false},
            {{"nopost"}, true, false, {}, false},
            {{"ping 1", "nopost", "usermove e2e4", "postmortem"}, false, true, {"ping 1", "usermove e2e4"}, false},
            {{"post", "ping 2", "nopost", "?", "post"}, false, false, {"ping 2", "?", "post"}, true},
            {{"nopost", "force", "post"}, false, false, {"force", "post"}, true},
            {{"hard", "nopost"}, false, false, {"hard"}, false},
            {{"nopost", "ping 3", "post"}, true, false, {"ping 3", "post"}, true},
            {{"usermove e2e4", "nopost"}, true, true, {"usermove e2e4", "nopost"}, true},
        };
        for (const auto& c : cases) {
            std::string name;
            for (const auto& l : c.queued) name += l + "; ";
            name += c.pondering ? "pondering" : "searching";
            ResetProtocolState();
            std::vector<ProtocolCommand> queued;
            for (const auto& l : c.queued) queued.push_back({l});
            QueueProtocolCommands(queued);
            // PostThinking starts true so that a nopost carried out at once shows as false.
            PostThinking = true;
            Pondering = c.pondering;
            StopSearch = false;
            w->StopSearchForProtocol();
            QVERIFY2(PostThinking == c.postAfter, name.c_str());
            QVERIFY2(StopSearch == c.stops, name.c_str());
            QVERIFY2(LinesOf(TakeAll()) == c.left, name.c_str());
        }
        // No answer was produced during these calls, which shows that lines left queued were not
        // carried out.
        QVERIFY(w->protocol.empty());
        Pondering = false;
        StopSearch = false;
        ProtocolMode = false;
    }

    // A stop signal stops the search, cancels the engine's move and ends the
    // program at the next tick.
    void aStopSignal() {
        MakeWindow();
        // The timer is running beforehand so the test can see that the next tick stops it.
        w->Timer1->start();
        ProtocolMode = true;
        InstallStopSignals();
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            ResetProtocolState();
            StopSearch = false;
            // raise runs the handler before it returns, so its effects can be checked immediately.
            std::raise(sig);
            QVERIFY(StopSignalled());
            QVERIFY(StopSearch);
            QVERIFY(w->EngineMoveCancelled());
        }
        // Default handlers are restored so that later signals to the test process are not
        // swallowed.
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
        QueueProtocolCommands({{"ping 1"}});
        // After the signals, this tick stops Timer1 and leaves the queued ping unanswered.
        w->Timer1Timer();
        QVERIFY(!w->Timer1->isActive());
        QVERIFY(w->protocol.empty());  // nothing more is carried out
        ResetProtocolState();
        ProtocolMode = false;
    }

    // ----------------------------------------------------------- window

    // The protocol branch of the show handler: nothing of the window is
    // left to see, the sound is off, the reader starts, "feature done=1" is
    // written, and the commands wait until the first tick has hidden the
    // window. Every answer then comes from the GUI thread, in order.
    void theShowHandlerStartsProtocolMode() {
        Pipe in, out;
        ProtocolInput input(in.ReadEnd());
        const int old = SetProtocolOutputFd(out.WriteEnd());
        ProtocolMode = true;
        {
            // Made here: the reader's input outlives the window.
            TestWindow window;
            // The timer is stopped so that ticks happen only when the test calls Timer1Timer.
            window.Timer1->stop();
            window.ProtocolReaderInput = &input;
            window.FormShow();
            QVERIFY(!window.isVisible());
            QVERIFY(window.Panel3->isHidden());
            const auto menus = window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
            QVERIFY(!menus.isEmpty());
            for (QMenu* m : menus) QVERIFY2(!m->menuAction()->isVisible(), qPrintable(m->title()));
            QVERIFY(!SoundsOn);
            QVERIFY(window.MediaPlayer == nullptr);  // no audio output in protocol mode
            QCOMPARE(PendingCommand.load(), CMD_HIDE_WINDOW);
            QCOMPARE(window.protocol, std::vector<std::string>{"feature done=1"});

            in.Write("ping 4\nst x\nping 5\n");
            // The lines are queued but still unanswered, because the first tick has not yet hidden
            // the window.
            QTRY_VERIFY_WITH_TIMEOUT(ProtocolCommandsWaiting(), HangMs);
            QCOMPARE(window.protocol.size(), std::size_t{1});
            // The first tick only handles CMD_HIDE_WINDOW and clears the pending command. The
            // queued lines wait for the second tick.
            window.Timer1Timer();  // hides the window; the commands may follow
            QCOMPARE(PendingCommand.load(), 0);
            QCOMPARE(window.protocol.size(), std::size_t{1});
            window.Timer1Timer();
            QCOMPARE(window.protocol, (std::vector<std::string>{"feature done=1", "pong 4", "error : st x", "pong 5"}));
        }  // the reader ends with the window
        ProtocolMode = false;
        // The output descriptor is restored and the write end closed so that Drain returns. Its
        // result being empty shows that every answer went through the window, not the reader.
        SetProtocolOutputFd(old);
        out.CloseWrite();
        QCOMPARE(Drain(out.ReadEnd()), std::string());  // the reader writes nothing itself
    }

    // What the reader receives wakes the game loop: the window is hidden and
    // each ping answered as soon as the GUI thread processes events, with no
    // beat of Timer1.
    void receivedLinesAreCarriedOutAtOnce() {
        Pipe in;
        ProtocolInput input(in.ReadEnd());
        ProtocolMode = true;
        {
            TestWindow window;
            int beats = 0;
            connect(window.Timer1, &QTimer::timeout, &window, [&] { ++beats; });
            // A day-long interval keeps the timer active but never firing. beats counts its
            // timeouts, and a count of zero proves that the answers came from the wake-up alone.
            window.Timer1->start(24 * 3600 * 1000);  // running, but its first beat comes long after the test
            window.ProtocolReaderInput = &input;
            window.FormShow();
            in.Write("ping 1\n");
            // QTRY processes events while waiting, which is what lets the GUI thread run the woken
            // game loop.
            QTRY_COMPARE_WITH_TIMEOUT(window.protocol, (std::vector<std::string>{"feature done=1", "pong 1"}), HangMs);
            QCOMPARE(PendingCommand.load(), 0);
            in.Write("st x\nping 2\n");
            QTRY_COMPARE_WITH_TIMEOUT(window.protocol.size(), std::size_t{4}, HangMs);
            QCOMPARE(window.protocol[2], std::string("error : st x"));
            QCOMPARE(window.protocol[3], std::string("pong 2"));
            QCOMPARE(beats, 0);
        }
        ProtocolMode = false;
    }

    // "st" reaches the seconds box and the budget as it is carried out.
    void stSetsTheSecondsPerMove() {
        MakeWindow();
        ProtocolMode = true;
        // The ping queued after st must be answered in the same tick, after the seconds are
        // applied.
        QueueProtocolCommands({{"st 7"}, {"ping 1"}});
        w->Timer1Timer();
        QVERIFY(frmLevels != nullptr);
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("7"));
        // 7 seconds per move become a target of 7000 ms.
        QCOMPARE(TargetTimeMs, 7000.0);
        QCOMPARE(w->protocol, std::vector<std::string>{"pong 1"});
        ProtocolMode = false;
    }

    // The engine's move counts its time from when the reader received the
    // command that asked for it.
    void theMoveCountsFromTheCommandsArrival() {
        MakeWindow();
        ProtocolMode = true;
        i64 start = 0;
        // The hook records the move's start tick. Setting HumanToMove stops the engine from being
        // asked to move again.
        w->duringComputerMove = [&] {
            start = w->MoveRequestTick();
            HumanToMove = true;
        };
        // The go command is stamped as received 300 ms ago, so the move's start should fall at
        // least 300 ms before now.
        QueueProtocolCommands({{"go", false, SteadyClockMs() - 300}});
        w->Timer1Timer();
        QCOMPARE(w->calls, std::vector<std::string>{"ComputerMove"});
        // 300 ms and the moments the test took since (a minute at most).
        QVERIFY2(start <= w->now - 300 && start > w->now - 60300, qPrintable(QString::number(w->now - start)));
        // The request tick is moved to now after being read, so a second read does not reuse the
        // command's time.
        QCOMPARE(w->MoveRequestTick(), w->now);  // once only
        ProtocolMode = false;
    }

    // "time" is the clock of the side the engine plays when it next moves:
    // white after "go", black after the peer's first move.
    void protocolTimesBelongToTheSideTheEngineMovesFor() {
        for (const bool engineWhite : {true, false}) {
            // Each side starts from a freshly reset window and globals, so the first run leaves
            // nothing behind.
            ResetForWindowTest(&boxes);
            MakeWindow();
            TimeControlType = TIME_BLITZ;
            BlitzMinutes = 5;
            BlitzBonus = 0;
            w->MoveStartTick = w->now;
            double white = 0, black = 0;
            w->duringComputerMove = [&] {
                white = w->WhiteLeftMs;
                black = w->BlackLeftMs;
            };
            const ProtocolSender none = [](const std::string&) {};
            // Centiseconds become milliseconds: 20000 for the engine and 15000 for the opponent,
            // which are expected as 200000 and 150000.
            HandleProtocolLine("time 20000", none);
            HandleProtocolLine("otim 15000", none);
            if (engineWhite) {
                HandleProtocolLine("go", none);
            } else {
                HandleProtocolLine("usermove e2e4", none);
            }
            // Up to four ticks are allowed for the engine's move; the loop stops as soon as
            // ComputerMove has been called.
            for (int i = 0; i < 4 && (w->calls.empty() || w->calls.back() != "ComputerMove"); ++i) w->Timer1Timer();
            QVERIFY(!w->calls.empty());
            QCOMPARE(w->calls.back(), std::string("ComputerMove"));
            QCOMPARE(engineWhite ? white : black, 200000.0);
            QCOMPARE(engineWhite ? black : white, 150000.0);
        }
    }

};

// QTEST_MAIN supplies main, which makes the application and runs the slots. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ProtocolTest)
#include "test_protocol.moc"

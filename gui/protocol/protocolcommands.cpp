/*
 * Turns each received protocol line into changes of the shared game flags and pending commands.
 * HandleProtocolLine looks the line up in the Keywords table by prefix, and a match runs its
 * action on a Context that holds the line, the matched entry and the sender. A line that matches
 * no keyword is tried as a move. The integer and number parsers write their output only on
 * success, so a bad argument only earns an "error" reply. The same table also answers, for a line
 * still waiting in the queue, whether it interrupts a search, is "quit", or only switches the
 * thinking lines.
 */
#include "protocolcommands.h"

#include <atomic>
#include <climits>
#include <cmath>

#include "globals.h"
#include "guiglobals.h"
#include "movetext.h"

// ------------------------------------------------------------ the slots

void SetPendingPositionText(const std::string& text) { PendingPositionText = text; }

// Moving leaves the member valid but in an unspecified state, so the clear below is what makes the
// slot empty for the next taker.
std::string TakePendingPositionText() {
    std::string text = std::move(PendingPositionText);
    PendingPositionText.clear();
    return text;
}

int ProtocolSecondsPerMove = 0;
bool ProtocolSecondsPending = false;

// ---------------------------------------------------------------- parsers

std::string RestAfter(std::string_view line, std::size_t n) {
    // When n is at or past the size the result is empty, instead of letting substr throw on n
    // greater than the size.
    return n < line.size() ? std::string(line.substr(n)) : std::string();
}

bool ParseProtocolInteger(std::string_view text, int* out) {
    std::size_t i = 0;
    bool negative = false;
    // At most one sign is taken. A lone sign leaves nothing to read and fails on the next line, as
    // does empty text.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" survives the loop; the sign is applied
        // afterwards, and the range check then rejects "+2147483648". Checking at each digit also
        // keeps long digit strings from overflowing long long.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int>(value);
    return true;
}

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
        // Only the first point counts as the decimal point. A second one falls through to the
        // digit check and fails, so "1.2.3" is rejected.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digits = true;
        // Each fraction digit is scaled a tenth further: "12.5" gives 12, then adds 5 at scale
        // 0.1, for 12.5.
        if (point) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
        if (value > LIMIT) return false;
    }
    // A sign or a point alone, or empty text, has no digits and fails.
    if (!digits) return false;
    *out = negative ? -value : value;
    return true;
}

bool ParseLevel(std::string_view arguments, ProtocolLevel* level) {
    *level = ProtocolLevel{};
    const std::string rest(arguments);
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
    // With no colon, substr(0, npos) is the whole of BASE.
    if (!ParseProtocolInteger(base.substr(0, colon), &minutes)) return false;
    if (colon != std::string::npos) {
        const std::string s = base.substr(colon + 1);
        // The digit test rejects a sign after the colon, which ParseProtocolInteger alone would
        // take, so "5:-3" fails.
        if (s.empty() || s[0] < '0' || s[0] > '9' || !ParseProtocolInteger(s, &seconds)) return false;
    }
    level->moves = moves;
    // Worked: "40 5:30 0" gives 40 moves, 5 + 30/60 = 5.5 minutes and no increment.
    level->minutes = minutes + seconds / 60.0;
    // Rounds to the millisecond: 2.0004 s becomes round(2000.4)/1000 = 2.0.
    level->increment = std::round(increment * 1000) / 1000;
    return true;
}

MoveLineKind ParseMoveLine(std::string_view line, ProtocolMove* move) {
    constexpr std::string_view USERMOVE = "usermove";
    std::string_view text;
    // The keyword, a blank and at least the two squares.
    if (line.starts_with(USERMOVE) && line.size() >= USERMOVE.size() + 1 + 4) {
        // Skips the keyword and the single character that follows it.
        text = line.substr(USERMOVE.size() + 1);
    } else if ((line.size() == 4 || line.size() == 5) &&
               ((line[0] >= 'a' && line[0] <= 'h') || (line[0] >= 'A' && line[0] <= 'H')) && line[1] >= '1' &&
               line[1] <= '8') {
        text = line;
    } else {
        return MoveLineKind::NotAMove;
    }
    CoordinateMove parsed;
    // ParseCoordinateText decides between Unreadable and Readable, and move is written only for
    // Readable.
    if (!ParseCoordinateText(text, &parsed)) return MoveLineKind::Unreadable;
    move->from = parsed.from;
    move->to = parsed.to;
    move->promotion = parsed.promotion;
    return MoveLineKind::Readable;
}

// ---------------------------------------------------------- the commands

namespace {

struct Keyword;

// Per-line state handed to an action. running becomes HandleProtocolLine's result, so only an
// action that clears it ends the line loop.
struct Context {
    const std::string& line;
    const Keyword& keyword;
    const ProtocolSender& send;
    bool running = true;

    // The argument: the line after the keyword and its one blank.
    std::string Rest() const;
};

// IsQuitLine recognises this entry by comparing the action pointer with Quit.
void Quit(Context& c) {
    c.running = false;
    PendingCommand = CMD_QUIT;
}

void St(Context& c) {
    TimeControlType = TIME_PER_MOVE;
    int seconds = 0;
    if (!ParseProtocolInteger(c.Rest(), &seconds)) {
        c.send("error : " + c.line);
        return;
    }
    ProtocolSecondsPerMove = seconds;
    ProtocolSecondsPending = true;
}

void Level(Context& c) {
    ProtocolLevel level;
    if (!ParseLevel(c.Rest(), &level)) {
        c.send("error : " + c.line);
        return;
    }
    // A nonzero move count selects tournament control, which uses no increment; zero moves selects
    // blitz with the increment as its bonus. Worked: "level 0 2 12" gives blitz, 2 minutes, 12 s
    // bonus.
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
    if (!ParseProtocolNumber(c.Rest(), &centiseconds)) {
        c.send("error : " + c.line);
        return;
    }
    // Centiseconds times ten gives milliseconds, truncated: "12345" gives 123450, and "1.27" gives
    // 12.
    slot = std::trunc(centiseconds * 10);
}

void Ignore(Context&) {}

// These are named functions rather than lambdas, so that IsThinkingSwitchLine can tell the two
// entries apart by their pointers.
void PostOn(Context&) { PostThinking = true; }
void PostOff(Context&) { PostThinking = false; }

// One table entry: the prefix that selects it, its action, and what the line does to a search
// while it waits in the queue.
struct Keyword {
    std::string_view word;
    void (*act)(Context&);
    ProtocolInterrupt interrupt = ProtocolInterrupt::None;
};

// Drops the keyword and one more character, so "st 30" leaves "30".
std::string Context::Rest() const { return RestAfter(line, keyword.word.size() + 1); }

// Matched in this order; a keyword matches every line that begins with it.
// Each is carried out when no search runs: while one runs, a waiting cancel
// or "?" stops it, and any waiting command ends a ponder search; only "post"
// and "nopost" are carried out during the search.
const Keyword Keywords[] = {
    {"hard", [](Context&) { PonderEnabled = true; }},
    {"easy", [](Context&) { PonderEnabled = false; }},
    {"post", PostOn},
    {"nopost", PostOff},
    {"?", Ignore, ProtocolInterrupt::MoveNow},
    {"new",
     [](Context&) {
         HumanVsHuman = false;
         PendingCommand = CMD_NEW_GAME;
     },
     ProtocolInterrupt::Cancel},
    {"setboard",
     [](Context& c) {
         SetPendingPositionText(c.Rest());
         PendingCommand = CMD_LOAD_POSITION;
     }},
    {"result",
     [](Context& c) {
         // A draw is recorded as 0.5 only when no result is set yet; any other result leaves
         // LearnResult alone.
         if (c.line.find("1/2-1/2") != std::string::npos && LearnResult == LEARN_NO_RESULT) LearnResult = 0.5;
         HumanVsHuman = true;
     },
     ProtocolInterrupt::Cancel},
    {"go",
     [](Context&) {
         HumanVsHuman = false;
         HumanToMove = false;
     }},
    {"remove",
     [](Context&) {
         // Acts only while the human is to move; otherwise the line has no effect.
         if (HumanToMove) PendingCommand = CMD_UNDO_TWO;
     }},
    {"undo",
     [](Context&) {
         if (HumanToMove) PendingCommand = CMD_UNDO;
     }},
    {"quit", Quit, ProtocolInterrupt::Cancel},
    {"force",
     [](Context&) {
         InfiniteSearch = false;
         HumanVsHuman = true;
         AutoPlay = false;
     },
     ProtocolInterrupt::Cancel},
    {"st", St},
    {"level", Level},
    // Everything before it has been carried out.
    {"ping", [](Context& c) { c.send("pong " + c.Rest()); }},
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

// Linear scan where the first prefix match wins. So "quitting" also counts as "quit", while "sd"
// without a blank matches nothing and goes on to move parsing.
const Keyword* MatchKeyword(const std::string& line) {
    for (const Keyword& k : Keywords)
        if (line.starts_with(k.word)) return &k;
    return nullptr;
}

}  // namespace

// A keyword line returns running, which is false only after "quit"; move lines and unmatched lines
// always return true.
bool HandleProtocolLine(const std::string& line, const ProtocolSender& send) {
    if (const Keyword* k = MatchKeyword(line)) {
        Context c{line, *k, send};
        k->act(c);
        return c.running;
    }
    ProtocolMove move;
    switch (ParseMoveLine(line, &move)) {
        case MoveLineKind::Readable:
            // The squares go into the user-move slots before CMD_USER_MOVE is posted.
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

void HandleEndOfInput() { PendingCommand = CMD_QUIT; }

// A line that matches no keyword, a move included, never interrupts a search.
ProtocolInterrupt InterruptOfLine(const std::string& line) {
    const Keyword* k = MatchKeyword(line);
    return k ? k->interrupt : ProtocolInterrupt::None;
}

bool IsQuitLine(const std::string& line) {
    const Keyword* k = MatchKeyword(line);
    return k && k->act == Quit;
}

bool IsThinkingSwitchLine(const std::string& line) {
    const Keyword* k = MatchKeyword(line);
    return k && (k->act == PostOn || k->act == PostOff);
}

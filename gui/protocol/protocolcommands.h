// Protocol mode, the commands: the keyword table, what each received line
// does, the parsers of the commands' arguments and the slots the commands
// fill for the window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocoloutput.h"

// ------------------------------------------------------------ the slots

// The FEN text of the last "setboard" (PendingPositionText). The position
// loader takes it (and so empties the slot). In protocol mode an empty text
// must not make the loader open its file dialog.
void SetPendingPositionText(const std::string& text);
std::string TakePendingPositionText();

// "st": the seconds per move, for the GUI thread to put into the time-control
// dialog's seconds field and TargetTimeMs.
extern int ProtocolSecondsPerMove;
extern bool ProtocolSecondsPending;

// ---------------------------------------------------------------- parsers

// The line without its first n characters; empty when it is shorter.
std::string RestAfter(std::string_view line, std::size_t n);

// A whole decimal number with an optional sign and nothing else.
bool ParseProtocolInteger(std::string_view text, int* out);

// A decimal number with an optional sign and fraction, nothing else.
bool ParseProtocolNumber(std::string_view text, double* out);

// The arguments "MPS BASE INC" of "level". BASE is whole minutes or
// minutes:seconds; INC is seconds, with a fraction kept to the millisecond.
struct ProtocolLevel {
    int moves = 0;
    double minutes = 0;
    double increment = 0;
};
bool ParseLevel(std::string_view arguments, ProtocolLevel* level);

// A move line: "usermove" plus squares, or a bare move of 4 or 5 characters.
enum class MoveLineKind { NotAMove, Unreadable, Readable };
struct ProtocolMove {
    int from = 0;
    int to = 0;
    int promotion = 0;  // 0 none, 2 knight, 3 bishop, 4 rook, 5 queen
};
MoveLineKind ParseMoveLine(std::string_view line, ProtocolMove* move);

// ---------------------------------------------------------- the commands

// Carries out one received line on the GUI thread (keyword table in its
// order, else a move, else nothing): flags set, a command posted, answers
// sent. False for "quit": no later line is carried out.
bool HandleProtocolLine(const std::string& line, const ProtocolSender& send);

// The end of standard input acts as "quit".
void HandleEndOfInput();

// What a line waiting in the queue does to the engine's search under way.
enum class ProtocolInterrupt { None, MoveNow, Cancel };
ProtocolInterrupt InterruptOfLine(const std::string& line);

// The line is "quit": nothing after it is carried out.
bool IsQuitLine(const std::string& line);

// The line is "post" or "nopost": it only switches the thinking lines on or
// off, and so may be carried out while a search runs.
bool IsThinkingSwitchLine(const std::string& line);

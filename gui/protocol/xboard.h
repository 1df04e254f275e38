// Protocol mode, the receiving side: the first-word test, standard input
// read line by line, the queue of received commands, the stop signals and
// the reader thread `xboard` itself. The output is in protocoloutput.h, the
// keyword table and its parsers in protocolcommands.h.
//
// The reader thread only reads: it appends every line to the command queue,
// in order, and the GUI thread carries the commands out one after the other,
// each on the state the ones before it left. The reader never touches a
// widget, a game flag or the output.
#pragma once

#include <QThread>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "types.h"

// ---------------------------------------------------------------- input

// The longest protocol line kept; far beyond any real command.
constexpr std::size_t PROTOCOL_LINE_LIMIT = 8192;

// Buffered reading of a file descriptor: the first word at start-up, then
// whole lines. Used by one thread at a time.
class ProtocolInput {
public:
    explicit ProtocolInput(int fd) : Fd(fd) {}
    ProtocolInput(const ProtocolInput&) = delete;
    ProtocolInput& operator=(const ProtocolInput&) = delete;

    // One word of at most 80 characters, leading white space skipped; the
    // character after it stays unread. Empty when the input ends first.
    std::string ReadWord();

    enum class Result { Line, End, Stopped };
    // The next line without its line feed and without a trailing carriage
    // return. A last line without a line feed still counts. A line longer
    // than PROTOCOL_LINE_LIMIT comes as an empty line, and only the limit's
    // worth of it is ever held.
    // End once no further line can be read (end of input or a read error);
    // Stopped when stop() turned true while waiting for input (stop is asked
    // at least every 100 ms; an empty stop waits for good).
    Result ReadLine(std::string* line, const std::function<bool()>& stop = {});

    // A whole line has been read ahead: the next ReadLine returns it at once.
    bool HasBufferedLine() const;

private:
    // Reads more into Buffer; false at end of input or when stopped.
    bool Fill(const std::function<bool()>& stop, bool* stopped);

    int Fd;
    std::string Buffer;
    std::size_t Start = 0;    // first unread character
    std::size_t Scanned = 0;  // Buffer[Start, Scanned) holds no line feed
    bool AtEnd = false;
    bool Discarding = false;  // within an overlong line
};

// The process's standard input.
ProtocolInput& StandardInput();

// True when the input's first word contains "xboard" (case-sensitive).
bool FirstWordSelectsProtocol(ProtocolInput& input);

// The start-up test: false at once when standard input is a terminal (a
// start from a terminal must not wait for typing); otherwise the first word
// of standard input decides, and no input at all means window mode.
bool DetectProtocolMode();

// ------------------------------------------------------ the command queue

// A received line, or the end of the input.
struct ProtocolCommand {
    std::string line;
    bool endOfInput = false;
    i64 receivedMs = 0;  // SteadyClockMs() when the reader received it
};

// The commands received and not yet carried out, oldest first. The reader
// appends (a batch at once, so lines that came together are seen together);
// the GUI thread takes them in order. Safe from any thread.
void QueueProtocolCommands(std::vector<ProtocolCommand> commands);
bool TakeProtocolCommand(ProtocolCommand* command);
bool ProtocolCommandsWaiting();

// A waiting command ends the engine's move under way without playing it
// ("force", "result", "new", "quit", the end of input).
bool EngineMoveCancelWaiting();
// A waiting command must end the engine's search now: a cancel, or "?" (the
// engine plays its best move so far).
bool SearchInterruptWaiting();

// Takes the waiting "post" and "nopost" lines out of the queue, oldest
// first: those before every line that ends the running search (while
// pondering, any other line ends it). The other lines keep their order.
std::vector<std::string> TakeThinkingSwitches(bool pondering);

// SIGTERM, SIGINT and SIGHUP: the running search is stopped and the program
// ends at the next tick of the game loop, with status 0. The handler only
// raises flags, so a learning-book record being written is finished first.
void InstallStopSignals();
bool StopSignalled();

// How long the program may take to end after a stop signal.
constexpr int STOP_DEADLINE_MS = 500;
// From now on a stop signal also ends the program STOP_DEADLINE_MS later
// with status 0, whatever it is doing then (a start-up or a read that holds
// up the game loop): files are written whole or not at all, so nothing is
// lost by it.
void EndByDeadlineAfterStopSignal();

// Start-up values of the protocol state: the queue and the commands' slots
// emptied, no stop signal.
void ResetProtocolState();

// ------------------------------------------------------------- the thread

// The reader: queues every line it reads, as it reads it, and then calls
// wake (on its own thread). Ends after "quit" or the end of input (queued as
// a command of its own), or when asked to stop.
class xboard : public QThread {
public:
    explicit xboard(bool CreateSuspended, ProtocolInput* input = &StandardInput(),
                    std::function<void()> wake = {});
    // Asks the loop to stop and waits for it.
    ~xboard() override;

    void Resume() { start(); }

protected:
    void run() override { Execute(); }
    void Execute();

private:
    ProtocolInput* Input;
    std::function<void()> Wake;
};

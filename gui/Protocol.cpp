// The main window in protocol mode: its start, the received commands carried
// out in order, what waiting commands do to a running search, and the peer's
// clock values.
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "ChessGUI.h"
#include "dialogs/LEVELS.h"
#include "globals.h"
#include "guiglobals.h"
#include "host.h"
#include "protocol/protocolcommands.h"
#include "protocol/xboard.h"
#include "rootsearch.h"
#include "search.h"

// Protocol mode is set up before the settings are read, and ReadSettings acts only on its first
// call.
void TfrmWinRovik::FormShow() {
    if (ProtocolMode) StartProtocolMode();
    ReadSettings();
}

void TfrmWinRovik::StartProtocolMode() {
    setWindowState(windowState() | Qt::WindowMinimized);
    PendingCommand = CMD_HIDE_WINDOW;  // the first tick hides the window; commands wait for it
    SoundsOn = false;
    Panel3->hide();
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        menu->menuAction()->setVisible(false);
    // The reader takes ProtocolReaderInput when one is given, else standard input; its callback
    // wakes the game loop, and it reads only after Resume.
    Reader = std::make_unique<xboard>(true, ProtocolReaderInput ? ProtocolReaderInput : &StandardInput(),
                                      [this] { WakeGameLoop(); });
    Reader->Resume();
    SendProtocolLine("feature done=1");
}

bool TfrmWinRovik::CarryOutProtocolCommands() {
    const ProtocolSender send = [this](const std::string& line) { SendProtocolLine(line); };
    ProtocolCommand command;
    // Commands are taken one at a time, only while no command is posted, the human is to move and
    // autoplay is off; the result is true as soon as a handler returns false, and false when the
    // loop stops otherwise.
    while (PendingCommand == 0 && HumanToMove && !AutoPlay && TakeProtocolCommand(&command)) {
        CommandReceivedMs = command.receivedMs;
        bool more = false;
        if (command.endOfInput)
            HandleEndOfInput();
        else
            more = HandleProtocolLine(command.line, send);
        // After each command, a pending seconds-per-move value and any posted command take effect
        // before the next command is taken.
        TakeProtocolSettings();
        RunPostedCommand();
        if (!more) return true;
    }
    return false;
}

void TfrmWinRovik::CarryOutThinkingSwitches() {
    const ProtocolSender send = [this](const std::string& line) { SendProtocolLine(line); };
    for (const std::string& line : TakeThinkingSwitches(Pondering)) HandleProtocolLine(line, send);
}

void TfrmWinRovik::StopSearchForProtocol() {
    if (!ProtocolMode) return;
    CarryOutThinkingSwitches();
    // While pondering, any waiting command stops the search; otherwise only what
    // SearchInterruptWaiting reports does.
    if (StopSignalled() || (Pondering ? ProtocolCommandsWaiting() : SearchInterruptWaiting())) StopSearch = true;
}

bool TfrmWinRovik::EngineMoveCancelled() const { return ProtocolMode && (StopSignalled() || EngineMoveCancelWaiting()); }

// Backdates the move's start by the time since its command arrived: a command 120 ms old gives now
// minus 120, and a negative age counts as 0. Clearing the arrival means only one move is
// backdated.
i64 TfrmWinRovik::MoveRequestTick() {
    const i64 now = TickMs();
    if (!ProtocolMode || CommandReceivedMs == 0) return now;
    const i64 age = std::max<i64>(0, SteadyClockMs() - CommandReceivedMs);
    CommandReceivedMs = 0;
    return now - age;
}

void TfrmWinRovik::TakeProtocolSettings() {
    if (ProtocolSecondsPending) {
        ProtocolSecondsPending = false;
        LevelsDialog(this)->cboxSecs1->setEditText(QString::number(ProtocolSecondsPerMove));
        TargetTimeMs = ProtocolSecondsPerMove * 1000.0;
    }
}

// Each held time becomes that side's time left, and its used time takes the difference: left
// 60000, used 10000 and held 55000 give used 15000 and left 55000. The held times are then
// cleared, so each applies once.
void TfrmWinRovik::ApplyProtocolTimes() {
    if (XboardTimeMs == 0.0 && XboardOtimMs == 0.0 && HeldEngineTimeMs == 0.0 && HeldOpponentTimeMs == 0.0)
        return;
    UpdateClocks();  // charges the running time and takes over what is still pending
    const bool engineBlack = GameBoard.Pos.SideToMove == BLACK;
    auto set = [this](bool black, double ms) {
        double& used = black ? BlackUsedMs : WhiteUsedMs;
        double& left = black ? BlackLeftMs : WhiteLeftMs;
        used = left - ms + used;
        left = ms;
    };
    if (HeldEngineTimeMs != 0.0) set(engineBlack, HeldEngineTimeMs);
    if (HeldOpponentTimeMs != 0.0) set(!engineBlack, HeldOpponentTimeMs);
    HeldEngineTimeMs = HeldOpponentTimeMs = 0.0;
    ShowClocks(BlackLeftMs, WhiteLeftMs);
}

// The computer's move as the window runs it: the game commands frozen, the
// time budget from the time control and the clocks, the two books, the
// engine's deepening, the announcements, the last-move window and the move
// played or resigned; and the ponder search on the opponent's time.
#include "ComputerMove.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "ChessGUI.h"
#include "book.h"
#include "dialogs/LEVELS.h"
#include "dialogs/Personality.h"
#include "globals.h"
#include "guiglobals.h"
#include "hash.h"
#include "messageboxes.h"
#include "movedriver.h"
#include "ordering.h"
#include "rootsearch.h"
#include "startbook.h"
#include "timemanager.h"

// ------------------------------------------------------- last-move texts

QString LastScoreText(int score) { return score == 0 ? "0" : QString::fromStdString(ScoreLabelText(score)); }

// Whole numbers in English grouping, so 1234567.4 nodes shows as "1,234,567" whatever the user's
// locale.
QString NodeCountText(double value) { return QLocale(QLocale::English).toString(value, 'f', 0); }

// ------------------------------------------------------------- helpers

namespace {

// The computer rewrites the record's slot of the game position before it
// thinks only below this ply; the record itself holds HISTORY_SIZE plies.
constexpr int RECORD_REFRESH_PLIES = 400;
// Stops the build if the refresh limit passes the record's size, so the guarded write to
// PositionHistory below stays inside the record.
static_assert(RECORD_REFRESH_PLIES <= HISTORY_SIZE);

// The name of the personality in use.
QString PersonalityName() { return frmPersonality ? frmPersonality->cboxName->currentText() : BUILT_IN_PERSONALITY; }

// The game commands that must wait while the computer thinks.
void EnableGameItems(TfrmWinRovik& window, bool enabled) {
    QList<QAction*> items = {window.NewGame1, window.OpenGame1};
    // Saving a game is offered only when no position was set up; a loaded position keeps both save
    // commands disabled, even after the search.
    if (!PositionSetUp) items << window.SaveGame1 << window.SaveGameas1;
    items << window.btnLoadFEN << window.btnPasteClipboard << window.GotoStartofGame1 << window.GoToEndofGame1
          << window.SavePosition1;
    // The list is rebuilt on each call, so PositionSetUp at the time of the call decides whether
    // the save commands are touched.
    for (QAction* item : items) item->setEnabled(enabled);
}

}  // namespace

// ------------------------------------------------------------ the driver

void TfrmWinRovik::ComputerMove() {
    // Nothing would be played: the protocol's force mode or a cancel that
    // waits behind this move's command.
    if ((ProtocolMode && HumanVsHuman) || EngineMoveCancelled()) {
        // Both stop flags are cleared so the next search starts uninterrupted, and the move goes
        // back to the human.
        StopSearch = false;
        SearchUninterruptible = false;
        HumanToMove = true;
        return;
    }
    // The request tick is the start of this move's time: it feeds BeginEngineMove and, on the
    // first ply, the game clock too.
    const i64 start = MoveRequestTick();
    const Position& game = GameBoard.Pos;
    const int side = game.SideToMove;
    // Timer1 stays off while the engine thinks and is switched back on in the finishing steps.
    SetTimerEnabled(Timer1, false);
    EngineIsBlack = side;
    HumanToMove = false;
    EnableGameItems(*this, false);
    if (CurrentPly == 0) {
        MoveStartTick = start;
        SetTimerEnabled(tmrClock, true);
    }
    lblStatus->setText(STATUS_THINKING);
    // Below the limit, the record's slot for this ply is refreshed with the position the engine is
    // about to search.
    if (CurrentPly < RECORD_REFRESH_PLIES) PositionHistory[CurrentPly] = game;

    // Time budget.
    const int type = TimeControlType;
    MoveBudgetInputs budget;
    budget.timeControlType = type;
    bool secondsValid = false;
    int seconds = 0;
    if (type == TIME_PER_MOVE) {
        // Only a per-move time control reads seconds from the levels dialog; otherwise
        // secondsValid stays false and the hard limit gets zero seconds.
        secondsValid = LevelsDialog(this)->SecondsPerMove(&seconds);
        budget.secondsValid = secondsValid;
        budget.secondsPerMove = seconds;
    }
    budget.blitzMinutes = BlitzMinutes;
    budget.blitzBonus = BlitzBonus;
    budget.tournamentMoves = TournamentMoves;
    budget.tournamentMinutes = TournamentMinutes;
    budget.tournamentRest = TournamentRest;
    {
        int white = 0, black = 0;
        // Moves are counted from ClockStartPly, and only the side to move's count feeds the
        // budget.
        MovesPerSide(CurrentPly, ClockStartPly, &white, &black);
        budget.ownMoves = side == WHITE ? white : black;
    }
    budget.usedMs = side == WHITE ? WhiteUsedMs : BlackUsedMs;
    // For time controls that run on clocks, the clocks are brought up to date before this side's
    // remaining time is read.
    if (RunsOnClocks(type)) UpdateClocks();
    budget.leftMs = side == WHITE ? WhiteLeftMs : BlackLeftMs;
    budget.speedPercent = SpeedPercent;
    budget.previousBudgetMs = TargetTimeMs;
    Deepening search = BeginEngineMove(start, type, MoveBudgetMs(budget),
                                       MoveHardLimitMs(ProtocolMode, type, secondsValid, seconds, budget.leftMs));

    // Books, then a single legal reply, else the search.
    bool answered = false;
    // Books are tried only early in a game that was not set up from a position; the general book
    // is asked only when the start book gives no move (zero).
    if (UseBook && CurrentPly < BOOK_HORIZON_PLIES && !PositionSetUp) {
        Move b = StartBook ? StartBook->Probe(KeyLo(game.Key), KeyHi(game.Key)) : 0;
        if (b == 0 && Book) b = Book->FindMove(game);
        if (b != 0) {
            lblScore->setText("IN BOOK");
            lblBestMove->setText(" ");
            lblCurrentMove->setText(" ");
            lblDepth->setText(" ");
            answered = AnswerFromBook(&search, b);
        }
    }
    // A book move that AnswerFromBook does not accept falls through to the single-reply check and
    // then to the search.
    if (!answered) answered = AnswerSingleReply(&search);
    if (!answered) {
        bool more = true;
        while (more) {
            // Each pass adds one iteration until DeepenOnce reports no more or a cancel arrives; a
            // mate or stalemate at the root is announced from inside the loop.
            more = DeepenOnce(&search);
            if (search.code == ROOT_CHECKMATED || search.code == ROOT_STALEMATE) {
                if (ProtocolMode) {
                    SendProtocolLine(search.code == ROOT_STALEMATE ? STALEMATE_RESULT_LINE : MateResultLine(side));
                } else {
                    ShowMessageBox(this, search.code == ROOT_STALEMATE ? "Stalemate!!" : "Checkmate!!", "Result");
                    lblStatus->setText(" ");
                }
            }
            if (EngineMoveCancelled()) more = false;
        }
    }
    // The best score is recorded before it is read, so bestScore below holds this move's result.
    RecordBestScore(search);
    const int bestScore = search.bestScore;

    ResignInputs resign;
    resign.enabled = ResignEnabled;
    resign.bestScore = bestScore;
    // The resign rule sees the stored history of recent scores, together with the opponent's
    // material and the opponent's clock.
    std::copy(std::begin(LastScores), std::end(LastScores), resign.lastScores);
    resign.opponentPawnMaterial = game.PawnMaterial[1 - side];
    resign.opponentPieceMaterial = game.PieceMaterial[1 - side];
    resign.queenValue = QueenValue;
    resign.timeControlType = type;
    resign.opponentLeftMs = side == WHITE ? BlackLeftMs : WhiteLeftMs;
    resign.blitzMinutes = BlitzMinutes;
    resign.blitzBonus = BlitzBonus;
    resign.tournamentMinutes = TournamentMinutes;
    const bool resigns = ResignRuleHolds(resign);

    // Output.
    const bool noMove = search.code == ROOT_CHECKMATED || search.code == ROOT_STALEMATE;
    // The entry test is repeated because force mode or a cancel can arrive during the search; a
    // checkmated or stalemated root has no move to output.
    if (!(ProtocolMode && HumanVsHuman) && !EngineMoveCancelled() && !noMove) {
        const MoveList& list = GameBoard.List;
        // The best move is taken from the front of the root move list.
        const Move best = list.Moves[0];
        const double elapsed = search.elapsedMs;
        const QString san = QString::fromStdString(MoveToSan(best, &list));
        lblStatus->setText(STATUS_MOVED + san);
        lblLastMove->setText(san);
        lblLastDepth->setText(QString::number(IterationDepth));
        lblLastNodes->setText(NodeCountText(static_cast<double>(NodeCount)));
        lblLastTime->setText(FormatClockTime(elapsed, false));
        // Nodes per second is nodes divided by milliseconds times 1000; for example, 2,000,000
        // nodes in 500 ms gives "4,000,000". A zero time leaves the label blank instead of
        // dividing by zero.
        lblLastNS->setText(elapsed > 0 ? NodeCountText(static_cast<double>(NodeCount) / elapsed * 1000) : " ");
        lblLastScore->setText(LastScoreText(bestScore));

        if (ProtocolMode) {
            // In protocol mode a resignation replaces the move; in the window the move is still
            // played and the resignation is announced after it.
            if (resigns)
                SendProtocolLine(side == WHITE ? "0-1 {Morlaquin resigns}" : "1-0 {Morlaquin resigns}");
            else
                PlayMove(0, false, true);
        } else {
            if (ShowMovedPiece->isChecked()) LastMoveHighlight = true;
            // The marker squares are set before PlayMove so the board drawn after the move shows
            // them.
            LastMoveFrom = MoveFrom(best);
            LastMoveTo = MoveTo(best);
            PlayMove(0, true, false);
            if (resigns) {
                ShowMessageBox(this, "Congratulations, " + PersonalityName() + " resigns", "Morlaquin");
                // After a resignation the stored score history is cleared, so the next game does
                // not start with it.
                ClearLastScores();
            }
        }
    }

    // Finish.
    EndEngineMove();
    // Control returns to the human, and the timer and game commands come back only after
    // EndEngineMove has closed the search.
    HumanToMove = true;
    SetTimerEnabled(Timer1, true);
    EnableGameItems(*this, true);
}

// ------------------------------------------------------------ pondering

void TfrmWinRovik::Ponder() {
    // A finished game has nothing to think about.
    if (GameHasEnded(GameBoard.Pos)) return;
    ::Ponder();
}

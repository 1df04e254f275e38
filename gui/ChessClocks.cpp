// The main window's clocks and time controls.
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cmath>

#include "ChessGUI.h"
#include "colours.h"
#include "dialogs/LEVELS.h"
#include "eval.h"
#include "globals.h"
#include "guiglobals.h"
#include "messageboxes.h"
#include "search.h"

namespace {

// ClockNavy marks the side to move and ClockBlack the other side; both clocks take ClockBlack
// before the game starts.
const QColor ClockBlack = ColourFromValue(0);
const QColor ClockNavy = ColourFromValue(0x800000);

void SetLabelColour(QLabel* label, const QColor& colour) { SetPaletteColour(label, QPalette::WindowText, colour); }

// The flag-fall boxes: lost, or drawn when the other side cannot mate.
constexpr const char* WHITE_LOST_ON_TIME = "White Lost on Time!";
constexpr const char* BLACK_LOST_ON_TIME = "Black Lost on Time!";
constexpr const char* WHITE_OUT_OF_TIME_DRAW = "White Ran Out of Time: Draw!";
constexpr const char* BLACK_OUT_OF_TIME_DRAW = "Black Ran Out of Time: Draw!";

// A lone king, or a king and a single knight or bishop: too little to mate.
bool CannotMate(const Position& pos, int side) {
    // Any pawn, rook or queen can mate; otherwise at most one knight or bishop cannot, so a king
    // with two knights counts here as able to mate.
    const Bitboard* pieces = pos.Pieces[side];
    if (pieces[PAWN] | pieces[ROOK] | pieces[QUEEN]) return false;
    return std::popcount(pieces[KNIGHT] | pieces[BISHOP]) <= 1;
}

}  // namespace

// Splits the plies played since the clock started between the sides: from ply 0 to ply 5, n = 5
// gives white 3 and black 2; from ply 1 to ply 4, n = 3 gives white 1 and black 2.
void TfrmWinRovik::MovesPerSide(int currentPly, int clockStartPly, int* white, int* black) {
    const int n = currentPly - clockStartPly;
    *white = *black = 0;
    if (n <= 0) return;
    *white = *black = n / 2;
    if (n % 2 != 0) {
        if (clockStartPly % 2 == 0)
            ++*white;
        else
            ++*black;
    }
}

void TfrmWinRovik::UpdateClocks() {
    const i64 now = TickMs();
    // The side to move is read from the recorded position, its index clamped into the history; the
    // time since MoveStartTick is charged to that side and the tick restarts.
    const bool blackToMove = PositionHistory[std::clamp(CurrentPly, 0, HISTORY_SIZE - 1)].SideToMove != WHITE;
    (blackToMove ? BlackUsedMs : WhiteUsedMs) += static_cast<double>(now - MoveStartTick);
    MoveStartTick = now;

    int whiteMoves = 0, blackMoves = 0;
    MovesPerSide(CurrentPly, ClockStartPly, &whiteMoves, &blackMoves);
    switch (TimeControlType) {
        case TIME_PER_MOVE:
            // Per move, the clocks count the time used upward rather than down.
            WhiteLeftMs = WhiteUsedMs;
            BlackLeftMs = BlackUsedMs;
            break;
        case TIME_BLITZ: {
            const double base = BlitzMinutes * 60000.0;
            const double bonus = BlitzBonus * 1000.0;
            // Each move played earns the bonus. With 5 minutes and 3 seconds a move, 10 moves and
            // 200 seconds used give 10 * 3000 + 300000 - 200000 = 130000 ms.
            WhiteLeftMs = whiteMoves * bonus + base - WhiteUsedMs;
            BlackLeftMs = blackMoves * bonus + base - BlackUsedMs;
            break;
        }
        case TIME_TOURNAMENT: {
            const double period = TournamentMinutes * 60000.0;
            // A move count of zero or less is taken as one, so the division never meets zero.
            const int perPeriod = std::max(static_cast<int>(TournamentMoves), 1);
            auto allowance = [&](int moves) {
                double a = period;
                // Until perPeriod moves are played a side has one period. After that it gets
                // TournamentRest minutes more, or, when that is 0, one more period for each
                // completed period: with 40 moves in 120 minutes and 85 moves played, that is 120
                // + 2 * 120 = 360 minutes.
                if (moves >= perPeriod) {
                    if (TournamentRest != 0)
                        a += TournamentRest * 60000.0;
                    else
                        a += (moves / perPeriod) * period;
                }
                return a;
            };
            WhiteLeftMs = allowance(whiteMoves) - WhiteUsedMs;
            BlackLeftMs = allowance(blackMoves) - BlackUsedMs;
            break;
        }
        default:
            break;
    }

    // Before the first move, with the human to play, no clock is marked as running.
    if (CurrentPly == 0 && HumanToMove) {
        SetLabelColour(lblWhiteTime, ClockBlack);
        SetLabelColour(lblBlackTime, ClockBlack);
    } else {
        SetLabelColour(lblWhiteTime, blackToMove ? ClockBlack : ClockNavy);
        SetLabelColour(lblBlackTime, blackToMove ? ClockNavy : ClockBlack);
    }

    // The peer's clock values belong to the side the engine plays when it
    // next moves, which only its next move tells: they wait for it
    // (ApplyProtocolTimes).
    if (const double ms = XboardTimeMs.exchange(0.0); ms != 0.0) HeldEngineTimeMs = ms;
    if (const double ms = XboardOtimMs.exchange(0.0); ms != 0.0) HeldOpponentTimeMs = ms;

    // The arguments go black's time first.
    ShowClocks(BlackLeftMs, WhiteLeftMs);
}

void TfrmWinRovik::ShowClocks(double blackLeftMs, double whiteLeftMs) {
    lblWhiteTime->setText(FormatClockTime(whiteLeftMs, true));
    lblBlackTime->setText(FormatClockTime(blackLeftMs, true));
    // Per-move control and protocol mode never let a flag fall.
    if (TimeControlType == TIME_PER_MOVE || ProtocolMode) return;
    // A side's flag falls once; the clock waits while the box is up.
    const auto flagFalls = [this](bool& flagged, const QString& text) {
        // The clock timer stops while the modal box is up, so its ticks neither run the clock nor
        // show the box again.
        SetTimerEnabled(tmrClock, false);
        flagged = true;
        StopAutoplay();
        ShowMessageBox(this, text, "Result");
        SetTimerEnabled(tmrClock, true);
    };
    const Position& pos = PositionHistory[std::clamp(CurrentPly, 0, HISTORY_SIZE - 1)];
    if (whiteLeftMs <= 0 && !WhiteFlagged)
        flagFalls(WhiteFlagged, CannotMate(pos, BLACK) ? WHITE_OUT_OF_TIME_DRAW : WHITE_LOST_ON_TIME);
    if (blackLeftMs <= 0 && !BlackFlagged)
        flagFalls(BlackFlagged, CannotMate(pos, WHITE) ? BLACK_OUT_OF_TIME_DRAW : BLACK_LOST_ON_TIME);
}

QString TfrmWinRovik::FormatClockTime(double ms, bool longForm) {
    // Far beyond any clock; keeps the conversion defined.
    constexpr double LIMIT = 1e15;
    // NaN shows as zero.
    const double clamped = std::isnan(ms) ? 0.0 : std::clamp(ms, -LIMIT, LIMIT);
    const i64 t = static_cast<i64>(clamped);
    // Seconds are rounded up when more than 1 ms is left over: 59002 ms shows 00:01:00, while
    // 59001 ms shows 00:00:59.
    i64 s = t / 1000 + (t % 1000 > 1 ? 1 : 0);
    bool negative = false;
    if (s < 0) {
        negative = true;
        s = -s;
    }
    i64 m = 0, h = 0;
    if (s >= 60) {
        m = s / 60;
        s %= 60;
    }
    if (m >= 60) {
        h = m / 60;
        m %= 60;
    }
    auto two = [](i64 v) { return QString::number(v).rightJustified(2, '0'); };
    if (longForm) return (negative ? "-" : "") + two(h) + ":" + two(m) + ":" + two(s);
    // The short form gives seconds with two decimals below a minute (5300 ms as "5.30s"), then
    // m:ss (125000 ms as 2:05), then h:m:ss. The English locale keeps the point as the decimal
    // sign.
    if (m == 0) return QLocale(QLocale::English).toString(clamped * 0.001, 'f', 2) + "s";
    if (h == 0) return QString::number(m) + ":" + two(s);
    return QString::number(h) + ":" + QString::number(m) + ":" + two(s);
}

void TfrmWinRovik::SetClockLabels(const QString& text) {
    lblWhiteTime->setText(text);
    lblBlackTime->setText(text);
}

void TfrmWinRovik::ResetClocks() {
    WhiteUsedMs = BlackUsedMs = 0;
    MoveStartTick = TickMs();
    // The clock timer runs only once moves have been played.
    SetTimerEnabled(tmrClock, CurrentPly > 0);
    SetClockLabels("00:00:00");
}

void TfrmWinRovik::ApplyLevel(int mode) {
    TfrmLevels* levels = LevelsDialog(this);
    QWidget* page = levels->pcontrLevel->currentWidget();
    // Only a chosen level reads the dialog's page; infinite time and human against human take no
    // values.
    const bool chosenLevel = mode != LEVEL_INFINITE && mode != LEVEL_HUMAN_VS_HUMAN;

    // Every field the level uses is checked before anything changes; a
    // refused level leaves the dialog with the values last used.
    int values[3] = {0, 0, 0};
    if (chosenLevel) {
        if (!levels->ReadPage(page, values, nullptr)) {
            ShowMessageBox(this, INVALID_LEVEL_VALUE, "Morlaquin");
            levels->RestoreValues();
            return;
        }
        levels->KeepValues();
    }

    ResetClocks();
    btnCustom->setChecked(false);
    btnInfinite->setChecked(false);
    btnHumanvsHuman->setChecked(false);
    HumanVsHuman = false;
    InfiniteSearch = false;
    // Blitz bonuses and tournament periods count from the ply at which the level was set.
    ClockStartPly = CurrentPly;

    if (mode == LEVEL_INFINITE) {
        TimeControlType = TIME_PER_MOVE;
        // Infinite search also sets a per-move control with a 10 ms target.
        TargetTimeMs = 10;
        InfiniteSearch = true;
        btnInfinite->setChecked(true);
    } else if (mode == LEVEL_HUMAN_VS_HUMAN) {
        btnHumanvsHuman->setChecked(true);
        HumanVsHuman = true;
        StopAutoplay();
        btnPonder->setChecked(false);
        PonderEnabled = false;
    } else {
        btnCustom->setChecked(true);
        btnPonder->setChecked(true);
        PonderEnabled = true;
        // The page shown when the dialog closed decides the time control; values holds that page's
        // fields in order, seconds per move on Sheet1.
        if (page == levels->Sheet1) {
            TimeControlType = TIME_PER_MOVE;
            TargetTimeMs = values[0] * 1000.0;
        } else if (page == levels->Sheet2) {
            TimeControlType = TIME_BLITZ;
            BlitzMinutes = values[0];
            BlitzBonus = values[1];
            SetClockLabels(FormatClockTime(BlitzMinutes * 60000.0, true));
        } else if (page == levels->Sheet3) {
            TimeControlType = TIME_TOURNAMENT;
            TournamentMoves = values[0];
            TournamentMinutes = values[1];
            TournamentRest = values[2];
            SetClockLabels(FormatClockTime(TournamentMinutes * 60000.0, true));
        }
    }
}

void TfrmWinRovik::tmrClockTimer() {
    // The clocks stand still at the start position while the human has yet to move.
    if (CurrentPly != 0 || !HumanToMove) UpdateClocks();
}

void TfrmWinRovik::btnCustomClick() {
    // Only an accepted dialog applies its values.
    if (LevelsDialog(this)->exec() == QDialog::Accepted) ApplyLevel(LEVEL_CHOSEN);
}

void TfrmWinRovik::btnInfiniteClick() { ApplyLevel(LEVEL_INFINITE); }

void TfrmWinRovik::btnHumanvsHumanClick() { ApplyLevel(LEVEL_HUMAN_VS_HUMAN); }

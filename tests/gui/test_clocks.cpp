// The clocks under each time control, their display and flag fall, the
// protocol's clock values and the time-control dialog.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/LEVELS.h"
#include "eval.h"
#include "globals.h"
#include "guiglobals.h"
#include "gui_fixture.h"
#include "protocol/protocolcommands.h"
#include "protocol/xboard.h"
#include "rootsearch.h"
#include "search.h"
#include "timemanager.h"

namespace {

// Expected text colour of the clock label whose clock is running; Black below is the colour
// expected for the label of the clock that stands still.
const QColor Navy(0, 0, 0x80);
const QColor Black(0, 0, 0);

// The colour compared is the WindowText role of the label's palette, so these checks fail if the
// labels are coloured some other way.
QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// A position with the flagged side to move, holding king and queen, and the
// other side its king and the pieces named ("N", "BB", "P"): knights on b
// and g of its back rank, bishops on c and f, a rook on h, a pawn on a.
std::string FlagFallPosition(bool whiteFlagged, const QString& pieces) {
    // Piece letters follow FEN: upper case for white, lower case for black.
    const auto side = [](char letter, bool white) { return white ? char(std::toupper(letter)) : letter; };
    // Each string is one rank, file a first, with '.' for an empty square; the loop at the end
    // turns the dots into FEN digits.
    std::string rows[8] = {"........", "........", "........", "........",
                           "........", "........", "........", "........"};  // rank 8 first
    // The flagged side stands on its own back rank: rank 1 (rows[7]) for white, rank 8 (rows[0])
    // for black. The other side gets the opposite rank.
    std::string& flaggedRank = rows[whiteFlagged ? 7 : 0];
    std::string& otherRank = rows[whiteFlagged ? 0 : 7];
    // Queen on the a-file and both kings on the e-file; for a flagged white this gives rank 1
    // "Q...K...".
    flaggedRank[0] = side('q', whiteFlagged);
    flaggedRank[4] = side('k', whiteFlagged);
    otherRank[4] = side('k', !whiteFlagged);
    // Each letter places one piece. A pawn always goes to the same square, so "PP" still gives one
    // pawn.
    for (const QChar c : pieces) {
        const char letter = c.toLower().toLatin1();
        if (letter == 'p') {
            // The pawn belongs to the other side and stands on its second rank, a7 for black or a2
            // for white, so it is not on a promotion rank.
            rows[whiteFlagged ? 1 : 6][0] = side('p', !whiteFlagged);
            continue;
        }
        // Any letter other than n or b becomes a rook on h. A repeated letter takes the next free
        // file ("NN" gives b and g). A piece with no free file left, such as a third knight, is
        // dropped.
        const std::string files = letter == 'n' ? "bg" : letter == 'b' ? "cf" : "h";
        for (const char f : files)
            if (otherRank[f - 'a'] == '.') {
                otherRank[f - 'a'] = side(letter, !whiteFlagged);
                break;
            }
    }
    // Worked example: white flagged with "N" gives ranks ".n..k..." and "Q...K...". These become
    // "1n2k3/8/8/8/8/8/8/Q3K3 w - - 0 1".
    std::string fen;
    for (int r = 0; r < 8; ++r) {
        int empty = 0;
        for (const char square : rows[r]) {
            // Runs of empty squares are counted and written as one digit before the next piece or
            // at the end of the rank; a run is at most 8.
            if (square == '.') {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += square;
        }
        if (empty) fen += char('0' + empty);
        // A slash separates the ranks, with none after rank 1.
        fen += r < 7 ? "/" : "";
    }
    // The flagged side is to move, with no castling rights, no en passant square, and move
    // counters 0 and 1.
    return fen + (whiteFlagged ? " w" : " b") + " - - 0 1";
}

}  // namespace

// Each private slot runs between init and cleanup, so every test starts from a fresh window and a
// fresh level dialog.
class ClocksTest : public QObject, public WindowFixture<> {
    Q_OBJECT

    // Chooses a page and its texts in the dialog and presses OK; when the
    // dialog stays open (a refused value), Cancel. True when OK closed it.
    bool ChooseLevel(QWidget* page, const std::vector<std::pair<QComboBox*, QString>>& texts) {
        // The lambda is queued with a zero timeout, so it runs from the event loop once the
        // trigger below has opened the dialog. It plays the person's part there, and trigger
        // returns after the dialog is closed.
        bool closedByOk = false;
        QTimer::singleShot(0, frmLevels, [&] {
            frmLevels->pcontrLevel->setCurrentWidget(page);
            for (const auto& [box, text] : texts) box->setEditText(text);
            frmLevels->BitBtn1->click();
            // A refused value leaves the dialog open after OK. Pressing Cancel then closes it, so
            // the trigger below can return instead of waiting forever.
            closedByOk = !frmLevels->isVisible();
            if (!closedByOk) frmLevels->BitBtn2->click();
        });
        // The result is read only after this returns, that is, after the lambda has already closed
        // the dialog one way or the other.
        w->btnCustom->trigger();
        return closedByOk;
    }

    // Setting MoveStartTick to now means no time has passed in the current move. UpdateClocks then
    // works out each side's time left from the used figures alone. Example: in 5-minute blitz,
    // white used 20000 leaves 280000.
    void UsedAndUpdate(double white, double black) {
        w->WhiteUsedMs = white;
        w->BlackUsedMs = black;
        w->MoveStartTick = w->now;
        w->UpdateClocks();
    }

private slots:
    // The dialog is made a child of the window, so closing the window deletes it; cleanup checks
    // that the pointer was reset.
    void init() {
        BeginWindowTest();
        frmLevels = new TfrmLevels(w.get());
    }

    void cleanup() {
        CloseWindow();
        QVERIFY(frmLevels == nullptr);  // the window took the dialog with it
    }

    // The long form is hh:mm:ss, with a leading minus once time has run out. 1001 ms still shows
    // one second while 1002 ms shows two. The 1e300 row shows 277777777:46:40, which is 10^12
    // seconds, so the hours shown stay a bounded figure.
    void formatClockTime_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<bool>("longForm");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 s") << 5000.0 << true << "00:00:05";
        QTest::newRow("-5 s") << -5000.0 << true << "-00:00:05";
        QTest::newRow("1 h") << 3600000.0 << true << "01:00:00";
        QTest::newRow("1001 ms") << 1001.0 << true << "00:00:01";
        QTest::newRow("1002 ms") << 1002.0 << true << "00:00:02";
        QTest::newRow("zero") << 0.0 << true << "00:00:00";
        QTest::newRow("-1 s") << -1000.0 << true << "-00:00:01";
        QTest::newRow("4:40") << 280000.0 << true << "00:04:40";
        QTest::newRow("long game") << 37230000.0 << true << "10:20:30";
        // The short form gives seconds with two decimals below a minute, m:ss below an hour, and
        // h:m:ss above it.
        QTest::newRow("short seconds") << 1234.0 << false << "1.23s";
        QTest::newRow("short minutes") << 125000.0 << false << "2:05";
        QTest::newRow("short hours") << 3725000.0 << false << "1:2:05";
        QTest::newRow("short whole hour") << 3600000.0 << false << "3,600.00s";
        QTest::newRow("far beyond any clock") << 1e300 << true << "277777777:46:40";
    }

    void formatClockTime() {
        QFETCH(double, ms);
        QFETCH(bool, longForm);
        QFETCH(QString, text);
        QCOMPARE(TfrmWinRovik::FormatClockTime(ms, longForm), text);
    }

    // Counts the moves each side has made since the clock start ply. Example: start 1 (black to
    // move), current 4 covers plies 1 to 3, which are black, white, black, so white has 1 and
    // black 2.
    void movesPerSide_data() {
        QTest::addColumn<int>("currentPly");
        QTest::addColumn<int>("clockStartPly");
        QTest::addColumn<int>("white");
        QTest::addColumn<int>("black");
        QTest::newRow("none yet") << 0 << 0 << 0 << 0;
        // A current ply before the start counts no moves for either side, rather than a negative
        // number.
        QTest::newRow("before the start") << 2 << 5 << 0 << 0;
        QTest::newRow("even start, 3 plies") << 3 << 0 << 2 << 1;
        QTest::newRow("odd start, 3 plies") << 4 << 1 << 1 << 2;
        QTest::newRow("even start, 6 plies") << 8 << 2 << 3 << 3;
    }

    void movesPerSide() {
        QFETCH(int, currentPly);
        QFETCH(int, clockStartPly);
        QFETCH(int, white);
        QFETCH(int, black);
        int wm = -1, bm = -1;
        TfrmWinRovik::MovesPerSide(currentPly, clockStartPly, &wm, &bm);
        QCOMPARE(wm, white);
        QCOMPARE(bm, black);
    }

    // The dialog opens on the Blitz page. Its defaults are 3 seconds, 5 minutes with 0 bonus, and
    // 40 moves in 120 minutes then 60. The seconds list has 13 items ending at 100000, and the
    // rest list starts with 0.
    void theDialogAsDesigned() {
        QCOMPARE(frmLevels->windowTitle(), QString("Select Level"));
        QVERIFY(frmLevels->pcontrLevel->currentWidget() == frmLevels->Sheet2);
        QCOMPARE(frmLevels->pcontrLevel->tabText(0), QString("Seconds/Move"));
        QCOMPARE(frmLevels->pcontrLevel->tabText(1), QString("Blitz"));
        QCOMPARE(frmLevels->pcontrLevel->tabText(2), QString("Tournament"));
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("3"));
        QCOMPARE(frmLevels->cboxBlitz1->currentText(), QString("5"));
        QCOMPARE(frmLevels->cboxBlitz2->currentText(), QString("0"));
        QCOMPARE(frmLevels->cboxTourn1->currentText(), QString("40"));
        QCOMPARE(frmLevels->cboxTourn2->currentText(), QString("120"));
        QCOMPARE(frmLevels->cboxTourn3->currentText(), QString("60"));
        QVERIFY(frmLevels->cboxSecs1->isEditable());
        QCOMPARE(frmLevels->cboxSecs1->count(), 13);
        QCOMPARE(frmLevels->cboxSecs1->itemText(12), QString("100000"));
        QCOMPARE(frmLevels->cboxTourn3->itemText(0), QString("0"));
    }

    void blitzFiveMinutes() {
        ChooseLevel(frmLevels->Sheet2, {{frmLevels->cboxBlitz1, "5"}, {frmLevels->cboxBlitz2, "0"}});
        // Type 2 is blitz; the seconds page gives 1 and the tournament page 4, as the limit test
        // below checks.
        QCOMPARE(TimeControlType.load(), 2);
        QCOMPARE(BlitzMinutes.load(), 5);
        QCOMPARE(BlitzBonus.load(), 0);
        QCOMPARE(w->lblWhiteTime->text(), QString("00:05:00"));
        QCOMPARE(w->lblBlackTime->text(), QString("00:05:00"));
        // Choosing a level also turns pondering on, both in the toolbar and in the global.
        QVERIFY(w->btnCustom->isChecked());
        QVERIFY(w->btnPonder->isChecked());
        QVERIFY(PonderEnabled);

        // Six plies give each side three moves; with no bonus, white's figure is just 300000 −
        // 20000.
        QVERIFY(PlayMoves(*w, ShufflePlies(6)));
        UsedAndUpdate(20000, 0);
        QCOMPARE(w->WhiteLeftMs, 280000.0);
        QCOMPARE(w->lblWhiteTime->text(), QString("00:04:40"));
        QCOMPARE(w->BlackLeftMs, 300000.0);
    }

    void blitzWithBonus() {
        ChooseLevel(frmLevels->Sheet2, {{frmLevels->cboxBlitz1, "2"}, {frmLevels->cboxBlitz2, "12"}});
        // After 20 plies white has made 10 moves, each adding 12 s: 10 × 12000 + 120000 − 100000 =
        // 140000.
        QVERIFY(PlayMoves(*w, ShufflePlies(20)));
        UsedAndUpdate(100000, 0);
        QCOMPARE(w->WhiteLeftMs, 10 * 12000.0 + 120000.0 - 100000.0);
    }

    // Cancel must leave the time control alone and also uncheck the custom-level button that the
    // trigger checked.
    void cancelLeavesTheLevel() {
        const int before = TimeControlType;
        frmLevels->pcontrLevel->setCurrentWidget(frmLevels->Sheet2);
        // Queued so that Cancel is pressed from inside the dialog opened by the trigger below.
        QTimer::singleShot(0, frmLevels, [] { frmLevels->BitBtn2->click(); });
        w->btnCustom->trigger();
        QCOMPARE(TimeControlType.load(), before);
        QVERIFY(!w->btnCustom->isChecked());
    }

    // Periods are 40 moves in 120 minutes. A rest of 60 gives one more 60-minute period for the
    // rest of the game, and 0 repeats the 120 minutes every 40 moves. Example: 80 moves with
    // repetition means two periods are done and the third is running, 3 × 120 = 360.
    void tournamentPeriods_data() {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("ply");
        QTest::addColumn<double>("allowanceMinutes");
        QTest::newRow("rest 60, 39 moves") << "60" << 78 << 120.0;
        QTest::newRow("rest 60, 40 moves") << "60" << 80 << 180.0;
        QTest::newRow("rest 60, 80 moves") << "60" << 160 << 180.0;
        QTest::newRow("repeat, 39 moves") << "0" << 78 << 120.0;
        QTest::newRow("repeat, 40 moves") << "0" << 80 << 240.0;
        QTest::newRow("repeat, 80 moves") << "0" << 160 << 360.0;
    }

    void tournamentPeriods() {
        QFETCH(QString, rest);
        QFETCH(int, ply);
        QFETCH(double, allowanceMinutes);
        ChooseLevel(frmLevels->Sheet3,
                    {{frmLevels->cboxTourn1, "40"}, {frmLevels->cboxTourn2, "120"}, {frmLevels->cboxTourn3, rest}});
        QCOMPARE(TimeControlType.load(), 4);
        // Before any move the label shows the whole first period, two hours.
        QCOMPARE(w->lblWhiteTime->text(), QString("02:00:00"));
        QVERIFY(PlayMoves(*w, ShufflePlies(ply)));
        UsedAndUpdate(1000, 2000);
        // The allowance covers every period begun, minus the time used; black's allowance is the
        // same because both sides made the same number of moves.
        QCOMPARE(w->WhiteLeftMs, allowanceMinutes * 60000 - 1000);
        QCOMPARE(w->BlackLeftMs, allowanceMinutes * 60000 - 2000);
    }

    void aLevelChosenWithBlackToMoveCountsFromThere() {
        // One ply is played first, so the level starts with black to move and the clock start ply
        // is 1, not 0.
        QVERIFY(PlayMoves(*w, ShufflePlies(1)));
        ChooseLevel(frmLevels->Sheet3,
                    {{frmLevels->cboxTourn1, "2"}, {frmLevels->cboxTourn2, "10"}, {frmLevels->cboxTourn3, "5"}});
        QCOMPARE(w->ClockStartPly, 1);
        QVERIFY(PlayMoves(*w, {"g8f6", "f3g1", "f6g8"}));  // ply 4: black has made 2 moves, white 1
        UsedAndUpdate(0, 0);
        // Black's two moves finish its 2-move, 10-minute period and add the 5-minute rest, giving
        // 15. White's single move keeps it at 10.
        QCOMPARE(w->BlackLeftMs, 15 * 60000.0);
        QCOMPARE(w->WhiteLeftMs, 10 * 60000.0);
    }

    void secondsPerMoveCountsUpWithoutFlag() {
        // Seconds per move is type 1; the chosen seconds become the target in milliseconds, 7 ×
        // 1000.
        ChooseLevel(frmLevels->Sheet1, {{frmLevels->cboxSecs1, "7"}});
        QCOMPARE(TimeControlType.load(), 1);
        QCOMPARE(TargetTimeMs, 7000.0);
        // Under this control the labels count up the time spent on the current move, starting from
        // zero.
        QCOMPARE(w->lblWhiteTime->text(), QString("00:00:00"));
        QVERIFY(PlayMoves(*w, ShufflePlies(1)));
        // After one ply black is to move; 1500 ms pass from the move's start.
        w->MoveStartTick = w->now;
        w->now += 1500;
        w->UpdateClocks();
        // The left field holds the time spent, 1500 ms, which the label shows as 00:00:02.
        QCOMPARE(w->BlackLeftMs, 1500.0);
        QCOMPARE(w->lblBlackTime->text(), QString("00:00:02"));
        // Ten more hours give 10:00:02 on the label, and no message box appears, because this
        // control has no flag.
        w->now += 36'000'000;
        w->UpdateClocks();
        QCOMPARE(w->lblBlackTime->text(), QString("10:00:02"));
        QVERIFY(boxes.shown.empty());
    }

    void flagFallIsAnnouncedOnce() {
        // A 1-minute blitz with no bonus; after two plies white is to move and 61 s pass, one
        // second past the allowance.
        ChooseLevel(frmLevels->Sheet2, {{frmLevels->cboxBlitz1, "1"}, {frmLevels->cboxBlitz2, "0"}});
        QVERIFY(PlayMoves(*w, ShufflePlies(2)));
        // Autoplay is switched on so the test can see the flag fall switch it off, both in the
        // global and in the menu action.
        AutoPlay = true;
        w->Autoplay->setChecked(true);
        w->MoveStartTick = w->now;
        w->now += 61000;
        w->UpdateClocks();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].text, QString("White Lost on Time!"));
        QCOMPARE(boxes.shown[0].caption, QString("Result"));
        QVERIFY(w->WhiteFlagged);
        QVERIFY(!AutoPlay);
        QVERIFY(!w->Autoplay->isChecked());
        // The clock timer keeps running after the flag falls, so the label goes on counting below
        // zero.
        QVERIFY(w->tmrClock->isActive());
        QCOMPARE(w->lblWhiteTime->text(), QString("-00:00:01"));

        // A later tick shows a further 5 s, now −00:00:06, without a second message: the
        // announcement is made once per flag.
        w->now += 5000;
        w->tmrClockTimer();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(w->lblWhiteTime->text(), QString("-00:00:06"));

        // Going back to the start under blitz clears the flags.
        PendingCommand = CMD_GOTO_START;
        // Timer1Timer carries out the pending command. Going to the start restores the full minute
        // and clears the flag.
        w->Timer1Timer();
        QVERIFY(!w->WhiteFlagged);
        QCOMPARE(w->lblWhiteTime->text(), QString("00:01:00"));

        // No flag in protocol mode.
        ProtocolMode = true;
        // In protocol mode two more plies and two minutes pass with no new message; the count
        // stays at the one from before.
        QVERIFY(PlayMoves(*w, ShufflePlies(2)));
        w->now += 120000;
        w->UpdateClocks();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
    }

    // The side whose flag falls has king and queen; the other side's
    // material decides between a loss and a draw.
    void flagFallAgainstTooLittleToMateIsADraw_data() {
        QTest::addColumn<bool>("whiteFlagged");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<bool>("drawn");
        // No extra piece, a lone knight or a lone bishop gives a draw. A pawn, a rook, two
        // knights, two bishops, or bishop and knight gives a loss.
        const std::pair<const char*, bool> cases[] = {{"", true},    {"N", true},   {"B", true},   {"P", false},
                                                      {"R", false},  {"NN", false}, {"BB", false}, {"BN", false}};
        // Each material case runs for both colours, 16 rows in all; the row name tells the flagged
        // colour and the other side's pieces.
        for (const bool whiteFlagged : {true, false})
            for (const auto& [pieces, drawn] : cases)
                QTest::addRow("%s flagged, other side K%s", whiteFlagged ? "white" : "black", pieces)
                    << whiteFlagged << QString(pieces) << drawn;
    }

    void flagFallAgainstTooLittleToMateIsADraw() {
        QFETCH(bool, whiteFlagged);
        QFETCH(QString, pieces);
        QFETCH(bool, drawn);
        const QString colour = whiteFlagged ? "White" : "Black";
        // Blitz of one minute with no bonus, so 61000 ms used is one second past the allowance.
        ChooseLevel(frmLevels->Sheet2, {{frmLevels->cboxBlitz1, "1"}, {frmLevels->cboxBlitz2, "0"}});
        const std::string fen = FlagFallPosition(whiteFlagged, pieces);
        w->SetUp(fen, whiteFlagged ? 0 : 1);
        AutoPlay = true;
        w->Autoplay->setChecked(true);
        // Only the flagged side is charged; the other side's clock stays at zero used.
        UsedAndUpdate(whiteFlagged ? 61000 : 0, whiteFlagged ? 0 : 61000);
        // The FEN is given as the failure message, so a wrong announcement shows which position
        // produced it.
        QVERIFY2(boxes.shown.size() == 1, fen.c_str());
        QCOMPARE(boxes.shown[0].text, drawn ? colour + " Ran Out of Time: Draw!" : colour + " Lost on Time!");
        QCOMPARE(boxes.shown[0].caption, QString("Result"));
        // Only the announcement differs.
        QCOMPARE(whiteFlagged ? w->WhiteFlagged : w->BlackFlagged, true);
        QCOMPARE(whiteFlagged ? w->BlackFlagged : w->WhiteFlagged, false);
        QVERIFY(!AutoPlay);
        QVERIFY(w->tmrClock->isActive());
        QCOMPARE((whiteFlagged ? w->lblWhiteTime : w->lblBlackTime)->text(), QString("-00:00:01"));
    }

    void clocksStandStillBeforeTheFirstMove() {
        // With the human to move at the start, a tick after 10 s charges no one and both labels
        // stay black.
        HumanToMove = true;
        w->now += 10000;
        w->tmrClockTimer();
        QCOMPARE(w->WhiteUsedMs, 0.0);
        QCOMPARE(TextColour(w->lblWhiteTime), Black);
        QCOMPARE(TextColour(w->lblBlackTime), Black);

        // Now the tick charges white the full 10 s that passed while the clocks stood still, and
        // white's label turns navy.
        HumanToMove = false;  // the computer is to make the first move
        w->tmrClockTimer();
        QCOMPARE(w->WhiteUsedMs, 10000.0);
        QCOMPARE(TextColour(w->lblWhiteTime), Navy);
        QCOMPARE(TextColour(w->lblBlackTime), Black);

        HumanToMove = true;
        // After the human's first move black's clock runs, and the navy colour moves to black's
        // label.
        QVERIFY(PlayMoves(*w, ShufflePlies(1)));
        w->UpdateClocks();
        QCOMPARE(TextColour(w->lblWhiteTime), Black);
        QCOMPARE(TextColour(w->lblBlackTime), Navy);
    }

    void protocolClockValues() {
        ChooseLevel(frmLevels->Sheet2, {{frmLevels->cboxBlitz1, "5"}, {frmLevels->cboxBlitz2, "0"}});
        // The xboard protocol's time and otim are in centiseconds, hence the factor ten: 300000 ms
        // for the engine and 123450 ms for its opponent.
        XboardTimeMs = 30000 * 10.0;
        XboardOtimMs = 12345 * 10.0;
        w->WhiteUsedMs = 4000;
        w->BlackUsedMs = 9000;
        w->MoveStartTick = w->now;
        w->Timer1Timer();  // a pending protocol time makes the tick take the values over
        // Both pending protocol values are set back to zero once taken, so a later tick does not
        // take them again.
        QCOMPARE(XboardTimeMs.load(), 0.0);
        QCOMPARE(XboardOtimMs.load(), 0.0);
        w->UpdateClocks();
        // Until the engine moves, the clocks still come from the blitz level and the used time:
        // 300000 − 4000 and 300000 − 9000.
        QCOMPARE(w->WhiteLeftMs, 296000.0);  // they wait for the engine's move
        QCOMPARE(w->BlackLeftMs, 291000.0);

        // "go": the engine moves for white, whose clock gets the engine's time.
        double white = 0, black = 0;
        // The hook reads both clocks while the computer's move is being made, which is when the
        // protocol values have to be in place.
        w->duringComputerMove = [&] {
            white = w->WhiteLeftMs;
            black = w->BlackLeftMs;
        };
        HumanToMove = false;
        w->Timer1Timer();
        // While the engine moves for white, white's clock holds the engine's time and black's the
        // opponent's time; UpdateClocks afterwards keeps both.
        QCOMPARE(white, 300000.0);
        QCOMPARE(black, 123450.0);
        w->UpdateClocks();
        QCOMPARE(w->WhiteLeftMs, 300000.0);
        QCOMPARE(w->BlackLeftMs, 123450.0);
    }

    void infiniteTimeAndHumanVsHuman() {
        w->btnInfinite->trigger();
        // Infinite search sets type 1 with a 10 ms target and unchecks the custom-level button.
        QCOMPARE(TimeControlType.load(), 1);
        QCOMPARE(TargetTimeMs, 10.0);
        QVERIFY(InfiniteSearch);
        QVERIFY(w->btnInfinite->isChecked());
        QVERIFY(!w->btnCustom->isChecked());
        // Triggering again re-applies infinite search and leaves the action checked, instead of
        // unchecking it.
        w->btnInfinite->trigger();  // chosen again: applied again, not toggled
        QVERIFY(w->btnInfinite->isChecked());

        AutoPlay = true;
        w->Autoplay->setChecked(true);
        // Human against human switches off infinite search, autoplay and pondering, together with
        // their checked states, and leaves type 1 in place.
        w->btnHumanvsHuman->trigger();
        QVERIFY(HumanVsHuman);
        QVERIFY(!InfiniteSearch);
        QVERIFY(!AutoPlay);
        QVERIFY(!w->Autoplay->isChecked());
        QVERIFY(!PonderEnabled);
        QVERIFY(!w->btnPonder->isChecked());
        QVERIFY(w->btnHumanvsHuman->isChecked());
        QVERIFY(!w->btnInfinite->isChecked());
        QCOMPARE(TimeControlType.load(), 1);
        // A second trigger also keeps human against human checked and on.
        w->btnHumanvsHuman->trigger();
        QVERIFY(w->btnHumanvsHuman->isChecked());
        QVERIFY(HumanVsHuman);
    }

    // page 1 to 3 is the seconds, blitz and tournament page; field is the index of the field on
    // that page. shownAfter is what the field shows after the refusal.
    void aBadFieldChangesNothing_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownAfter");  // the value last used
        // One above each limit, for the rows that test the upper bounds.
        const QString secondsAbove = QString::number(MAX_LEVEL_SECONDS + 1);
        const QString minutesAbove = QString::number(MAX_LEVEL_MINUTES + 1);
        // No whole number.
        QTest::newRow("letters") << 2 << 0 << "abc" << "5";
        // The bonus field goes back to 3, not to its default 0, because the test chose blitz 5 and
        // 3 first.
        QTest::newRow("fraction") << 2 << 1 << "1.5" << "3";
        QTest::newRow("empty") << 3 << 1 << "" << "120";
        QTest::newRow("seconds in letters") << 1 << 0 << "abc" << "3";
        // Eleven digits do not fit in an int, so the text is refused as not being a whole number.
        QTest::newRow("beyond an int") << 1 << 0 << "99999999999" << "3";
        // Whole numbers out of the field's limits.
        QTest::newRow("no seconds") << 1 << 0 << "0" << "3";
        QTest::newRow("negative seconds") << 1 << 0 << "-5" << "3";
        QTest::newRow("seconds above the limit") << 1 << 0 << secondsAbove << "3";
        // The largest int is also above the seconds limit, so it is refused like any other value
        // out of range.
        QTest::newRow("largest int of seconds") << 1 << 0 << "2147483647" << "3";
        QTest::newRow("no minutes") << 2 << 0 << "0" << "5";
        QTest::newRow("negative minutes") << 2 << 0 << "-5" << "5";
        QTest::newRow("minutes above the limit") << 2 << 0 << minutesAbove << "5";
        QTest::newRow("negative bonus") << 2 << 1 << "-5" << "3";
        QTest::newRow("bonus above the limit") << 2 << 1 << secondsAbove << "3";
        // No moves in a period is refused here, although a rest of 0 is a valid choice that means
        // repeat the period.
        QTest::newRow("no moves") << 3 << 0 << "0" << "40";
        QTest::newRow("negative moves") << 3 << 0 << "-40" << "40";
        QTest::newRow("moves above the limit") << 3 << 0 << QString::number(MAX_PERIOD_MOVES + 1) << "40";
        QTest::newRow("no period minutes") << 3 << 1 << "0" << "120";
        QTest::newRow("period minutes above the limit") << 3 << 1 << minutesAbove << "120";
        QTest::newRow("negative rest") << 3 << 2 << "-1" << "60";
        QTest::newRow("rest above the limit") << 3 << 2 << minutesAbove << "60";
    }

    void aBadFieldChangesNothing() {
        QFETCH(int, page);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, shownAfter);
        // The state below is built so that any change made by the refused value would show in one
        // of the checks after it.
        ChooseLevel(frmLevels->Sheet2, {{frmLevels->cboxBlitz1, "5"}, {frmLevels->cboxBlitz2, "3"}});
        QVERIFY(PlayMoves(*w, ShufflePlies(3)));
        w->WhiteUsedMs = 1234;
        w->btnHumanvsHuman->setChecked(true);
        HumanVsHuman = true;
        PonderEnabled = false;
        w->btnPonder->setChecked(false);
        TargetTimeMs = 4321;

        // Index 0 is left empty, so the row's page number selects Sheet1 to Sheet3 directly.
        QWidget* pages[] = {nullptr, frmLevels->Sheet1, frmLevels->Sheet2, frmLevels->Sheet3};
        QComboBox* fields[4][3] = {{},
                                   {frmLevels->cboxSecs1},
                                   {frmLevels->cboxBlitz1, frmLevels->cboxBlitz2},
                                   {frmLevels->cboxTourn1, frmLevels->cboxTourn2, frmLevels->cboxTourn3}};
        // The refused OK leaves the dialog open, so ChooseLevel presses Cancel and returns false.
        QVERIFY(!ChooseLevel(pages[page], {{fields[page][field], text}}));  // OK keeps the dialog open

        // Exactly one box, with the program's caption and only an OK button.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].text, QString("Invalid value!"));
        QCOMPARE(boxes.shown[0].caption, QString("Morlaquin"));
        QCOMPARE(boxes.shown[0].buttons, BoxButtons::Ok);
        // The dialog holds the level in use again, which the computer's move reads.
        QCOMPARE(fields[page][field]->currentText(), shownAfter);
        // The dialog goes back to the blitz page, where the level in use was chosen, even when the
        // refused value was on another page.
        QVERIFY(frmLevels->pcontrLevel->currentWidget() == frmLevels->Sheet2);
        QCOMPARE(TimeControlType.load(), 2);
        QCOMPARE(BlitzMinutes.load(), 5);
        QCOMPARE(BlitzBonus.load(), 3);
        QCOMPARE(TargetTimeMs, 4321.0);
        QCOMPARE(w->ClockStartPly, 0);
        QCOMPARE(w->WhiteUsedMs, 1234.0);
        QVERIFY(HumanVsHuman);
        QVERIFY(!PonderEnabled);
        QVERIFY(w->btnHumanvsHuman->isChecked());
        QVERIFY(w->btnCustom->isChecked());
        QVERIFY(!w->btnPonder->isChecked());
        // The clocks run on under the level in use: no flag falls.
        w->MoveStartTick = w->now;
        w->now += 1000;
        w->UpdateClocks();
        QCOMPARE(w->BlackLeftMs, 300000.0 + 3000.0 - 1000.0);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY(!w->WhiteFlagged && !w->BlackFlagged);
    }

    // The values at the fields' limits are levels like any other; the
    // largest keep the clocks exact.
    void theLimitsAreAccepted_data() {
        // plies are played before the check; whiteLeftMs and whiteLabel are white's figure and
        // label text with no time used.
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("plies");
        QTest::addColumn<double>("whiteLeftMs");  // with no time used
        QTest::addColumn<QString>("whiteLabel");
        const QString seconds = QString::number(MAX_LEVEL_SECONDS);
        const QString minutes = QString::number(MAX_LEVEL_MINUTES);
        const QString moves = QString::number(MAX_PERIOD_MOVES);
        // Under seconds per move the label shows the time spent, so every seconds row expects
        // zero.
        QTest::newRow("one second") << 1 << QStringList{"1"} << 2 << 0.0 << "00:00:00";
        QTest::newRow("the last listed seconds") << 1 << QStringList{"100000"} << 2 << 0.0 << "00:00:00";
        QTest::newRow("the most seconds") << 1 << QStringList{seconds} << 2 << 0.0 << "00:00:00";
        QTest::newRow("one minute, no bonus") << 2 << QStringList{"1", "0"} << 4 << 60000.0 << "00:01:00";
        // After 20 plies white has made ten moves, each adding the largest bonus to the largest
        // base. The result is 10.6e9 ms, which the label shows as 2944:26:40.
        QTest::newRow("the most minutes and bonus")
            << 2 << QStringList{minutes, seconds} << 20 << 10 * 1e9 + 6e8 << "2944:26:40";
        // One-move periods of one minute, repeated: after ten moves white is in its eleventh
        // period, 11 minutes.
        QTest::newRow("one move per period, repeated")
            << 3 << QStringList{"1", "1", "0"} << 20 << 11 * 60000.0 << "00:11:00";
        QTest::newRow("the most minutes, repeated")
            << 3 << QStringList{"1", minutes, "0"} << 20 << 11 * 6e8 << "1833:20:00";
        // With a rest period, ten moves give only the first period plus the one rest, twice the
        // largest minutes.
        QTest::newRow("the most minutes and rest")
            << 3 << QStringList{"1", minutes, minutes} << 20 << 2 * 6e8 << "333:20:00";
        // Ten moves do not finish a period of the most moves, so white still has its first minute.
        QTest::newRow("the most moves") << 3 << QStringList{moves, "1", "0"} << 20 << 60000.0 << "00:01:00";
    }

    void theLimitsAreAccepted() {
        QFETCH(int, page);
        QFETCH(QStringList, texts);
        QFETCH(int, plies);
        QFETCH(double, whiteLeftMs);
        QFETCH(QString, whiteLabel);
        QWidget* pages[] = {nullptr, frmLevels->Sheet1, frmLevels->Sheet2, frmLevels->Sheet3};
        QComboBox* fields[4][3] = {{},
                                   {frmLevels->cboxSecs1},
                                   {frmLevels->cboxBlitz1, frmLevels->cboxBlitz2},
                                   {frmLevels->cboxTourn1, frmLevels->cboxTourn2, frmLevels->cboxTourn3}};
        std::vector<std::pair<QComboBox*, QString>> typed;
        // The texts are paired with the page's fields in order, so a row may fill only the leading
        // fields.
        for (int i = 0; i < texts.size(); ++i) typed.emplace_back(fields[page][i], texts[i]);
        QVERIFY(ChooseLevel(pages[page], typed));
        QVERIFY(boxes.shown.empty());
        // The page numbers map to the type values: seconds 1, blitz 2, tournament 4.
        QCOMPARE(TimeControlType.load(), page == 1 ? 1 : page == 2 ? 2 : 4);
        if (page == 1) QCOMPARE(TargetTimeMs, texts[0].toDouble() * 1000);
        QVERIFY(PlayMoves(*w, ShufflePlies(plies)));
        UsedAndUpdate(0, 0);
        QCOMPARE(w->WhiteLeftMs, whiteLeftMs);
        QCOMPARE(w->lblWhiteTime->text(), whiteLabel);
        // The shuffled moves may end the game by repetition; no flag falls.
        for (const auto& box : boxes.shown) QVERIFY2(!box.text.contains("Lost on Time"), qPrintable(box.text));
    }

    // A peer may send any level; what the protocol reader takes keeps the
    // clocks and the move's budget defined.
    void protocolLevelsOfAnySizeKeepTheClocksDefined_data() {
        QTest::addColumn<QString>("line");
        // st gives seconds per move; level gives moves per period, base minutes (as m or m:ss) and
        // increment. The rows reach both ends of int and beyond.
        QTest::newRow("st, the largest int") << "st 2147483647";
        QTest::newRow("st, the smallest int") << "st -2147483648";
        QTest::newRow("st 0") << "st 0";
        QTest::newRow("level 0 0 5") << "level 0 0 5";
        QTest::newRow("blitz, the largest values") << "level 0 2147483647:59 1000000000000000";
        QTest::newRow("blitz, the smallest values") << "level 0 -2147483648 -1000000000000000";
        QTest::newRow("repeated periods of one move") << "level 1 2147483647 0";
        QTest::newRow("periods of the most moves") << "level 2147483647 2147483647 0";
        QTest::newRow("periods of negative moves") << "level -2147483648 -2147483648 0";
    }

    void protocolLevelsOfAnySizeKeepTheClocksDefined() {
        QFETCH(QString, line);
        ProtocolMode = true;
        std::vector<std::string> sent;
        // The reader returns true and sends back nothing, which is how a line that was taken
        // shows; any reply is collected in sent.
        QVERIFY(HandleProtocolLine(line.toStdString(), [&](const std::string& l) { sent.push_back(l); }));
        QVERIFY(sent.empty());  // taken, not refused
        w->TakeProtocolSettings();
        // The applied settings must give a finite target for a move before the clocks are checked.
        QVERIFY(std::isfinite(TargetTimeMs));
        QVERIFY(PlayMoves(*w, ShufflePlies(40)));
        UsedAndUpdate(1000, 2000);
        for (const double left : {w->WhiteLeftMs, w->BlackLeftMs}) {
            QVERIFY(std::isfinite(left));
            // The inputs are built from the level globals and the seconds field, with 20 own
            // moves, which is 40 plies split evenly, and 1000 ms used.
            MoveBudgetInputs in;
            in.timeControlType = TimeControlType;
            in.secondsPerMove = frmLevels->cboxSecs1->currentText().toInt(&in.secondsValid);
            in.blitzMinutes = BlitzMinutes;
            in.blitzBonus = BlitzBonus;
            in.tournamentMoves = TournamentMoves;
            in.tournamentMinutes = TournamentMinutes;
            in.tournamentRest = TournamentRest;
            in.ownMoves = 20;
            in.usedMs = 1000;
            in.leftMs = left;
            QVERIFY(std::isfinite(MoveBudgetMs(in)));
            // The hard limit for a move must not go below zero for either side's time left,
            // however large or negative the level was.
            QVERIFY(MoveHardLimitMs(true, TimeControlType, in.secondsValid, in.secondsPerMove, left) >= 0);
        }
        // Optional minus, at least two hour digits, then minutes and seconds, so a huge level
        // still gives a well-formed label.
        const QRegularExpression clock("^-?\\d{2,}:\\d{2}:\\d{2}$");
        QVERIFY(clock.match(w->lblWhiteTime->text()).hasMatch());
        QVERIFY(clock.match(w->lblBlackTime->text()).hasMatch());
        QVERIFY(boxes.shown.empty());
    }

    void okWithARefusedValueStaysOnTheField() {
        QWidget* focus = nullptr;
        bool open = false;
        QTimer::singleShot(0, frmLevels, [&] {
            // "ten" is refused; the dialog must stay open with focus on that field, and the mended
            // value then closes it.
            frmLevels->pcontrLevel->setCurrentWidget(frmLevels->Sheet3);
            frmLevels->cboxTourn2->setEditText("ten");
            frmLevels->BitBtn1->click();
            open = frmLevels->isVisible();
            focus = frmLevels->focusWidget();
            frmLevels->cboxTourn2->setEditText("10");  // mended, OK now closes
            frmLevels->BitBtn1->click();
        });
        w->btnCustom->trigger();
        QVERIFY(open);
        // Focus may be on the combo box itself or on its line edit, depending on which one takes
        // it.
        QVERIFY(focus == frmLevels->cboxTourn2 || focus == frmLevels->cboxTourn2->lineEdit());
        // Only the refusal made a box; the mended OK applied 10 tournament minutes with no further
        // message.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(TimeControlType.load(), 4);
        QCOMPARE(TournamentMinutes.load(), 10);
    }

    // What a person types over a field's selected text is the level, by OK
    // or by Return: no item of the field's list completes it ("2" is not
    // made "20"), and the list still offers its items.
    void typedValuesAreKept() {
        // Pointers to members let the one loop reach each page and field of the dialog. level
        // reads back the global that the field sets.
        struct {
            QWidget* TfrmLevels::*page;
            QComboBox* TfrmLevels::*box;
            const char* typed;
            double (*level)();
        } const cases[] = {
            {&TfrmLevels::Sheet1, &TfrmLevels::cboxSecs1, "12", [] { return TargetTimeMs / 1000; }},
            {&TfrmLevels::Sheet2, &TfrmLevels::cboxBlitz1, "3", [] { return double(BlitzMinutes); }},
            {&TfrmLevels::Sheet2, &TfrmLevels::cboxBlitz2, "3", [] { return double(BlitzBonus); }},
            {&TfrmLevels::Sheet3, &TfrmLevels::cboxTourn1, "2", [] { return double(TournamentMoves); }},
            {&TfrmLevels::Sheet3, &TfrmLevels::cboxTourn2, "1", [] { return double(TournamentMinutes); }},
            {&TfrmLevels::Sheet3, &TfrmLevels::cboxTourn3, "3", [] { return double(TournamentRest); }},
        };
        // The list is saved before typing, so the check afterwards shows that the typed text was
        // not added as an item.
        const auto itemsOf = [](const QComboBox* box) {
            QStringList items;
            for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
            return items;
        };
        for (const auto& c : cases) {
            // Each field is tried twice, closing once by OK and once by Return; both must keep the
            // typed text.
            for (const bool byReturn : {false, true}) {
                QComboBox* box = frmLevels->*c.box;
                const QString name = box->objectName() + (byReturn ? " by Return" : " by OK");
                const QStringList items = itemsOf(box);
                bool active = false;
                bool closed = false;
                QTimer::singleShot(0, frmLevels, [&] {
                    frmLevels->pcontrLevel->setCurrentWidget(frmLevels->*c.page);
                    // Typed as a person types: into the active dialog's focused field.
                    frmLevels->activateWindow();
                    active = QTest::qWaitForWindowActive(frmLevels);
                    box->setFocus();
                    // Everything is selected so the keys replace the field's text, as when a
                    // person types over it.
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box->lineEdit(), c.typed);
                    if (byReturn)
                        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
                    else
                        frmLevels->BitBtn1->click();
                    closed = !frmLevels->isVisible();
                    // If the dialog stayed open, Cancel closes it, so the trigger returns and the
                    // failure is reported.
                    if (!closed) frmLevels->BitBtn2->click();
                });
                w->btnCustom->trigger();
                QVERIFY2(active, qPrintable(name));
                QVERIFY2(closed, qPrintable(name));
                QVERIFY2(boxes.shown.empty(), qPrintable(name));
                QVERIFY2(box->currentText() == c.typed, qPrintable(name + ": " + box->currentText()));
                // Seconds are read back from the target in milliseconds, divided by 1000.
                QVERIFY2(c.level() == QString(c.typed).toDouble(), qPrintable(name));
                QVERIFY2(itemsOf(box) == items, qPrintable(name));
            }
        }
        // The clocks show the period typed.
        QCOMPARE(w->lblWhiteTime->text(), QString("00:01:00"));
    }

    void cancelPutsBackTheValuesInUse() {
        // Seven seconds per move is applied first and becomes the level in use that Cancel must
        // restore.
        ChooseLevel(frmLevels->Sheet1, {{frmLevels->cboxSecs1, "7"}});
        QTimer::singleShot(0, frmLevels, [] {
            frmLevels->pcontrLevel->setCurrentWidget(frmLevels->Sheet2);
            frmLevels->cboxSecs1->setEditText("abc");
            frmLevels->cboxBlitz1->setEditText("15");
            frmLevels->BitBtn2->click();
        });
        w->btnCustom->trigger();
        // Cancel puts each field back to the value in use, including on pages it was not opened
        // on, and returns to the page in use.
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("7"));
        QCOMPARE(frmLevels->cboxBlitz1->currentText(), QString("5"));
        QVERIFY(frmLevels->pcontrLevel->currentWidget() == frmLevels->Sheet1);
        QCOMPARE(TimeControlType.load(), 1);
        QCOMPARE(TargetTimeMs, 7000.0);
    }

    void aLevelRefusedOutsideTheDialogChangesNothing() {
        // As the settings file applies a stored level: the texts, then the level.
        ChooseLevel(frmLevels->Sheet1, {{frmLevels->cboxSecs1, "7"}});
        frmLevels->pcontrLevel->setCurrentWidget(frmLevels->Sheet2);
        frmLevels->cboxBlitz1->setEditText("x");
        frmLevels->cboxSecs1->setEditText("abc");
        // The blitz page is current and holds "x", so applying the level is refused with the same
        // box as in the dialog.
        w->ApplyLevel(LEVEL_CHOSEN);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].text, QString("Invalid value!"));
        QCOMPARE(TimeControlType.load(), 1);
        QCOMPARE(TargetTimeMs, 7000.0);
        // The refusal also restores the texts and the page of the seconds level in use.
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("7"));
        QCOMPARE(frmLevels->cboxBlitz1->currentText(), QString("5"));
        QVERIFY(frmLevels->pcontrLevel->currentWidget() == frmLevels->Sheet1);
    }

    void onlyTheChosenPageIsRead() {
        // Junk and a zero on pages that are not chosen must not refuse a level chosen on the
        // seconds page.
        frmLevels->cboxBlitz1->setEditText("junk");
        frmLevels->cboxTourn1->setEditText("0");
        // Spaces around the number are accepted; the level becomes 12 seconds.
        QVERIFY(ChooseLevel(frmLevels->Sheet1, {{frmLevels->cboxSecs1, " 12 "}}));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(TimeControlType.load(), 1);
        QCOMPARE(TargetTimeMs, 12000.0);
        // The other pages hold no value that cannot be used.
        QCOMPARE(frmLevels->cboxBlitz1->currentText(), QString("5"));
        QCOMPARE(frmLevels->cboxTourn1->currentText(), QString("40"));
    }

    void noPeriodLengthOfZeroReachesTheClocks() {
        // The protocol and the settings file write the globals directly.
        TimeControlType = TIME_TOURNAMENT;
        TournamentMoves = 0;
        TournamentMinutes = 1;
        TournamentRest = 0;
        // Four plies give white two moves. Each finishes a one-move, one-minute period, so white
        // is in its third period, 3 minutes.
        QVERIFY(PlayMoves(*w, ShufflePlies(4)));
        UsedAndUpdate(0, 0);
        QCOMPARE(w->WhiteLeftMs, 3 * 60000.0);  // counted as periods of one move
    }
};

// QTEST_MAIN makes the application and runs every private slot, with init before and cleanup after
// each one.
QTEST_MAIN(ClocksTest)
#include "test_clocks.moc"

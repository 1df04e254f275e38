// The game record, the move list and the workers that move through them,
// driven through the window's handlers and its tick.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "eval.h"
#include "globals.h"
#include "guiglobals.h"
#include "gui_fixture.h"
#include "movedriver.h"
#include "rootsearch.h"
#include "test_position.h"

namespace {

// Holds everything a navigation command could change: both ply counters, the stale hash count, the
// board key, whether the clock timer runs, the first stored score and the text of every move-list
// cell. Take fills it and ExpectUnchanged compares two of them.
struct Snapshot {
    int currentPly, lastPly, staleHash;
    u64 key;
    bool clockRunning;
    i32 lastScore0;
    QStringList cells;
};

}  // namespace

// Each test starts from a fresh window made by BeginWindowTest and works it through its handlers,
// its actions and its tick. Post and Take are the usual tools: post a code, run one tick, then
// compare snapshots or cells.
class GameRecordTest : public QObject, public WindowFixture<> {
    Q_OBJECT

    Snapshot Take() const {
        // The cells list starts empty and is filled below, so the aggregate's last member is given
        // as {}.
        Snapshot s{w->CurrentPly, w->LastPly, StaleHashCount, GameBoard.Pos.Key, w->tmrClock->isActive(),
                   LastScores[0], {}};
        // Cells are read row by row, column 0 before column 1, so the list alternates white and
        // black text. Comparing two lists therefore checks every row of the grid in order.
        for (int row = 0; row < MOVE_GRID_ROWS; ++row) s.cells << w->Cell(0, row) << w->Cell(1, row);
        return s;
    }

    // Fields are compared one at a time so a failure names the one that changed. The check also
    // requires that no command is left pending.
    void ExpectUnchanged(const Snapshot& before) const {
        const Snapshot after = Take();
        QCOMPARE(after.currentPly, before.currentPly);
        QCOMPARE(after.lastPly, before.lastPly);
        QCOMPARE(after.staleHash, before.staleHash);
        QCOMPARE(after.key, before.key);
        QCOMPARE(after.clockRunning, before.clockRunning);
        QCOMPARE(after.lastScore0, before.lastScore0);
        QCOMPARE(after.cells, before.cells);
        QCOMPARE(PendingCommand.load(), 0);
    }

    // The game board is the recorded position of the current ply.
    void ExpectBoardOnRecord() const {
        // After any move or navigation the live board must equal the history entry at CurrentPly.
        // A worker that moved the ply counter without rebuilding the board, or the other way
        // round, fails here.
        QVERIFY(SamePosition(GameBoard.Pos, w->PositionHistory[w->CurrentPly]));
    }

    // Posts a code and runs exactly one tick, then fails if that tick did not clear the code. Any
    // command sent through here must be one the tick consumes on its first run.
    void Post(int command) {
        PendingCommand = command;
        Tick();
        QCOMPARE(PendingCommand.load(), 0);
    }

    // Sets the game up from a position, as the position loader leaves it.
    void StartFrom(const std::string& fen) {
        // The position becomes ply 0 of the record. PlyOffset is 1 when black is to move, which
        // shifts every later ply one cell to the right in the move list. Setting LastPly to 0
        // drops any replay line.
        SetupTestPosition(&GameBoard, fen);
        w->PositionHistory[0] = GameBoard.Pos;
        w->PlyOffset = GameBoard.Pos.SideToMove == BLACK ? 1 : 0;
        w->CurrentPly = w->LastPly = 0;
    }

private slots:
    void init() { BeginWindowTest(); }

    void cleanup() { CloseWindow(); }

    // A new window has no plies, only blank " " cells, a stopped clock and the default labels. The
    // display board is checked at four squares against fixed codes.
    void newWindowHoldsTheStartPosition() {
        QCOMPARE(w->CurrentPly, 0);
        QCOMPARE(w->LastPly, 0);
        QVERIFY(SamePosition(w->StartPosition, w->PositionHistory[0]));
        ExpectBoardOnRecord();
        QCOMPARE(w->DisplayBoard[E1], 5);
        QCOMPARE(w->DisplayBoard[D8], 10);
        QCOMPARE(w->DisplayBoard[A2], 0);
        QCOMPARE(w->DisplayBoard[E4], -1);
        for (int row = 0; row < MOVE_GRID_ROWS; ++row) {
            QCOMPARE(w->Cell(0, row), QString(" "));
            QCOMPARE(w->Cell(1, row), QString(" "));
        }
        QCOMPARE(w->lblStatus->text(), QString("White to move"));
        QCOMPARE(w->lblPV->text(), QString("PV:"));
        QCOMPARE(w->lblWhiteTime->text(), QString("00:00:00"));
        QVERIFY(!w->tmrClock->isActive());
    }

    // Columns: plies played first, whether to go back to ply 0 before the command, and the command
    // to post. The rows cover both ends of the record, with and without a replay line.
    void navigationAtTheEndsChangesNothing_data() {
        QTest::addColumn<int>("plies");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<int>("command");
        QTest::newRow("undo at ply 0") << 0 << true << CMD_UNDO;
        QTest::newRow("undo at ply 0 of a played game") << 3 << true << CMD_UNDO;
        QTest::newRow("remove at ply 0") << 0 << true << CMD_UNDO_TWO;
        QTest::newRow("redo at the last ply") << 3 << false << CMD_REDO;
        QTest::newRow("redo in an empty game") << 0 << true << CMD_REDO;
        QTest::newRow("go to end at the last ply") << 3 << false << CMD_GOTO_END;
    }

    void navigationAtTheEndsChangesNothing() {
        QFETCH(int, plies);
        QFETCH(bool, atStart);
        QFETCH(int, command);
        QVERIFY(PlayMoves(*w, ShufflePlies(plies)));
        // Going to the start after playing leaves CurrentPly 0 with a non-empty replay line,
        // unlike an empty game.
        if (atStart) Post(CMD_GOTO_START);
        // Values a worker that wrongly ran its body would overwrite.
        StaleHashCount = 7;
        LastScores[0] = 33;
        Snapshot before = Take();
        Post(command);
        ExpectUnchanged(before);
        ExpectBoardOnRecord();
        // Undo and remove at ply 0 must not take the ply below zero.
        QVERIFY(w->CurrentPly >= 0);
    }

    // Remove at ply 1 takes back only the one ply there is. LastPly stays 1, so the move can still
    // be redone. The worker also sets StaleHashCount to 100 and starts the clock timer.
    void removeAtPlyOneTakesBackOnePly() {
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        QCOMPARE(w->Cell(0, 0), QString("1.   e4"));
        Post(CMD_UNDO_TWO);
        QCOMPARE(w->CurrentPly, 0);
        QCOMPARE(w->LastPly, 1);
        QCOMPARE(w->Cell(0, 0), QString(" "));
        QCOMPARE(StaleHashCount, 100);
        QVERIFY(w->tmrClock->isActive());
        ExpectBoardOnRecord();
    }

    // Takeback1Click and btnRewindClick both post CMD_UNDO, so two ticks go from ply 4 to ply 2
    // and LastPly stays 4. The cells of row 1 are blanked while e5 stays in row 0.
    void aMoveAfterTakingBackCutsTheReplayLine() {
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5", "g1f3", "b8c6"}));
        QCOMPARE(w->Cell(0, 1), QString("2.   Nf3"));
        QCOMPARE(w->Cell(1, 1), QString("Nc6"));
        w->Takeback1Click();
        Tick();
        w->btnRewindClick();
        Tick();
        QCOMPARE(w->CurrentPly, 2);
        QCOMPARE(w->LastPly, 4);
        QCOMPARE(w->Cell(0, 1), QString(" "));
        QCOMPARE(w->Cell(1, 1), QString(" "));
        QCOMPARE(w->Cell(1, 0), QString("e5"));
        ExpectBoardOnRecord();

        // A new move at ply 2 cuts the replay line: LastPly becomes 3, not 4 or 5. Redo and
        // go-to-end then have nothing left to replay.
        QVERIFY(PlayMoves(*w, {"d2d4"}));
        QCOMPARE(w->LastPly, 3);
        QCOMPARE(w->Cell(0, 1), QString("2.   d4"));
        Snapshot before = Take();
        Post(CMD_REDO);
        ExpectUnchanged(before);
        Post(CMD_GOTO_END);
        ExpectUnchanged(before);
        QCOMPARE(w->MoveTexts[2], std::string("d4"));
    }

    // Going to the start blanks the cells but keeps LastPly 4. Going forward ply by ply, or to the
    // end, writes back the same cell texts that playing wrote.
    void replayWritesTheCellsBack() {
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5", "g1f3", "b8c6"}));
        const Snapshot played = Take();
        Post(CMD_GOTO_START);
        QCOMPARE(w->CurrentPly, 0);
        QCOMPARE(w->LastPly, 4);
        QCOMPARE(w->Cell(0, 0), QString(" "));
        ExpectBoardOnRecord();

        // btnForwardClick posts CMD_REDO; only the next tick runs it.
        w->btnForwardClick();
        Tick();
        QCOMPARE(w->CurrentPly, 1);
        QCOMPARE(w->Cell(0, 0), QString("1.   e4"));
        QCOMPARE(w->Cell(1, 0), QString(" "));
        ExpectBoardOnRecord();

        Post(CMD_GOTO_END);
        QCOMPARE(Take().cells, played.cells);
        QCOMPARE(w->CurrentPly, 4);
        ExpectBoardOnRecord();
    }

    // The cells show a four-ply knight shuffle, so 20 plies fill rows 0 to 9. Numbers below 10 are
    // followed by a dot and three spaces, "10." by a dot and one space. Two undos from ply 20
    // blank both cells of row 9, and one redo restores only the white cell.
    void moveNumbersNineAndTen() {
        QVERIFY(PlayMoves(*w, ShufflePlies(20)));
        QCOMPARE(w->Cell(0, 0), QString("1.   Nf3"));
        QCOMPARE(w->Cell(0, 8), QString("9.   Nf3"));
        QCOMPARE(w->Cell(1, 8), QString("Nf6"));
        QCOMPARE(w->Cell(0, 9), QString("10. Ng1"));
        QCOMPARE(w->Cell(1, 9), QString("Ng8"));
        const Snapshot played = Take();

        Post(CMD_GOTO_START);
        Post(CMD_GOTO_END);
        QCOMPARE(Take().cells, played.cells);

        Post(CMD_UNDO);
        Post(CMD_UNDO);
        QCOMPARE(w->Cell(0, 9), QString(" "));
        QCOMPARE(w->Cell(1, 9), QString(" "));
        Post(CMD_REDO);
        QCOMPARE(w->Cell(0, 9), QString("10. Ng1"));
    }

    // With black to move first, row 0 column 0 shows only "1." and e5 sits in the black column.
    // Undo blanks only Nc6 and leaves "2.   Nf3" in its row.
    void aGameThatStartsWithBlack() {
        StartFrom("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
        QVERIFY(PlayMoves(*w, {"e7e5", "g1f3", "b8c6"}));
        QCOMPARE(w->Cell(0, 0), QString("1."));
        QCOMPARE(w->Cell(1, 0), QString("e5"));
        QCOMPARE(w->Cell(0, 1), QString("2.   Nf3"));
        QCOMPARE(w->Cell(1, 1), QString("Nc6"));

        Post(CMD_UNDO);
        QCOMPARE(w->Cell(1, 1), QString(" "));
        QCOMPARE(w->Cell(0, 1), QString("2.   Nf3"));
        Post(CMD_REDO);
        QCOMPARE(w->Cell(1, 1), QString("Nc6"));

        Post(CMD_GOTO_START);
        ExpectBoardOnRecord();
        QCOMPARE(w->Cell(0, 0), QString(" "));
        Post(CMD_GOTO_END);
        QCOMPARE(w->Cell(0, 0), QString(" "));  // replay does not write the "1." marker
        QCOMPARE(w->Cell(1, 0), QString("e5"));
        QCOMPARE(w->Cell(0, 1), QString("2.   Nf3"));
        QCOMPARE(w->Cell(1, 1), QString("Nc6"));
        ExpectBoardOnRecord();
    }

    // The newest cell follows from PlyOffset. Begun by white, ply 80 is list index 79, so row 39
    // and column 1. Begun by black, index 80 gives row 40 and column 0, written as "41. Ng1".
    void theMoveListFollowsTheCurrentPly_data() {
        QTest::addColumn<QString>("fen");  // empty: the start position
        QTest::addColumn<QStringList>("shuffle");
        QTest::addColumn<int>("newestColumn");
        QTest::addColumn<int>("newestRow");
        QTest::addColumn<QString>("newestText");
        QTest::newRow("begun by white") << QString() << QStringList{"g1f3", "g8f6", "f3g1", "f6g8"} << 1 << 39
                                        << "Ng8";
        QTest::newRow("begun by black") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"
                                        << QStringList{"g8f6", "g1f3", "f6g8", "f3g1"} << 0 << 40 << "41. Ng1";
    }

    // 80 plies: more rows than the list shows, so it has to scroll.
    void theMoveListFollowsTheCurrentPly() {
        QFETCH(QString, fen);
        QFETCH(QStringList, shuffle);
        QFETCH(int, newestColumn);
        QFETCH(int, newestRow);
        QFETCH(QString, newestText);
        w->show();
        // SetupFromFen returns 1 when the position was set up.
        if (!fen.isEmpty()) QCOMPARE(w->SetupFromFen(fen.toStdString()), 1);
        std::vector<std::string> plies;
        // The four shuffle moves repeat 20 times, so the game stays legal and ends where it began.
        for (int i = 0; i < 80; ++i) plies.push_back(shuffle[i % 4].toStdString());
        QVERIFY(PlayMoves(*w, plies));
        QCOMPARE(w->Cell(newestColumn, newestRow), newestText);
        // A cell counts as shown only when its whole rectangle lies inside the list's viewport,
        // not when it is partly visible.
        const QRect view = w->strMoves->viewport()->rect();
        const auto shown = [this, &view](int column, int row) {
            return view.contains(w->strMoves->visualItemRect(w->strMoves->item(row, column)));
        };
        QVERIFY(shown(newestColumn, newestRow));

        Post(CMD_GOTO_START);
        Post(CMD_GOTO_END);  // the board is redrawn, which scrolls the list
        QVERIFY(shown(newestColumn, newestRow));
        // After redrawing at the last ply, the first cell must have scrolled fully out of view.
        QVERIFY(!view.intersects(w->strMoves->visualItemRect(w->strMoves->item(0, 0))));
        const auto selected = w->strMoves->selectedItems();
        QCOMPARE(selected.size(), 4);
        for (const QTableWidgetItem* it : selected) QVERIFY(it->row() == 300 || it->row() == 301);

        Post(CMD_UNDO);
        // One undo makes the previous ply the newest one to show. Begun by white, that moves from
        // column 1 row 39 to column 0 row 39. Begun by black, it moves from column 0 row 40 to
        // column 1 row 39.
        QVERIFY(shown(1 - newestColumn, newestColumn == 0 ? newestRow - 1 : newestRow));
        Post(CMD_GOTO_START);
        QVERIFY(shown(0, 0));
    }

    void gatedHandlersPostOnlyOnTheUsersTurn_data() {
        QTest::addColumn<int>("handler");
        QTest::addColumn<int>("command");
        QTest::newRow("Takeback1Click") << 0 << CMD_UNDO;
        QTest::newRow("btnRewindClick") << 1 << CMD_UNDO;
        QTest::newRow("btnForwardClick") << 2 << CMD_REDO;
        QTest::newRow("RedoMove1Click") << 3 << CMD_REDO;
        QTest::newRow("GoToEndofGame1Click") << 4 << CMD_GOTO_END;
        QTest::newRow("GotoStartofGame1Click") << 5 << CMD_GOTO_START;
    }

    void gatedHandlersPostOnlyOnTheUsersTurn() {
        QFETCH(int, handler);
        QFETCH(int, command);
        // The data row's index picks the handler to call. Index 5, or any value not listed, calls
        // GotoStartofGame1Click.
        const auto run = [this, index = handler] {
            switch (index) {
                case 0: w->Takeback1Click(); break;
                case 1: w->btnRewindClick(); break;
                case 2: w->btnForwardClick(); break;
                case 3: w->RedoMove1Click(); break;
                case 4: w->GoToEndofGame1Click(); break;
                default: w->GotoStartofGame1Click(); break;
            }
        };
        // When it is not the user's turn, the handler posts nothing and leaves StopSearch unset,
        // but it still clears the last-move highlight.
        HumanToMove = false;
        LastMoveHighlight = true;
        run();
        QCOMPARE(PendingCommand.load(), 0);
        QVERIFY(!StopSearch);
        QVERIFY(!LastMoveHighlight);

        // On the user's turn the same handler posts its code and tells any search to stop.
        HumanToMove = true;
        LastMoveHighlight = true;
        run();
        QCOMPARE(PendingCommand.load(), command);
        QVERIFY(StopSearch);
        QVERIFY(!LastMoveHighlight);
    }

    // Triggering the actions and clicking the button must reach the same handlers as the direct
    // calls. Open, save and save-as post their codes even while HumanToMove is false, and they set
    // StopSearch.
    void menuItemsAndButtonsReachTheirHandlers() {
        HumanToMove = true;
        w->Takeback1->trigger();
        QCOMPARE(PendingCommand.load(), CMD_UNDO);
        w->btnForward->click();
        QCOMPARE(PendingCommand.load(), CMD_REDO);
        w->GoToEndofGame1->trigger();
        QCOMPARE(PendingCommand.load(), CMD_GOTO_END);
        HumanToMove = false;  // loading and saving are accepted at any time
        w->OpenGame1->trigger();
        QCOMPARE(PendingCommand.load(), CMD_OPEN_GAME);
        w->SaveGame1->trigger();
        QCOMPARE(PendingCommand.load(), CMD_SAVE_GAME);
        w->SaveGameas1->trigger();
        QCOMPARE(PendingCommand.load(), CMD_SAVE_GAME_AS);
        QVERIFY(StopSearch);
    }

    // Answering No posts nothing and leaves any search running. Answering Yes posts CMD_NEW_GAME,
    // stops the search, clears the highlight and sets ResetFields to 1.
    void newGameAsksFirst() {
        boxes.answers = {BoxAnswer::No};
        w->NewGame1->trigger();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].text, QString("Do you want to start a new game?"));
        QCOMPARE(boxes.shown[0].caption, QString("New Game"));
        QVERIFY(boxes.shown[0].buttons == BoxButtons::YesNo);
        QCOMPARE(PendingCommand.load(), 0);
        QVERIFY(!StopSearch);

        boxes.answers = {BoxAnswer::Yes};
        LastMoveHighlight = true;
        w->NewGame1Click();
        QCOMPARE(PendingCommand.load(), CMD_NEW_GAME);
        QVERIFY(StopSearch);
        QVERIFY(!LastMoveHighlight);
        QCOMPARE(ResetFields, u8(1));
    }

    // The play button hands the turn to the computer and stops the search, so Move1Click then does
    // nothing. The stop handler sets StopSearch only when no ponder search runs. Autoplay stays
    // off in human-vs-human mode, turns on and stops a ponder search otherwise, and a second click
    // turns it off.
    void playStopAndAutoplay() {
        HumanToMove = true;
        w->btnPlay->click();
        QVERIFY(!HumanToMove);
        QVERIFY(StopSearch);
        StopSearch = false;
        w->Move1Click();  // not the user's turn: nothing
        QVERIFY(!StopSearch);

        Pondering = true;
        w->btnStopClick();
        QVERIFY(!StopSearch);
        Pondering = false;
        w->Stopthinking1->trigger();
        QVERIFY(StopSearch);

        StopSearch = false;
        HumanVsHuman = true;
        w->Autoplay->trigger();
        QVERIFY(!AutoPlay);
        QVERIFY(!w->Autoplay->isChecked());
        HumanVsHuman = false;
        Pondering = true;
        w->Autoplay->trigger();
        QVERIFY(AutoPlay);
        QVERIFY(w->Autoplay->isChecked());
        QVERIFY(StopSearch);
        Pondering = false;
        w->AutoplayClick();
        QVERIFY(!AutoPlay);
        QVERIFY(!w->Autoplay->isChecked());
    }

    // The expected count shows which plies are learned. Going back to the start still learns all
    // 6, and taking 4 of 10 back still learns 10, so the whole recorded line is learned, not just
    // up to CurrentPly. The count is capped at 60, even for a 70-ply game.
    void newGameLearnsFromTheGameAsPlayed_data() {
        QTest::addColumn<int>("plies");
        QTest::addColumn<int>("takeBacks");
        QTest::addColumn<bool>("backToStart");
        QTest::addColumn<int>("learned");
        QTest::newRow("whole game") << 6 << 0 << false << 6;
        QTest::newRow("after going to the start") << 6 << 0 << true << 6;
        QTest::newRow("after taking moves back") << 10 << 4 << false << 10;
        QTest::newRow("at most 60 plies") << 70 << 0 << true << 60;
    }

    void newGameLearnsFromTheGameAsPlayed() {
        QFETCH(int, plies);
        QFETCH(int, takeBacks);
        QFETCH(bool, backToStart);
        QFETCH(int, learned);
        QVERIFY(PlayMoves(*w, ShufflePlies(plies)));
        w->learned.clear();  // the shuffle repeats into a draw, learned as it is judged
        // The expected positions and moves are copied before any navigation, since undo and going
        // to the start must not change what is learned.
        const std::vector<Position> history(w->PositionHistory.begin(), w->PositionHistory.begin() + plies);
        const std::vector<Move> codes(w->MoveCodes.begin(), w->MoveCodes.begin() + plies);
        for (int i = 0; i < takeBacks; ++i) Post(CMD_UNDO);
        if (backToStart) Post(CMD_GOTO_START);

        // Each learned entry pairs the position before a ply with that ply's move and this result.
        // The new game then resets LastPlay's result to -1.0.
        LearnResult = 0.5;
        boxes.answers = {BoxAnswer::Yes};
        w->NewGame1Click();
        Tick();
        QCOMPARE(int(w->learned.size()), learned);
        for (int i = 0; i < learned; ++i) {
            QVERIFY(SamePosition(w->learned[i].before, history[i]));
            QCOMPARE(w->learned[i].move, codes[i]);
            QCOMPARE(w->learned[i].result, 0.5);
        }
        QCOMPARE(LearnResult, -1.0);

        // Nothing judged: nothing learned.
        QVERIFY(PlayMoves(*w, ShufflePlies(4)));
        // With the result back at -1.0, a second new game adds no entries.
        Post(CMD_NEW_GAME);
        QCOMPARE(int(w->learned.size()), learned);
    }

    // The fields set before the new game are set to values the new game must clear. HumanToMove,
    // PonderEnabled and the time control are also set, and the new game must keep them.
    void newGameResetsTheGameAndLeavesTheOptions() {
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5"}));
        HumanToMove = false;
        PonderEnabled = false;
        AutoPlay = true;
        w->Autoplay->setChecked(true);
        w->WhiteFlagged = w->BlackFlagged = true;
        StaleHashCount = 9;
        LastScores[2] = 400;
        PositionSetUp = 1;
        ComputerColour = 0;
        w->PlyOffset = 1;
        w->SaveGame1->setEnabled(false);
        w->lblScore->setText("0.35");
        w->lblPV->setText("PV: e4 e5");
        TimeControlType = TIME_BLITZ;
        BlitzMinutes = 5;

        Post(CMD_NEW_GAME);
        QCOMPARE(w->CurrentPly, 0);
        QCOMPARE(w->LastPly, 0);
        QCOMPARE(w->PlyOffset, 0);
        QCOMPARE(w->ClockStartPly, 0);
        QVERIFY(SamePosition(GameBoard.Pos, w->StartPosition));
        ExpectBoardOnRecord();
        QVERIFY(!AutoPlay);
        QVERIFY(!w->Autoplay->isChecked());
        QVERIFY(!w->WhiteFlagged && !w->BlackFlagged);
        QCOMPARE(StaleHashCount, 0);
        QCOMPARE(LastScores[2], 0);
        QCOMPARE(PositionSetUp, u8(0));
        // The computer's colour returns to 1 even though it was set to 0 before.
        QCOMPARE(ComputerColour, u8(1));
        QVERIFY(w->SaveGame1->isEnabled());
        QCOMPARE(w->Cell(0, 0), QString(" "));
        QCOMPARE(w->Cell(1, 0), QString(" "));
        QCOMPARE(w->lblScore->text(), QString());
        QCOMPARE(w->lblPV->text(), QString("PV:"));
        QCOMPARE(w->lblStatus->text(), QString("White to move"));
        QCOMPARE(w->DisplayBoard[E4], -1);
        QCOMPARE(w->DisplayBoard[E2], 0);
        // Left alone.
        QVERIFY(!HumanToMove);
        QVERIFY(!PonderEnabled);
        QCOMPARE(TimeControlType.load(), 2);
    }

    // HISTORY_SIZE - 1 plies bring both ply counters to 999 and fill the record. With 999 plies
    // the last white move sits in row 499 as move 500.
    void theRecordRefusesAThousandthPly() {
        QVERIFY(PlayMoves(*w, ShufflePlies(HISTORY_SIZE - 1)));
        QCOMPARE(w->CurrentPly, 999);
        QCOMPARE(w->LastPly, 999);
        QVERIFY(w->RecordIsFull());
        QCOMPARE(w->Cell(0, 499), QString("500. Ng1"));
        ExpectBoardOnRecord();
        const u64 key = GameBoard.Pos.Key;
        boxes.shown.clear();  // the draws the shuffle repeats into

        AutoPlay = true;
        w->Autoplay->setChecked(true);
        // Both the direct PlayFromTo call and the PlayMoves call are refused, and each shows one
        // box, which makes two. A refusal also turns autoplay off, in both the flag and the
        // checked action.
        QCOMPARE(w->PlayFromTo(F6, G8, 0), PLAY_ILLEGAL);
        QVERIFY(!PlayMoves(*w, {"b8c6"}));
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QCOMPARE(boxes.shown[0].text, QString("The game record is full: no more moves can be played."));
        QCOMPARE(boxes.shown[0].caption, QString("Morlaquin says:"));
        QCOMPARE(w->CurrentPly, 999);
        QCOMPARE(w->LastPly, 999);
        QCOMPARE(GameBoard.Pos.Key, key);
        QVERIFY(!AutoPlay);
        QVERIFY(!w->Autoplay->isChecked());

        // The computer's turn on a full record: refused once, no search.
        boxes.shown.clear();
        // On the computer's turn a full record is refused in the first tick, which shows one box
        // and gives the turn back. The second tick, on the human's turn, runs no search.
        HumanToMove = false;
        Tick();
        Tick();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY(HumanToMove);
        QVERIFY(w->calls.end() == std::find(w->calls.begin(), w->calls.end(), "ComputerMove"));

        // In protocol mode the refusal is a protocol line.
        ProtocolMode = true;
        // In protocol mode the refusal is sent as a line that names the move, and no box is shown.
        QVERIFY(!PlayMoves(*w, {"b8c6"}));
        QCOMPARE(w->protocol.back(), std::string("Illegal move (game record full): b8c6"));
        ProtocolMode = false;

        // One ply back there is room again.
        Post(CMD_UNDO);
        QVERIFY(!w->RecordIsFull());
        QCOMPARE(w->Cell(0, 499), QString(" "));
        QVERIFY(PlayMoves(*w, {"b1c3"}));
        QCOMPARE(w->CurrentPly, 999);
        QCOMPARE(w->LastPly, 999);
        QCOMPARE(w->Cell(0, 499), QString("500. Nc3"));
        QCOMPARE(w->Cell(1, 499), QString(" "));
        QCOMPARE(w->Cell(1, 498), QString("Nf6"));
        ExpectBoardOnRecord();
    }
};

// QTEST_MAIN creates the application and runs every private slot, with init before each one and
// cleanup after it.
QTEST_MAIN(GameRecordTest)
#include "test_gamerecord.moc"

// PGN games in the window: the save dialog and the file it appends to (files
// a person protected too), the game list and its dialog, loading a listed
// game with every way a load ends, files in the styles other programs
// write, and random games saved and loaded back.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "dialogs/MLOpen.h"
#include "dialogs/saveGame.h"
#include "failingreads.h"
#include "fen.h"
#include "globals.h"
#include "guiglobals.h"
#include "gui_fixture.h"
#include "makemove.h"
#include "movegen.h"
#include "pgnreader.h"
#include "readcount.h"
#include "rootsearch.h"
#include "smallfs.h"
#include "test_position.h"
#include "unprivileged.h"

using Strings = std::vector<std::string>;

namespace {

// The smallest tag block the tests put before move text: three pairs and the empty line that ends
// them. Each copy in a file therefore starts one more listed game, and the Load helper builds most
// files from it.
const std::string Tags = "[Event \"e\"]\n[White \"w\"]\n[Black \"b\"]\n\n";

}  // namespace

// Qt Test runs each private slot as one test, with init before it and cleanup after it. The
// fixture supplies the window `w`, the recorded boxes and dialogs in `boxes`, and `Tick`, which
// runs one pass of the game loop. The helpers above the slots drive commands through the
// `PendingCommand` mailbox, just as the window's own menus do.
class PgnGamesTest : public QObject, public WindowFixture<TestWindow, FileDialogBoxes> {
    Q_OBJECT

    QTemporaryDir dir;

    // Takes a name relative to the temporary folder. Names with a slash, such as
    // "missing/game.pgn", point below it.
    QString Path(const char* name) const { return dir.filePath(name); }

    // A tick of the game loop; the loop is then stopped again, so that only
    // the test's ticks run.
    bool timerOn = false;  // Timer1 ran after the last tick
    // Callers must post a command to `PendingCommand` before calling this. Otherwise the tick
    // finds nothing to do.
    void RunTick() {
        Tick();
        // Recorded before the stop, so that ExpectWorkerDone can still tell whether the command's
        // worker started the loop again.
        timerOn = w->Timer1->isActive();
        // Without this stop, the timer would fire during later processEvents calls or dialog loops
        // and run ticks that the test did not ask for.
        w->Timer1->stop();
    }

    // Runs a save command through the tick. When the save dialog shows, fill
    // runs and the dialog is confirmed (ok) or cancelled. Returns whether
    // the dialog was shown.
    bool Save(int command, const std::function<void()>& fill = {}, bool ok = true) {
        // The lambda holds a copy of this pointer, so the flag it sets is the same one this
        // function returns.
        auto shown = std::make_shared<bool>(false);
        // A zero-delay shot fires at the next event processing. If the save shows its dialog
        // modally, that happens inside the dialog's loop while it is visible. If no dialog shows,
        // the shot fires in the processEvents below and does nothing. Using the dialog as the
        // context drops the shot if the dialog is destroyed first.
        QTimer::singleShot(0, frmSaveGame, [shown, fill, ok] {
            if (!frmSaveGame->isVisible()) return;
            *shown = true;
            if (fill) fill();
            (ok ? frmSaveGame->BitBtn1 : frmSaveGame->BitBtn2)->click();
        });
        // The tick reads this mailbox. ExpectWorkerDone later checks that the worker set it back
        // to 0.
        PendingCommand = command;
        RunTick();
        QCoreApplication::processEvents();  // the answer is spent here when no dialog showed
        return *shown;
    }

    // A plain save to the file, the dialog's fields taken as they are.
    void SaveTo(const QString& file) {
        // With ResetFields cleared, a plain save goes without the dialog. The check below then
        // proves that no dialog was shown.
        ResetFields = 0;
        // The edit is set directly because no dialog will open to take it. The tags built at the
        // last confirm are kept, as savesAppendAndAPlainSaveAsksOnlyOnce shows.
        frmSaveGame->edtFileName->setText(file);
        QVERIFY(!Save(CMD_SAVE_GAME));
    }

    // Lists the file through the open command.
    void Open(const QString& file) {
        // The fixture's file dialog answers with the next queued name. Without one queued, the
        // open ends at the dialog, as aCancelledOpenLeavesTheGame checks.
        boxes.files.push_back(file);
        PendingCommand = CMD_OPEN_GAME;
        RunTick();
    }

    // Loads a listed row as a double click on it does.
    void LoadRow(int row) {
        // Rows are counted as the list's Cell and RowCount count them: row 0 is the header and
        // games start at 1. The model, which has no header row, is therefore indexed at row - 1.
        // For example, LoadRow(1) selects model row 0, the first game.
        frmOpenGame->StringGrid1->setCurrentIndex(frmOpenGame->GameList->index(row - 1, 0));
        // The double click only posts CMD_LOAD_LISTED_GAME, as the check after it shows. The tick
        // that follows is what replays the game.
        frmOpenGame->StringGrid1DblClick();
        QCOMPARE(PendingCommand.load(), CMD_LOAD_LISTED_GAME);
        RunTick();
    }

    // Lists the text as a file and loads a row of it; the plies loaded.
    int Load(const std::string& text, int row = 1) {
        // Every call overwrites the same file, so each Load starts with a fresh list.
        const QString file = Path("load.pgn");
        WriteWholeFile(file, text);
        Open(file);
        // RowCount includes the header, so a file with one game gives 2. Asking for row 2 there
        // returns -1 instead of selecting a row that does not exist.
        if (frmOpenGame->RowCount() <= row) return -1;
        LoadRow(row);
        // This is the ply shown after the load. The load tests compare it with how many plies they
        // expect to be replayed.
        return w->CurrentPly;
    }

    // Cut at LastPly, not CurrentPly, so moves kept past a taken-back position are still compared.
    Strings Moves() const { return Strings(w->MoveTexts.begin(), w->MoveTexts.begin() + w->LastPly); }

    // The game board's placement and side to move, as a FEN's first fields.
    QString FinalPosition() const {
        // Keeps the first two space-separated fields. For example, "8/8/8/8/8/8/8/4K2k w - - 0 1"
        // gives "8/8/8/8/8/8/8/4K2k w", so move counters and castling rights never affect a
        // comparison.
        return QString::fromStdString(WriteFen(GameBoard.Pos, w->CurrentPly)).section(' ', 0, 1);
    }

    // Only boxes captioned "Error" count, kept in the order they were shown. Tests that must see
    // no box at all check boxes.shown instead.
    QStringList ErrorBoxes() const {
        QStringList texts;
        for (const ShownBox& b : boxes.shown)
            if (b.caption == "Error") texts << b.text;
        return texts;
    }

    // A file alone in a folder of its own, for reads made to fail.
    QString FileOfItsOwn(const std::string& text) {
        const QString folder = Path("unread");
        // Removing the old folder first leaves the file alone in it each time, so a failing-read
        // hook set on this path touches nothing else.
        QDir(folder).removeRecursively();
        // An empty result tells the caller that no file was made. Each caller checks it with
        // QVERIFY before use.
        if (!QDir(dir.path()).mkdir("unread")) return QString();
        const QString file = folder + "/games.pgn";
        WriteWholeFile(file, text);
        return file;
    }

    // What a box says of a read that failed with EIO.
    static QString ReadErrorSaid(const QString& file) {
        // The reason comes from strerror decoded in the local 8-bit encoding, so the expected text
        // matches whatever language the system gives.
        return file + " could not be read further:\n" + QString::fromLocal8Bit(std::strerror(EIO));
    }

    // Every worker leaves the mailbox empty and the game loop running.
    void ExpectWorkerDone() {
        // A zero mailbox means the command was taken and not left for another tick.
        QCOMPARE(PendingCommand.load(), 0);
        // timerOn was recorded by RunTick after the command's tick, so this checks that the worker
        // restarted the game loop, including after a failure.
        QVERIFY(timerOn);
    }

    // Plays a random legal game of at most maxPlies plies, to its end.
    void PlayRandomGame(std::mt19937& rng, int maxPlies) {
        for (int p = 0; p < maxPlies; ++p) {
            // Fills GameBoard.List with generated moves, some of which may leave the king in
            // check. LegalListedMoves filters those out on the next line.
            GenerateMoves(&GameBoard);
            const std::vector<Move> legal = LegalListedMoves(GameBoard);
            if (legal.empty()) return;
            // A modulo pick. The same seed therefore yields the same games on every run, which
            // randomGamesSavedAndLoadedBack depends on.
            const Move chosen = legal[rng() % legal.size()];
            int index = 0;
            while (GameBoard.List.Moves[index] != chosen) ++index;
            // PlayMove takes an index into GameBoard.List, so the loop above searches for the
            // chosen move there. That loop always ends because the chosen move came from the list.
            // Any result other than 1 ends the game at that point.
            if (w->PlayMove(index, false, false) != 1) return;
        }
    }

private slots:
    // Runs once before all tests. Every file these tests write lives in this folder.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init() {
        // A fresh window per test. The two dialogs get the window as their parent, so closing the
        // window destroys them, and cleanup checks exactly that.
        BeginWindowTest();
        frmSaveGame = new TfrmSaveGame(w.get());
        frmOpenGame = new TfrmOpenGame(w.get());
        // As at start-up.
        frmSaveGame->VersionField = "4.00";
        // Set means the next save shows the dialog and refills its fields. FormShow clears it
        // again, as theDialogProposesANewFileAndThePlayers checks.
        ResetFields = 1;
        // Puts the engine's name into the Black field when the dialog refills. With 0 it goes to
        // White instead.
        EngineIsBlack = 1;
    }

    void cleanup() {
        // Any test that stops early still gets here, so the globals below are reset before the
        // next test.
        CloseWindow();
        QVERIFY(frmSaveGame == nullptr);  // the window took its dialogs with it
        QVERIFY(frmOpenGame == nullptr);
        // Globals such as PositionSetUp, ProtocolMode and LearnResult that tests change must not
        // carry into the next one.
        ResetGuiState();
    }

    // ---------------------------------------------------------- components

    void theSaveDialog() {
        QCOMPARE(frmSaveGame->windowTitle(), QString("Save Game"));
        QCOMPARE(frmSaveGame->Label1->text(), QString("File Name:"));
        QCOMPARE(frmSaveGame->GroupBox1->title(), QString("Game Details"));
        const QStringList labels = {"Event:", "Site:", "Date:", "White:", "Black:", "Result:"};
        const QList<QLabel*> shown = {frmSaveGame->Label2, frmSaveGame->Label3, frmSaveGame->Label4,
                                      frmSaveGame->Label5, frmSaveGame->Label6, frmSaveGame->Label7};
        // Pairs each expected label with its widget in the same order: Event through Result, six
        // in all.
        for (int i = 0; i < labels.size(); ++i) QCOMPARE(shown[i]->text(), labels[i]);
        // Tab order: Event to Result.
        const QList<QWidget*> order = {frmSaveGame->edtEvent, frmSaveGame->edtSite, frmSaveGame->edtDate,
                                       frmSaveGame->edtWhite, frmSaveGame->edtBlack, frmSaveGame->edtResult};
        // Checks five links of the focus chain, each edit to the next, so Tab walks the fields in
        // the order shown.
        for (int i = 0; i + 1 < order.size(); ++i) QCOMPARE(order[i]->nextInFocusChain(), order[i + 1]);
        QCOMPARE(frmSaveGame->BitBtn1->text(), QString("OK"));
        QVERIFY(frmSaveGame->BitBtn1->isDefault());
        QCOMPARE(frmSaveGame->BitBtn2->text(), QString("Cancel"));
        // The browse button's dialog, as it runs: a save dialog that appends
        // to a file it names without asking.
        frmSaveGame->SpeedButton1Click();
        // The fixture records every dialog instead of showing it, so exactly one record means one
        // dialog ran.
        QCOMPARE(boxes.dialogs.size(), std::size_t{1});
        QCOMPARE(boxes.dialogs[0].name, QString("dlgSaveGame"));
        QCOMPARE(boxes.dialogs[0].filters, (QStringList{"pgn files (*.pgn *.PGN)", "all files (*)"}));
        QCOMPARE(boxes.dialogs[0].mode, QFileDialog::AcceptSave);
        // The save appends to an existing file, so asking about overwriting would be wrong.
        QVERIFY(boxes.dialogs[0].noOverwritePrompt);
        // Built from the empty edits.
        QCOMPARE(frmSaveGame->EventTag, QString("[Event: \"\"]"));
        QCOMPARE(frmSaveGame->ResultTag, QString("[Result: \"\"]"));
    }

    void theGameList() {
        QCOMPARE(frmOpenGame->windowTitle(), QString("Select Game to Open"));
        // The form's size, wider only when the font needs it.
        QVERIFY(frmOpenGame->width() >= 484);
        QCOMPARE(frmOpenGame->height(), 553);
        QTableView* grid = frmOpenGame->StringGrid1;
        QCOMPARE(frmOpenGame->GameList->columnCount(), 6);
        const QStringList headers = {"Game", "White", "Black", "Result", "Date", "Site"};
        // Five minimum widths. The sixth column, Site, has none because it fills whatever is left,
        // as theGameListStaysReadable checks.
        const QList<int> widths = {43, 108, 114, 55, 62};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(frmOpenGame->GameList->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
            // Cell(column, 0) reads the header row, so the row numbers Cell takes are one above
            // the model's.
            QCOMPARE(frmOpenGame->Cell(c, 0), headers[c]);
            if (c < 5) QVERIFY(grid->columnWidth(c) >= widths[c]);
        }
        // Only the header: a new list has no games until a file is opened.
        QCOMPARE(frmOpenGame->RowCount(), 1);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Passes when the vertical header is either not visible or explicitly hidden.
        QVERIFY(!grid->verticalHeader()->isVisible() || grid->verticalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->defaultSectionSize() >= 15);
        QCOMPARE(frmOpenGame->Button2->text(), QString("&Load Game"));
        QCOMPARE(frmOpenGame->Button1->text(), QString("&Close"));
        QVERIFY(!frmOpenGame->lblLimit->isVisible());
        // Offsets are indexed by row, with index 0 standing for the header. A list of
        // MAX_LISTED_GAMES entries therefore holds one game fewer than that, up to game 49999.
        QCOMPARE(frmOpenGame->GameOffsets.size(), std::size_t{MAX_LISTED_GAMES});
    }

    // At any size of the form every column starts in the view, the fixed
    // texts show whole, the last column fills the rest, and no click or key
    // turns the view sideways.
    void theGameListStaysReadable_data() {
        QTest::addColumn<QSize>("size");
        // A width of 1 asks for far less than the columns need, so it tests the smallest width the
        // form really takes.
        QTest::newRow("smallest") << QSize(1, 300);
        // An invalid size, which the test skips when resizing, so the form stays at its built
        // size.
        QTest::newRow("as made") << QSize();
        QTest::newRow("large") << QSize(1400, 900);
    }

    void theGameListStaysReadable() {
        QFETCH(QSize, size);
        // The Site value is longer than its column would be at the built size. If the last column
        // sized itself to that text, the view would scroll sideways.
        const std::string game = "[Event \"e\"]\n[Site \"Reykjavik ISL, the hall by the harbour\"]\n"
                                 "[Date \"2024.01.01\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1/2-1/2\"]\n\n1. e4 *\n\n";
        std::string text;
        // 200 games give a list taller than the view, so Ctrl+End and scrollTo below actually have
        // somewhere to move.
        for (int i = 0; i < 200; ++i) text += game;
        WriteWholeFile(Path("readable.pgn"), text);
        Open(Path("readable.pgn"));
        if (size.isValid()) frmOpenGame->resize(size);
        QTableView* grid = frmOpenGame->StringGrid1;
        // Widths are only final once the form is laid out on screen. Checking before exposure
        // would read the widths from before resize.
        QVERIFY(QTest::qWaitForWindowExposed(frmOpenGame));
        QCoreApplication::processEvents();

        // The style's padding around a cell's text: the focus frame's horizontal margin plus one
        // pixel, on each side.
        const int inset = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        const QFontMetrics fm(grid->font());
        // The widest texts each fixed column must show: the highest game number, the longest
        // result, a full date, and the question-mark date pattern. Column 4 appears twice.
        const QList<QPair<int, QString>> whole = {{0, "49999"}, {3, "1/2-1/2"}, {4, "2024.01.01"}, {4, "????.??.??"}};
        // The structured binding walks column and text pairs, and the failure message names the
        // text that did not fit.
        for (const auto& [column, cell] : whole)
            QVERIFY2(grid->columnWidth(column) >= fm.horizontalAdvance(cell) + inset, qPrintable(cell));
        QVERIFY(grid->rowHeight(0) >= fm.height());

        // Checked after each interaction, with the label naming which step broke the layout.
        auto expectInView = [&](const char* after) {
            const int view = grid->viewport()->width();
            QVERIFY2(grid->horizontalScrollBar()->value() == 0, after);
            QVERIFY2(grid->columnViewportPosition(0) == 0, after);
            // Every column but the last whole in the view, the last filling the rest.
            int used = 0;
            for (int c = 0; c < 6; ++c) used += grid->columnWidth(c);
            // An exact sum means there is neither a gap at the right nor anything hidden past it.
            // A last column wider than the rest of the view would make the sum exceed the view.
            QVERIFY2(used == view, after);
            // The last column may stretch, but it never shrinks below what its header asks for.
            QVERIFY2(grid->columnWidth(5) >= grid->horizontalHeader()->sectionSizeHint(5), after);
        };
        expectInView("at the start");
        // Model row 3, column 5: the Site cell of the fourth game.
        const QModelIndex site = frmOpenGame->GameList->index(3, 5);
        // Clicking a cell in the last column is exactly what could scroll a too-wide column into
        // view.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(site).center());
        QCOMPARE(grid->currentIndex(), site);
        expectInView("after a click on a Site cell");
        // Moves to the last row. CurrentRow counts from 1, so 200 is the last game.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(frmOpenGame->CurrentRow(), 200);
        expectInView("after Ctrl+End");
        // Right and End would move to the far column in a view that could scroll sideways. Home
        // and Left bring it back for the next check.
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Home, Qt::Key_Left})
            QTest::keyClick(grid, key);
        // scrollTo on a Site cell would scroll horizontally if the column reached past the view.
        grid->scrollTo(frmOpenGame->GameList->index(100, 5));
        expectInView("after keys and a scroll to a Site cell");
    }

    // The fixed texts show whole, game numbers (the list goes up to 49999)
    // above all, at any size of the font the list is made with: as the view
    // lays a cell out, with the text at its fractional width, none needs
    // more room than its column has, and none would be elided.
    void fixedTextsShowWholeAtAnyFontSize() {
        // The application's font as it was, whatever the verdict.
        const struct Kept {
            QFont font = QApplication::font();
            // The destructor puts the font back even when a QVERIFY returns from the test early.
            ~Kept() { QApplication::setFont(font); }
        } before;
        // The list's top number, and 10000 as the first five-digit one. The loop below adds a run
        // of each digit, because in a proportional font digits differ in width.
        QStringList numbers = {QString::number(MAX_LISTED_GAMES - 1), "10000"};
        QStringList dates = {"????.??.??"};
        for (char d = '0'; d <= '9'; ++d) {
            numbers << QString(5, QLatin1Char(d));
            // A date of one repeated digit, for example "7777.77.77", for each digit.
            dates << QString("dddd.dd.dd").replace('d', QLatin1Char(d));
        }
        const std::vector<std::pair<int, QStringList>> columns = {
            {0, numbers}, {3, {"1/2-1/2", "1-0", "0-1", "*"}}, {4, dates}};
        // From 5.0 pt to 30.0 pt in steps of half a point: 51 font sizes.
        for (int tenths = 50; tenths <= 300; tenths += 5) {
            QFont font = before.font;
            font.setPointSizeF(tenths / 10.0);
            QApplication::setFont(font);
            // Built after setFont so that its column widths are computed from this font size. A
            // list built earlier would keep the old widths.
            TfrmOpenGame list;
            const QTableView* grid = list.StringGrid1;
            // With grid lines shown, one pixel of each column goes to the line, so it is
            // subtracted from the room the text gets.
            const int gridLine = grid->showGrid() ? 1 : 0;
            // As the style paints a cell's text: inset by the focus frame's
            // margin and one pixel on each side.
            const int inset = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
            // A cell as the view's delegate sees it.
            QStyleOptionViewItem cell;
            // initFrom copies the widget's palette, direction and state, as the delegate does
            // before painting a cell.
            cell.initFrom(grid);
            cell.font = grid->font();
            cell.fontMetrics = QFontMetrics(cell.font);
            cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            cell.textElideMode = grid->textElideMode();
            cell.features = QStyleOptionViewItem::HasDisplay;
            for (const auto& [column, texts] : columns) {
                const int width = grid->columnWidth(column);
                for (const QString& text : texts) {
                    const QString where = QString::number(tenths / 10.0) + " pt, column " + QString::number(column) +
                                          ", " + text;
                    cell.text = text;
                    // The size the style asks for this item. Its width plus the grid line must fit
                    // in the column, or the view would elide the text.
                    const QSize wanted = grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), grid);
                    QVERIFY2(wanted.width() + gridLine <= width, qPrintable(where));
                    // Elides at the room left after the grid line and the inset. Any text that
                    // comes back changed would show with an ellipsis.
                    const QString shown = cell.fontMetrics.elidedText(text, cell.textElideMode, width - gridLine - inset);
                    QVERIFY2(shown == text, qPrintable(where + " shows as " + shown));
                }
            }
        }
    }

    void theShowMovedPieceItem() {
        QAction* item = w->ShowMovedPiece;
        QCOMPARE(item->objectName(), QString("ShowMovedPiece"));
        QCOMPARE(item->text(), QString("Show &Moved Piece"));
        QVERIFY(item->isCheckable());
        QVERIFY(item->isChecked());
        const QList<QAction*> board = w->Board1->actions();
        // Its place in the Board menu: directly after Coordinates and directly before Swapsides1.
        QCOMPARE(board.indexOf(item), board.indexOf(w->Coordinates) + 1);
        QCOMPARE(board.indexOf(w->Swapsides1), board.indexOf(item) + 1);
        // trigger on a checkable action flips its check. The two calls prove it toggles both ways.
        item->trigger();
        QVERIFY(!item->isChecked());
        item->trigger();
        QVERIFY(item->isChecked());
    }

    // -------------------------------------------------------------- saving

    void theSavedText() {
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5", "g1f3"}));
        const QString file = Path("three.pgn");
        // Save As shows the dialog even though ResetFields is set by init, so Save returns true
        // only if the fill ran.
        QVERIFY(Save(CMD_SAVE_GAME_AS, [&] {
            frmSaveGame->edtFileName->setText(file);
            frmSaveGame->edtEvent->setText("Club");
            frmSaveGame->edtSite->setText("C:\\games\\");
            frmSaveGame->edtDate->setText("01.05.24");
            frmSaveGame->edtWhite->setText("Ann \"the Rook\"");
        }));
        ExpectWorkerDone();
        // The Black tag holds the engine's name because init set EngineIsBlack. The empty Result
        // comes from the empty edit. After the number field, White's move starts at column 5 and
        // Black's at column 12. An odd ply count leaves Black's part blank.
        QCOMPARE(ReadWholeFile(file), std::string("[Event: \"Club\"]\n"
                                                  "[Site: \"C:\\\\games\\\\\"]\n"
                                                  "[Date: \"01.05.24\"]\n"
                                                  "[White: \"Ann \\\"the Rook\\\"\"]\n"
                                                  "[Black: \"Morlaquin 4.00\"]\n"
                                                  "[Result: \"\"]\n"
                                                  "\n"
                                                  "1.   e4     e5\n"
                                                  "2.   Nf3     \n"));
        QVERIFY(ErrorBoxes().isEmpty());
    }

    void movesToTheShownPositionEachInItsColumns() {
        // Shuffles knights for 201 plies, so positions repeat and move texts alternate, as the
        // checks below rely on.
        QVERIFY(PlayMoves(*w, ShufflePlies(201)));
        w->CurrentPly = 200;  // taken back to the end of move 100
        // The board goes back with the ply, so the save sees the position at ply 200 and not the
        // last one played.
        GameBoard.Pos = w->PositionHistory[200];
        // Row 100 of column 0 holds move 101, the White move beyond ply 200. Blanking it leaves
        // the grid showing only the first 100 moves.
        w->SetCell(0, 100, " ");
        SaveTo(Path("long.pgn"));
        const QStringList lines = QString::fromStdString(ReadWholeFile(Path("long.pgn"))).split('\n');
        // Six tags, an empty line and 100 move lines. split also yields an empty string after the
        // final line end, hence the last 1.
        QCOMPARE(lines.size(), 6 + 1 + 100 + 1);  // the file ends with a line end
        // lines[7] is move 1. The shuffle repeats every four plies, so odd moves read Nf3 Nf6 and
        // even moves read Ng1 Ng8.
        QCOMPARE(lines[7], QString("1.   Nf3    Nf6"));
        QCOMPARE(lines[7 + 8], QString("9.   Nf3    Nf6"));
        // The number field stays five wide as the number grows: "1.   ", "10.  " and "100. " all
        // put the move at offset 5.
        QCOMPARE(lines[7 + 9], QString("10.  Ng1    Ng8"));
        QCOMPARE(lines[7 + 98], QString("99.  Nf3    Nf6"));
        QCOMPARE(lines[7 + 99], QString("100. Ng1    Ng8"));
        // Checks every one of the 100 lines, not just the sampled ones: White's piece letter at
        // offset 5 and Black's at offset 12.
        for (int r = 0; r < 100; ++r) {
            QCOMPARE(lines[7 + r].mid(5, 1), QString("N"));
            QCOMPARE(lines[7 + r].mid(12, 1), QString("N"));
        }
    }

    void theDialogProposesANewFileAndThePlayers() {
        const QString before = QDir::currentPath();
        // The dialog proposes numbered names in the current folder, so the test moves into its own
        // folder and restores the old one at the end.
        QDir::setCurrent(dir.path());
        // Removing all three makes game1.pgn the first free name, whatever an earlier run left.
        QFile::remove(Path("game1.pgn"));
        QFile::remove(Path("game2.pgn"));
        QFile::remove(Path("game3.pgn"));
        frmSaveGame->edtEvent->setText("kept");
        frmSaveGame->edtResult->setText("1-0");

        // The date field uses the system locale's short format. Reading it before and after
        // FormShow allows for a change of day during the call.
        const auto today = [] { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); };
        const QString dayBefore = today();
        // With ResetFields set by init, this proposes the first free numbered file, clears White
        // and Result, puts the engine's name in Black, and keeps Event as typed.
        frmSaveGame->FormShow();
        const QString dayAfter = today();  // the same, unless midnight came between
        QCOMPARE(frmSaveGame->edtFileName->text(), QDir(dir.path()).absoluteFilePath("game1.pgn"));
        // The dialog records the proposed name as its selection, so browsing starts at the file a
        // save would use.
        frmSaveGame->SpeedButton1Click();  // the browse button's dialog opens on it
        QCOMPARE(boxes.dialogs.back().selected, QDir(dir.path()).absoluteFilePath("game1.pgn"));
        QCOMPARE(frmSaveGame->edtWhite->text(), QString());
        QCOMPARE(frmSaveGame->edtBlack->text(), QString("Morlaquin 4.00"));
        QCOMPARE(frmSaveGame->edtResult->text(), QString());
        QCOMPARE(frmSaveGame->edtEvent->text(), QString("kept"));
        QVERIFY2(frmSaveGame->edtDate->text() == dayBefore || frmSaveGame->edtDate->text() == dayAfter,
                 qPrintable(frmSaveGame->edtDate->text()));
        // FormShow clears the flag, so the next plain save goes without the dialog.
        QCOMPARE(ResetFields, u8{0});

        // game1 and game2 now exist, so a fresh proposal has to skip both.
        WriteWholeFile(Path("game1.pgn"), "");
        WriteWholeFile(Path("game2.pgn"), "");
        frmSaveGame->edtWhite->setText("typed");
        frmSaveGame->edtDate->clear();
        frmSaveGame->FormShow();  // without ResetFields only the date is renewed
        // The name stays game1.pgn even though that file now exists: without ResetFields no new
        // name is proposed, and a save would append to it.
        QCOMPARE(frmSaveGame->edtFileName->text(), QDir(dir.path()).absoluteFilePath("game1.pgn"));
        QCOMPARE(frmSaveGame->edtWhite->text(), QString("typed"));
        QVERIFY(!frmSaveGame->edtDate->text().isEmpty());

        ResetFields = 1;
        EngineIsBlack = 0;
        // ResetFields again, and EngineIsBlack cleared: the first free name, game3.pgn, is
        // proposed, and the engine's name moves to White.
        frmSaveGame->FormShow();
        QCOMPARE(frmSaveGame->edtFileName->text(), QDir(dir.path()).absoluteFilePath("game3.pgn"));
        QCOMPARE(frmSaveGame->edtWhite->text(), QString("Morlaquin 4.00"));
        QCOMPARE(frmSaveGame->edtBlack->text(), QString());
        QDir::setCurrent(before);
    }

    void theExtensionIsAddedUnlessTheNameHoldsIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "match" << "match.pgn";
        // The check is case-sensitive: ".PGN" does not count, so ".pgn" is added after it.
        QTest::newRow("upper case") << "match.PGN" << "match.PGN.pgn";
        QTest::newRow("extension") << "match.pgn" << "match.pgn";
        // ".pgn" anywhere in the name counts, not only at its end, so "a.pgn.txt" is saved as
        // typed.
        QTest::newRow("inside the name") << "a.pgn.txt" << "a.pgn.txt";
    }

    void theExtensionIsAddedUnlessTheNameHoldsIt() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // Chosen with the browse button.
        boxes.files.push_back(Path(typed.toUtf8().constData()));
        frmSaveGame->SpeedButton1Click();
        QCOMPARE(boxes.dialogs.back().name, QString("dlgSaveGame"));
        QCOMPARE(frmSaveGame->edtFileName->text(), Path(saved.toUtf8().constData()));
        // Typed into the edit.
        QFile::remove(Path(saved.toUtf8().constData()));
        SaveTo(Path(typed.toUtf8().constData()));
        QVERIFY(QFileInfo::exists(Path(saved.toUtf8().constData())));
    }

    void savesAppendAndAPlainSaveAsksOnlyOnce() {
        const QString file = Path("twice.pgn");
        QFile::remove(file);
        QVERIFY(PlayMoves(*w, {"d2d4", "d7d5"}));
        // ResetFields is set: even the plain save asks.
        QVERIFY(Save(CMD_SAVE_GAME, [&] {
            frmSaveGame->edtFileName->setText(file);
            frmSaveGame->edtWhite->setText("Ann");
        }));
        QVERIFY(PlayMoves(*w, {"c2c4"}));
        // Typed while no dialog is shown. The plain save below does not confirm it, so the file
        // shows Ann again.
        frmSaveGame->edtWhite->setText("not confirmed");
        // The first save cleared ResetFields, so this one writes without asking and the fill never
        // runs.
        QVERIFY(!Save(CMD_SAVE_GAME));
        ExpectWorkerDone();
        const std::string text = ReadWholeFile(file);
        const std::string first = "[Event: \"\"]\n[Site: \"\"]\n[Date: \"" +
                                  frmSaveGame->edtDate->text().toStdString() +
                                  "\"]\n[White: \"Ann\"]\n[Black: \"Morlaquin 4.00\"]\n[Result: \"\"]\n\n";
        // Appended, not overwritten. The first game has two plies, and the second repeats the same
        // tags with all three plies.
        QCOMPARE(text, first + "1.   d4     d5\n" + first + "1.   d4     d5\n2.   c4      \n");
        Open(file);
        // Header plus two games, and White of row 1 read back from the tag the save wrote.
        QCOMPARE(frmOpenGame->RowCount(), 3);
        QCOMPARE(frmOpenGame->Cell(1, 2), QString("Ann"));
    }

    // Names typed with quotes and backslashes are listed and loaded as
    // typed, however much they look like tag pairs.
    void typedValuesReadBackWhole_data() {
        QTest::addColumn<QString>("white");
        QTest::addColumn<QString>("black");
        QTest::addColumn<QString>("site");
        // The quote would end White's value early and seem to start a Black pair if the save did
        // not escape it.
        QTest::newRow("a quote, as if another pair followed") << "Eve\"] [Black: \"Mallory" << "Bob" << "Home";
        QTest::newRow("a path's last backslash") << "Ann" << "Bob" << "C:\\games\\";
        // Backslashes right before quotes: escaping must double each backslash, or a quote would
        // look escaped or unescaped the wrong way on reading back.
        QTest::newRow("backslashes before quotes") << "\\\"a\\\\\"] \\" << "\"" << "\\\\";
        QTest::newRow("as if the next game began") << "x\"] [Event: \"y" << "Bob" << "Home";
        QTest::newRow("as if a position were set up")
            << "Ann" << "\"] [FEN: \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1" << "Home";
    }

    void typedValuesReadBackWhole() {
        QFETCH(QString, white);
        QFETCH(QString, black);
        QFETCH(QString, site);
        const QString file = Path("typed.pgn");
        QFile::remove(file);
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5", "g1f3"}));
        QVERIFY(Save(CMD_SAVE_GAME_AS, [&] {
            frmSaveGame->edtFileName->setText(file);
            frmSaveGame->edtSite->setText(site);
            frmSaveGame->edtDate->setText("01.05.24");
            frmSaveGame->edtWhite->setText(white);
            frmSaveGame->edtBlack->setText(black);
            frmSaveGame->edtResult->setText("1-0");
        }));
        ExpectWorkerDone();
        // Six tag lines, an empty line and the moves, as always.
        QCOMPARE(QString::fromStdString(ReadWholeFile(file)).count('\n'), 6 + 1 + 2);
        Open(file);
        // Header plus one game. Anything that split into pairs or games would change this count.
        QCOMPARE(frmOpenGame->RowCount(), 2);
        // Cell takes the column first and then the row. Row 1 is the one game.
        QCOMPARE(frmOpenGame->Cell(1, 1), white);
        QCOMPARE(frmOpenGame->Cell(2, 1), black);
        QCOMPARE(frmOpenGame->Cell(3, 1), QString("1-0"));
        QCOMPARE(frmOpenGame->Cell(4, 1), QString("01.05.24"));
        QCOMPARE(frmOpenGame->Cell(5, 1), site);
        // Loading also has to read the tags past the tricky values to reach the moves.
        LoadRow(1);
        QCOMPARE(Moves(), (Strings{"e4", "e5", "Nf3"}));
        QVERIFY(boxes.shown.empty());
    }

    void aCancelledSaveWritesNothing() {
        const QString file = Path("cancelled.pgn");
        QFile::remove(file);
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        // ok false presses Cancel. The dialog was shown, yet nothing may be written.
        QVERIFY(Save(CMD_SAVE_GAME_AS, [&] { frmSaveGame->edtFileName->setText(file); }, false));
        ExpectWorkerDone();
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(boxes.shown.empty());
    }

    void aGameFromASetUpPositionIsNotSaved() {
        // The game started from a set-up position. A plain save then writes no file, whatever name
        // the edit holds.
        PositionSetUp = 1;
        SaveTo(Path("setup.pgn"));
        ExpectWorkerDone();
        QVERIFY(!QFileInfo::exists(Path("setup.pgn")));
    }

    void aFailedSaveSaysSoAndLeavesTheFileAsItWas() {
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5"}));
        // A folder, a full device, no name.
        QDir(dir.path()).mkpath("folder.pgn");
        for (const QString& name : {Path("folder.pgn"), Path("missing/game.pgn")}) {
            boxes.shown.clear();
            SaveTo(name);
            ExpectWorkerDone();
            QCOMPARE(ErrorBoxes().size(), 1);
            QVERIFY(ErrorBoxes()[0].contains(name));
        }
        boxes.shown.clear();
        // A name of spaces only is refused as no name, with its own text, not as a file that
        // cannot be written.
        QVERIFY(Save(CMD_SAVE_GAME_AS, [] { frmSaveGame->edtFileName->setText("  "); }));
        QCOMPARE(ErrorBoxes(), QStringList{"The game was not saved: no file name was given."});

        // A write cut short by the file size limit: nothing of the game stays.
        const QString file = Path("limited.pgn");
        WriteWholeFile(file, "[Event: \"before\"]\n\n1.   e4     \n");
        const std::string kept = ReadWholeFile(file);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process. The old handler is restored below.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        // Allows just 40 bytes past the existing text, less than the game needs. The append can
        // start but cannot finish.
        limited.rlim_cur = kept.size() + 40;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        boxes.shown.clear();
        SaveTo(file);
        // The limit and the handler are put back right after the save, before any check that could
        // return from the test.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ExpectWorkerDone();
        QCOMPARE(ErrorBoxes().size(), 1);
        // The file is byte for byte as before: the part that was written is not left behind.
        QCOMPARE(ReadWholeFile(file), kept);
    }

    // On a full disk an append leaves the file as it was (a new file is
    // not left behind empty), says so, and the same save goes in whole once
    // there is room.
    void aFullDiskLeavesTheFileAsItWas() {
        SmallFileSystem disk;
        // Needs a small file system the test can fill. Without one, the test is skipped with the
        // reason it gives.
        if (!disk.Mounted()) QSKIP(disk.Why().c_str());
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5", "g1f3"}));
        const QString folder = QString::fromStdString(disk.Path());
        const QString old = folder + "/games.pgn", fresh = folder + "/new.pgn";
        const std::string before = "[Event: \"before\"]\n\n1.   d4     d5\n";
        WriteWholeFile(old, before);
        // A page free: part of a long game would fit, none of it stays.
        QVERIFY(disk.Fill(4096));
        // No dialog for the saves below, so the long Event tag set next is used as it stands.
        ResetFields = 0;
        // An Event tag of 12000 characters makes the game text larger than the free page, so the
        // append cannot go in whole.
        frmSaveGame->EventTag = "[Event: \"" + QString(12000, 'e') + "\"]";
        // An existing file and one that does not exist yet. Each must fail with a box naming it
        // and the no-space reason.
        for (const QString& name : {old, fresh}) {
            boxes.shown.clear();
            SaveTo(name);
            ExpectWorkerDone();
            QCOMPARE(ErrorBoxes().size(), 1);
            QVERIFY(ErrorBoxes()[0].contains(name));
            QVERIFY2(ErrorBoxes()[0].contains(QString::fromLocal8Bit(NoSpaceText().c_str())), qPrintable(ErrorBoxes()[0]));
        }
        QCOMPARE(ReadWholeFile(old), before);
        // The failed save to the new name does not leave an empty file behind.
        QVERIFY(!QFile::exists(fresh));

        // Frees the disk. The same save, dialog-free, must now go in whole after the old text.
        disk.Empty();
        boxes.shown.clear();
        SaveTo(old);
        QVERIFY(ErrorBoxes().isEmpty());
        const std::string after = ReadWholeFile(old);
        QCOMPARE(after.substr(0, before.size()), before);
        // "2.   Nf3" appears only in the appended game, so finding it shows the moves were
        // written.
        QVERIFY(after.find("\n2.   Nf3") != std::string::npos);
    }

    // As a person without an administrator's rights, for whom file modes
    // bind: a game file they made read-only is not written and the box says
    // why; one they may write in a folder they may not, and the missing file
    // a link of theirs names, take the game.
    void aSaveKeepsWhatThePersonProtected() {
        const UserFolder own("pgntest");
        // The folder the unprivileged user can reach. Without one the test is skipped, since file
        // modes do not bind a privileged user.
        if (own.Path().empty()) QSKIP("no folder the unprivileged user can reach");
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5", "g1f3"}));
        const QString folder = QString::fromStdString(own.Path()), shared = folder + "/shared";
        const QString mine = folder + "/mine.pgn", theirs = shared + "/theirs.pgn", linked = folder + "/linked.pgn";
        const std::string before = "[Event: \"before\"]\n\n1.   d4     d5\n";
        // A file the person owns but has made read-only. The save must fail with the access error
        // and leave it as it was.
        QVERIFY(MakeReadOnlyFile(mine.toStdString(), before));
        // A folder the person may not write, holding a file they may write. Appending needs only
        // the file, so this save succeeds.
        QVERIFY(MakeLockedFolder(shared.toStdString(), "theirs.pgn", before));
        // The link target is relative, so it names made.pgn in the same folder, a file that does
        // not exist yet. The save creates it through the link.
        QVERIFY(QFile::link("made.pgn", linked));
        // Owned by the unprivileged user, like the folder, so the link counts as theirs.
        QVERIFY(GiveToUnprivilegedUser(linked.toStdString()));
        // The first lambda runs as the unprivileged user. The second tells whether a check in it
        // failed, so that failure reaches this test.
        const UnprivilegedRun run = RunUnprivileged(
            [&] {
                SaveTo(mine);
                ExpectWorkerDone();
                QCOMPARE(ErrorBoxes().size(), 1);
                QVERIFY(ErrorBoxes()[0].contains(mine));
                QVERIFY2(ErrorBoxes()[0].contains(QString::fromLocal8Bit(std::strerror(EACCES))),
                         qPrintable(ErrorBoxes()[0]));
                boxes.shown.clear();
                for (const QString& name : {theirs, linked}) {
                    SaveTo(name);
                    ExpectWorkerDone();
                    QVERIFY2(ErrorBoxes().isEmpty(), qPrintable(name));
                }
            },
            [] { return QTest::currentTestFailed(); });
        // The test is skipped only if it could not run as that user. A failure inside is reported
        // below with its reason.
        if (!run.ran) QSKIP(run.why.c_str());
        QVERIFY2(!run.failed, run.why.c_str());
        QCOMPARE(ReadWholeFile(mine), before);
        const std::string appended = ReadWholeFile(theirs);
        QCOMPARE(appended.substr(0, before.size()), before);
        QVERIFY(appended.find("\n2.   Nf3") != std::string::npos);
        // The link is still a link: the save wrote through it and did not replace it with a file.
        QVERIFY(QFileInfo(linked).isSymLink());
        QVERIFY(ReadWholeFile(folder + "/made.pgn").find("\n2.   Nf3") != std::string::npos);
    }

    // ------------------------------------------------------------- listing

    void aCancelledOpenLeavesTheGame() {
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        // No file is queued for the dialog, so the open ends there and the game of one ply stays.
        PendingCommand = CMD_OPEN_GAME;
        RunTick();
        ExpectWorkerDone();
        QCOMPARE(w->CurrentPly, 1);
        QCOMPARE(boxes.dialogs.size(), std::size_t{1});
        QCOMPARE(boxes.dialogs[0].name, QString("OpenDialog1"));
        QCOMPARE(boxes.dialogs[0].mode, QFileDialog::AcceptOpen);
        // Its filters differ in case from the save dialog's ("pgn Files", not "pgn files"), and
        // the test pins them exactly.
        QCOMPARE(boxes.dialogs[0].filters, (QStringList{"pgn Files (*.pgn *.PGN)", "All Files (*)"}));
        QVERIFY(!frmOpenGame->isVisible());
    }

    // A name that is no regular file (a FIFO, a device, a folder) is
    // refused with a box that names it, before the game in progress goes,
    // and nothing blocks or reads without end: chosen to be listed, found in
    // the place of the listed file when a game is loaded, or saved to.
    void aNameThatIsNoRegularFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
    }

    void aNameThatIsNoRegularFileIsRefused() {
        QFETCH(QString, kind);
        // One name per kind, so no data row finds what another left.
        const QString target = Path(qPrintable("refused-" + kind + ".pgn"));
        // Put in the place of the file at target.
        auto makeTarget = [&] {
            QFile::remove(target);
            QDir(dir.path()).rmdir(QFileInfo(target).fileName());
            // A FIFO with no writer: opening it to read would block forever.
            if (kind == "fifo") return mkfifo(QFile::encodeName(target).constData(), 0600) == 0;
            // A link to /dev/zero, which never ends when read.
            if (kind == "device") return QFile::link("/dev/zero", target);
            return QDir(dir.path()).mkdir(QFileInfo(target).fileName());
        };
        // The refusal quotes the name and says nothing else. All three cases below expect exactly
        // this one box.
        auto refusal = [](const QString& name) { return QStringList{"\"" + name + "\" is not a regular file."}; };

        // Chosen in the open dialog.
        const QString chosen = kind == "device" ? QString("/dev/zero") : target;
        QVERIFY(makeTarget());
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5"}));
        {
            // Guards the scope so that a blocking open or an endless read fails the test with this
            // label instead of hanging.
            const HangGuard guard("Load Game on " + chosen.toStdString());
            Open(chosen);
        }
        ExpectWorkerDone();
        QCOMPARE(ErrorBoxes(), refusal(chosen));
        // Refused before the game in progress is touched: its two moves and the ply shown stay.
        QCOMPARE(Moves(), (Strings{"e4", "e5"}));
        QCOMPARE(w->CurrentPly, 2);
        QVERIFY(!frmOpenGame->isVisible());

        // Found where the listed file was.
        QFile::remove(target);
        QDir(dir.path()).rmdir(QFileInfo(target).fileName());
        WriteWholeFile(target, Tags + "1. d4 d5 *\n");
        Open(target);
        QCOMPARE(frmOpenGame->RowCount(), 2);
        QVERIFY(makeTarget());
        QVERIFY(PlayMoves(*w, {"c2c4"}));
        boxes.shown.clear();
        {
            const HangGuard guard("a game loaded from " + target.toStdString());
            LoadRow(1);
        }
        ExpectWorkerDone();
        QCOMPARE(ErrorBoxes(), refusal(target));
        // The move played after listing stays too, so the failed load changed nothing.
        QCOMPARE(Moves(), (Strings{"e4", "e5", "c4"}));

        // Saved to.
        boxes.shown.clear();
        {
            const HangGuard guard("Save Game to " + target.toStdString());
            SaveTo(target);
        }
        ExpectWorkerDone();
        QCOMPARE(ErrorBoxes(), refusal(target));
        // Each box offers only OK: nothing is asked, only said.
        for (const ShownBox& b : boxes.shown) QCOMPARE(b.buttons, BoxButtons::Ok);
        // The save made no regular file at the name and did not replace what was there.
        QCOMPARE(QFileInfo(target).isFile(), false);
        QFile::remove(target);
        QDir(dir.path()).rmdir(QFileInfo(target).fileName());
    }

    void aFileWithoutGamesCannotBeOpened_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exists");
        // Missing and empty both come with no text. The exists column decides whether the file is
        // written at all.
        QTest::newRow("missing") << "" << false;
        QTest::newRow("empty") << "" << true;
        // Moves without any tag: no game starts, so the list has nothing.
        QTest::newRow("moves only") << "1. e4 e5 2. Nf3 *\n" << true;
    }

    // The game in progress stays: only a game loaded from the list ends it.
    void aFileWithoutGamesCannotBeOpened() {
        QFETCH(QString, text);
        QFETCH(bool, exists);
        const QString file = Path("nogames.pgn");
        QFile::remove(file);
        if (exists) WriteWholeFile(file, text.toStdString());
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        Open(file);
        ExpectWorkerDone();
        QCOMPARE(Moves(), (Strings{"e4"}));
        // A missing file gets the system's reason with its name. A file that exists but holds no
        // game gets the short text.
        QCOMPARE(ErrorBoxes(), QStringList{exists ? QString("Error opening file!")
                                                  : file + " could not be opened:\nNo such file or directory"});
        QVERIFY(!frmOpenGame->isVisible());
    }

    // A read error in the middle of the file ends the list there: the games
    // read before it stay listed and load, and a box says where the list
    // stops and why. Before the first game it is a file that cannot be
    // opened. The error comes where the first read of the file ends.
    void aReadErrorEndsTheList_data() {
        QTest::addColumn<bool>("gamesFirst");
        QTest::newRow("after games") << true;
        QTest::newRow("before the first game") << false;
    }

    void aReadErrorEndsTheList() {
        QFETCH(bool, gamesFirst);
        // Games of 1000 bytes, their moves mostly a comment; or first a
        // game's moves without tags, longer than one read.
        constexpr int GAME_BYTES = 1000;
        // Without leading games, the file starts with a tagless game whose comment is 200000
        // bytes, so the failed read falls inside it.
        std::string text = gamesFirst ? "" : "1. e4 {" + std::string(200000, 'x') + "} *\n";
        for (int n = 0; n < 300; ++n) {
            const std::string head = "[White \"w" + std::to_string(1000 + n) + "\"]\n\n1. e4 {";
            // Each game's comment is filled with x's to bring it close to GAME_BYTES, so the read
            // offset tells which game the error falls in.
            text += head + std::string(GAME_BYTES - head.size() - 8, 'x') + "} e5 *\n";
        }
        // Alone in its own folder, so the failing reads touch only this file.
        const QString file = FileOfItsOwn(text);
        QVERIFY(!file.isEmpty());
        {
            // The failing reads apply only while this object lives, so only the listing inside its
            // scope meets them.
            const FailingReads failing(QFile::encodeName(file).toStdString());
            if (!failing.Armed()) QSKIP(failing.Why().c_str());
            Open(file);
        }
        ExpectWorkerDone();
        // How far the file was read before the read that failed, as FailingReads recorded it.
        const long long readUpTo = FailingReads::ReadUpTo();
        QVERIFY(readUpTo > 0);
        if (!gamesFirst) {
            // The error came inside the first, tagless game, so no game was listed and the open is
            // refused as a whole.
            QVERIFY(readUpTo < 200000);
            QCOMPARE(ErrorBoxes(), QStringList{"Error opening file!"});
            QVERIFY(!frmOpenGame->isVisible());
            return;
        }
        // Up to the game in whose moves the error falls.
        QVERIFY(readUpTo % GAME_BYTES > 30 && readUpTo < 300 * GAME_BYTES);
        // For example, reads stopping at 65536 bytes give 65536 / 1000 + 1 = 66: the game the
        // error falls in is listed as the last row.
        const int listed = static_cast<int>(readUpTo / GAME_BYTES) + 1;
        QCOMPARE(frmOpenGame->RowCount(), listed + 1);
        // White of game n is "w" followed by 1000 + n - 1, so row 66 shows w1065.
        QCOMPARE(frmOpenGame->Cell(1, listed), "w" + QString::number(1000 + listed - 1));
        QCOMPARE(ErrorBoxes(), QStringList{"The list stops at game " + QString::number(listed) + ": " +
                                           ReadErrorSaid(file)});
        QVERIFY(frmOpenGame->isVisible());
        QCOMPARE(frmOpenGame->windowTitle(), QString("Select Game to Open"));
        QVERIFY(!frmOpenGame->lblLimit->isVisible());
        // The last listed game still loads, because a new read reaches its moves without meeting
        // the failure.
        LoadRow(listed);
        QCOMPARE(Moves(), (Strings{"e4", "e5"}));
    }

    void theListShowsEveryGameOfTheFile() {
        // The Site value is UTF-8 and the Black value is Latin-1. The list must show both
        // correctly.
        const std::string game = "[Event \"e\"]\n[Site \"S\xC3\xA4o\"]\n[Date \"2024.01.02\"]\n[White \"Ann\"]\n"
                                 "[Black \"M\xFCller\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
        std::string text;
        for (int i = 0; i < 70; ++i) text += game;
        const QString file = Path("seventy.pgn");
        WriteWholeFile(file, text);
        Open(file);
        ExpectWorkerDone();
        QVERIFY(frmOpenGame->isVisible());
        QCOMPARE(frmOpenGame->windowTitle(), QString("Select Game to Open"));
        QCOMPARE(w->PgnFileName, file);
        QCOMPARE(frmOpenGame->RowCount(), 71);
        QCOMPARE(frmOpenGame->Cell(0, 70), QString("70"));
        QCOMPARE(frmOpenGame->Cell(1, 70), QString("Ann"));
        QCOMPARE(frmOpenGame->Cell(2, 70), QString::fromUtf8("M\xC3\xBCller"));  // Latin-1 in the file
        QCOMPARE(frmOpenGame->Cell(3, 70), QString("1-0"));
        QCOMPARE(frmOpenGame->Cell(4, 70), QString("2024.01.02"));
        QCOMPARE(frmOpenGame->Cell(5, 70), QString::fromUtf8("S\xC3\xA4o"));
        // Row 70 starts after 69 whole copies of the game.
        QCOMPARE(frmOpenGame->GameOffsets[70], static_cast<i64>(69 * game.size()));
        QCOMPARE(frmOpenGame->CurrentRow(), 1);  // Load Game takes the first game

        // A second listing replaces the first.
        WriteWholeFile(file, game);
        Open(file);
        // Only the header and one game remain: nothing from the 70 before is kept.
        QCOMPARE(frmOpenGame->RowCount(), 2);
    }

    void theListsButtons() {
        WriteWholeFile(Path("two.pgn"), Tags + "1. e4 *\n" + Tags + "1. d4 *\n");
        Open(Path("two.pgn"));
        // Cleared so that the check below shows the double click asked the search to stop.
        StopSearch = false;
        frmOpenGame->StringGrid1->setCurrentIndex(QModelIndex());
        frmOpenGame->StringGrid1DblClick();  // no row chosen
        QCOMPARE(PendingCommand.load(), 0);

        // Any column of the row works. CurrentRow counts from 1, so model row 1 is game 2.
        frmOpenGame->StringGrid1->setCurrentIndex(frmOpenGame->GameList->index(1, 3));
        QCOMPARE(frmOpenGame->CurrentRow(), 2);
        frmOpenGame->StringGrid1DblClick();
        QCOMPARE(PendingCommand.load(), CMD_LOAD_LISTED_GAME);
        QVERIFY(StopSearch);
        // The offset of the chosen row, taken at the time of the double click, which the tick will
        // load from.
        QCOMPARE(frmOpenGame->SelectedGameOffset, frmOpenGame->GameOffsets[2]);
        // A double click leaves the list open for another choice. Load Game, below, closes it.
        QVERIFY(frmOpenGame->isVisible());

        // No tick ran after the double click, so the mailbox is cleared by hand before the button
        // sets it again.
        PendingCommand = 0;
        frmOpenGame->StringGrid1->setCurrentIndex(frmOpenGame->GameList->index(0, 0));
        frmOpenGame->Button2->click();
        QCOMPARE(PendingCommand.load(), CMD_LOAD_LISTED_GAME);
        // Row 1 is the first game, which starts at the beginning of the file.
        QCOMPARE(frmOpenGame->SelectedGameOffset, i64{0});
        QVERIFY(!frmOpenGame->isVisible());
        RunTick();
        QCOMPARE(Moves(), (Strings{"e4"}));

        frmOpenGame->show();
        // Close only hides the list and posts no command.
        frmOpenGame->Button1->click();
        QVERIFY(!frmOpenGame->isVisible());
        QCOMPARE(PendingCommand.load(), 0);
    }

    // ------------------------------------------------------------- loading

    void aListedGameIsReplayed() {
        // Set against the default, so the load is seen to leave it as it was.
        HumanToMove = false;
        // Any value other than -2.0, so the load is seen to set it.
        LearnResult = 0.5;
        // The comment and the result are skipped. Ten plies are replayed and shown.
        QCOMPARE(Load(Tags + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 {Ruy Lopez} 4. Ba4 Nf6 5. O-O Be7 1-0\n"), 10);
        ExpectWorkerDone();
        QCOMPARE(Moves(), (Strings{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7"}));
        QCOMPARE(w->LastPly, 10);
        // Column 0 of row 4 holds move 5 with its number in front. Column 1 holds Black's move.
        QCOMPARE(w->Cell(0, 4), QString("5.   O-O"));
        QCOMPARE(w->Cell(1, 4), QString("Be7"));
        QCOMPARE(LearnResult, -2.0);
        QVERIFY(!HumanToMove);  // as it was
        QVERIFY(LastMoveHighlight);
        // The highlight marks the last move, Be7, from f8 to e7.
        QCOMPARE(w->LastMoveFrom, int{F8});
        QCOMPARE(w->LastMoveTo, int{E7});
        QCOMPARE(w->DisplayBoard[G1], KING - 1);
        // The clocks start again from zero for the loaded game and run from its end.
        QCOMPARE(w->WhiteUsedMs, 0.0);
        QVERIFY(w->tmrClock->isActive());
        QVERIFY(boxes.shown.empty());
        // A plain save now appends to the file it came from, and the browse
        // button's dialog opens on it.
        QCOMPARE(frmSaveGame->edtFileName->text(), w->PgnFileName);
        QCOMPARE(ResetFields, u8{0});
        frmSaveGame->SpeedButton1Click();
        QCOMPARE(boxes.dialogs.back().name, QString("dlgSaveGame"));
        QCOMPARE(boxes.dialogs.back().selected, w->PgnFileName);

        // With the item unchecked, a load shows no highlight of the last move.
        w->ShowMovedPiece->setChecked(false);
        LoadRow(1);
        QVERIFY(!LastMoveHighlight);
    }

    void movesNamedBySquaresAndThePinnedKnight() {
        // Both knights reach f3; the one on d2 is pinned and is tried first.
        const std::string line = Tags + "1. d4 e6 2. Nf3 Bb4+ 3. Nbd2 Nc6 4. Ne5 Nf6";
        QCOMPARE(Load(line + " *"), 8);
        // Regenerates moves from the position after the first load, where a knight move to f3 from
        // d2 is listed before any other.
        GenerateMoves(&GameBoard);
        int first = 0;
        while (MovePiece(GameBoard.List.Moves[first]) != KNIGHT || MoveTo(GameBoard.List.Moves[first]) != F3) ++first;
        QCOMPARE(MoveFrom(GameBoard.List.Moves[first]), int{D2});
        // One more ply, Nf3, which must resolve to the knight on e5, the only one that may legally
        // go.
        QCOMPARE(Load(line + " 5. Nf3 *"), 9);
        QCOMPARE(MoveFrom(w->MoveCodes[8]), int{E5});
        // The eighth move names a from-square where no queen stands, so the load stops after seven
        // moves, 14 plies.
        QCOMPARE(Load(Tags + "1. e4 d5 2. exd5 Qxd5 3. Nc3 Qd8 4. d4 Nf6 5. Bg5 Bf5 6. Qd2 Nc6 7. O-O-O Qxd4 "
                             "8. Qh6xd4 *"),
                 14);  // "Qh6xd4": no queen on h6
        // Ply 13 is White's seventh move, long castling.
        QCOMPARE(Moves()[12], std::string("O-O-O"));
    }

    void howALoadEnds_data() {
        QTest::addColumn<QString>("moves");
        QTest::addColumn<int>("plies");
        QTest::addColumn<QString>("box");     // the error box shown, if any
        QTest::addColumn<bool>("fileKept");  // the save dialog now names the file
        // The status line after the load. The game before set it to "kept", so a load that plays
        // nothing leaves it.
        QTest::addColumn<QString>("status");
        const QString white = "White to move";
        const QString kept = "   Moved: Nf6";  // a load that plays no move keeps the game before
        QTest::newRow("its end") << "1. e4 e5 *" << 2 << "" << true << white;
        QTest::newRow("its end, black to move") << "1. e4 e5 2. Nf3 *" << 3 << "" << true << "Black to move";
        QTest::newRow("no moves") << "*" << 0 << "Error loading game!" << false << kept;
        // A token that is no move. With nothing played before it, the box also says the game did
        // not load.
        QTest::newRow("no move token first")
            << "1. e2e4e5 e5" << 0 << "Error loading game!\nThe game stops at move 1: \"e2e4e5\" is no move." << false
            << kept;
        QTest::newRow("no move token later")
            << "1. e4 e5 2. Nf3Nc6 *" << 2 << "The game stops at move 2: \"Nf3Nc6\" is no move." << false << white;
        QTest::newRow("a word that is no move")
            << "1. e4 e5 2. Nf3 zzz Nc6 *" << 3 << "The game stops at move 2: \"zzz\" is no move." << false
            << "Black to move";
        QTest::newRow("illegal first") << "1. e5 *" << 0
                                       << "Error loading game!\nThe game stops at move 1: \"e5\" is not a legal move here."
                                       << false << kept;
        // A move that is read but illegal keeps the file for later saves, unlike a token that is
        // no move.
        QTest::newRow("illegal later") << "1. e4 e5 2. Ke3 Nc6 *" << 2
                                       << "The game stops at move 2: \"Ke3\" is not a legal move here." << true
                                       << white;
        // The move after mate is not played, and the game stands at mate.
        QTest::newRow("checkmate") << "1. f3 e5 2. g4 Qh4# 3. a3 0-1" << 4 << "" << true << "   Checkmate!";
        // A null move ends the load quietly, with no box.
        QTest::newRow("a null move") << "1. e4 e5 2. -- Nc6 *" << 2 << "" << true << white;
        QTest::newRow("a null move first") << "1. -- e5 *" << 0 << "Error loading game!" << false << kept;
        // A FEN tag makes it a set-up game, which is not loaded at all.
        QTest::newRow("set-up position") << "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n1. e4 *" << 0
                                         << "Error loading game!" << false << kept;
    }

    void howALoadEnds() {
        QFETCH(QString, moves);
        QFETCH(int, plies);
        QFETCH(QString, box);
        QFETCH(bool, fileKept);
        QFETCH(QString, status);
        ResetFields = 1;
        // The status and the file name are set before the load, so the data can show which of them
        // the load changes.
        w->lblStatus->setText("   Moved: Nf6");  // the game before
        frmSaveGame->edtFileName->setText("other.pgn");
        QCOMPARE(Load(Tags + moves.toStdString()), plies);
        ExpectWorkerDone();
        QCOMPARE(w->LastPly, plies);
        QCOMPARE(ErrorBoxes(), box.isEmpty() ? QStringList{} : QStringList{box});
        QCOMPARE(boxes.shown.size(), std::size_t{box.isEmpty() ? 0u : 1u});
        // Whether the save dialog now names the file the game came from, so a plain save would
        // append there.
        QCOMPARE(frmSaveGame->edtFileName->text() == w->PgnFileName, fileKept);
        // Clearing ResetFields and keeping the file go together: a kept game saves without asking.
        QCOMPARE(ResetFields == 0, fileKept);
        // A highlight only when some move was played.
        QCOMPARE(LastMoveHighlight.load(), plies > 0);
        QCOMPARE(w->lblStatus->text(), status);
        // The clocks run from the position reached, unless the game is over.
        QCOMPARE(w->tmrClock->isActive(), plies > 0 && QByteArray(QTest::currentDataTag()) != "checkmate");
    }

    void aLoadCutShortSaysNothingInProtocolMode() {
        WriteWholeFile(Path("short.pgn"), Tags + "1. e4 e5 2. Nf3 zzz Nc6 *");
        Open(Path("short.pgn"));
        // Set only around this one load and cleared straight after, so no other code sees it.
        ProtocolMode = true;
        LoadRow(1);
        ProtocolMode = false;
        ExpectWorkerDone();
        // Three plies, e4 e5 Nf3, as without protocol mode. Only the box is left out.
        QCOMPARE(w->LastPly, 3);
        QVERIFY(boxes.shown.empty());
    }

    // A load that meets a read error keeps the moves read before it and says
    // where the game stops and why (in protocol mode nothing); the game is
    // not taken for the file's, so a plain save does not append to it.
    void aReadErrorCutsALoadShort_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("plies");
        QTest::addColumn<QString>("box");  // before the reason; none in protocol mode
        QTest::newRow("in the moves") << "moves" << 3 << "The game stops at move 2: ";
        QTest::newRow("in the tags") << "tags" << 0 << "Error loading game!\nThe game stops at move 1: ";
        QTest::newRow("in protocol mode") << "moves" << 3 << "";
    }

    void aReadErrorCutsALoadShort() {
        QFETCH(QString, where);
        QFETCH(int, plies);
        QFETCH(QString, box);
        const bool protocol = box.isEmpty();
        // Both longer than one read: a comment, a tag's value.
        const std::string text = where == "moves" ? Tags + "1. e4 e5 2. Nf3 {" + std::string(200000, 'x') + "} Nc6 *\n"
                                                  : "[Event \"e\"]\n[Annotator \"" + std::string(200000, 'a') +
                                                        "\"]\n[White \"w\"]\n\n1. e4 *\n";
        const QString file = FileOfItsOwn(text);
        QVERIFY(!file.isEmpty());
        // Listed before the reads are made to fail, so the list is whole and only the load meets
        // the error.
        Open(file);
        QCOMPARE(frmOpenGame->RowCount(), 2);
        ResetFields = 1;
        // The file name is set beforehand. The checks at the end show the load left it.
        frmSaveGame->edtFileName->setText("other.pgn");
        boxes.shown.clear();
        {
            const FailingReads failing(QFile::encodeName(file).toStdString());
            if (!failing.Armed()) QSKIP(failing.Why().c_str());
            // Set and cleared inside the failing scope. It is cleared before the checks below.
            ProtocolMode = protocol;
            LoadRow(1);
            ProtocolMode = false;
        }
        ExpectWorkerDone();
        // The failure came before the end of the long part, so it fell where the data row says.
        QVERIFY(FailingReads::ReadUpTo() > 0 && FailingReads::ReadUpTo() < 200000);
        QCOMPARE(w->LastPly, plies);
        QCOMPARE(ErrorBoxes(), protocol ? QStringList{} : QStringList{box + ReadErrorSaid(file)});
        QCOMPARE(boxes.shown.size(), std::size_t{protocol ? 0u : 1u});
        QCOMPARE(frmSaveGame->edtFileName->text(), QString("other.pgn"));
        // Still set, so the next save asks and will not append to this file.
        QCOMPARE(ResetFields, u8{1});
    }

    // The game in progress: a set-up position, a move played from it and
    // clocks that ran; and a check that it is all as it was.
    void SetUpGameInProgress() {
        // A set-up start: kings and a white pawn. The load must not replace this position.
        w->SetUp("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        PositionSetUp = 1;
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        // Clock times that a failed load could reset to zero, so they are checked to be unchanged.
        w->WhiteUsedMs = 1500;
        w->BlackUsedMs = 700;
    }
    // where names the step, listing or loading, in each failure message.
    void ExpectGameInProgress(const Position& before, const char* where) {
        QVERIFY2(SamePosition(GameBoard.Pos, before), where);
        QVERIFY2(w->CurrentPly == 1 && w->LastPly == 1 && Moves() == Strings{"e4"}, where);
        QVERIFY2(PositionSetUp == 1, where);
        QVERIFY2(w->WhiteUsedMs == 1500 && w->BlackUsedMs == 700, where);
    }

    void aFailedLoadKeepsTheGameInProgress_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("listBox");  // when the list is opened; %1 the file's name
        QTest::addColumn<QString>("loadBox");  // when a listed game is loaded from what the file became
        // %1 is replaced by the file's name when the box is compared.
        const QString gone = "%1 could not be opened:\nNo such file or directory";
        const QString loop = "%1 could not be opened:\nToo many levels of symbolic links";
        QTest::newRow("dangling link") << "dangling" << gone << gone;
        QTest::newRow("link loop") << "loop" << loop << loop;
        QTest::newRow("empty file") << "empty" << "Error opening file!" << "Error loading game!";
        QTest::newRow("no game in it") << "words" << "Error opening file!" << "Error loading game!";
    }

    // A Load Game that fails, whether the file is listed or a listed game is
    // loaded, names the file and says why; the game in progress stays.
    void aFailedLoadKeepsTheGameInProgress() {
        QFETCH(QString, kind);
        QFETCH(QString, listBox);
        QFETCH(QString, loadBox);
        const QString file = Path("failing.pgn");
        auto makeFile = [&] {
            QFile::remove(file);
            if (kind == "dangling") return QFile::link(Path("nowhere.pgn"), file);
            // A link to itself: opening it fails with too many levels of links.
            if (kind == "loop") return QFile::link(file, file);
            WriteWholeFile(file, kind == "empty" ? "" : "Just some words, no game.\n");
            return true;
        };
        SetUpGameInProgress();
        // A copy of the position, compared with the board after each failed step.
        const Position before = GameBoard.Pos;
        QVERIFY(makeFile());
        Open(file);
        ExpectWorkerDone();
        QCOMPARE(ErrorBoxes(), QStringList{QString(listBox).replace("%1", file)});
        QVERIFY(!frmOpenGame->isVisible());
        ExpectGameInProgress(before, "listed");

        boxes.shown.clear();
        QFile::remove(file);
        // The file is removed first, since a link would otherwise make the write follow it. A real
        // game is listed, then the failing kind returns before the load.
        WriteWholeFile(file, Tags + "1. d4 d5 *\n");
        Open(file);
        QCOMPARE(frmOpenGame->RowCount(), 2);
        QVERIFY(makeFile());
        LoadRow(1);
        ExpectWorkerDone();
        QCOMPARE(ErrorBoxes(), QStringList{QString(loadBox).replace("%1", file)});
        ExpectGameInProgress(before, "loaded");
    }

    // The same for a file the person may not read.
    void aFileThePersonMayNotReadKeepsTheGame() {
        const UserFolder own("pgnread");
        if (own.Path().empty()) QSKIP("no folder the unprivileged user can reach");
        const QString file = QString::fromStdString(own.Path()) + "/locked.pgn";
        const QString box = file + " could not be opened:\nPermission denied";
        WriteWholeFile(file, Tags + "1. d4 d5 *\n");
        QVERIFY(GiveToUnprivilegedUser(file.toStdString()));
        // Write-only for the owner, so the unprivileged user who owns it may not read it.
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        SetUpGameInProgress();
        const Position before = GameBoard.Pos;
        const UnprivilegedRun run = RunUnprivileged(
            [&] {
                Open(file);
                ExpectWorkerDone();
                QCOMPARE(ErrorBoxes(), QStringList{box});
                ExpectGameInProgress(before, "listed");
                // Listed while it could be read.
                boxes.shown.clear();
                // Read permission is given back only long enough to list the file, then taken away
                // again before the load.
                QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner | QFileDevice::ReadOwner));
                Open(file);
                QCOMPARE(frmOpenGame->RowCount(), 2);
                QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
                LoadRow(1);
                ExpectWorkerDone();
                QCOMPARE(ErrorBoxes(), QStringList{box});
                ExpectGameInProgress(before, "loaded");
            },
            [] { return QTest::currentTestFailed(); });
        if (!run.ran) QSKIP(run.why.c_str());
        QVERIFY2(!run.failed, run.why.c_str());
    }

    // A word of 30 MB in the moves is read in one pass, a block at a time,
    // and said to be no move by its first characters.
    void aLongWordIsReadInOnePass() {
        // 30 << 20 is 31457280 bytes: one word, with no blank in it.
        const std::string word(30 << 20, 'z');
        const QString file = Path("longword.pgn");
        WriteWholeFile(file, Tags + "1. e4 e5 2. " + word + " Nc6 *\n");
        Open(file);
        QCOMPARE(frmOpenGame->RowCount(), 2);
        // A negative count means the process's read calls could not be counted. The last check
        // then passes.
        const long long callsBefore = ReadCallsByProcess();
        {
            const HangGuard guard("a game with a 30 MB word");
            LoadRow(1);
        }
        const long long calls = ReadCallsByProcess() - callsBefore;
        ExpectWorkerDone();
        QCOMPARE(w->LastPly, 2);
        // The box quotes only the word's first 64 characters.
        QCOMPARE(ErrorBoxes(), QStringList{"The game stops at move 2: \"" + QString::fromStdString(word.substr(0, 64)) +
                                           "\" is no move."});
        // Reading the word one byte at a time would take over 31 million calls. Block reads stay
        // far below 100000.
        QVERIFY2(callsBefore < 0 || calls < 100000, qPrintable(QString::number(calls) + " reads"));
    }

    void aFileGoneBeforeTheLoadLeavesTheGame() {
        WriteWholeFile(Path("gone.pgn"), Tags + "1. d4 *");
        Open(Path("gone.pgn"));
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        // Removed after it was listed, so only the load finds it missing.
        QFile::remove(Path("gone.pgn"));
        LoadRow(1);
        ExpectWorkerDone();
        QCOMPARE(Moves(), (Strings{"e4"}));
        QCOMPARE(ErrorBoxes(), QStringList{Path("gone.pgn") + " could not be opened:\nNo such file or directory"});
    }

    void filesOtherProgramsWrite_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("moves");
        const QStringList ruy = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"};
        const QString tags = QString::fromStdString(Tags);
        QTest::newRow("one long line")
            << tags + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 " + QString(200, ' ') + "{" + QString(300, 'x') + "} *\n" << 1
            << ruy;
        QTest::newRow("nested variations")
            << tags + "1. e4 (1. d4 d5 (1... Nf6 2. c4)) e5 2. Nf3 (2. f4 exf4 (2... d5)) Nc6 3. Bb5 a6 *" << 1
            << ruy;
        // Move suffixes and numeric annotation glyphs are skipped, not read as moves.
        QTest::newRow("annotations") << tags + "1. e4! e5 2. Nf3?! $1 Nc6!? 3. Bb5!! $14 a6?? *" << 1 << ruy;
        QTest::newRow("castling with zeros")
            << tags + "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 *" << 1
            << QStringList{"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6"};
        // The first game ends at its result. The second is listed separately, so loading row 1
        // gives two plies.
        QTest::newRow("ends at its result") << tags + "1. e4 e5 1-0\n\n" + tags + "1. Nf3 Nc6 *" << 1
                                            << QStringList{"e4", "e5"};
        // Without a result, the next game's tags end the first.
        QTest::newRow("ends at the next tags") << tags + "1. e4 e5\n\n" + tags + "1. Nf3 Nc6 *" << 1
                                               << QStringList{"e4", "e5"};
        QTest::newRow("the second game") << tags + "1. e4 e5 1-0\n\n" + tags + "1. Nf3 Nc6 *" << 2
                                         << QStringList{"Nf3", "Nc6"};
        // A byte-order mark, line ends of CR and LF, and an empty line between tags: it is still
        // one game, with its moves spread over two lines.
        QTest::newRow("byte-order mark, CRLF, empty line in the tags")
            << QString::fromUtf8("\xEF\xBB\xBF[Event \"e\"]\r\n\r\n[White \"w\"]\r\n\r\n1. e4 e5 2. Nf3\r\nNc6 3. Bb5 "
                                 "a6 *\r\n")
            << 1 << ruy;
        // A line starting with % and the rest of a line after ; are skipped, so "2. d4" in them is
        // never played.
        QTest::newRow("escape lines and rest-of-line comments")
            << tags + "% produced by a tool\n1. e4 e5 ; 2. d4 is the main line\n% 2. d4\n2. Nf3 Nc6 3. Bb5 a6 *" << 1
            << ruy;
        // Without a White tag the game is still listed and loads.
        QTest::newRow("no White tag") << "[Event \"e\"]\n[Black \"b\"]\n\n1. e4 e5 *" << 1 << QStringList{"e4", "e5"};
    }

    void filesOtherProgramsWrite() {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(QStringList, moves);
        QCOMPARE(Load(text.toStdString(), row), static_cast<int>(moves.size()));
        QStringList got;
        for (const std::string& m : Moves()) got << QString::fromStdString(m);
        QCOMPARE(got, moves);
        QVERIFY(ErrorBoxes().isEmpty());
        // The number column shows the row, so the loaded game is the one listed there.
        QCOMPARE(frmOpenGame->Cell(0, row), QString::number(row));
    }

    // Each way another program writes a game, listed and loaded through the
    // window: the players and result listed, every move loaded (the final
    // position, side to move included, as an independent reader gives it).
    void snippetsAsOtherProgramsWriteThem_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("games");  // listed
        QTest::addColumn<int>("row");    // loaded
        QTest::addColumn<QString>("white");
        QTest::addColumn<QString>("black");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("plies");
        QTest::addColumn<QString>("position");
        // Tags ending in an empty line, as in most files: White W, Black B, Result *.
        const QByteArray tags = "[White \"W\"]\n[Black \"B\"]\n[Result \"*\"]\n\n";
        const QString ruy16 = "r1bq1rk1/2p1bppp/p1np1n2/1p2p3/4P3/1BP2N2/PP1P1PPP/RNBQR1K1 w";
        const QString bb5 = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b";
        const QString d4d5 = "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w";
        // Evaluation signs standing alone between moves are skipped.
        QTest::newRow("evaluation signs")
            << tags + "1. e4 e5 2. Nf3 +/- Nc6 3. Bb5 -/+ a6 +- 4. Ba4 -+ Nf6 =/+ 5. O-O +/= Be7 = 6. Re1 =+ b5 "
                      "+= 7. Bb3 $14 d6 !? 8. c3 = O-O +/- *"
            << 1 << 1 << "W" << "B" << "*" << 16 << ruy16;
        // Signs written straight after a move are cut off it, and the move is still played.
        QTest::newRow("signs glued to the moves")
            << tags + "1. e4 e5 2. Nf3+/- Nc6-+ 3. Bb5+- a6=+ 4. Ba4+= Nf6+/= 5. O-O=/+ Be7= 6. Re1 b5 7. Bb3 d6 "
                      "8. c3 O-O *"
            << 1 << 1 << "W" << "B" << "*" << 16 << ruy16;
        // "N", "TN" and "D" are skipped as marks, not read as moves. "4. Ba4 N" ends on the
        // seventh ply.
        QTest::newRow("novelty and diagram marks")
            << tags + "1. e4 N e5 2. Nf3 N Nc6 3. Bb5 TN a6 D 4. Ba4 N *" << 1 << 1 << "W" << "B" << "*" << 7
            << "r1bqkbnr/1ppp1ppp/p1n5/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R b";
        // Multi-byte UTF-8 signs between moves are skipped.
        QTest::newRow("signs in UTF-8")
            << tags + "1. e4 e5 \xE2\x88\x9E 2. Nf3 \xC2\xB1 Nc6 \xE2\x88\x93 3. Bb5 \xE2\x88\x9E *" << 1 << 1 << "W"
            << "B" << "*" << 5 << bb5;
        // A Latin-1 name and sign bytes. The name is listed as the UTF-8 text given.
        QTest::newRow("signs in Latin-1")
            << QByteArray("[White \"M\xFCller\"]\n[Black \"B\"]\n[Result \"*\"]\n\n1. e4 e5 \xB1 2. Nf3 \xB1 Nc6 3. Bb5 \xB1 *")
            << 1 << 1 << QString::fromUtf8("M\xC3\xBCller") << "B" << "*" << 5 << bb5;
        // Blanks inside the brackets, around the pair.
        QTest::newRow("blanks inside the brackets")
            << QByteArray("[ White \"W\" ]\n[ Black \"B\" ]\n[ Result \"1-0\" ]\n\n1. d4 d5 1-0\n") << 1 << 1
            << "W" << "B" << "1-0" << 2 << d4d5;
        QTest::newRow("several tag pairs on one line")
            << QByteArray("[Event \"x\"] [Site \"s\"] [White \"W\"] [Black \"B\"] [Result \"0-1\"]\n\n1. d4 d5 0-1\n")
            << 1 << 1 << "W" << "B" << "0-1" << 2 << d4d5;
        // The moves start on the same line as the last tag.
        QTest::newRow("move text after the last tag")
            << QByteArray("[White \"W\"]\n[Black \"B\"]\n[Result \"*\"] 1. d4 d5 *\n") << 1 << 1 << "W" << "B"
            << "*" << 2 << d4d5;
        // Two games of one line each. Row 2 is the second one.
        QTest::newRow("games of one line each")
            << QByteArray("[White \"V\"] [Black \"U\"] [Result \"*\"] 1. e4 *\n"
                          "[White \"W\"] [Black \"B\"] [Result \"*\"] 1. d4 d5 *\n")
            << 2 << 2 << "W" << "B" << "*" << 2 << d4d5;
        // The program's own tags, written with a colon after the name.
        QTest::newRow("the program's own tags")
            << QByteArray("[Event: \"\"]\n[Site: \"\"]\n[Date: \"\"]\n[White: \"W\"]\n[Black: \"B\"]\n[Result: \"*\"]\n\n"
                          "1.   d4     d5\n")
            << 1 << 1 << "W" << "B" << "*" << 2 << d4d5;
        // Written unescaped, as the program used to: read as before.
        QTest::newRow("the program's own tags, unescaped")
            << QByteArray("[Event: \"\"]\n[Site: \"\"]\n[Date: \"\"]\n[White: \"Ann \"the Rook\"\"]\n"
                          "[Black: \"C:\\games\\\"]\n[Result: \"*\"]\n\n1.   d4     d5\n")
            << 1 << 1 << "Ann \"the Rook\"" << "C:\\games\\" << "*" << 2 << d4d5;
        // The colon form with two pairs on one line: White is read as Eve. The later Black pair
        // wins, and no Result tag leaves that cell empty.
        QTest::newRow("the program's own tags, unescaped, as if two pairs")
            << QByteArray("[Event: \"\"]\n[White: \"Eve\"] [Black: \"Mallory\"]\n[Black: \"Bob\"]\n\n1.   d4     d5\n")
            << 1 << 1 << "Eve" << "Bob" << "" << 2 << d4d5;
        QTest::newRow("escaped values") << QByteArray("[White \"Ann \\\"the Rook\\\"\"]\n[Black \"C:\\\\games\\\\\"]\n"
                                                      "[Result \"*\"]\n\n1. d4 d5 *\n")
                                        << 1 << 1 << "Ann \"the Rook\"" << "C:\\games\\" << "*" << 2 << d4d5;
        QTest::newRow("unescaped, a backslash last, another pair after")
            << QByteArray("[White \"C:\\games\\\"] [Black \"B\"] [Result \"*\"]\n\n1. d4 d5 *\n") << 1 << 1
            << "C:\\games\\" << "B" << "*" << 2 << d4d5;
        // Mate in long algebraic form. The Result cell shows the tag's "*" and not the "1-0"
        // written after the moves.
        QTest::newRow("long algebraic")
            << tags + "1. e2-e4 e7-e5 2. Qd1-h5 Nb8-c6 3. Bf1-c4 Ng8-f6 4. Qh5xf7# 1-0" << 1 << 1 << "W" << "B"
            << "*" << 7 << "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b";
        QTest::newRow("long algebraic, a queen with a dash")
            << tags + "1. f2-f3 e7-e5 2. g2-g4 Qd8-h4# 0-1" << 1 << 1 << "W" << "B" << "*" << 4
            << "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w";
        // Castling written as the king's move, e1g1.
        QTest::newRow("coordinates, castling") << tags + "1. e2e4 e7e5 2. g1f3 b8c6 3. f1c4 g8f6 4. e1g1 f8c5 *"
                                               << 1 << 1 << "W" << "B" << "*" << 8
                                               << "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w";
        // A promotion written with the piece letter after the coordinates.
        QTest::newRow("coordinates, a promotion") << tags + "1. e2e4 d7d5 2. e4d5 c7c6 3. d5c6 g8f6 4. c6b7 b8d7 5. b7a8q *"
                                                  << 1 << 1 << "W" << "B" << "*" << 9
                                                  << "Q1bqkb1r/p2npppp/5n2/8/8/8/PPPP1PPP/RNBQKBNR b";
        // Bracketed commands in the moves or in comments are skipped, even when a parenthesis
        // inside them looks like a variation.
        QTest::newRow("bracketed commands")
            << tags + "1. e4 [%clk 0:01:00] e5 [%x )] 2. Nf3 {[%clk 0:00:59]} Nc6 [%x (] 3. Bb5 [%eval 0.3] *" << 1
            << 1 << "W" << "B" << "*" << 5 << bb5;
        // Read once for the list and the loader: the line that follows the
        // command is inside the variation, no new game.
        QTest::newRow("a command in a variation")
            << QByteArray("[White \"W\"]\n[Black \"B\"]\n\n1. d4 ([%x )]\n[White \"X\"])d5 *\n") << 1 << 1 << "W"
            << "B" << "" << 2 << d4d5;
        // A parenthesis inside a command opens no variation, so the empty line and the Black tag
        // start a second game. That game has no White or Result tag.
        QTest::newRow("a variation opened in a command") << QByteArray("[White \"W\"]\n\n1. d4 [%x (]\n[Black \"B\"]\n\n1. d4 d5 *\n")
                                                         << 2 << 2 << "" << "B" << "" << 2 << d4d5;
    }

    void snippetsAsOtherProgramsWriteThem() {
        QFETCH(QByteArray, text);
        QFETCH(int, games);
        QFETCH(int, row);
        QFETCH(QString, white);
        QFETCH(QString, black);
        QFETCH(QString, result);
        QFETCH(int, plies);
        QFETCH(QString, position);
        QCOMPARE(Load(text.toStdString(), row), plies);
        // RowCount minus its header row gives the number of games listed.
        QCOMPARE(frmOpenGame->RowCount() - 1, games);
        QCOMPARE(frmOpenGame->Cell(1, row), white);
        QCOMPARE(frmOpenGame->Cell(2, row), black);
        QCOMPARE(frmOpenGame->Cell(3, row), result);
        QCOMPARE(FinalPosition(), position);
        QVERIFY2(boxes.shown.empty(), boxes.shown.empty() ? "" : qPrintable(boxes.shown[0].text));
    }

    // Files written as a database export (Latin-1, CRLF, signs and NAGs,
    // variations), a server download (clock and evaluation comments), an
    // engine match (engine comments, long algebraic and coordinate moves)
    // and tool and bulletin inputs (tag variants): every game loads whole.
    void realWorldFilesLoadWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("games");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("white");
        QTest::addColumn<int>("plies");
        QTest::addColumn<QString>("position");
        const QString db = "databaseexport.pgn", server = "serverdownload.pgn", engine = "enginematch.pgn",
                      variants = "tagvariants.pgn";
        QTest::newRow("database 1") << db << 3 << 1 << QString::fromUtf8("M\xC3\xBCller, J\xC3\xB6rg") << 34
                                    << "r4rk1/pp4pp/2pqpn2/4N3/3P4/2R5/PPQ2PPP/4R1K1 w";
        QTest::newRow("database 2") << db << 3 << 2 << QString::fromUtf8("Nov\xC3\xA1k, Pavel") << 34
                                    << "r2qnrk1/3nbppp/3pb3/5PP1/p2NP3/1p2B3/PPPQ3P/2KR1B1R w";
        QTest::newRow("database 3") << db << 3 << 3 << "Lemaire, Hugo" << 13
                                    << "rn1q1bnr/ppp1kB1p/3p2p1/3NN3/4P3/8/PPPP1PPP/R1BbK2R b";
        QTest::newRow("server 1") << server << 3 << 1 << "knightowl_7" << 24
                                  << "r1b1k2r/p1q2pp1/2pb1n1p/n7/8/3N4/PPP1BPPP/RNBQK2R w";
        QTest::newRow("server 2") << server << 3 << 2 << QString::fromUtf8("\xC3\x86r\xC3\xB8sk\xC3\xB8" "bing_fan") << 24
                                  << "r1bq1rk1/ppp1n1bp/3p1np1/3Pp3/2P1Pp2/2NN1P2/PP1BB1PP/R2Q1RK1 w";
        QTest::newRow("server 3") << server << 3 << 3 << "pawnbrush" << 11
                                  << "r3kbQ1/ppp1p2p/2nq4/3p1b2/8/8/PPPP1PPP/RNBQKBNR b";
        QTest::newRow("engine comments") << engine << 4 << 1 << "Alder 2.1" << 26
                                         << "r1b2rk1/pp3qpp/2n1p1p1/3pP3/2pP2Q1/P1P1BN2/2P2PPP/R3K2R w";
        QTest::newRow("long algebraic") << engine << 4 << 2 << "Cedar 1.4" << 20
                                        << "r1b2rk1/pp2qpbp/2p3p1/2p1p2n/2N1P3/3P1N1P/PPP2PP1/R1BQR1K1 w";
        QTest::newRow("coordinates") << engine << 4 << 3 << "Birch 0.9" << 26
                                     << "r1bq1rk1/ppp1nppp/3p4/3P2N1/2B1R3/8/PP3PPP/R2Q2K1 w";
        QTest::newRow("coordinates, a promotion") << engine << 4 << 4 << "Cedar 1.4" << 9
                                                  << "Q1bqkb1r/p2npppp/5n2/8/8/8/PPPP1PPP/RNBQKBNR b";
        QTest::newRow("blanks in the brackets") << variants << 5 << 1 << "Quill, Nora" << 10
                                                << "rn1qkb1r/pp2pppp/2p2n2/5b2/P1pP4/2N2N2/1P2PPPP/R1BQKB1R w";
        QTest::newRow("tags on one line") << variants << 5 << 2 << "Ash, Ivo" << 12
                                          << "rnb1kb1r/p1pp1ppp/5n1q/1B6/4Pp2/5N2/PPPP2PP/RNBQ1K1R w";
        QTest::newRow("moves on the last tag's line") << variants << 5 << 3 << "Case, Ada" << 4
                                                      << "rnbqkbnr/ppp2ppp/4p3/3p4/2PP4/8/PP2PPPP/RNBQKBNR w";
        QTest::newRow("a game on one line") << variants << 5 << 4 << "Fell, Gus" << 3
                                            << "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b";
        QTest::newRow("the program's own dialect") << variants << 5 << 5 << "Ivy" << 5
                                                   << "rnbqkb1r/pppp1ppp/5n2/4p3/2P5/2N3P1/PP1PPP1P/R1BQKBNR b";
    }

    void realWorldFilesLoadWhole() {
        QFETCH(QString, name);
        QFETCH(int, games);
        QFETCH(int, row);
        QFETCH(QString, white);
        QFETCH(int, plies);
        QFETCH(QString, position);
        // PGN_FILES_DIR is a path given at build time, the folder holding the sample files.
        Open(QStringLiteral(PGN_FILES_DIR) + "/" + name);
        QCOMPARE(frmOpenGame->RowCount() - 1, games);
        QCOMPARE(frmOpenGame->Cell(1, row), white);
        LoadRow(row);
        QCOMPARE(w->LastPly, plies);
        QCOMPARE(FinalPosition(), position);
        QVERIFY2(boxes.shown.empty(), boxes.shown.empty() ? "" : qPrintable(boxes.shown[0].text));
    }

    void aGameFarIntoAHugeFile() {
        // A sparse file: the game begins beyond 2^32 bytes.
        const QString file = Path("huge.pgn");
        // 2^32 + 99 is 4294967395, an offset past what 32 bits can hold.
        const i64 at = (i64{1} << 32) + 99;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // resize extends the file without writing, so the gap costs no disk space.
            QVERIFY(f.resize(at));
            QVERIFY(f.seek(at));
            f.write((Tags + "1. c4 e5 *\n").c_str());
        }
        // The file and offset are set directly and the load is posted, because listing a file of
        // more than 4 GB would read all of it.
        w->PgnFileName = file;
        frmOpenGame->SelectedGameOffset = at;
        PendingCommand = CMD_LOAD_LISTED_GAME;
        RunTick();
        QCOMPARE(Moves(), (Strings{"c4", "e5"}));
        // Removed at once, so the large file does not stay in the test folder for later tests.
        QFile::remove(file);
    }

    // Files written as other programs write them, each for a way their
    // games used to be cut short or split.
    void everyGameOfAFileFromElsewhereLoadsWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("games");
        QTest::newRow("many styles") << "styles.pgn" << 9;
        QTest::newRow("bracketed lines in comments and variations") << "bracketcomments.pgn" << 6;
        QTest::newRow("draws nobody claimed") << "unclaimed.pgn" << 2;
        QTest::newRow("a tag repeated in its block") << "repeatedtags.pgn" << 3;
        QTest::newRow("e.p. after the capture") << "enpassant.pgn" << 3;
    }

    void everyGameOfAFileFromElsewhereLoadsWhole() {
        QFETCH(QString, name);
        QFETCH(int, games);
        const QString file = QStringLiteral(PGN_FILES_DIR) + "/" + name;
        Open(file);
        QCOMPARE(frmOpenGame->RowCount() - 1, games);
        for (int row = 1; row <= games; ++row) {
            // Each game's PlyCount tag gives its length; the White tag says how it was written.
            PgnSource source;
            QVERIFY(source.Open(file.toStdString()));
            QVERIFY(source.Seek(frmOpenGame->GameOffsets[static_cast<std::size_t>(row)]));
            PgnGameReader reader(source);
            reader.NextGame();
            // Stays -1 if no PlyCount tag is found, and then no load can match it.
            int plies = -1;
            for (const PgnTag& tag : reader.Tags())
                if (QString::fromStdString(tag.Name).compare("PlyCount", Qt::CaseInsensitive) == 0)
                    plies = std::stoi(tag.Value);
            LoadRow(row);
            QVERIFY2(w->LastPly == plies, qPrintable(frmOpenGame->Cell(1, row) + ": " + QString::number(w->LastPly)));
        }
        QVERIFY(ErrorBoxes().isEmpty());
    }

    void aCommentHoldingABracketedLineIsNoNewGame() {
        // A line holding "[D]" inside a comment starts no new game: one game, four plies.
        QCOMPARE(Load(Tags + "1. e4 e5 {a diagram:\n[D]\n} 2. Nf3 Nc6 *\n"), 4);
        QCOMPARE(frmOpenGame->RowCount(), 2);
        QCOMPARE(Moves(), (Strings{"e4", "e5", "Nf3", "Nc6"}));
        QVERIFY(ErrorBoxes().isEmpty());
    }

    void aRepetitionNobodyClaimedLeavesTheGameWhole() {
        Open(QStringLiteral(PGN_FILES_DIR) + "/unclaimed.pgn");
        LoadRow(1);
        QCOMPARE(w->LastPly, 56);
        // After 20... Kg8 the position stands for the third time, as after 16... Bg7 and 18... Kg8.
        const std::vector<Position>& history = w->PositionHistory;
        // history[p] is the position after p plies. Plies 32, 36 and 40 all share one key.
        QCOMPARE(history[40].Key, history[32].Key);
        QCOMPARE(history[36].Key, history[32].Key);
        // The draw rule sees the repetition at ply 40, yet the load plays on.
        QCOMPARE(CheckDraw(&history[40], 1), DRAW_REPETITION);
        // Move 41 is played after the repetition.
        QCOMPARE(Moves()[40], std::string("a4"));
        // The game ends in no draw: its clocks run.
        QCOMPARE(w->lblStatus->text(), QString("White to move"));
        QVERIFY(w->tmrClock->isActive());

        // Fifty moves without a capture or a pawn move, then a pawn moves.
        LoadRow(2);
        QCOMPARE(w->LastPly, 126);
        int longest = 0;
        // The counter reaching 100 plies means fifty moves without a capture or a pawn move.
        for (int p = 0; p <= w->LastPly; ++p) longest = std::max(longest, history[p].FiftyMoveCounter);
        QVERIFY(longest >= 100);
        QCOMPARE(w->lblStatus->text(), QString("White to move"));
        QVERIFY(ErrorBoxes().isEmpty());
    }

    void theEndIsJudgedOnTheFinalPosition_data() {
        QTest::addColumn<QString>("moves");
        QTest::addColumn<int>("plies");
        QTest::addColumn<QString>("status");
        // Eight plies that come back to the start twice, so the start position stands for a third
        // time at the end.
        const QString shuffle = "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 ";
        QTest::newRow("a repetition at its end") << shuffle + "1/2-1/2" << 8 << "   Draw!";
        // The same repetition, then a pawn move. The game is judged on the position at its end,
        // not as a draw.
        QTest::newRow("a repetition before its end") << shuffle + "5. e4 *" << 9 << "Black to move";
        QTest::newRow("mate after a repetition") << shuffle + "5. f3 e5 6. g4 Qh4# 0-1" << 12 << "   Checkmate!";
    }

    void theEndIsJudgedOnTheFinalPosition() {
        QFETCH(QString, moves);
        QFETCH(int, plies);
        QFETCH(QString, status);
        QCOMPARE(Load(Tags + moves.toStdString()), plies);
        ExpectWorkerDone();
        QCOMPARE(w->lblStatus->text(), status);
        // The clocks run exactly when the game is not over.
        QCOMPARE(w->tmrClock->isActive(), status.endsWith("to move"));
        QVERIFY(boxes.shown.empty());
    }

    void aFileWithMoreGamesThanTheListSaysWhereItStops_data() {
        QTest::addColumn<int>("games");
        QTest::addColumn<bool>("more");
        // MAX_LISTED_GAMES - 1 is the most the list holds, because row 0 of the offsets is the
        // header.
        QTest::newRow("as many as the list holds") << MAX_LISTED_GAMES - 1 << false;
        QTest::newRow("one more") << MAX_LISTED_GAMES << true;
        QTest::newRow("many more") << MAX_LISTED_GAMES + 500 << true;
    }

    void aFileWithMoreGamesThanTheListSaysWhereItStops() {
        QFETCH(int, games);
        QFETCH(bool, more);
        std::string text;
        // White holds the game's number, so a row can be matched to its game.
        for (int g = 1; g <= games; ++g) text += "[White \"" + std::to_string(g) + "\"]\n\n1. e4 *\n\n";
        const QString file = Path("many.pgn");
        WriteWholeFile(file, text);
        Open(file);
        ExpectWorkerDone();
        // Capped at header plus MAX_LISTED_GAMES - 1 games, however many the file has.
        QCOMPARE(frmOpenGame->RowCount(), MAX_LISTED_GAMES);
        QCOMPARE(frmOpenGame->Cell(1, MAX_LISTED_GAMES - 1), QString::number(MAX_LISTED_GAMES - 1));
        QCOMPARE(frmOpenGame->lblLimit->isVisible(), more);
        // The label writes the limit as 49,999, with the thousands separator.
        if (more) QVERIFY(frmOpenGame->lblLimit->text().contains("49,999"));
        QCOMPARE(frmOpenGame->windowTitle(), QString("Select Game to Open"));
        // A shorter file next: the word goes.
        WriteWholeFile(file, Tags + "1. e4 *\n");
        Open(file);
        QVERIFY(!frmOpenGame->lblLimit->isVisible());
    }

    void randomGamesSavedAndLoadedBack() {
#ifdef __SANITIZE_ADDRESS__
        constexpr int GAMES = 400;  // each game costs ten times as much here
#else
        constexpr int GAMES = 2000;
#endif
        const QString file = Path("random.pgn");
        QFile::remove(file);
        // Saves go without the dialog, each appending to the one file.
        ResetFields = 0;
        frmSaveGame->edtFileName->setText(file);
        // A fixed seed, so every run saves and checks the same games.
        std::mt19937 rng(20240501);
        std::vector<std::vector<Move>> games;
        std::vector<Position> finals;
        for (int g = 0; g < GAMES; ++g) {
            w->ResetGame();
            // Set to -2.0, the value a load leaves, as aListedGameIsReplayed checks.
            LearnResult = -2.0;
            // 1 to 160 plies, often fewer when mate or stalemate comes first.
            PlayRandomGame(rng, 1 + static_cast<int>(rng() % 160));
            games.emplace_back(w->MoveCodes.begin(), w->MoveCodes.begin() + w->LastPly);
            finals.push_back(GameBoard.Pos);
            // Calls the save directly, not through the mailbox. Its timer is stopped next, so no
            // tick runs in between.
            w->SaveGamePgn();
            w->Timer1->stop();
        }
        QVERIFY(ErrorBoxes().isEmpty());
        w->PgnFileName = file;
        // Lists the file directly, without the open dialog.
        frmOpenGame->LoadGameList(file);
        // Header plus one row per saved game: no game was merged or split.
        QCOMPARE(frmOpenGame->RowCount(), GAMES + 1);
        for (int g = 0; g < GAMES; ++g) {
            // Row g + 1 is saved game g, because row 0 is the header.
            frmOpenGame->SelectedGameOffset = frmOpenGame->GameOffsets[static_cast<std::size_t>(g + 1)];
            w->LoadSelectedGame();
            w->Timer1->stop();
            const std::vector<Move> loaded(w->MoveCodes.begin(), w->MoveCodes.begin() + w->LastPly);
            // The move codes read back must equal those played, and the final position must match
            // as well.
            QVERIFY2(loaded == games[static_cast<std::size_t>(g)], qPrintable("game " + QString::number(g + 1)));
            QVERIFY(SamePosition(GameBoard.Pos, finals[static_cast<std::size_t>(g)]));
        }
        QVERIFY(ErrorBoxes().isEmpty());
    }
};

// Makes the application, runs every private slot in order, and gives the result as the exit code.
QTEST_MAIN(PgnGamesTest)
#include "test_pgngames.moc"

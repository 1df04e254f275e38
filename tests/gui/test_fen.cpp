// FEN positions in the window: set-up from text, files and the clipboard,
// the failures and their message, saving the position shown (over files a
// person protected too), and the protocol's "setboard" on the real program.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "bitboard.h"
#include "fen.h"
#include "globals.h"
#include "guiglobals.h"
#include "gui_fixture.h"
#include "piped_program.h"
#include "protocol/protocolcommands.h"
#include "protocol/xboard.h"
#include "readcount.h"
#include "rootsearch.h"
#include "smallfs.h"
#include "test_position.h"
#include "unprivileged.h"

namespace {

// The standard start position; saves from a game with no moves played are compared with it byte
// for byte, so what Save Position writes is this text with no line end after it.
const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Only the two kings, black to move, halfmove clock 12, move 40; set-up checks expect a clock of
// 12 and a ply offset of 1, and after one black king move the saved clock is 13 while the move
// number starts again at 1.
const std::string TwoKingsBlack = "4k3/8/8/8/8/8/8/4K3 b - - 12 40";

}  // namespace

// The fixture's boxes stand in for dialogs and message boxes: files queues the names the file
// dialog returns (an empty queue reads as a cancelled dialog), answers queues replies to
// questions, and shown and dialogs record every box and file dialog opened, in order. The
// temporary folder is one member for the whole object, so files stay between test functions.
class FenPositionTest : public QObject, public WindowFixture<TestWindow, FileDialogBoxes> {
    Q_OBJECT

    QTemporaryDir dir;

    // Loads through the mailbox, as the menu items and "setboard" do.
    void LoadText(const std::string& text) {
        // The text goes in first and the command after it, the same order the menu items use. One
        // Tick runs the command, and ExpectLoadEnded then finds both cleared.
        SetPendingPositionText(text);
        PendingCommand = CMD_LOAD_POSITION;
        Tick();
    }

    // The path queued here is what the faked open dialog returns when btnLoadFENClick asks for a
    // file; the load itself happens on the Tick.
    void LoadFile(const QString& path) {
        boxes.files.push_back(path);
        w->btnLoadFENClick();
        Tick();
    }

    // Names inside the shared temporary folder; because the folder outlives single test functions,
    // tests remove or overwrite a name before they rely on its content.
    QString Path(const char* name) const { return dir.filePath(name); }

    // The game is at the standard start position, as after a new game.
    void ExpectStartGame() {
        // The state a new game leaves: board and first history entry at the window's start
        // position, no plies, LearnResult -1 and PositionSetUp 0, with both save-game items
        // enabled. init sets LearnResult to -1, so these checks also hold when no game has been
        // played.
        QVERIFY(SamePosition(GameBoard.Pos, w->StartPosition));
        QVERIFY(SamePosition(w->PositionHistory[0], w->StartPosition));
        QCOMPARE(w->CurrentPly, 0);
        QCOMPARE(w->PlyOffset, 0);
        QCOMPARE(LearnResult, -1.0);
        QCOMPARE(PositionSetUp, u8{0});
        QVERIFY(w->SaveGame1->isEnabled());
        QVERIFY(w->SaveGameas1->isEnabled());
    }

    // A set-up position begins a history of its own: ply 0 and last ply 0, with its first entry
    // equal to the board. LearnResult becomes -2, ResetFields 1, and the save-game items are
    // disabled while it stays.
    void ExpectSetUpGame() {
        QCOMPARE(PositionSetUp, u8{1});
        QCOMPARE(LearnResult, -2.0);
        QCOMPARE(ResetFields, u8{1});
        QVERIFY(!w->SaveGame1->isEnabled());
        QVERIFY(!w->SaveGameas1->isEnabled());
        QCOMPARE(w->CurrentPly, 0);
        QCOMPARE(w->LastPly, 0);
        QVERIFY(SamePosition(w->PositionHistory[0], GameBoard.Pos));
    }

    // Every load ends the same way, whether it worked or failed: the command cleared to 0, the
    // text emptied and Timer1 running again. The timer is stopped afterwards, so from then on only
    // an explicit Tick moves the window on.
    void ExpectLoadEnded() {
        QCOMPARE(PendingCommand.load(), 0);
        QVERIFY(w->Timer1->isActive());
        QVERIFY(PendingPositionText.empty());
        w->Timer1->stop();
    }

    std::string SavedPosition() {
        // The old file is removed first, so that an existing saved.fen cannot raise the replace
        // question and stale content cannot pass the comparison. "saved" has no extension, so the
        // program writes saved.fen.
        QFile::remove(Path("saved.fen"));
        boxes.files.push_back(Path("saved"));
        w->SavePosition1Click();
        return ReadWholeFile(Path("saved.fen"));
    }

private slots:
    // Engine and protocol state are reset before the window is made, so that the new window starts
    // from them; LearnResult is set last, to the value ExpectStartGame checks.
    void init() {
        ResetWindowTest();
        ResetProtocolState();
        MakeWindow();
        LearnResult = -1.0;
    }

    // The window is closed before the shared GUI state is reset, so no window remains that could
    // still use that state.
    void cleanup() {
        CloseWindow();
        ResetGuiState();
    }

    void menuItems() {
        // Texts are compared exactly as spelled, mnemonics and the double space included.
        QCOMPARE(w->btnLoadFEN->text(), QString("Load  &Position..."));
        QCOMPARE(w->btnPasteClipboard->text(), QString("Paste Position From &Clipboard"));
        QCOMPARE(w->btnPasteClipboard->shortcut(), QKeySequence("Ctrl+V"));
        QCOMPARE(w->SavePosition1->text(), QString("Save P&osition..."));
        const QList<QAction*> items = w->file->actions();
        // Load Position sits directly after Open Game, and Save Position directly after Save Game
        // As.
        QCOMPARE(items.indexOf(w->btnLoadFEN), items.indexOf(w->OpenGame1) + 1);
        QCOMPARE(items.indexOf(w->SavePosition1), items.indexOf(w->SaveGameas1) + 1);

        // Triggering the item with no Tick only queues the load: it drops text left over from an
        // earlier load, asks a running search to stop and switches the last-move marker off, all
        // before any dialog is opened.
        SetPendingPositionText("left over");
        LastMoveHighlight = true;
        w->btnLoadFEN->trigger();
        QCOMPARE(PendingCommand.load(), CMD_LOAD_POSITION);
        QVERIFY(StopSearch.load());
        QVERIFY(!LastMoveHighlight.load());
        QVERIFY(PendingPositionText.empty());
    }

    void setUpFromText() {
        // A move is played first, so the check on E2 shows that the set-up replaced the game's
        // board.
        QVERIFY(PlayMoves(*w, {"e2e4"}));
        LoadText(TwoKingsBlack);
        ExpectLoadEnded();
        ExpectSetUpGame();
        QCOMPARE(GameBoard.Pos.SideToMove, u8{BLACK});
        // Black to move from the start gives a ply offset of 1; the clock 12 is taken from the
        // text.
        QCOMPARE(w->PlyOffset, 1);
        QCOMPARE(GameBoard.Pos.FiftyMoveCounter, 12);
        QCOMPARE(w->DisplayBoard[E8], 11);
        QCOMPARE(w->DisplayBoard[E1], 5);
        QCOMPARE(w->DisplayBoard[E2], -1);
        // Before any move is played, the first move-list cell holds a single space rather than a
        // move number.
        QCOMPARE(w->Cell(0, 0), QString(" "));
        QVERIFY(boxes.shown.empty());

        // A new game ends the set-up.
        w->ResetGame();
        // A new game clears the set-up state that the load left behind.
        ExpectStartGame();
    }

    // Each text is refused by the loader. The first rank of "slash inside a rank" adds up to seven
    // squares; "8k" adds up to nine. A "FEN: " prefix is refused in loaded text, though a file
    // line that carries it is read (see fileLines).
    void failedLoadsKeepTheGame_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no kings") << "8/8/8/8/8/8/8/8 w - - 0 1";
        QTest::newRow("slash inside a rank") << "rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
        QTest::newRow("FEN prefix kept") << "FEN: 4k3/8/8/8/8/8/8/4K3 w - - 0 1";
        QTest::newRow("pawn on the last rank") << "P3k3/8/8/8/8/8/8/4K3 w - - 0 1";
        QTest::newRow("side not to move in check") << "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1";
        QTest::newRow("over-full first rank") << "8k/8/8/8/8/8/8/4K3 w - - 0 1";
    }

    // Text that sets up no position is said, and the game in progress stays
    // as it was, moves and all.
    void failedLoadsKeepTheGame() {
        QFETCH(QString, text);
        // Three plies are played, so the checks can show that no ply was dropped and that the move
        // list stayed as it was.
        QVERIFY(PlayMoves(*w, {"e2e4", "c7c5", "g1f3"}));
        const Position before = GameBoard.Pos;
        const std::vector<std::string> texts = w->MoveTexts;
        LoadText(text.toStdString());
        ExpectLoadEnded();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Error loading position!"));
        QCOMPARE(boxes.shown[0].caption, QString("Error"));
        // Outside protocol mode a failure is reported in a box only, with nothing written to the
        // protocol.
        QVERIFY(w->protocol.empty());
        QVERIFY(SamePosition(GameBoard.Pos, before));
        QCOMPARE(w->CurrentPly, 3);
        QCOMPARE(w->LastPly, 3);
        QVERIFY(w->MoveTexts == texts);
        QCOMPARE(PositionSetUp, u8{0});
        QVERIFY(w->SaveGame1->isEnabled());
        // A file holding no position, likewise.
        boxes.shown.clear();
        // The comment line is skipped and the line after it has no kings, and nothing follows, so
        // the file as a whole sets up nothing.
        WriteWholeFile(Path("nothing.fen"), "# no position here\n8/8/8/8/8/8/8/8 w - - 0 1\n");
        LoadFile(Path("nothing.fen"));
        ExpectLoadEnded();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QVERIFY(SamePosition(GameBoard.Pos, before));
        QCOMPARE(w->CurrentPly, 3);
    }

    // A paste, a file or a dialog that sets up no position leaves the board
    // as it was drawn, the last-move marker included; a position set up
    // clears the marker.
    void aFailedLoadKeepsTheLastMoveMarker() {
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5"}));
        // The last move is set by hand and the board drawn twice; the two images differ, which
        // proves that the marker is visible in the image that is kept.
        w->LastMoveFrom = E7;
        w->LastMoveTo = E5;
        LastMoveHighlight = false;
        w->DrawBoard();
        const QImage unmarked = w->ComposeBitmap;
        LastMoveHighlight = true;
        w->DrawBoard();
        const QImage marked = w->ComposeBitmap;
        QVERIFY(marked != unmarked);

        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("no position here");
        // Pasting text with no position, loading a file with no kings, and a cancelled dialog: the
        // first two each show a box, and the cancel shows none, which gives two boxes.
        w->btnPasteClipboard->trigger();
        Tick();
        WriteWholeFile(Path("nothing.fen"), "8/8/8/8/8/8/8/8 w - - 0 1\n");
        LoadFile(Path("nothing.fen"));
        QCOMPARE(boxes.shown.size(), std::size_t{2});
        for (const ShownBox& b : boxes.shown) QCOMPARE(b.text, QString("Error loading position!"));
        w->btnLoadFENClick();
        Tick();  // the dialog cancelled
        ExpectLoadEnded();
        // Triggering a load switches the marker off (see clipboard), so after these failures the
        // marker is back on and the drawn image is the same as before.
        QVERIFY(LastMoveHighlight);
        QCOMPARE(w->ComposeBitmap, marked);
        QCOMPARE(w->CurrentPly, 2);

        // A good paste does set up a position, and then the marker stays off.
        clipboard->setText(QString::fromStdString(TwoKingsBlack));
        w->btnPasteClipboard->trigger();
        Tick();
        ExpectSetUpGame();
        QVERIFY(!LastMoveHighlight);
    }

    void protocolModeAnswersInsteadOfABox() {
        // In protocol mode each failed load writes one "tellusererror Illegal position" line and
        // shows no box. The no-kings text and the empty text account for the two lines, and the
        // board stays at the start position.
        ProtocolMode = true;
        LoadText("8/8/8/8/8/8/8/8 w - - 0 1");
        ExpectLoadEnded();
        ExpectStartGame();
        // An empty "setboard" never opens the file dialog.
        LoadText("");
        ExpectLoadEnded();
        QVERIFY(boxes.dialogs.empty());
        QVERIFY(boxes.shown.empty());
        QCOMPARE(w->protocol, (std::vector<std::string>{"tellusererror Illegal position",
                                                        "tellusererror Illegal position"}));
        w->protocol.clear();
        // A "setboard" that succeeds writes nothing back.
        LoadText(TwoKingsBlack);
        ExpectLoadEnded();
        ExpectSetUpGame();
        QVERIFY(w->protocol.empty());
    }

    void fileLines() {
        // A valid line of 31 characters followed by 150 'x' characters; its first 99 characters
        // take in 68 of them, and it still sets up, with clock 7.
        const std::string longLine = "4k3/8/8/8/8/8/8/4K3 b - - 7 1 " + std::string(150, 'x');
        struct Case {
            const char* name;
            std::string content;
            // clock is the halfmove clock expected after a set-up; it is unused when the load
            // fails.
            int result;  // 1 set up, 0 failed
            int clock;
        };
        // A line that holds a well-formed FEN with no kings is passed over, and the next line is
        // tried. A line the reader refuses, such as a rank of seven squares with only a side after
        // it, ends the search, so the start position after it is never reached. A FEN that begins
        // beyond the 99th character of its line is never seen.
        const Case cases[] = {
            {"comments", "# a comment\n[Event \"x\"]\nFEN: 4k3/8/8/8/8/8/8/4K3 w - - 5 1\n", 1, 5},
            {"no kings, then a position", "\n8/8/8/8/8/8/8/8 w - - 0 1\n4k3/8/8/8/8/8/8/4K3 w - - 3 1\n", 1, 3},
            {"refused line ends the search", "rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w\n" + StartFen + "\n", 0, 0},
            {"empty file", "", 0, 0},
            {"only comments", "# one\n[two]\n", 0, 0},
            {"carriage returns", "# x\r\n4k3/8/8/8/8/8/8/4K3 w - - 9\r\n", 1, 9},
            {"a long line is tried by its first 99 characters", longLine + "\n", 1, 7},
            {"a long line is tried once", "8/8/8/8/8/8/8/8 w - - 0 1 " + std::string(300, '8') +
                                              "\n4k3/8/8/8/8/8/8/4K3 w - - 2 1\n", 1, 2},
            {"what follows 99 characters is not read", std::string(99, ' ') + "4k3/8/8/8/8/8/8/4K3 w - - 2 1\n", 0,
             0},
        };
        // The expected state is taken afresh for each case, because a case that succeeds changes
        // the game the next failure must keep.
        for (const Case& c : cases) {
            boxes.shown.clear();
            const Position before = GameBoard.Pos;
            const u8 setUp = PositionSetUp;
            WriteWholeFile(Path("position.fen"), c.content);
            LoadFile(Path("position.fen"));
            ExpectLoadEnded();
            if (c.result == 1) {
                ExpectSetUpGame();
                QVERIFY2(GameBoard.Pos.FiftyMoveCounter == c.clock, c.name);
                QVERIFY2(boxes.shown.empty(), c.name);
            } else {
                QVERIFY2(SamePosition(GameBoard.Pos, before) && PositionSetUp == setUp, c.name);
                QVERIFY2(boxes.shown.size() == 1 && boxes.shown[0].text == "Error loading position!", c.name);
            }
        }
        // The first dialog recorded is the one this test opened first; the open dialog's name,
        // mode and filter texts are checked as the program spells them.
        QCOMPARE(boxes.dialogs.front().name, QString("OpenDialog2"));
        QCOMPARE(boxes.dialogs.front().mode, QFileDialog::AcceptOpen);
        QCOMPARE(boxes.dialogs.front().filters, (QStringList{"FEN Files (*.FEN *.fen)", "All Files (*)"}));
    }

    void cancelledOrUnreadableFileLeavesTheGame() {
        LoadText(TwoKingsBlack);
        const Position set = GameBoard.Pos;
        // No file is queued, so the dialog counts as cancelled: no box, and the set-up position
        // stays.
        w->btnLoadFENClick();
        Tick();  // the dialog cancelled
        ExpectLoadEnded();
        LoadFile(Path("no such file"));
        ExpectLoadEnded();
        QVERIFY(SamePosition(GameBoard.Pos, set));
        QCOMPARE(PositionSetUp, u8{1});
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        // A file that cannot be opened is named, followed by the system's error text, here that of
        // a missing file.
        QCOMPARE(boxes.shown[0].text, Path("no such file") + " could not be opened:\nNo such file or directory");
        // Two dialogs: the cancelled one and the one that returned the missing name.
        QCOMPARE(boxes.dialogs.size(), std::size_t{2});
    }

    // The game in progress: a set-up position, a move played from it and
    // clocks that ran; and a check that it is all as it was.
    void SetUpGameInProgress() {
        // One black king move from the set-up position makes ply 1; the used times are set by hand
        // so ExpectGameInProgress can tell whether a failed load touched them.
        LoadText(TwoKingsBlack);
        ExpectLoadEnded();
        QVERIFY(PlayMoves(*w, {"e8e7"}));
        w->WhiteUsedMs = 1500;
        w->BlackUsedMs = 700;
    }
    // A failed load must keep the set-up, the single ply and both used times.
    void ExpectGameInProgress(const Position& before, const char* where) {
        QVERIFY2(SamePosition(GameBoard.Pos, before), where);
        QVERIFY2(w->CurrentPly == 1 && w->LastPly == 1 && PositionSetUp == 1, where);
        QVERIFY2(w->WhiteUsedMs == 1500 && w->BlackUsedMs == 700, where);
    }

    void aFailedFileLoadKeepsTheGameAndNamesTheFile_data() {
        QTest::addColumn<QString>("kind");
        // The box's expected text; %1 is replaced by the full path of the file.
        QTest::addColumn<QString>("box");  // %1 the file's name
        QTest::newRow("dangling link") << "dangling" << "%1 could not be opened:\nNo such file or directory";
        // The link points to itself, so following it gives the system's error for too many levels
        // of links.
        QTest::newRow("link loop") << "loop" << "%1 could not be opened:\nToo many levels of symbolic links";
        QTest::newRow("empty file") << "empty" << "Error loading position!";
        QTest::newRow("no position in it") << "words" << "Error loading position!";
        // 2 << 30 bytes, which is 2147483648, all zero bytes and with no line end in them.
        QTest::newRow("2 GB without a line end") << "huge" << "Error loading position!";
    }

    // A Load Position that fails says why, naming a file that cannot be
    // opened; the game in progress stays. A file without line ends is
    // answered from its start: it is not read through.
    void aFailedFileLoadKeepsTheGameAndNamesTheFile() {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        const QString file = Path("failing.fen");
        // The name is removed first because each row reuses it and QFile::link cannot make a link
        // over an existing file.
        QFile::remove(file);
        if (kind == "dangling") QVERIFY(QFile::link(Path("nowhere.fen"), file));
        if (kind == "loop") QVERIFY(QFile::link(file, file));
        if (kind == "empty" || kind == "words") WriteWholeFile(file, kind == "empty" ? "" : "no position here\n");
        if (kind == "huge") {
            QFile huge(file);
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64{2} << 30));  // sparse: no disk used
        }
        SetUpGameInProgress();
        const Position before = GameBoard.Pos;
        boxes.shown.clear();
        // A negative count means the count cannot be had, and the final check then accepts any
        // read.
        const long long readBefore = BytesReadByProcess();
        {
            // The guard wraps only the load and is labelled with the row's kind.
            const HangGuard guard("Load Position of " + kind.toStdString());
            LoadFile(file);
        }
        const long long read = BytesReadByProcess() - readBefore;
        // The file is removed before any check, because a failing QCOMPARE returns at once and
        // would otherwise leave the 2 GB file behind.
        QFile::remove(file);
        ExpectLoadEnded();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString(box).replace("%1", file));
        QCOMPARE(boxes.shown[0].caption, QString("Error"));
        ExpectGameInProgress(before, qPrintable(kind));
        // Under 64 << 20 bytes, that is 67108864, far short of the 2 GB, so the loader judged the
        // file by its start and did not read through it.
        QVERIFY2(readBefore < 0 || read < (64 << 20), qPrintable(QString::number(read) + " bytes read"));
    }

    void aFileThePersonMayNotReadKeepsTheGame() {
        const UserFolder own("fenread");
        // Without a folder the unprivileged user can reach, the test is skipped rather than
        // failed.
        if (own.Path().empty()) QSKIP("no folder the unprivileged user can reach");
        const QString file = QString::fromStdString(own.Path()) + "/locked.fen";
        WriteWholeFile(file, StartFen + "\n");
        // The unprivileged user owns the file and keeps only the owner's write bit, so as its
        // owner that user may not read it.
        QVERIFY(GiveToUnprivilegedUser(file.toStdString()));
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        SetUpGameInProgress();
        const Position before = GameBoard.Pos;
        boxes.shown.clear();
        // The first lambda runs as the unprivileged user. A failed QVERIFY inside it only leaves
        // the lambda, so the second lambda reports the failure and run.failed brings it back here.
        const UnprivilegedRun run = RunUnprivileged(
            [&] {
                LoadFile(file);
                ExpectLoadEnded();
                QCOMPARE(boxes.shown.size(), std::size_t{1});
                QCOMPARE(boxes.shown[0].text, file + " could not be opened:\nPermission denied");
                ExpectGameInProgress(before, "not readable");
            },
            [] { return QTest::currentTestFailed(); });
        // run.ran false means no unprivileged run could be made, and run.why says why.
        if (!run.ran) QSKIP(run.why.c_str());
        QVERIFY2(!run.failed, run.why.c_str());
    }

    // A name that is no regular file (a FIFO, a device, a folder) is
    // refused with a box that names it, the game in progress kept, and
    // nothing blocks or reads without end: loaded from or saved to.
    void aNameThatIsNoRegularFileIsRefused() {
        // A FIFO, a folder and a link to /dev/zero. Opening a FIFO for reading waits for a writer
        // and /dev/zero never ends, hence the hang guards around every load and save below.
        QVERIFY(mkfifo(QFile::encodeName(Path("fifo.fen")).constData(), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkdir("folder.fen"));
        QVERIFY(QFile::link("/dev/zero", Path("zero.fen")));
        QVERIFY(PlayMoves(*w, {"e2e4", "e7e5"}));
        const Position before = GameBoard.Pos;
        // A refusal quotes the full name in one OK box with caption Error; the game of two plies
        // and its state stay as they were.
        auto expectRefused = [&](const QString& name) {
            QCOMPARE(boxes.shown.size(), std::size_t{1});
            QCOMPARE(boxes.shown[0].text, "\"" + name + "\" is not a regular file.");
            QCOMPARE(boxes.shown[0].caption, QString("Error"));
            QCOMPARE(boxes.shown[0].buttons, BoxButtons::Ok);
            boxes.shown.clear();
            QVERIFY(SamePosition(GameBoard.Pos, before));
            QCOMPARE(w->CurrentPly, 2);
            QCOMPARE(PositionSetUp, u8{0});
        };
        // /dev/zero is given by its own name here; the link to it is met through Save below.
        for (const QString& name : {Path("fifo.fen"), QString("/dev/zero"), Path("folder.fen")}) {
            {
                const HangGuard guard("Load Position on " + name.toStdString());
                LoadFile(name);
            }
            ExpectLoadEnded();
            expectRefused(name);
        }
        // Saved to: the name chosen, or the one ".fen" is added to; no
        // question about replacing it comes first.
        for (const char* chosen : {"fifo.fen", "zero", "folder.fen"}) {
            {
                // "zero" becomes zero.fen, the link to /dev/zero, and the refusal names zero.fen.
                // Only the refusal box is shown, with no replace question before it.
                const HangGuard guard(std::string("Save Position to ") + chosen);
                boxes.files.push_back(Path(chosen));
                w->SavePosition1Click();
            }
            expectRefused(Path(chosen).endsWith(".fen") ? Path(chosen) : Path(chosen) + ".fen");
        }
        // Nothing was written through: the FIFO did not become a regular file, the link is still a
        // link and the folder still a folder.
        QVERIFY(!QFileInfo(Path("fifo.fen")).isFile());
        QVERIFY(QFileInfo(Path("zero.fen")).isSymLink());
        QVERIFY(QFileInfo(Path("folder.fen")).isDir());
    }

    // Save Position asks before it replaces a file. The dialog asks about
    // the name chosen in it; when ".fen" is added to that name, the program
    // asks about the file it then writes. Only Yes replaces it.
    void anExistingFileIsReplacedOnlyAfterYes() {
        // Two lines, so a replaced file can be told apart from one that was kept.
        const std::string twoLines = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n8/8/8/8/8/8/8/8 w - - 0 1\n";
        WriteWholeFile(Path("p.fen"), twoLines);
        const struct {
            std::optional<BoxAnswer> answer;  // none: the box closed
            bool replaced;
        } cases[] = {{BoxAnswer::No, false}, {std::nullopt, false}, {BoxAnswer::Yes, true}};
        for (const auto& c : cases) {
            boxes.shown.clear();
            // With no answer queued the question box counts as closed; that case keeps the file,
            // as No does.
            if (c.answer) boxes.answers.push_back(*c.answer);
            // "p" is chosen, so the dialog saw a name that did not exist; the program asks about
            // p.fen itself before it writes.
            boxes.files.push_back(Path("p"));
            w->SavePosition1Click();
            QCOMPARE(boxes.shown.size(), std::size_t{1});
            QCOMPARE(boxes.shown[0].text, QString("\"p.fen\" already exists.\nDo you want to replace it?"));
            QCOMPARE(boxes.shown[0].caption, QString("Save Position"));
            QCOMPARE(boxes.shown[0].buttons, BoxButtons::YesNo);
            QCOMPARE(ReadWholeFile(Path("p.fen")), c.replaced ? StartFen : twoLines);
        }
        // The dialog's own overwrite prompt stays switched on for names chosen in it.
        QVERIFY(!boxes.dialogs.back().noOverwritePrompt);
        // A new name asks nothing.
        boxes.shown.clear();
        // fresh.fen does not exist yet, so nothing is asked.
        boxes.files.push_back(Path("fresh"));
        w->SavePosition1Click();
        QVERIFY(boxes.shown.empty());
        QCOMPARE(ReadWholeFile(Path("fresh.fen")), StartFen);
    }

    // The real dialog: Qt's own question when the chosen file exists; No
    // keeps the dialog open and the file as it was, Yes replaces it.
    void theDialogAsksAboutTheFileChosenInIt() {
        const std::string twoLines = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n8/8/8/8/8/8/8/8 w - - 0 1\n";
        WriteWholeFile(Path("q.fen"), twoLines);
        // Real dialogs and boxes are shown until the fakes are set back at the end.
        SetMessageBoxes(nullptr);  // real dialogs and boxes
        for (const bool yes : {false, true}) {
            // Both lambdas hold the same shared string, so the text read inside the nested call
            // reaches the checks after SavePosition1Click returns.
            auto asked = std::make_shared<QString>();
            WhenModal([this, yes, asked](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->objectName(), QString("SaveDialog1"));
                // The question comes while the dialog takes the name.
                QTimer::singleShot(0, [yes, asked] {
                    // Waits up to HangMs for a message box to become the active modal widget.
                    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), HangMs);
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    *asked = box->text();
                    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                });
                dialog->selectFile(Path("q.fen"));
                // accept is called directly so that the dialog's own check of the existing name
                // runs.
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                // After No the dialog stays open; rejecting it lets SavePosition1Click return
                // without a name.
                if (dialog->isVisible()) dialog->reject();
            });
            w->SavePosition1Click();
            QVERIFY2(asked->contains("q.fen") && asked->contains("already exists"), qPrintable(*asked));
            // No keeps both lines; Yes leaves exactly the start position.
            QCOMPARE(ReadWholeFile(Path("q.fen")), yes ? StartFen : twoLines);
        }
        SetMessageBoxes(&boxes);
    }

    void clipboard() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Clicking with an empty clipboard shows "Clipboard Empty!" and queues no command.
        clipboard->clear();
        w->btnPasteClipboardClick();
        QCOMPARE(PendingCommand.load(), 0);
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Clipboard Empty!"));
        QCOMPARE(boxes.shown[0].caption, QString("Error"));

        // Taken whole, line breaks included, as one text.
        clipboard->setText("4k3/8/8/8/\r\n8/8/8/4K3 b - - 3 1\r\n");
        LastMoveHighlight = true;
        w->btnPasteClipboard->trigger();
        QCOMPARE(PendingCommand.load(), CMD_LOAD_POSITION);
        QVERIFY(StopSearch.load());
        QVERIFY(!LastMoveHighlight.load());
        // The pasted text is kept exactly, CR LF pairs included, and it still sets up black to
        // move with clock 3.
        QCOMPARE(PendingPositionText, std::string("4k3/8/8/8/\r\n8/8/8/4K3 b - - 3 1\r\n"));
        Tick();
        ExpectLoadEnded();
        ExpectSetUpGame();
        QCOMPARE(GameBoard.Pos.SideToMove, u8{BLACK});
        QCOMPARE(GameBoard.Pos.FiftyMoveCounter, 3);
    }

    void saveNames() {
        const struct {
            const char* chosen;
            const char* written;
        } cases[] = {{"pos", "pos.fen"}, {"pos.FEN", "pos.FEN.fen"}, {"a.fen.txt", "a.fen.txt"}};
        for (const auto& c : cases) {
            boxes.files.push_back(Path(c.chosen));
            w->SavePosition1Click();
            QCOMPARE(ReadWholeFile(Path(c.written)), StartFen);
        }
        // An existing file chosen in the dialog (which asked) is replaced; a
        // cancel writes nothing.
        WriteWholeFile(Path("old.fen"), std::string(500, 'z'));
        boxes.files.push_back(Path("old.fen"));
        w->SavePosition1Click();
        QCOMPARE(ReadWholeFile(Path("old.fen")), StartFen);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        // No name queued: a cancelled save, which leaves the folder's file list unchanged.
        w->SavePosition1Click();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        // A file that cannot be made is said with its name.
        boxes.files.push_back(Path("no/such/folder/pos"));
        w->SavePosition1Click();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].caption, QString("Error"));
        QVERIFY(boxes.shown[0].text.contains(Path("no/such/folder/pos.fen")));
        boxes.shown.clear();
        // The save dialog recorded first: its name, save mode, the overwrite prompt on, and
        // filters checked as spelled ("FEN files" here, "FEN Files" in the open dialog).
        QCOMPARE(boxes.dialogs.front().name, QString("SaveDialog1"));
        QCOMPARE(boxes.dialogs.front().mode, QFileDialog::AcceptSave);
        QVERIFY(!boxes.dialogs.front().noOverwritePrompt);
        QCOMPARE(boxes.dialogs.front().filters, (QStringList{"FEN files (*.FEN *.fen)", "All Files (*)"}));
    }

    // On a full disk a saved position replaces the old file whole or not at
    // all, and a failure is said; a new file is not left behind empty.
    void aFullDiskLeavesTheFileAsItWas() {
        SmallFileSystem disk;
        // Without a small file system to fill, the test is skipped.
        if (!disk.Mounted()) QSKIP(disk.Why().c_str());
        const QString old = QString::fromStdString(disk.Path()) + "/old.fen";
        const std::string before = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n";
        WriteWholeFile(old, before);
        QVERIFY(disk.Fill());
        // A full disk refuses both the old name and a new one; each box names the file and carries
        // the system's no-space text.
        for (const QString& name : {old, QString::fromStdString(disk.Path()) + "/new.fen"}) {
            boxes.shown.clear();
            boxes.files.push_back(name);
            w->SavePosition1Click();
            QCOMPARE(boxes.shown.size(), std::size_t{1});
            QCOMPARE(boxes.shown[0].caption, QString("Error"));
            QVERIFY(boxes.shown[0].text.contains(name));
            QVERIFY2(boxes.shown[0].text.contains(QString::fromLocal8Bit(NoSpaceText().c_str())), qPrintable(boxes.shown[0].text));
        }
        QCOMPARE(ReadWholeFile(old), before);
        // Only old.fen is a regular entry in the folder: the new name was not left behind empty.
        QCOMPARE(QDir(QString::fromStdString(disk.Path())).entryList(QDir::Files), QStringList{"old.fen"});
    }

    // As a person without an administrator's rights, for whom file modes
    // bind: a position file they made read-only, or a new one in a folder
    // they may not write, is not written and the box says why; an existing
    // file they may write in such a folder is replaced.
    void aSaveKeepsWhatThePersonProtected() {
        const UserFolder own("fentest");
        if (own.Path().empty()) QSKIP("no folder the unprivileged user can reach");
        const QString folder = QString::fromStdString(own.Path()), shared = folder + "/shared";
        const QString mine = folder + "/mine.fen", theirs = shared + "/theirs.fen", fresh = shared + "/new.fen";
        const std::string before = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n";
        // mine.fen is read-only to that person; the shared folder admits no new names, but its
        // theirs.fen may be written.
        QVERIFY(MakeReadOnlyFile(mine.toStdString(), before));
        QVERIFY(MakeLockedFolder(shared.toStdString(), "theirs.fen", before));
        const struct {
            QString name;
            bool saved;
        } cases[] = {{mine, false}, {fresh, false}, {theirs, true}};
        const UnprivilegedRun run = RunUnprivileged(
            [&] {
                for (const auto& c : cases) {
                    boxes.shown.clear();
                    boxes.files.push_back(c.name);
                    w->SavePosition1Click();
                    if (c.saved) {
                        QVERIFY2(boxes.shown.empty(), qPrintable(c.name));
                        continue;
                    }
                    QCOMPARE(boxes.shown.size(), std::size_t{1});
                    QCOMPARE(boxes.shown[0].caption, QString("Error"));
                    QVERIFY(boxes.shown[0].text.contains(c.name));
                    // The reason in the box is the system's text for EACCES.
                    QVERIFY2(boxes.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(EACCES))),
                             qPrintable(boxes.shown[0].text));
                }
            },
            [] { return QTest::currentTestFailed(); });
        if (!run.ran) QSKIP(run.why.c_str());
        QVERIFY2(!run.failed, run.why.c_str());
        QCOMPARE(ReadWholeFile(mine), before);
        QCOMPARE(ReadWholeFile(theirs), StartFen);
        // Hidden entries are listed too, so the check shows that the save added no entry of any
        // kind to the folder.
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"theirs.fen"});
    }

    void moveNumbers() {
        QVERIFY(PlayMoves(*w, {"e2e4", "c7c5", "g1f3"}));
        // After e4 c5 Nf3: black to move, clock 1 since the knight's move followed a pawn move,
        // and move 2.
        QCOMPARE(SavedPosition(), std::string("rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"));

        // A game begun with black to move: its first move is move 1 in the
        // list and in the written text.
        LoadText(TwoKingsBlack);
        // With black to move first, the black move fills row 0 beside the number "1.".
        QVERIFY(PlayMoves(*w, {"e8d8"}));
        QCOMPARE(w->Cell(0, 0), QString("1."));
        QCOMPARE(w->Cell(1, 0), QString("Kd8"));
        // Clock 12 + 1 = 13, and the move number is written as 1, not 40.
        QCOMPARE(SavedPosition(), std::string("3k4/8/8/8/8/8/8/4K3 w -- - 13 1"));
        QVERIFY(PlayMoves(*w, {"e1e2"}));
        // White's reply starts row 1 with number 2, in one cell with three spaces before the move.
        QCOMPARE(w->Cell(0, 1), QString("2.   Ke2"));

        // What is written reads back as the same position.
        const Position shown = GameBoard.Pos;
        // Reading back what was written must give the same pieces, hash key and clock.
        LoadText(SavedPosition());
        QVERIFY(std::memcmp(GameBoard.Pos.Pieces, shown.Pieces, sizeof shown.Pieces) == 0);
        QCOMPARE(GameBoard.Pos.Key, shown.Key);
        QCOMPARE(GameBoard.Pos.FiftyMoveCounter, shown.FiftyMoveCounter);
    }

    // The real program: a "setboard" longer than 79 characters, then a
    // search whose move must be legal in that position; a failed one is
    // answered the protocol's way.
    void setboardOverThePipe() {
        const std::string fen = "r1b1k1nr/p1p1q1pp/1pn1p1b1/3p1p2/2P1P1P1/1PNP1N1P/P1Q1BP2/R1B1K2R w KQkq - 10 112";
        // The test needs more than 79 characters to pass in one "setboard" line.
        QVERIFY(fen.size() > 79);
        PipedProgram program;
        QVERIFY(program.Start(MORLAQUIN_PROGRAM, QStringLiteral(MORLAQUIN_TEST_DATA "/images")));
        program.Send("xboard");
        program.Send("protover 2");
        // Sync gives the lines the program has written so far, or nothing when HangMs passes
        // first.
        const auto opening = program.Sync(HangMs);
        QVERIFY(opening);
        QCOMPARE(opening->back(), std::string("feature done=1"));

        program.Send("new");
        program.Send("force");
        program.Send("setboard 8/8/8/8/8/8/8/8 w - - 0 1");
        auto lines = program.Sync(HangMs);
        QVERIFY(lines);
        // A position with no kings is answered with one error line and nothing else.
        QCOMPARE(*lines, std::vector<std::string>{"tellusererror Illegal position"});

        program.Send("setboard " + fen);
        program.Send("st 1");
        lines = program.Sync(HangMs);
        QVERIFY(lines);
        // A good "setboard" and "st 1" write nothing back.
        QVERIFY(lines->empty());
        program.Send("go");
        std::string move;
        // The first "move " line gives the coordinate text; if none arrives before a timeout, move
        // stays empty and the legality check fails.
        while (const auto line = program.NextLine(HangMs)) {
            if (line->starts_with("move ")) {
                move = line->substr(5);
                break;
            }
        }
        // The position is set up again in this process, with the same reader, so that its legal
        // moves can be listed.
        ResetEngineState();
        SetupStartPosition(&GameBoard);
        QCOMPARE(ReadFen(&GameBoard.Pos, fen), FEN_SET_UP);
        bool legal = false;
        // The move counts as legal only when its coordinate text matches one of the listed moves.
        for (const Move m : LegalMoves()) legal = legal || CoordinateText(m) == move;
        QVERIFY2(legal, ("not a legal move: '" + move + "'").c_str());
        program.Send("quit");
    }
};

QTEST_MAIN(FenPositionTest)
#include "test_fen.moc"

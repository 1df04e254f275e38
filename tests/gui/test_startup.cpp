// Start-up and window life: the start-up directory, the order in which the
// window builds the engine and the first position, the move sound, the help
// window, the debug window and the small dialogs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "WindowLife.h"
#include "bitboard.h"
#include "dialogs/About.h"
#include "dialogs/Debug.h"
#include "dialogs/PROMOTE.h"
#include "dialogs/Personality.h"
#include "gui_fixture.h"
#include "guiglobals.h"
#include "hash.h"
#include "helpsystem.h"
#include "rootsearch.h"
#include "smallfs.h"

namespace {

// The help window while it is open.
QTextBrowser* HelpWindow() {
    // Searches only top-level widgets and matches on both the QTextBrowser type and the object
    // name "HelpWindow", so other browsers are ignored; the nullptr result is how tests below
    // check that help closed or never opened.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* browser = qobject_cast<QTextBrowser*>(widget); browser && browser->objectName() == "HelpWindow")
            return browser;
    return nullptr;
}

}  // namespace

// Each private slot is one QtTest test function, run in declaration order; the fixture base
// supplies MakeWindow, CloseWindow, WorkingDirectory, WhenModal and the recorded message boxes in
// boxes.
class StartupTest : public QObject, public WindowFixture<> {
    Q_OBJECT

    QString dataDir;

private slots:
    // The data the build puts beside the tests.
    void initTestCase() { dataDir = ShippedData(); }

    // QtTest calls init before every test function and cleanup after it, even when a QVERIFY fails
    // and returns early, so each test starts from ResetWindowTest's state and never inherits an
    // open window.
    void init() { ResetWindowTest(); }

    void cleanup() { CloseWindow(); }

    void theStartupDirectoryIsWhereTheDataIs() {
        // Checked first so that a later mismatch points at StartupDirectory rather than at data
        // the build did not produce.
        QVERIFY(QFile::exists(dataDir + "/images/wood/board.bmp"));
        WorkingDirectory elsewhere;
        // No data here: the data beside the program.
        QCOMPARE(QString::fromStdString(StartupDirectory()), dataDir);
        MakeWindow();
        QCOMPARE(QString::fromStdString(w->AppDir), dataDir);
        // The piece set directory ends in a slash, so file names are appended to it directly.
        QCOMPARE(QString::fromStdString(w->PieceSetDir), dataDir + "/images/wood/");
        QCOMPARE(HelpFile(), dataDir + "/rovik.html");
        // Only the free functions are checked from here on; no window exists for the rest of the
        // test.
        w.reset();
        // A folder of pictures of one's own (a home folder's "images") is not
        // the program's data.
        QVERIFY(QDir().mkpath("images/holiday"));
        QCOMPARE(QString::fromStdString(StartupDirectory()), dataDir);
        QCOMPARE(QString::fromStdString(UserFilesDirectory(StartupDirectory())),
                 qEnvironmentVariable("XDG_DATA_HOME") + "/morlaquin");
        // Removed so the name "images" is free for the link made next.
        QVERIFY(QDir("images").removeRecursively());
        // A working directory with the program's data is the start-up directory.
        QVERIFY(elsewhere.LinkShipped("images"));
        // With the shipped images linked in, the current directory itself wins over the data
        // beside the program.
        QCOMPARE(QString::fromStdString(StartupDirectory()), QDir::currentPath());
    }

    void filesTheProgramRewritesLiveInTheUsersFolder() {
        // Expected user folder: XDG_DATA_HOME plus "/morlaquin", the same rule every test here
        // uses.
        const QString user = qEnvironmentVariable("XDG_DATA_HOME") + "/morlaquin";
        WorkingDirectory elsewhere;
        MakeWindow();
        QCOMPARE(QString::fromStdString(w->AppDir), dataDir);
        QCOMPARE(QString::fromStdString(w->UserDir), user);
        // The shipped personality file is copied there the first time, and
        // the copy is what the program reads and changes from then on.
        TfrmPersonality first(w.get());
        QCOMPARE(first.PersonalityFile, user + "/MLPersonalities.ini");
        QFile shipped(dataDir + "/MLPersonalities.ini");
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray original = shipped.readAll();
        QFile copy(first.PersonalityFile);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original);
        copy.close();
        // The copy is overwritten with a one-entry file; if the second dialog copied again or read
        // the shipped file, the name list would not show "Mine".
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("[PERSONALITY1]\nName=Mine\n");
        copy.close();
        TfrmPersonality second(w.get());
        second.FillNameList();
        QCOMPARE(second.cboxName->currentText(), QString("Mine"));
        // The shipped file is still open; seeking back and rereading shows the dialogs changed
        // only the copy.
        shipped.seek(0);
        QCOMPARE(shipped.readAll(), original);
        // The installed data is no folder of the user's, also as the working directory.
        QDir::setCurrent(dataDir);
        QCOMPARE(QString::fromStdString(UserFilesDirectory(StartupDirectory())), user);
    }

    void aFolderWithTheProgramsFilesServesAsBoth() {
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        MakeWindow();
        QCOMPARE(QString::fromStdString(w->UserDir), here.path());
        TfrmPersonality dialog(w.get());
        QCOMPARE(dialog.PersonalityFile, here.path() + "/MLPersonalities.ini");
        // App and user folder are the same here, so nothing is copied and the file does not yet
        // exist.
        QVERIFY(!QFile::exists(dialog.PersonalityFile));
        // The XDG folder is never created when the working directory serves as the user folder.
        QVERIFY(!QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/morlaquin").exists());
    }

    void aShippedFileIsCopiedOnceAndWhole() {
        QTemporaryDir shipped, user;
        QFile book(shipped.filePath("MLBook.lib"));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write(QByteArray(64, 'b'));
        book.close();
        const std::string from = shipped.path().toStdString(), to = user.path().toStdString();
        // First call: the 64-byte shipped file is copied whole into the user folder and the copy's
        // path is returned.
        const QString copy = QString::fromStdString(UserFilePath(from, to, "MLBook.lib"));
        QCOMPARE(copy, user.filePath("MLBook.lib"));
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray(64, 'b'));
        copied.close();
        QVERIFY(copied.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copied.write("learned");
        copied.close();
        // A second call finds the copy already there and leaves the changed bytes "learned" in
        // place.
        UserFilePath(from, to, "MLBook.lib");
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("learned"));
        // Nothing shipped, nothing copied; the same folder, the same file.
        QCOMPARE(QString::fromStdString(UserFilePath(from, to, "Morlaquin.ini")), user.filePath("Morlaquin.ini"));
        QVERIFY(!QFile::exists(user.filePath("Morlaquin.ini")));
        // When source and destination folders are the same, the shipped path comes back and no
        // copy is made.
        QCOMPARE(QString::fromStdString(UserFilePath(from, from, "MLBook.lib")), shipped.filePath("MLBook.lib"));
        // Exactly one file in the user folder: the missing "Morlaquin.ini" left nothing behind.
        QCOMPARE(QDir(user.path()).entryList(QDir::Files), QStringList{"MLBook.lib"});
    }

    // A first start on a full disk: the copy that could not be made is said
    // with its name and leaves no file, so the next start copies again,
    // whole.
    void aFirstStartOnAFullDiskCopiesAgainNextTime() {
        SmallFileSystem disk;
        // The test needs a small mounted filesystem; when none can be made it is skipped with the
        // reason Why() gives.
        if (!disk.Mounted()) QSKIP(disk.Why().c_str());
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(disk.Path()));
        const QString user = QString::fromStdString(disk.Path()) + "/morlaquin";
        // The user folder is made before the disk is filled, so the only write that fails is the
        // file's copy.
        QVERIFY(QDir().mkpath(user));
        WorkingDirectory elsewhere;
        QVERIFY(disk.Fill());
        MakeWindow();
        {
            TfrmPersonality first(w.get());
            QCOMPARE(first.PersonalityFile, user + "/MLPersonalities.ini");
        }
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].caption, QString("Error"));
        QVERIFY(boxes.shown[0].text.contains(user + "/MLPersonalities.ini"));
        // The message must carry the text NoSpaceText gives, decoded from local 8-bit; on failure
        // the whole box text is printed.
        QVERIFY2(boxes.shown[0].text.contains(QString::fromLocal8Bit(NoSpaceText().c_str())), qPrintable(boxes.shown[0].text));
        // Hidden files are listed too, so a leftover partial or temporary copy would make this
        // list non-empty.
        QCOMPARE(QDir(user).entryList(QDir::Files | QDir::Hidden), QStringList{});

        // With space again, the next dialog must copy the file whole and raise no message.
        disk.Empty();
        boxes.shown.clear();
        {
            TfrmPersonality next(w.get());
            next.FillNameList();
            QVERIFY(next.cboxName->count() > 0);
        }
        QVERIFY(boxes.shown.empty());
        QCOMPARE(ReadWholeFile(user + "/MLPersonalities.ini"), ReadWholeFile(dataDir + "/MLPersonalities.ini"));
        // The window is closed here, while disk is still in scope, instead of in cleanup after
        // disk has been destroyed.
        CloseWindow();
    }

    void theEngineTablesComeBeforeTheFirstPosition() {
        // Tables the start position's key and the move generator need.
        std::memset(PieceKeys, 0, sizeof PieceKeys);
        std::memset(KnightAttacks, 0, sizeof KnightAttacks);
        MakeWindow();
        QVERIFY(PieceKeys[PAWN][WHITE][E2] != 0);
        QVERIFY(GameBoard.Pos.Key != 0);
        // The stored key equals a fresh computation, so it was not built from the zeroed tables.
        QCOMPARE(GameBoard.Pos.Key, ComputeHashKey(&GameBoard.Pos));
        QCOMPARE(w->PositionHistory[0].Key, GameBoard.Pos.Key);
        QCOMPARE(w->StartPosition.Key, GameBoard.Pos.Key);
        // The start position has 20 legal moves: 16 pawn moves plus 4 knight moves.
        QCOMPARE(LegalMoves().size(), size_t(20));
        // The board shows that first position.
        QCOMPARE(w->DisplayBoard[E1], KING - 1);
        QCOMPARE(w->DisplayBoard[D8], QUEEN - 1 + 6);
        QCOMPARE(w->DisplayBoard[E4], -1);
        QVERIFY(w->WhiteAtBottom);
    }

    void aStartWithoutItsPiecesEndsWithTheFileNamed() {
        WorkingDirectory empty;
        // The piece folder exists but holds no board.bmp.
        QVERIFY(QDir().mkpath(empty.path() + "/images/wood"));
        try {
            // Built directly rather than through MakeWindow so the constructor's exception reaches
            // this catch.
            TestWindow window;
            // Reached only if the constructor returned normally.
            QFAIL("the window started without its pictures");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).contains(empty.path() + "/images/wood/board.bmp"), e.what());
        }
    }

    void theSoundNeedsAReadableFile_data() {
        // "ship" and "fifo" are markers for the shipped file and a named pipe; any other non-empty
        // text is written as the file's bytes.
        QTest::addColumn<QString>("content");  // empty: no file
        QTest::addColumn<bool>("usable");
        QTest::newRow("missing") << "" << false;
        QTest::newRow("not a wave file") << "noise" << false;
        QTest::newRow("the shipped sound") << "ship" << true;
        QTest::newRow("a FIFO") << "fifo" << false;
    }

    void theSoundNeedsAReadableFile() {
        QFETCH(QString, content);
        QFETCH(bool, usable);
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        if (!content.isEmpty()) {
            QVERIFY(QDir().mkdir("sounds"));
            if (content == "ship") {
                QVERIFY(QFile::copy(dataDir + "/sounds/move.wav", "sounds/move.wav"));
            } else if (content == "fifo") {
                // Opening a FIFO for reading blocks until a writer appears, so this row checks the
                // start does not wait on it.
                QCOMPARE(mkfifo("sounds/move.wav", 0600), 0);
            } else {
                QFile f("sounds/move.wav");
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(content.toLatin1());
            }
        }
        {
            // The start runs inside the guard with a description that names the row's sound
            // content.
            const HangGuard guard("the window's start with a move sound of \"" + content.toStdString() + "\"");
            MakeWindow();
        }
        // All four views of the sound must agree with the row: the flag, the menu item's check and
        // enabled state, and whether a media player exists.
        QCOMPARE(SoundsOn.load(), usable);
        QCOMPARE(w->Sounds1->isChecked(), usable);
        QCOMPARE(w->Sounds1->isEnabled(), usable);
        QCOMPARE(w->MediaPlayer != nullptr, usable);
        w->PlayMoveSound();  // no audio device is no error
        // Playing with or without sound raises no message box.
        QVERIFY(boxes.shown.empty());
    }

    void theWaveCheckReadsTheChunks() {
        QVERIFY(IsReadableWave(dataDir + "/sounds/move.wav"));
        QFile shipped(dataDir + "/sounds/move.wav");
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray whole = shipped.readAll();
        QTemporaryDir dir;
        // One file is reused with Truncate, so each check sees only the bytes passed to it.
        auto check = [&](const QByteArray& bytes) {
            QFile f(dir.path() + "/t.wav");
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
            f.close();
            return IsReadableWave(f.fileName());
        };
        QVERIFY(check(whole));
        // The RIFF header is 12 bytes and the format chunk header 8 more, so 30 bytes ends inside
        // the format chunk's data.
        QVERIFY(!check(whole.left(30)));  // cut inside the format chunk
        // Bytes 8 to 11 hold the form type; "AVI " there makes the file a RIFF file that is not a
        // wave.
        QVERIFY(!check(QByteArray(whole).replace(8, 4, "AVI ")));
        QVERIFY(!check(QByteArray()));
        QVERIFY(!IsReadableWave(dir.path() + "/none.wav"));
    }

    void thePromotionDialogKeepsItsChoice() {
        TfrmPromote dialog;
        // WhenModal's action runs once the dialog is modal: it optionally checks a button, then
        // presses OK or rejects; the same dialog is reused, so each answer depends on the last.
        auto ask = [&](QRadioButton* choose, bool ok) {
            WhenModal([&dialog, choose, ok](QWidget*) {
                if (choose) choose->setChecked(true);
                if (ok)
                    dialog.BitBtn1->click();
                else
                    dialog.reject();  // closed without OK
            });
            return dialog.AskPromotionPiece();
        };
        QCOMPARE(ask(nullptr, true), int(QUEEN));
        QCOMPARE(ask(dialog.btnKnight, true), int(KNIGHT));
        // Trace: Queen by default, then Knight with OK; cancelling without a new choice keeps
        // Knight.
        QCOMPARE(ask(nullptr, false), int(KNIGHT));
        // Checking Rook and then cancelling still returns Rook, so the checked button is read even
        // on reject.
        QCOMPARE(ask(dialog.btnRook, false), int(ROOK));
        QCOMPARE(ask(dialog.btnBishop, true), int(BISHOP));
        QCOMPARE(ask(nullptr, true), int(BISHOP));
        QCOMPARE(dialog.windowTitle(), QString("Promote"));
    }

    void helpOpensTheDocumentAndClosesAtTheEnd() {
        MakeWindow();
        w->Contents1Click();
        QTextBrowser* help = HelpWindow();
        QVERIFY(help != nullptr);
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), QString("Morlaquin Help"));
        QVERIFY(help->toPlainText().contains("Morlaquin"));
        // FormDestroy closes the help window and frees both hash tables.
        w->FormDestroy();
        QVERIFY(HelpWindow() == nullptr);
        QVERIFY(HashTable == nullptr && PawnHashTable == nullptr);
        // The tables are allocated again so the process-wide state is whole for the tests that
        // follow.
        AllocateHashTables();
    }

    void aMissingHelpFileIsSaid() {
        MakeWindow();
        // A path that cannot exist must give one message naming it and no window.
        SetHelpFile("/nonexistent/rovik.html");
        w->Contents1Click();
        QVERIFY(HelpWindow() == nullptr);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QVERIFY(boxes.shown[0].text.contains("/nonexistent/rovik.html"));
        // Nor is a FIFO read.
        QTemporaryDir dir;
        const QString fifo = dir.filePath("rovik.html");
        // encodeName gives the path in the file system's byte encoding for mkfifo.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        SetHelpFile(fifo);
        {
            const HangGuard guard("help from a FIFO");
            w->Contents1Click();
        }
        QVERIFY(HelpWindow() == nullptr);
        // The FIFO is refused with a second message rather than read.
        QCOMPARE(boxes.shown.size(), size_t(2));
        QVERIFY(boxes.shown[1].text.contains(fifo));
    }

    void theDebugWindowItemIsHiddenAndToggles() {
        MakeWindow();
        // Created with the main window as parent and stored in the global frmDebug.
        frmDebug = new TfrmDebug(w.get());
        // The menu item is both hidden and disabled, yet clicking it in code still toggles the
        // debug window.
        QVERIFY(!w->ShowDebugWindow1->isVisible());
        QVERIFY(!w->ShowDebugWindow1->isEnabled());
        QCOMPARE(frmDebug->Memo1->toPlainText(), QString("Memo1"));
        QCOMPARE(frmDebug->Memo2->toPlainText(), QString("Memo2"));
        w->ShowDebugWindow1Click();
        QVERIFY(w->ShowDebugWindow1->isChecked());
        QVERIFY(frmDebug->isVisible());
        w->ShowDebugWindow1Click();
        QVERIFY(!frmDebug->isVisible());
        w.reset();
        // Destroying the parent also clears the global, so frmDebug never points at a deleted
        // window.
        QVERIFY(frmDebug == nullptr);  // it lives as long as the main window
    }

    void theAboutBoxShowsTheVersionAndLinksTheHelp() {
        MakeWindow();
        AboutBox = new TAboutBox(w.get());
        // Set before the box is shown; the label below reads "Version " followed by this field.
        AboutBox->VersionField = "4.00";
        QColor pressed;
        // Runs while the box is modal: pressing the link turns it purple, releasing restores blue
        // and opens help, and Button1 closes the box so About1Click returns.
        WhenModal([&pressed](QWidget* box) {
            QCOMPARE(box, static_cast<QWidget*>(AboutBox));
            QCOMPARE(AboutBox->Version->text(), QString("Version 4.00"));
            QTest::mousePress(AboutBox->URLLabel, Qt::LeftButton);
            pressed = AboutBox->URLLabel->palette().color(QPalette::WindowText);
            QTest::mouseRelease(AboutBox->URLLabel, Qt::LeftButton);
            AboutBox->Button1->click();
        });
        w->About1Click();
        QCOMPARE(pressed, QColor(0x80, 0, 0x80));
        QCOMPARE(AboutBox->URLLabel->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));
        QVERIFY(HelpWindow() != nullptr);
        // Closes the help window the link opened.
        QuitHelp();
        QCOMPARE(AboutBox->windowTitle(), QString("About Morlaquin"));
    }

    void exitClosesTheWindow() {
        MakeWindow();
        // Shown and exposed first so the later isVisible check measures a real close.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Queued before the click so the one message box the exit raises is answered instead of
        // waiting.
        boxes.answers.push_back(BoxAnswer::No);
        w->btnExitClick();
        // The close may come later through the event loop, so the check is retried for up to
        // HangMs.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), HangMs);
        QCOMPARE(boxes.shown.size(), std::size_t{1});
    }
};

// Generates main, which creates the application and runs every test slot; the moc include is
// needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"

// The settings file: read at the first showing (in protocol mode only what
// an engine needs), written on closing after "Save settings?", files edited
// by hand, every option through a close and a new start, closes that cannot
// save, and what a person without an administrator's rights protected.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "dialogs/About.h"
#include "dialogs/LEVELS.h"
#include "dialogs/Personality.h"
#include "dialogs/saveGame.h"
#include "globals.h"
#include "guiglobals.h"
#include "gui_fixture.h"
#include "hash.h"
#include "inifile.h"
#include "killedsave.h"
#include "protocol/xboard.h"
#include "rootsearch.h"
#include "search.h"
#include "smallfs.h"
#include "unprivileged.h"

namespace {

// Written by a person: names in any case, blanks, comments, a section of
// their own, a hexadecimal colour and keys in another order.
const char* const HandMade =
    "; my settings\n"
    "[settings]\n"
    "  board = 3\n"
    "FONT=255\n"
    "background = 0x00FF00\n"
    "hashsize=16\n"
    "\n"
    "# switched off\n"
    "Ponder=0\n"
    "OpeningBook=0\n"
    "Sounds=0\n"
    "Coordinates=0\n"
    "MovedPiece=0\n"
    "SwapSides=1\n"
    "UseHash=0\n"
    "ShowThink=0\n"
    "ShowMove=0\n"
    "ShowClock=0\n"
    "EnableLearning=0\n"
    "EnableResigning=0\n"
    "\n"
    "[My Notes]\n"
    "remember=this\n"
    "\n"
    "[LEVEL]\n"
    "Personality=Vesper\n"
    "type=7\n"
    "[Tournament]\n"
    "Moves=30\n"
    "Time = 90\n"
    "Rest=15\n";

}  // namespace

// Tests of the settings file. Each test gets a fresh folder from init, holding only the shipped
// images, sounds and personalities, so there is no settings file unless the test writes one.
// Start, Close and Restart take the window through its first showing, the closing question and a
// new start, and the folder survives across these steps.
class SettingsTest : public QObject, public WindowFixture<> {
    Q_OBJECT

    std::unique_ptr<WorkingDirectory> here;

    // The settings file sits in the test's folder. The no-file test checks that the window reports
    // this same path as its SettingsFile after the first showing.
    QString File() const { return here->path() + "/Morlaquin.ini"; }

    // A window started in the folder and shown for the first time.
    void Start() {
        // The window is made first because the save dialog and About box below are created as its
        // children.
        MakeWindow();
        // Both dialogs exist before FormShow runs; the no-file test reads their version fields
        // after the first showing.
        frmSaveGame = new TfrmSaveGame(w.get());
        AboutBox = new TAboutBox(w.get());
        w->FormShow();
    }

    // Closes the window, answering the question; true when it closed.
    bool Close(BoxAnswer answer) {
        // The answer is queued before closing, so the "Save settings?" question raised by the
        // close takes it. The result is false when the window stays open, as after Cancel or an
        // invalid level field.
        boxes.answers.push_back(answer);
        return w->close();
    }

    // The window gone and the program's globals as at start-up, the folder kept.
    void Restart() {
        // The window goes before the globals are reset, and boxes.shown is cleared. Tests that
        // assert no box after a restart then count only what the new start showed.
        w.reset();
        ResetEngineState();
        ResetRootSearchState();
        ResetGuiState();
        boxes.shown.clear();
        Start();
    }

    QString Key(const QString& section, const QString& key) const {
        // A fresh document is loaded on every call, so each check sees the file as it is on disk
        // now.
        IniDocument ini;
        // Two sentinel texts keep failures apart in comparisons: "unreadable" means the file could
        // not be loaded, and "missing" means the key is absent.
        if (!ini.Load(File())) return "unreadable";
        return ini.ReadString(section, key, "missing");
    }

private slots:
    void init() {
        // The fixture is reset before the folder is replaced, so no state from the previous test
        // reaches the new folder.
        ResetWindowTest();
        // A folder of the program's own: it reads and writes its files there.
        here = std::make_unique<WorkingDirectory>();
        QVERIFY(here->LinkShipped("images"));
        QVERIFY(here->LinkShipped("sounds"));
        // Every test starts with the shipped personalities beside the settings file. Tests that
        // need no personality or a broken one remove or replace this copy.
        QVERIFY(QFile::copy(ShippedData() + "/MLPersonalities.ini", here->path() + "/MLPersonalities.ini"));
    }

    void cleanup() {
        CloseWindow();
        here.reset();
    }

    // No file: the window as built, the 4 MB table in place of the start-up
    // one (without a message), the design's colours, the first personality
    // and the fields of the save dialog and the About box.
    void withoutAFileTheWindowStaysAsBuilt() {
        // Before Start the table still has its start-up size, so the later comparison shows that
        // the first showing replaced it.
        QCOMPARE(HashTableEntries, INITIAL_HASH_ENTRIES);
        Start();
        QCOMPARE(w->SettingsFile, File());
        QVERIFY(boxes.shown.empty());
        // 262144 entries for 4 MB. The 16 MB cases expect 1048576 entries, the same factor of four
        // as between the sizes.
        QCOMPARE(HashTableEntries, 262144ull);
        QCOMPARE(w->HashSizeMB, 4);
        QVERIFY(w->btnHash1->isChecked());
        // 0x808000 is 8421376, the Font value the byte-for-byte test expects in a file written
        // with defaults.
        QCOMPARE(w->TextColour(), 0x808000);
        QCOMPARE(w->BackgroundColour(), 0);
        QCOMPARE(w->windowTitle(), QString("Personality: Morlaquin"));
        QVERIFY(w->DefaultPieces->isChecked());
        QCOMPARE(QString::fromStdString(w->PieceSetDir), here->path() + "/images/wood/");
        QVERIFY(w->WhiteAtBottom);
        // Every listed option is on when no file exists; QVERIFY2 names the action that is not.
        for (QAction* a : {w->btnThinkwindow, w->btnLastMoveWindow, w->ChessClocks1, w->PrincipalVariation1,
                           w->Coordinates, w->ShowMovedPiece, w->Sounds1, w->btnUseBook, w->UseHash, w->btnPonder,
                           w->EnableBookLearning1, w->btnResign})
            QVERIFY2(a->isChecked(), qPrintable(a->objectName()));
        // SwapSides is the one flag that is off by default. The option tests below flip it the
        // other way from the rest.
        QVERIFY(!w->Swapsides1->isChecked());
        for (QWidget* panel : {w->pnlThink, w->pnlLastMove, w->Panel6}) QVERIFY(!panel->isHidden());
        QVERIFY(PonderEnabled && UseBook && UseHashTable && BookLearningEnabled && SoundsOn);
        QVERIFY(ResignEnabled);
        // No level applied; the time-control fields hold the read defaults.
        QCOMPARE(TimeControlType.load(), 1);
        QVERIFY(!w->btnCustom->isChecked());
        QCOMPARE(frmLevels->pcontrLevel->currentWidget(), frmLevels->Sheet2);
        QStringList fields;
        for (QComboBox* c : {frmLevels->cboxSecs1, frmLevels->cboxBlitz1, frmLevels->cboxBlitz2,
                             frmLevels->cboxTourn1, frmLevels->cboxTourn2, frmLevels->cboxTourn3})
            fields << c->currentText();
        // Defaults when nothing is read: 3 seconds per move and 5 in every other field. The
        // out-of-limits test expects these same values back.
        QCOMPARE(fields, QStringList({"3", "5", "5", "5", "5", "5"}));
        QCOMPARE(ResetFields, u8{1});
        QCOMPARE(EngineIsBlack, 1);
        QCOMPARE(frmSaveGame->VersionField, QString("4.00"));
        AboutBox->FormShow();
        QCOMPARE(AboutBox->Version->text(), QString("Version 4.00"));
        // Only a close answered with Yes writes; the first showing alone leaves the folder without
        // a settings file.
        QVERIFY(!QFile::exists(File()));  // reading makes no file
    }

    void aFileEditedByHandIsReadAndKept() {
        // The hand-made text is written before Start, so the first showing is what reads it.
        WriteWholeFile(File(), HandMade);
        Start();
        QVERIFY(boxes.shown.empty());
        // Board 3 selects the News set and unchecks the default Wood set.
        QVERIFY(w->NewsPieces->isChecked() && !w->DefaultPieces->isChecked());
        QCOMPARE(QString::fromStdString(w->PieceSetDir), here->path() + "/images/news/");
        // Upper-case "FONT" is still found, so key names are matched without regard to case.
        QCOMPARE(w->TextColour(), 255);
        QCOMPARE(w->BackgroundColour(), 0x00FF00);
        // hashsize=16 gives 16 MB and 1048576 entries, four times the default 262144.
        QCOMPARE(w->HashSizeMB, 16);
        QCOMPARE(HashTableEntries, 1048576ull);
        QCOMPARE(w->windowTitle(), QString("Personality: Vesper"));
        // 220 is the king-safety weight expected once Vesper is applied; protocol mode checks the
        // same value.
        QCOMPARE(WeightKingSafety, 220);
        // The tournament level, and the saved Ponder 0 after it.
        QCOMPARE(TimeControlType.load(), 4);
        QCOMPARE(TournamentMoves.load(), 30);
        QCOMPARE(TournamentMinutes.load(), 90.0);
        QCOMPARE(TournamentRest.load(), 15);
        QCOMPARE(frmLevels->pcontrLevel->currentWidget(), frmLevels->Sheet3);
        QVERIFY(!PonderEnabled && !w->btnPonder->isChecked());
        QVERIFY(!UseBook && !w->btnUseBook->isChecked());
        QVERIFY(!UseHashTable && !w->UseHash->isChecked());
        QVERIFY(!SoundsOn && !w->Sounds1->isChecked());
        QVERIFY(!BookLearningEnabled && !w->EnableBookLearning1->isChecked());
        QVERIFY(!ResignEnabled && !w->btnResign->isChecked());
        QVERIFY(!w->Coordinates->isChecked() && !w->ShowMovedPiece->isChecked());
        // SwapSides=1 checks the menu item and puts White at the top.
        QVERIFY(w->Swapsides1->isChecked() && !w->WhiteAtBottom);
        QVERIFY(!w->btnThinkwindow->isChecked() && w->pnlThink->isHidden());
        QVERIFY(!w->btnLastMoveWindow->isChecked() && w->pnlLastMove->isHidden());
        QVERIFY(!w->ChessClocks1->isChecked() && w->Panel6->isHidden());

        // Written again: the person's comments, section and names stay.
        w->btnHash2->trigger();
        // Hash is moved to 8 MB first, so this save has a value to change as well as the ones it
        // keeps.
        QVERIFY(Close(BoxAnswer::Yes));
        const QString text = QString::fromStdString(ReadWholeFile(File()));
        // The person's leading comment and the lower-case "[settings]" header stay first.
        QVERIFY(text.startsWith("; my settings\n[settings]\n"));
        QVERIFY(text.contains("# switched off\n"));
        QVERIFY(text.contains("\n[My Notes]\nremember=this\n"));
        // The key keeps the person's lower-case name while its value becomes 8.
        QVERIFY(text.contains("\nhashsize=8\n"));
        // "  board = 3" comes back as "board=3". The line is rewritten without blanks even though
        // its value did not change.
        QVERIFY(text.contains("\nboard=3\n"));
        // No second settings section is added in any letter case; the person's section is reused.
        QCOMPARE(text.count("[Settings]", Qt::CaseInsensitive), 1);
        // The colour read from hexadecimal 0x00FF00 is written as a decimal number, 65280.
        QCOMPARE(Key("Settings", "Background"), QString::number(0x00FF00));
        // The section is "[LEVEL]" and the key "type" in the file; Key still finds them, so lookup
        // ignores case.
        QCOMPARE(Key("Level", "Type"), QString("7"));
        QCOMPARE(Key("Tournament", "Time"), QString("90"));
    }

    // A file whose lines end in LF, CRLF or a lone CR (the last one too)
    // stays byte for byte through saves that change nothing; a changed
    // option changes its own line alone, which keeps its end.
    void lineEndsStayThroughEverySave() {
        Start();
        // The file starts from one the program wrote itself, so every key line is its own.
        QVERIFY(Close(BoxAnswer::Yes));
        // trimmed drops the final newline, so split gives no empty last element.
        const QList<QByteArray> lines = QByteArray::fromStdString(ReadWholeFile(File())).trimmed().split('\n');
        const char* const ends[] = {"\n", "\r\n", "\n", "\r"};
        QByteArray edited = "; my note\r\n";
        for (qsizetype i = 0; i < lines.size(); ++i) edited += lines[i] + (i + 1 < lines.size() ? ends[i % 4] : "\r");
        WriteWholeFile(File(), edited.toStdString());
        // The HashSize line must have landed on an LF end. The final replacement then also shows
        // that a rewritten line keeps the end it had.
        QVERIFY(edited.contains("HashSize=4\n"));
        // Three start-and-save rounds with nothing changed must each give back the exact bytes, so
        // nothing drifts from save to save.
        for (int save = 1; save <= 3; ++save) {
            Restart();
            QVERIFY(Close(BoxAnswer::Yes));
            QCOMPARE(QByteArray::fromStdString(ReadWholeFile(File())), edited);
        }
        Restart();
        w->btnHash2->trigger();
        QVERIFY(Close(BoxAnswer::Yes));
        // Only the hash value changes; every other byte, line ends included, is as it was edited.
        QCOMPARE(QByteArray::fromStdString(ReadWholeFile(File())), QByteArray(edited).replace("HashSize=4", "HashSize=8"));
    }

    // Every option changed, saved with Yes and found again at the next start.
    void everyOptionComesBack() {
        Start();
        // The loop below relies on triggering Sounds1 to turn it off, which needs the action to be
        // enabled.
        QVERIFY(w->Sounds1->isEnabled());
        TfrmLevels* levels = frmLevels;
        // Every level field gets a non-default value. Seconds and Blitz are kept even though the
        // Tournament page is the one applied.
        levels->cboxSecs1->setEditText("7");
        levels->cboxBlitz1->setEditText("3");
        levels->cboxBlitz2->setEditText("2");
        levels->cboxTourn1->setEditText("30");
        levels->cboxTourn2->setEditText("90");
        levels->cboxTourn3->setEditText("15");
        levels->pcontrLevel->setCurrentWidget(levels->Sheet3);
        // The level is applied from the dialog's current page, here Tournament with 30 moves in 90
        // minutes and 15 for the rest.
        w->ApplyLevel(LEVEL_CHOSEN);
        w->ChallengerPieces->trigger();
        // The colours are handed out in order to the next two pickers: first the text colour, then
        // the background.
        boxes.colours = {QColor(1, 2, 3), QColor(10, 20, 30)};
        w->TextColor1->trigger();
        w->BackgroundColour1->trigger();
        w->btnHash3->trigger();
        // Each option listed is on by default, except Swapsides1, so one trigger apiece moves
        // every one away from its default.
        for (QAction* a : {w->btnPonder, w->btnUseBook, w->Sounds1, w->Coordinates, w->ShowMovedPiece, w->Swapsides1,
                           w->UseHash, w->btnThinkwindow, w->btnLastMoveWindow, w->ChessClocks1,
                           w->EnableBookLearning1, w->btnResign})
            a->trigger();
        // SelectPersonality reports whether the name was found in the list.
        QVERIFY(frmPersonality->SelectPersonality("Rowan"));
        // Exactly one question appears, "Save settings?" under "Exit" with Yes, No and Cancel.
        // After Yes the quit command is pending and the search is told to stop.
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Save settings?"));
        QCOMPARE(boxes.shown[0].caption, QString("Exit"));
        QCOMPARE(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
        QCOMPARE(PendingCommand.load(), CMD_QUIT);
        QVERIFY(StopSearch);

        // The keys in their order.
        IniDocument written;
        // The written file is loaded again to check the order in which its keys were written.
        QVERIFY(written.Load(File()));
        QStringList keys;
        // Each line holding '=' gives the text before its first '=', which is the key name as
        // written.
        for (const QByteArray& line : written.Text().split('\n'))
            if (line.contains('=')) keys << QString::fromUtf8(line.left(line.indexOf('=')));
        // The expected order is the sixteen [Settings] keys, then Personality and Type, then
        // Seconds, Blitz's Minutes and Bonus, and Tournament's Moves, Time and Rest.
        QCOMPARE(keys, QStringList({"Board", "Font", "Background", "HashSize", "Ponder", "OpeningBook", "Sounds",
                                    "Coordinates", "MovedPiece", "SwapSides", "UseHash", "ShowThink", "ShowMove",
                                    "ShowClock", "EnableLearning", "EnableResigning", "Personality", "Type", "Seconds",
                                    "Minutes", "Bonus", "Moves", "Time", "Rest"}));

        Restart();
        QVERIFY(boxes.shown.empty());
        QVERIFY(w->ChallengerPieces->isChecked() && !w->DefaultPieces->isChecked());
        QCOMPARE(QString::fromStdString(w->PieceSetDir), here->path() + "/images/challenger/");
        // QColor(1, 2, 3) is stored as 0x030201, red in the low byte and blue in the high.
        // QColor(10, 20, 30) likewise gives 0x1E140A.
        QCOMPARE(w->TextColour(), 0x030201);
        QCOMPARE(w->BackgroundColour(), 0x1E140A);
        // btnHash3 stands for 16 MB, 1048576 entries.
        QCOMPARE(w->HashSizeMB, 16);
        QVERIFY(w->btnHash3->isChecked());
        QCOMPARE(HashTableEntries, 1048576ull);
        // Swapsides1 is left out here because it went from off to on.
        for (QAction* a : {w->btnPonder, w->btnUseBook, w->Sounds1, w->Coordinates, w->ShowMovedPiece, w->UseHash,
                           w->btnThinkwindow, w->btnLastMoveWindow, w->ChessClocks1, w->EnableBookLearning1,
                           w->btnResign})
            QVERIFY2(!a->isChecked(), qPrintable(a->objectName()));
        QVERIFY(w->Swapsides1->isChecked() && !w->WhiteAtBottom);
        QVERIFY(!PonderEnabled && !UseBook && !UseHashTable && !SoundsOn && !BookLearningEnabled && !ResignEnabled);
        QVERIFY(w->pnlThink->isHidden() && w->pnlLastMove->isHidden() && w->Panel6->isHidden());
        QCOMPARE(w->windowTitle(), QString("Personality: Rowan"));
        QCOMPARE(TimeControlType.load(), 4);
        QCOMPARE(TournamentMoves.load(), 30);
        QCOMPARE(TournamentMinutes.load(), 90.0);
        QCOMPARE(TournamentRest.load(), 15);
        // Type 7 was saved, so the custom-level item is checked again at the new start.
        QVERIFY(w->btnCustom->isChecked());
        // Fields off the applied page also come back with what was typed.
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("7"));
        QCOMPARE(frmLevels->cboxBlitz1->currentText(), QString("3"));
        QCOMPARE(frmLevels->cboxBlitz2->currentText(), QString("2"));
    }

    // The file as a close with Yes writes it from a window in a given state,
    // byte for byte: every key of ours in place or added at its section's
    // end, in the order they are written, and whatever else the file held
    // as it was. Infinite time and human against human end the file's
    // level at Type; with no personality shown the saved one stays.
    void aStateIsWrittenByteForByte_data() {
        // The before column is written to disk only when it is not empty, so an empty value means
        // the test starts without a file.
        QTest::addColumn<QByteArray>("before");  // empty: no file
        QTest::addColumn<QString>("state");
        QTest::addColumn<QByteArray>("after");
        // 5649426 is 0x563412 from QColor(0x12, 0x34, 0x56), and 15715755 is 0xEFCDAB from
        // QColor(0xAB, 0xCD, 0xEF). HashSize 8 comes from btnHash2.
        const QByteArray changedKeys =
            "Font=5649426\n"
            "Background=15715755\n"
            "HashSize=8\n"
            "Ponder=0\n"
            "OpeningBook=0\n";
        // Every flag off except SwapSides, which the changed state turns on.
        const QByteArray changedFlags =
            "Coordinates=0\n"
            "MovedPiece=0\n"
            "SwapSides=1\n"
            "UseHash=0\n"
            "ShowThink=0\n"
            "ShowMove=0\n"
            "ShowClock=0\n"
            "EnableLearning=0\n"
            "EnableResigning=0\n";
        // With no file, each section follows in a fixed order, with a blank line before every
        // section after the first.
        QTest::newRow("every setting changed, no file before")
            << QByteArray() << "changed"
            << "[Settings]\n"
               "Board=5\n" + changedKeys + "Sounds=0\n" + changedFlags +
                   "\n"
                   "[Level]\n"
                   "Personality=Castellan\n"
                   "Type=7\n"
                   "\n"
                   "[Seconds]\n"
                   "Seconds=7\n"
                   "\n"
                   "[Blitz]\n"
                   "Minutes=3\n"
                   "Bonus=0\n"
                   "\n"
                   "[Tournament]\n"
                   "Moves=40\n"
                   "Time=120\n"
                   "Rest=0\n";
        // Existing keys are rewritten in place under the person's own names and letter case.
        // Missing keys go after the last key of their section, before any blank line or comment
        // that precedes the next header. Sections not present follow at the end.
        QTest::newRow("every setting changed, a file of a person's own")
            << QByteArray("; kept by hand\n"
                          "[My Notes]\n"
                          "remember=this\n"
                          "\n"
                          "[LEVEL]\n"
                          "type = 6\n"
                          "personality = Rowan\n"
                          "; the clocks I like\n"
                          "[settings]\n"
                          "SOUNDS=1\n"
                          "Board=1\n"
                          "Extra=kept\n"
                          "\n"
                          "# an older blitz\n"
                          "[Blitz]\n"
                          "Bonus=9\n"
                          "[Engine]\n"
                          "Threads=2\n")
            << "changed"
            << "; kept by hand\n"
               "[My Notes]\n"
               "remember=this\n"
               "\n"
               "[LEVEL]\n"
               "type=7\n"
               "personality=Castellan\n"
               "; the clocks I like\n"
               "[settings]\n"
               "SOUNDS=0\n"
               "Board=5\n"
               "Extra=kept\n" +
                   changedKeys + changedFlags +
                   "\n"
                   "# an older blitz\n"
                   "[Blitz]\n"
                   "Bonus=0\n"
                   "Minutes=3\n"
                   "[Engine]\n"
                   "Threads=2\n"
                   "\n"
                   "[Seconds]\n"
                   "Seconds=7\n"
                   "\n"
                   "[Tournament]\n"
                   "Moves=40\n"
                   "Time=120\n"
                   "Rest=0\n";
        // Level keys from an earlier close, used as the starting file for the last two rows.
        const QByteArray older =
            "[Level]\n"
            "Personality=Rowan\n"
            "Type=6\n"
            "[Seconds]\n"
            "Seconds=9\n"
            "[Blitz]\n"
            "Minutes=12\n"
            "Bonus=3\n";
        // The window's defaults: 8421376 is 0x808000, and 4 MB of hash.
        const QByteArray defaults =
            "Font=8421376\n"
            "Background=0\n"
            "HashSize=4\n";
        const QByteArray defaultFlags =
            "OpeningBook=1\n"
            "Coordinates=1\n"
            "MovedPiece=1\n"
            "SwapSides=0\n"
            "UseHash=1\n"
            "ShowThink=1\n"
            "ShowMove=1\n"
            "ShowClock=1\n"
            "EnableLearning=1\n"
            "EnableResigning=1\n";
        // Human against human saves Ponder=0 and turns Type 6 into 8. Personality=Rowan stays
        // although the personalities file is removed.
        QTest::newRow("human vs human, no personality shown")
            << "[Settings]\nBoard=3\nSounds=0\n" + older << "human, no personality"
            << "[Settings]\nBoard=3\nSounds=0\n" + defaults + "Ponder=0\n" + defaultFlags +
                   QByteArray(older).replace("Type=6", "Type=8");
        // Infinite time keeps pondering on and saves Type 4. The Seconds and Blitz keys from the
        // older file are left as they were.
        QTest::newRow("infinite time")
            << "[Settings]\nBoard=3\nSounds=0\n" + older << "infinite"
            << "[Settings]\nBoard=3\nSounds=0\n" + defaults + "Ponder=1\n" + defaultFlags +
                   QByteArray(older).replace("Type=6", "Type=4");
    }

    void aStateIsWrittenByteForByte() {
        QFETCH(QByteArray, before);
        QFETCH(QString, state);
        QFETCH(QByteArray, after);
        // Starting from a file only when the row provides one; an empty row starts with no file.
        if (!before.isEmpty()) WriteWholeFile(File(), before.toStdString());
        // Without the personalities file, no personality is listed or shown.
        if (state == "human, no personality") QVERIFY(QFile::remove(here->path() + "/MLPersonalities.ini"));
        Start();
        QVERIFY(boxes.shown.empty());
        TfrmLevels* levels = frmLevels;
        // Each level field is given a non-default value; Blitz's 0-second bonus and Tournament's 0
        // rest are written as 0.
        if (state == "changed") {
            levels->cboxSecs1->setEditText("7");
            levels->cboxBlitz1->setEditText("3");
            levels->cboxBlitz2->setEditText("0");
            levels->cboxTourn1->setEditText("40");
            levels->cboxTourn2->setEditText("120");
            levels->cboxTourn3->setEditText("0");
            levels->pcontrLevel->setCurrentWidget(levels->Sheet3);
            w->ApplyLevel(LEVEL_CHOSEN);
            // ModernPieces is saved as Board=5 in the expected text.
            w->ModernPieces->trigger();
            boxes.colours = {QColor(0x12, 0x34, 0x56), QColor(0xAB, 0xCD, 0xEF)};
            w->TextColor1->trigger();
            w->BackgroundColour1->trigger();
            w->btnHash2->trigger();
            // Each option away from its default, whatever the file set.
            for (QAction* a : {w->btnPonder, w->btnUseBook, w->Sounds1, w->Coordinates, w->ShowMovedPiece, w->UseHash,
                               w->btnThinkwindow, w->btnLastMoveWindow, w->ChessClocks1, w->EnableBookLearning1,
                               w->btnResign})
                if (a->isChecked()) a->trigger();
            // SwapSides is switched on only if it is off, so the result does not depend on the
            // file.
            if (!w->Swapsides1->isChecked()) w->Swapsides1->trigger();
            // Castellan replaces any personality the file held, including the person's Rowan.
            QVERIFY(frmPersonality->SelectPersonality("Castellan"));
        } else {
            // With the shipped file, the saved Rowan is shown; in the human row the list is empty.
            QCOMPARE(frmPersonality->cboxName->currentText(), QString(state == "infinite" ? "Rowan" : ""));
            (state == "infinite" ? w->btnInfinite : w->btnHumanvsHuman)->trigger();
            // Neither checked nor written.
            levels->cboxSecs1->setEditText("not a number");
        }
        // The close succeeds even in the rows whose seconds field holds text that is no number.
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        // The whole file is compared, so any extra, lost or reordered byte fails the row.
        QCOMPARE(QByteArray::fromStdString(ReadWholeFile(File())), after);
    }

    // A Board value outside 1 to 6, or no number, keeps the Wood set, and
    // the next save writes 1.
    void aBoardOutOfItsRangeKeepsWood_data() {
        // Each value lies outside 1 to 6 or is no number at all.
        QTest::addColumn<QString>("stored");
        QTest::newRow("0") << "0";
        QTest::newRow("7") << "7";
        QTest::newRow("negative") << "-3";
        QTest::newRow("no number") << "Marble";
    }

    void aBoardOutOfItsRangeKeepsWood() {
        QFETCH(QString, stored);
        // Only Board is written, so nothing else in the file affects the result.
        WriteWholeFile(File(), ("[Settings]\nBoard=" + stored + "\n").toStdString());
        Start();
        QVERIFY(boxes.shown.empty());
        QVERIFY(w->DefaultPieces->isChecked());
        QCOMPARE(QString::fromStdString(w->PieceSetDir), here->path() + "/images/wood/");
        QVERIFY(Close(BoxAnswer::Yes));
        // The next save writes 1, the Wood set's number, instead of the value that was read.
        QCOMPARE(Key("Settings", "Board"), QString("1"));
    }

    void theSavedLevel_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("timeControl");
        QTest::addColumn<QString>("checked");
        // Page indexes 0, 1 and 2 are Seconds/Move, Blitz and Tournament.
        QTest::addColumn<int>("page");  // of the dialog: 0 Seconds/Move, 1 Blitz, 2 Tournament
        // Infinite time uses seconds-per-move timing and leaves the dialog on Blitz.
        QTest::newRow("4 infinite time") << "4" << 1 << "btnInfinite" << 1;
        QTest::newRow("8 human vs human") << "8" << 1 << "btnHumanvsHuman" << 1;
        QTest::newRow("5 seconds per move") << "5" << 1 << "btnCustom" << 0;
        QTest::newRow("6 blitz") << "6" << 2 << "btnCustom" << 1;
        QTest::newRow("7 tournament") << "7" << 4 << "btnCustom" << 2;
        // Types 1 and 2, and text that is no number, check no level item and apply nothing.
        QTest::newRow("1 none") << "1" << 1 << "" << 1;
        QTest::newRow("2 none") << "2" << 1 << "" << 1;
        QTest::newRow("not a number") << "six" << 1 << "" << 1;
    }

    void theSavedLevel() {
        QFETCH(QString, type);
        QFETCH(int, timeControl);
        QFETCH(QString, checked);
        QFETCH(int, page);
        // Seconds and Blitz values are always present, so the expected timing and fields can be
        // compared whatever the type.
        WriteWholeFile(File(), ("[Level]\nType=" + type + "\n[Seconds]\nSeconds=9\n[Blitz]\nMinutes=12\nBonus=3\n")
                                   .toStdString());
        Start();
        QVERIFY(boxes.shown.empty());
        QCOMPARE(TimeControlType.load(), timeControl);
        // At most one of the three items is checked, and none when the expected name is empty.
        for (QAction* a : {w->btnCustom, w->btnInfinite, w->btnHumanvsHuman})
            QCOMPARE(a->isChecked(), a->objectName() == checked);
        QCOMPARE(InfiniteSearch.load(), checked == "btnInfinite");
        QCOMPARE(HumanVsHuman.load(), checked == "btnHumanvsHuman");
        QCOMPARE(frmLevels->pcontrLevel->currentIndex(), page);
        // The saved seconds fill their field whatever the type.
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("9"));
        // Blitz minutes are checked only when the blitz level was actually applied.
        if (timeControl == 2) QCOMPARE(BlitzMinutes.load(), 12.0);
        // Human against human: no pondering.
        QCOMPARE(PonderEnabled.load(), checked != "btnHumanvsHuman");
    }

    // Type 1 applies no level: seconds per move from the field, which holds
    // the saved seconds; the dialog shows Blitz, so Blitz is what is saved
    // and what the next start applies.
    void noTypeKeepsTheSecondsAndSavesBlitz() {
        // No [Level] section, so the type is read as none and no level is applied.
        WriteWholeFile(File(), "[Seconds]\nSeconds=9\n[Blitz]\nMinutes=12\nBonus=3\n");
        Start();
        QCOMPARE(TimeControlType.load(), 1);
        QCOMPARE(frmLevels->cboxSecs1->currentText(), QString("9"));
        QVERIFY(Close(BoxAnswer::Yes));
        // The Blitz page shown at start is what the save writes, so Type becomes 6.
        QCOMPARE(Key("Level", "Type"), QString("6"));
        Restart();
        // The next start therefore applies blitz, with the 12 minutes and 3 seconds bonus from the
        // file.
        QCOMPARE(TimeControlType.load(), 2);
        QCOMPARE(BlitzMinutes.load(), 12.0);
        QCOMPARE(BlitzBonus.load(), 3.0);
    }

    // Infinite time and human against human save no level keys: those of
    // an earlier close stay.
    void infiniteTimeOrHumanVsHumanLeaveTheLevelKeys() {
        // The [Tournament] section holds Moves only, so an absent Time shows no tournament key was
        // written.
        const std::string older = "[Seconds]\nSeconds=9\n[Blitz]\nMinutes=12\nBonus=3\n[Tournament]\nMoves=30\n";
        // A pointer to member loops over the two actions with one body.
        for (QAction* TfrmWinRovik::*item : {&TfrmWinRovik::btnInfinite, &TfrmWinRovik::btnHumanvsHuman}) {
            WriteWholeFile(File(), older);
            Start();
            (w.get()->*item)->trigger();
            // The field's invalid text does not stop the close, because neither mode writes level
            // fields.
            frmLevels->cboxSecs1->setEditText("not written");
            QVERIFY(Close(BoxAnswer::Yes));
            QCOMPARE(Key("Level", "Type"), QString(item == &TfrmWinRovik::btnInfinite ? "4" : "8"));
            QCOMPARE(Key("Seconds", "Seconds"), QString("9"));
            QCOMPARE(Key("Blitz", "Minutes"), QString("12"));
            QCOMPARE(Key("Tournament", "Moves"), QString("30"));
            QCOMPARE(Key("Tournament", "Time"), QString("missing"));
            // The window is dropped and only the GUI state is reset. The next pass writes the
            // older file again and starts a fresh window from it.
            w.reset();
            ResetGuiState();
        }
    }

    // In protocol mode only what an engine needs is read, and nothing is
    // ever written.
    void protocolModeReadsButNeverWrites() {
        // The file sets engine values together with window settings and a level, to show which of
        // them protocol mode applies.
        WriteWholeFile(File(),
                       "[Settings]\nBoard=3\nFont=255\nHashSize=16\nPonder=0\nOpeningBook=0\nSounds=0\nSwapSides=1\n"
                       "UseHash=0\nShowThink=0\nEnableLearning=0\nEnableResigning=0\n"
                       "[Level]\nPersonality=Vesper\nType=4\n[Seconds]\nSeconds=9\n");
        // The file's bytes and the folder's entries are taken now, to show later that nothing was
        // written or left behind.
        const std::string before = ReadWholeFile(File());
        const QStringList files = QDir(here->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        int fds[2];
        // The read end goes to the protocol input and stays without data until the write end is
        // closed at the end of the test.
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        ProtocolInput input(fds[0]);
        // Protocol mode is set before the window is built, so the window is created in that mode.
        ProtocolMode = true;
        MakeWindow();
        w->ProtocolReaderInput = &input;
        w->FormShow();
        QVERIFY(boxes.shown.empty());
        // HashSize=16 is applied: 1048576 entries.
        QCOMPARE(HashTableEntries, 1048576ull);
        QVERIFY(!PonderEnabled && !UseBook && !UseHashTable && !BookLearningEnabled && !ResignEnabled);
        QCOMPARE(w->TextColour(), 255);
        QCOMPARE(w->windowTitle(), QString("Personality: Vesper"));
        QCOMPARE(WeightKingSafety, 220);
        // Not the window's settings, nor the level.
        QVERIFY(w->DefaultPieces->isChecked() && w->WhiteAtBottom && w->btnThinkwindow->isChecked());
        // Type=4 is not applied either: no infinite search and no checked item.
        QVERIFY(!InfiniteSearch && !w->btnInfinite->isChecked());
        QCOMPARE(TimeControlType.load(), 1);
        // The levels dialog may not exist in protocol mode; if it does, Seconds=9 was not read
        // into it.
        QVERIFY(frmLevels == nullptr || frmLevels->cboxSecs1->currentText() == "3");
        // Closing asks nothing and writes nothing.
        QVERIFY(w->close());
        QVERIFY(boxes.shown.empty());
        // The window goes before the pipe is closed, and protocol mode is cleared before the file
        // is checked.
        w.reset();
        ::close(fds[1]);
        ::close(fds[0]);
        ProtocolMode = false;
        QCOMPARE(ReadWholeFile(File()), before);
        // The same entries show that no temporary file was left beside the settings.
        QCOMPARE(QDir(here->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
    }

    void cancelKeepsTheWindowAndNoWritesNothing() {
        Start();
        // The timer runs before closing, to see whether a refused close leaves it running.
        w->Timer1->start();
        // Cancel keeps the window open with no quit command and no file written.
        QVERIFY(!Close(BoxAnswer::Cancel));
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(PendingCommand.load(), 0);
        QVERIFY(!QFile::exists(File()));
        // No closes the window but writes nothing either.
        QVERIFY(Close(BoxAnswer::No));
        QVERIFY(!QFile::exists(File()));
        QCOMPARE(PendingCommand.load(), CMD_QUIT);
        // Quitting stops the timer.
        QVERIFY(!w->Timer1->isActive());
        // A second close while quitting asks nothing.
        boxes.shown.clear();
        // While quitting, a second close succeeds without asking again.
        QVERIFY(w->FormClose());
        QVERIFY(boxes.shown.empty());
    }

    // A level key out of its field's limits reads as its default, as one
    // that is no number does; the level is applied with the default and the
    // next save writes the default. The values at the limits are kept.
    void aLevelKeyOutOfItsLimitsReadsAsItsDefault_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        // One above each limit; Bonus shares the seconds limit.
        const QString secondsAbove = QString::number(MAX_LEVEL_SECONDS + 1);
        const QString minutesAbove = QString::number(MAX_LEVEL_MINUTES + 1);
        QTest::newRow("seconds 0") << "Seconds" << "Seconds" << "0" << "3";
        QTest::newRow("seconds negative") << "Seconds" << "Seconds" << "-5" << "3";
        // The largest int, and 4294967296 (2 to the 32nd), fall back to the default like any other
        // value over the limit.
        QTest::newRow("seconds, the largest int") << "Seconds" << "Seconds" << "2147483647" << "3";
        QTest::newRow("seconds above the limit") << "Seconds" << "Seconds" << secondsAbove << "3";
        QTest::newRow("seconds beyond an int") << "Seconds" << "Seconds" << "4294967296" << "3";
        QTest::newRow("seconds no number") << "Seconds" << "Seconds" << "abc" << "3";
        QTest::newRow("seconds 1") << "Seconds" << "Seconds" << "1" << "1";
        QTest::newRow("seconds, the last listed") << "Seconds" << "Seconds" << "100000" << "100000";
        QTest::newRow("seconds, the most") << "Seconds" << "Seconds" << QString::number(MAX_LEVEL_SECONDS)
                                           << QString::number(MAX_LEVEL_SECONDS);
        QTest::newRow("minutes negative") << "Blitz" << "Minutes" << "-5" << "5";
        QTest::newRow("minutes 0") << "Blitz" << "Minutes" << "0" << "5";
        QTest::newRow("minutes above the limit") << "Blitz" << "Minutes" << minutesAbove << "5";
        QTest::newRow("minutes, the most") << "Blitz" << "Minutes" << QString::number(MAX_LEVEL_MINUTES)
                                           << QString::number(MAX_LEVEL_MINUTES);
        QTest::newRow("bonus negative") << "Blitz" << "Bonus" << "-5" << "5";
        QTest::newRow("bonus above the limit") << "Blitz" << "Bonus" << secondsAbove << "5";
        // A zero bonus is in range and is kept; zero seconds, minutes, moves or time are not.
        QTest::newRow("bonus 0") << "Blitz" << "Bonus" << "0" << "0";
        QTest::newRow("moves 0") << "Tournament" << "Moves" << "0" << "5";
        QTest::newRow("moves negative") << "Tournament" << "Moves" << "-1" << "5";
        QTest::newRow("moves above the limit") << "Tournament" << "Moves" << QString::number(MAX_PERIOD_MOVES + 1)
                                               << "5";
        QTest::newRow("moves 1") << "Tournament" << "Moves" << "1" << "1";
        QTest::newRow("time 0") << "Tournament" << "Time" << "0" << "5";
        QTest::newRow("time above the limit") << "Tournament" << "Time" << minutesAbove << "5";
        QTest::newRow("rest negative") << "Tournament" << "Rest" << "-1" << "5";
        QTest::newRow("rest above the limit") << "Tournament" << "Rest" << minutesAbove << "5";
        // A rest of 0 is kept.
        QTest::newRow("rest 0 repeats the period") << "Tournament" << "Rest" << "0" << "0";
    }

    void aLevelKeyOutOfItsLimitsReadsAsItsDefault() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        // The type makes the section's own level apply: Seconds 5, Blitz 6, Tournament 7.
        const QString type = section == "Seconds" ? "5" : section == "Blitz" ? "6" : "7";
        WriteWholeFile(File(), ("[Level]\nType=" + type + "\n[" + section + "]\n" + key + "=" + stored + "\n")
                                   .toStdString());
        Start();
        QVERIFY(boxes.shown.empty());
        QVERIFY(w->btnCustom->isChecked());
        // Maps each key to the dialog field it fills.
        const std::pair<QString, QComboBox*> fields[] = {
            {"Seconds", frmLevels->cboxSecs1}, {"Minutes", frmLevels->cboxBlitz1}, {"Bonus", frmLevels->cboxBlitz2},
            {"Moves", frmLevels->cboxTourn1},  {"Time", frmLevels->cboxTourn2},    {"Rest", frmLevels->cboxTourn3}};
        for (const auto& [name, box] : fields)
            if (name == key) QCOMPARE(box->currentText(), read);
        // The level in force is the one read.
        const double applied = key == "Seconds"   ? TargetTimeMs / 1000
                               : key == "Minutes" ? BlitzMinutes.load()
                               : key == "Bonus"   ? BlitzBonus.load()
                               : key == "Moves"   ? TournamentMoves.load()
                               : key == "Time"    ? TournamentMinutes.load()
                                                  : TournamentRest.load();
        // The value in force must equal the value read; for seconds the target time is in
        // milliseconds, so a read 3 needs 3000.
        QCOMPARE(applied, read.toDouble());
        QVERIFY(Close(BoxAnswer::Yes));
        // The default that was read is what the save writes, not the stored value.
        QCOMPARE(Key(section, key), read);
    }

    // Blitz of -5 minutes with -5 seconds bonus: the defaults are played,
    // and no flag falls at the first moves.
    void aNegativeBlitzFromTheFileLetsNoFlagFall() {
        // Both values are negative and out of their limits.
        WriteWholeFile(File(), "[Level]\nType=6\n[Blitz]\nMinutes=-5\nBonus=-5\n");
        Start();
        QCOMPARE(TimeControlType.load(), 2);
        QCOMPARE(BlitzMinutes.load(), 5.0);
        QCOMPARE(BlitzBonus.load(), 5.0);
        // The default 5 minutes shows as 00:05:00.
        QCOMPARE(w->lblWhiteTime->text(), QString("00:05:00"));
        // Two plies are played so both clocks have started.
        QVERIFY(PlayMoves(*w, ShufflePlies(2)));
        // One second passes since the move started before the clocks are updated.
        w->MoveStartTick = w->now;
        w->now += 1000;
        w->UpdateClocks();
        QVERIFY(boxes.shown.empty());
        QVERIFY(!w->WhiteFlagged && !w->BlackFlagged);
        // Both sides still have time left, and no flag falls.
        QVERIFY(w->WhiteLeftMs > 0 && w->BlackLeftMs > 0);
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(Key("Blitz", "Minutes"), QString("5"));
        // The save writes the defaults that were played, not the negatives from the file.
        QCOMPARE(Key("Blitz", "Bonus"), QString("5"));
    }

    // A field that holds no valid value is said; nothing is written and
    // the window stays open.
    void aLevelFieldWithNoValidValueKeepsTheWindowOpen_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no number") << "five";
        QTest::newRow("negative") << "-5";
        QTest::newRow("above the limit") << QString::number(MAX_LEVEL_SECONDS + 1);
    }

    void aLevelFieldWithNoValidValueKeepsTheWindowOpen() {
        QFETCH(QString, text);
        // A file exists beforehand, so a refused save can be shown to leave it as it was.
        WriteWholeFile(File(), "[Blitz]\nBonus=3\n");
        const std::string before = ReadWholeFile(File());
        Start();
        // Only the bonus field is made invalid; every other field keeps its valid value.
        frmLevels->cboxBlitz2->setEditText(text);
        w->Timer1->start();
        // The save question is answered with Yes, yet the close is refused.
        QVERIFY(!Close(BoxAnswer::Yes));
        // The first box is the save question and the second reports the invalid value.
        QCOMPARE(boxes.shown.size(), std::size_t{2});
        QCOMPARE(boxes.shown[1].text, QString("Invalid value! The settings were not saved."));
        QCOMPARE(ReadWholeFile(File()), before);
        QVERIFY(w->Timer1->isActive());
        // No quit command is pending and the timer still runs, so the program goes on as before.
        QCOMPARE(PendingCommand.load(), 0);
        // Put right, it saves.
        frmLevels->cboxBlitz2->setEditText("4");
        // With a valid 4 in the field, the same close succeeds and saves it.
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(Key("Blitz", "Bonus"), QString("4"));
    }

    // A file that cannot be replaced is said, and the window closes as asked.
    void aFileThatCannotBeWrittenIsSaidAndTheWindowCloses() {
        Start();
        // The target lies in a folder that does not exist.
        w->SettingsFile = here->path() + "/gone/Morlaquin.ini";
        // The close still succeeds and quits, after an error box that names the path.
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(boxes.shown.size(), std::size_t{2});
        QCOMPARE(boxes.shown[1].caption, QString("Error"));
        QVERIFY(boxes.shown[1].text.contains("gone/Morlaquin.ini"));
        QCOMPARE(PendingCommand.load(), CMD_QUIT);

        // A folder in the file's place reads as no file and is left alone.
        QVERIFY(QDir().mkdir(File()));
        Restart();
        QVERIFY(boxes.shown.empty());
        // The 4 MB default shows nothing was read from the folder, and no box appeared.
        QCOMPARE(w->HashSizeMB, 4);
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(boxes.shown.size(), std::size_t{2});
        QVERIFY(boxes.shown[1].text.contains("Morlaquin.ini"));
        // After the failed save, the folder is still a folder.
        QVERIFY(QFileInfo(File()).isDir());
    }

    // A full disk: the file as it was (a note added by hand and all), the
    // failure said with the file's name, and the window closes as asked.
    void aFullDiskLeavesTheFileAsItWasAndIsSaid() {
        SmallFileSystem disk;
        // The test is skipped, with the reason, when the small file system cannot be mounted.
        if (!disk.Mounted()) QSKIP(disk.Why().c_str());
        const QString file = QString::fromStdString(disk.Path()) + "/Morlaquin.ini";
        const std::string before = "; a note of mine\n[Settings]\nBoard=3\n[Level]\nPersonality=Rowan\nType=6\n";
        WriteWholeFile(file, before);
        Start();
        // The window started from the test folder. Only the save goes to the small disk, whose
        // file was written before the disk is filled.
        w->SettingsFile = file;
        QVERIFY(disk.Fill());
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(boxes.shown.size(), std::size_t{2});
        QCOMPARE(boxes.shown[1].caption, QString("Error"));
        QVERIFY(boxes.shown[1].text.contains(file));
        // The box holds both the file's name and the text NoSpaceText gives.
        QVERIFY2(boxes.shown[1].text.contains(QString::fromLocal8Bit(NoSpaceText().c_str())), qPrintable(boxes.shown[1].text));
        QCOMPARE(PendingCommand.load(), CMD_QUIT);
        // The note and keys are exactly as they were, so a failed save leaves the old file whole.
        QCOMPARE(ReadWholeFile(file), before);
    }

    // As a person without an administrator's rights, for whom file modes
    // bind: a settings file they made read-only stays as it was and the box
    // says why; one they may write in a folder they may not is saved where
    // it stands; what a killed save left beside it goes, and what a running
    // one writes stays.
    void aSaveKeepsWhatThePersonProtected_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only file") << "read-only";
        QTest::newRow("writable file in a locked folder") << "locked folder";
        QTest::newRow("left by killed saves") << "killed saves";
    }

    void aSaveKeepsWhatThePersonProtected() {
        QFETCH(QString, kind);
        // The test is skipped when no folder is available to the unprivileged user.
        const UserFolder own("settingstest");
        if (own.Path().empty()) QSKIP("no folder the unprivileged user can reach");
        // In the locked-folder case the file sits one level down, in "shared".
        const QString folder = QString::fromStdString(own.Path() + (kind == "locked folder" ? "/shared" : ""));
        const QString file = folder + "/Morlaquin.ini";
        const std::string before = "; two keys and a note of mine\n[Settings]\nBoard=3\nSounds=0\n";
        // Names expected in the folder after the save.
        QStringList after = {"Morlaquin.ini"};
        if (kind == "read-only") {
            QVERIFY(MakeReadOnlyFile(file.toStdString(), before));
        } else if (kind == "locked folder") {
            QVERIFY(MakeLockedFolder(folder.toStdString(), "Morlaquin.ini", before));
        } else {
            WriteWholeFile(file, before);
            QVERIFY(GiveToUnprivilegedUser(file.toStdString()));
            // One leftover is named after a process that has ended and the other after the test's
            // parent, which is still running.
            const QString gone = QString::fromStdString(KilledSaveFile("Morlaquin.ini", GoneProcess()));
            const QString running = QString::fromStdString(KilledSaveFile("Morlaquin.ini", getppid()));
            for (const QString& name : {gone, running}) {
                // Both files hold a truncated fragment, as an interrupted save would leave.
                WriteWholeFile(folder + "/" + name, "[Sett");
                QVERIFY(GiveToUnprivilegedUser((folder + "/" + name).toStdString()));
            }
            // Only the running process's file is expected to remain.
            after << running;
        }
        Start();
        // A change to save: 8 MB.
        w->btnHash2->trigger();  // 8 MB
        // The path is set after Start, so the first showing read the test folder and only the save
        // goes to the person's folder.
        w->SettingsFile = file;
        // The close runs as the unprivileged user; the second function reports whether a check
        // inside it failed.
        const UnprivilegedRun run = RunUnprivileged(
            [&] {
                QVERIFY(Close(BoxAnswer::Yes));
                QCOMPARE(PendingCommand.load(), CMD_QUIT);
                // When the save succeeds, only the question was shown.
                if (kind != "read-only") {
                    QCOMPARE(boxes.shown.size(), std::size_t{1});
                    return;
                }
                QCOMPARE(boxes.shown.size(), std::size_t{2});
                QCOMPARE(boxes.shown[1].caption, QString("Error"));
                // The error names the file, followed by the system's text for permission denied.
                QVERIFY2(boxes.shown[1].text.contains(file + ": " + QString::fromLocal8Bit(std::strerror(EACCES))),
                         qPrintable(boxes.shown[1].text));
            },
            [] { return QTest::currentTestFailed(); });
        // The test is skipped when the unprivileged run cannot be made at all.
        if (!run.ran) QSKIP(run.why.c_str());
        QVERIFY2(!run.failed, run.why.c_str());
        after.sort();
        // Hidden entries are listed too, sorted by name like the expected list. A temporary file,
        // or a leftover from the ended process, would show up here.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), after);
        if (kind == "read-only") {
            QCOMPARE(ReadWholeFile(file), before);
            return;
        }
        IniDocument saved;
        QVERIFY(saved.Load(file));
        // The person's note stays first and the new hash size is saved.
        QVERIFY(saved.Text().startsWith("; two keys and a note of mine\n[Settings]\n"));
        QCOMPARE(saved.ReadString("Settings", "HashSize", "missing"), QString("8"));
    }

    // What killed saves left in the user's data folder goes at start; what
    // a running save writes stays.
    void aStartRemovesWhatKilledSavesLeft() {
        // The same ended process is used for all three leftover files below.
        const pid_t gone = GoneProcess();
        const QString running = QString::fromStdString(KilledSaveFile("Morlaquin.ini", getppid()));
        QStringList left = {running};
        // Leftovers for the settings, the personalities and the book.
        for (const char* name : {"Morlaquin.ini", "MLPersonalities.ini", "MLBook.lib"})
            left << QString::fromStdString(KilledSaveFile(name, gone, 2));
        // Each leftover holds a truncated fragment.
        for (const QString& name : left) WriteWholeFile(here->path() + "/" + name, "[Sett");
        Start();
        // After the start, the running process's file is the only hidden ".new" file left.
        QCOMPARE(QDir(here->path()).entryList({".*.new"}, QDir::Files | QDir::Hidden), QStringList{running});
    }

    // A file too large to be read is kept at close, and the box says why.
    void aFileTooLargeIsKeptAndTheReasonSaid() {
        {
            QFile f(File());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte past the limit; the file's contents do not matter, only its size.
            QVERIFY(f.resize(IniDocument::MaxFileBytes + 1));
        }
        Start();
        // Read as no file, so no box appears at start.
        QVERIFY(boxes.shown.empty());  // read as no file
        QVERIFY(Close(BoxAnswer::Yes));
        QCOMPARE(boxes.shown.size(), std::size_t{2});
        QVERIFY(boxes.shown[1].text.contains(File()));
        // The box names the file and says it is too large.
        QVERIFY2(boxes.shown[1].text.contains("too large"), qPrintable(boxes.shown[1].text));
        // The file keeps its size, so the save did not replace it.
        QCOMPARE(QFileInfo(File()).size(), IniDocument::MaxFileBytes + 1);
    }

    // A personality file that cannot be used is named with what is wrong
    // with it, and closing with Yes keeps the personality chosen before.
    void anUnusablePersonalityFileIsSaidAndTheChoiceKept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");  // empty: nothing said
        QTest::newRow("a folder") << "folder" << "is not a file";
        QTest::newRow("over 4 MB") << "large" << "is too large";
        QTest::newRow("random bytes") << "random" << "holds no personality";
        QTest::newRow("empty") << "empty" << "is empty";
        QTest::newRow("missing") << "missing" << "";
    }

    void anUnusablePersonalityFileIsSaidAndTheChoiceKept() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString personalities = here->path() + "/MLPersonalities.ini";
        // The shipped copy is removed; each kind then puts its own file, or nothing, in its place.
        QVERIFY(QFile::remove(personalities));
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(personalities));
        } else if (kind == "large") {
            // Good personalities, then comments past the limit.
            std::string text = "[PERSONALITY1]\nName=Rowan\nPawnValue=90\n";
            while (text.size() <= 4u * 1024 * 1024) text += "; " + std::string(98, '-') + "\n";
            WriteWholeFile(personalities, text);
        } else if (kind == "random") {
            // A fixed seed gives the same 8192 bytes on every run.
            std::string bytes(8192, '\0');
            unsigned x = 12345;
            for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
            WriteWholeFile(personalities, bytes);
        } else if (kind == "empty") {
            WriteWholeFile(personalities, "");
        }
        // The bytes are kept for the final comparison; a folder or a missing file has none.
        const std::string oddBefore = kind == "folder" || kind == "missing" ? "" : ReadWholeFile(personalities);
        // Rowan is the saved personality, to see whether it survives a list that cannot be loaded.
        WriteWholeFile(File(), "[Level]\nPersonality=Rowan\nType=6\n");

        Start();
        // Whatever the fault, the list is empty and no name is shown.
        QCOMPARE(frmPersonality->cboxName->count(), 0);
        QCOMPARE(w->windowTitle(), QString("Personality: "));
        if (reason.isEmpty()) {
            QVERIFY(boxes.shown.empty());
        } else {
            QCOMPARE(boxes.shown.size(), std::size_t{1});
            QCOMPARE(boxes.shown[0].caption, QString("Error"));
            // The box names the file, followed by the reason given for this kind.
            QVERIFY2(boxes.shown[0].text.contains(personalities + " " + reason), qPrintable(boxes.shown[0].text));
        }
        QVERIFY(Close(BoxAnswer::Yes));
        // The saved Rowan and Type 6 are written back unchanged, although no personality was in
        // use.
        QCOMPARE(Key("Level", "Personality"), QString("Rowan"));
        QCOMPARE(Key("Level", "Type"), QString("6"));
        // The personalities file is untouched in every case.
        if (kind == "folder")
            QVERIFY(QFileInfo(personalities).isDir());
        else if (kind == "missing")
            QVERIFY(!QFileInfo::exists(personalities));
        else
            QVERIFY(ReadWholeFile(personalities) == oddBefore);
    }

    // A saved size the machine cannot hold: the start-up table, said, and
    // the menu's 4 MB saved instead of a size that was never in use.
    void aSavedHashSizeTooLargeIsSaidAndNotKept() {
        // 2147483647 MB, a size the table cannot be given.
        WriteWholeFile(File(), "[Settings]\nHashSize=2147483647\n");
        Start();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Error initializing hash!"));
        // The table keeps its start-up size.
        QCOMPARE(HashTableEntries, INITIAL_HASH_ENTRIES);
        QVERIFY(Close(BoxAnswer::Yes));
        // The menu's 4 MB is saved instead of the size that failed.
        QCOMPARE(Key("Settings", "HashSize"), QString("4"));
    }
};

// Builds the test program's main function, which runs each private slot of SettingsTest with init
// before it and cleanup after.
QTEST_MAIN(SettingsTest)
#include "test_settings.moc"

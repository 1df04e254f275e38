// Personalities: the editor against personality files made by hand, its
// buttons, the main window's item and the start-up choice, the values the
// engine takes, the pictures (broken ones too), the shipped set, and a file
// the person made read-only.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bitboard.h"
#include "dialogs/LEVELS.h"
#include "dialogs/Personality.h"
#include "globals.h"
#include "guiglobals.h"
#include "inifile.h"
#include "jpegpicture.h"
#include "makemove.h"
#include "movedriver.h"
#include "movegen.h"
#include "gui_fixture.h"
#include "rootsearch.h"
#include "smallfs.h"
#include "test_position.h"
#include "unprivileged.h"

namespace {

// Made by hand: a built-in personality, a full one with a description of
// two lines, a gap in the numbering and one that gives no values at all.
const char* const Sample =
    "; personalities for the tests\n"
    "[PERSONALITY1]\n"
    "Name=Morlaquin\n"
    "Description=Built in\n"
    "PawnValue=100\nKnightValue=310\nBishopValue=320\nRookValue=500\nQueenValue=1000\n"
    "Positional=100\nKingsafety=100\nPassed=100\nMobility=100\nBlunder=0\nSpeed=100\n"
    "Default=1\n"
    "\n"
    "[PERSONALITY2]\n"
    "Name=Tester\n"
    "Description=First line\\nsecond line\n"
    "PawnValue=90\nKnightValue=290\nBishopValue=330\nRookValue=470\nQueenValue=950\n"
    "Positional=120\nKingsafety=80\nPassed=140\nMobility=60\nBlunder=10\nSpeed=50\n"
    "\n"
    "[PERSONALITY4]\n"
    "Name=Sparse\n"
    "Description=No values given\n";

// Standard values in the order of EngineValues and PersonalityValueKeys: pawn, knight, bishop,
// rook, queen, then Positional, Kingsafety, Passed, Mobility, Blunder and Speed. They match the
// form's design texts and what the engine takes with no file. Missing keys do not read as these: a
// section without values reads knight and bishop as 300, not 310 and 320 (see
// missingKeysReadTheirDefaults).
const int StandardValues[11] = {100, 310, 320, 500, 1000, 100, 100, 100, 100, 0, 100};

// Collects every item text of a box in list order. The tests use it for the names the editor lists
// and for the values each value box offers.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// The engine's eleven values, in the file's key order.
std::vector<int> EngineValues() {
    // The vector order matters: index 0 to 4 are the piece values and index 3 is the rook.
    // Comparing with Expected(StandardValues), ValuesOf(n) or a literal vector works only because
    // all of them use this same order.
    return {PawnValue,        KnightValue,  BishopValue,    RookValue,      QueenValue,     WeightPositional,
            WeightKingSafety, WeightPassed, WeightMobility, BlunderPercent, SpeedPercent};
}

// Turns the fixed array into a vector so QCOMPARE can set it against EngineValues() element by
// element.
std::vector<int> Expected(const int (&v)[11]) { return std::vector<int>(std::begin(v), std::end(v)); }

// The start position's material sums for the current piece values.
void CheckMaterial(const Position& pos) {
    // Holds only for a position whose material is still that of the start: eight white pawns, and
    // black's two knights, two bishops, two rooks and a queen. With the standard values that is
    // 8*100 = 800 and 2*310+2*320+2*500+1000 = 3260. Like any QCOMPARE in a helper, a failure
    // returns from this helper only; the caller goes on and the test is marked failed.
    QCOMPARE(pos.PawnMaterial[WHITE], 8 * PawnValue);
    QCOMPARE(pos.PieceMaterial[BLACK], 2 * KnightValue + 2 * BishopValue + 2 * RookValue + QueenValue);
}

// Numbers written as "1-205,450" (empty: none).
std::vector<int> Numbers(const QString& text) {
    // Parts are split on commas, and an empty text gives an empty vector. Each part is split on
    // '-', so a part without a dash has front equal to back and gives one number. Example:
    // "1-2,4,6-8" gives 1, 2, 4, 6, 7, 8.
    std::vector<int> numbers;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.split('-');
        for (int n = range.front().toInt(); n <= range.back().toInt(); ++n) numbers.push_back(n);
    }
    return numbers;
}

// The values of the personality "P<n>", none of them another's.
std::vector<int> ValuesOf(int n) {
    // Each personality takes eleven numbers starting at n*20, a stride wider than eleven, so no
    // two personalities share a value. For example, n = 7 gives 140 to 150 and n = 8 gives 160 to
    // 170. A test can therefore tell from the shown or engine values alone which section was read.
    std::vector<int> v;
    for (int i = 0; i < 11; ++i) v.push_back(n * 20 + i);
    return v;
}

// A personality file by section number: "P<n>" with its own values and
// description in each section of a personality, an empty slot (the empty
// slot's mark, or no Name at all) in the others. Each section ends in a
// blank line.
struct NumberedFile {
    // Keyed by section number. std::map keeps the keys in ascending order, so Text() writes the
    // sections in number order whatever order they were added in. Assigning to a number again
    // replaces that whole section.
    std::map<int, std::string> sections;

    // The header text is passed in so a test can write it in lower case. The keys follow
    // PersonalityValueKeys in order and the section ends in a blank line. The tests compare OK's
    // output with this text byte for byte, so the format must match what OK leaves when it edits a
    // section already laid out this way.
    static std::string Personality(const QString& header, int n, const std::vector<int>& values) {
        std::string text = "[" + header.toStdString() + std::to_string(n) + "]\nName=P" + std::to_string(n) +
                           "\nDescription=Section " + std::to_string(n) + "\n";
        for (int i = 0; i < 11; ++i) text += PersonalityValueKeys[i] + ("=" + std::to_string(values[i])) + "\n";
        return text + "\n";
    }

    // Empty numbers are assigned after held ones, so a number in both lists becomes an empty slot.
    // An odd empty number carries the empty slot's mark as its Name, and an even one has no Name
    // line. Both kinds keep a Speed key.
    NumberedFile(const std::vector<int>& held, const std::vector<int>& empty) {
        for (const int n : held) sections[n] = Personality("PERSONALITY", n, ValuesOf(n));
        for (const int n : empty)
            sections[n] = "[PERSONALITY" + std::to_string(n) + "]\n" +
                          (n % 2 ? std::string("Name=") + EMPTY_NAME_SENTINEL + "\n" : "") + "Speed=1\n\n";
    }

    // Concatenates the sections in ascending number order. This gives the whole file the tests
    // write, and after an edit the file the tests expect.
    std::string Text() const {
        std::string text;
        for (const auto& [n, section] : sections) text += section;
        return text;
    }
};

// A JPEG with the frame header's precision and size replaced.
QByteArray WithFrame(QByteArray jpeg, int precision, int width, int height) {
    // The scan starts after the two start-of-image bytes and looks for the baseline frame marker
    // FF C0. The two bytes after the marker are the segment length. Then come the precision byte
    // at i+4, the height big-endian at i+5 and i+6, and the width at i+7 and i+8. The bound i+9 <
    // size keeps i+8 in range. Without such a marker the result is an empty array.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        if (static_cast<uchar>(jpeg[i]) == 0xFF && static_cast<uchar>(jpeg[i + 1]) == 0xC0) {
            jpeg[i + 4] = static_cast<char>(precision);
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
    }
    return QByteArray();
}

// The offset just after the start-of-scan header: entropy-coded data.
qsizetype ScanData(const QByteArray& jpeg) {
    // After the start-of-scan marker FF DA comes a big-endian length that counts its own two
    // bytes, so i+2+length is the first byte after the header. For example, a marker at 600 with
    // length 12 gives 614. The result is -1 when there is no marker.
    for (qsizetype i = 2; i + 3 < jpeg.size(); ++i)
        if (static_cast<uchar>(jpeg[i]) == 0xFF && static_cast<uchar>(jpeg[i + 1]) == 0xDA)
            return i + 2 + ((static_cast<uchar>(jpeg[i + 2]) << 8) | static_cast<uchar>(jpeg[i + 3]));
    return -1;
}

// A picture worth encoding: a gradient with a red disc in the middle.
QImage Drawing(int width, int height) {
    // The disc is centred with radius height/3, so the middle pixel is always the disc's colour
    // (200, 40, 40). The decode test checks the red channel there.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, Qt::blue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QPointF(width / 2.0, height / 2.0), height / 3.0, height / 3.0);
    return image;
}

}  // namespace

// The tests use the window w, the record of message and input boxes called boxes, MakeWindow,
// CloseWindow and WhenModal, none of which are declared in this class. Each test slot starts from
// init() and ends in cleanup().
class PersonalityTest : public QObject, public WindowFixture<TestWindow> {
    Q_OBJECT

    QString shippedData;  // the program's data beside the tests
    // A fresh temporary folder for each test, made in init() and deleted in cleanup(). Files
    // written into it cannot leak from one test to the next.
    std::unique_ptr<QTemporaryDir> dir;
    // The editor under test, either made by Open() or taken from frmPersonality after start-up. It
    // is set back to null in cleanup() once its window has been closed.
    TfrmPersonality* dialog = nullptr;

    // Uses the same file name that start-up looks for in the working directory (see
    // withoutAFileTheEngineTakesTheStandardValues).
    QString FilePath() const { return dir->filePath("MLPersonalities.ini"); }

    // The window, and the editor on a file of the text (none for a null text)
    // with the shipped pictures, filled as the start-up fills it.
    void Open(const char* text) {
        // The window comes first because the editor is made with it as parent. AppDir and
        // PersonalityFile are set before FillNameList, which reads that file. With a null text no
        // file is written, so the list starts empty.
        MakeWindow();
        w->thinks = true;
        dialog = PersonalityDialog(w.get());
        dialog->AppDir = shippedData.toStdString();
        dialog->PersonalityFile = FilePath();
        if (text) WriteWholeFile(FilePath(), text);
        dialog->FillNameList();
    }

    // Runs the window's item; the action works in the modal editor.
    void ChoosePersonality(std::function<void()> action) {
        // The action is registered before the click because Personality1Click shows the editor
        // modally and does not return until it closes. The action therefore runs while the editor
        // is up and must close it itself with OK or Cancel.
        WhenModal([action](QWidget*) { action(); });
        w->Personality1Click();
    }

    // OK on the editor's personality, then Delete confirmed: each is refused
    // with a box naming the file and the reason; the personality stays in use.
    void OkAndDeleteAreRefused(const QString& file, const QString& reason) {
        // OK shows the first error box, box 0. The values are read only after OK because OK
        // applies them even when the write fails (see aWriteThatFailsIsSaid). Delete's
        // confirmation, answered Ok, is box 1 and its error is box 2. The refused Delete must
        // leave the engine values as OK set them.
        dialog->btnOKClick();
        const std::vector<int> applied = EngineValues();
        boxes.answers = {BoxAnswer::Ok};
        dialog->btnDeleteClick();
        QCOMPARE(EngineValues(), applied);
        QCOMPARE(boxes.shown.size(), std::size_t{3});
        for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
            QCOMPARE(boxes.shown[i].caption, QString("Error"));
            QVERIFY2(boxes.shown[i].text.contains(file + ": " + reason), qPrintable(boxes.shown[i].text));
        }
    }

    // The eleven value boxes are read in key order and parsed with toInt, so a text that is no
    // number reads as 0.
    std::vector<int> Shown() const {
        std::vector<int> v;
        for (QComboBox* box : {dialog->cboxPawn, dialog->cboxKnight, dialog->cboxBishop, dialog->cboxRook,
                               dialog->cboxQueen, dialog->cboxPositional, dialog->cboxSafety, dialog->cboxPassed,
                               dialog->cboxMobility, dialog->cboxBlunder, dialog->cboxSpeed})
            v.push_back(box->currentText().toInt());
        return v;
    }

    // The result is true only when every value box, the Delete button and the description are
    // unlocked. It is false when all of them are locked. A mixed state logs a warning and counts
    // as not editable, so QVERIFY(Editable()) fails on a half lock while QVERIFY(!Editable())
    // passes with only the warning.
    bool Editable() const {
        bool all = true, none = true;
        for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
            if (box == dialog->cboxName) continue;
            all = all && box->isEnabled();
            none = none && !box->isEnabled();
        }
        if (all && dialog->btnDelete->isEnabled() && !dialog->memDescription->isReadOnly()) return true;
        if (!(none && !dialog->btnDelete->isEnabled() && dialog->memDescription->isReadOnly()))
            qWarning("the editor is half locked");
        return false;
    }

private slots:
    // The shipped data folder is looked up once for all tests. It is used for pictures (AppDir)
    // and the shipped personality file.
    void initTestCase() { shippedData = ShippedData(); }

    void init() {
        // Shared window state is reset before each test, and a new empty folder is made for
        // FilePath.
        ResetWindowTest();
        dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        // The window is closed first, then the stale editor pointer is dropped, and only then is
        // the temporary folder and its file deleted.
        CloseWindow();
        dialog = nullptr;
        dir.reset();
    }

    // ------------------------------------------------------------ the form

    void theFormAsDesigned() {
        // Made on its own, with no window and no file, so every value is the form's design value.
        TfrmPersonality form;
        QCOMPARE(form.objectName(), QString("frmPersonality"));
        QCOMPARE(form.windowTitle(), QString("Personality Setup"));
        QVERIFY(!form.cboxName->isEditable());
        // The double space and the line break are part of the design text and are compared
        // exactly.
        QCOMPARE(form.memDescription->toPlainText(),
                 QString("Morlaquin is the default  (and \nhopefully the strongest) personality"));
        // The design texts are the standard values.
        const std::vector<int> design = {form.cboxPawn->currentText().toInt(),
                                         form.cboxKnight->currentText().toInt(),
                                         form.cboxBishop->currentText().toInt(),
                                         form.cboxRook->currentText().toInt(),
                                         form.cboxQueen->currentText().toInt(),
                                         form.cboxPositional->currentText().toInt(),
                                         form.cboxSafety->currentText().toInt(),
                                         form.cboxPassed->currentText().toInt(),
                                         form.cboxMobility->currentText().toInt(),
                                         form.cboxBlunder->currentText().toInt(),
                                         form.cboxSpeed->currentText().toInt()};
        // Every design text parses to the matching standard value, in key order.
        QCOMPARE(design, Expected(StandardValues));
        // The four weight boxes (positional, mobility, king safety, passed pawns) share this list,
        // running from -500 to 1000.
        const QStringList percent = {"-500", "-400", "-300", "-200", "-100", "-50", "0",   "20",  "40",  "60",
                                     "80",   "100",  "120",  "140",  "160",  "180", "200", "250", "300", "350",
                                     "400",  "450",  "500",  "600",  "700",  "800", "900", "1000"};
        const QStringList factor = {"0", "10", "50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"};
        const QStringList minor = {"0",   "10",  "20",  "50",  "100", "150", "200", "250",
                                   "280", "300", "320", "350", "400", "500", "600", "1000"};
        for (QComboBox* box : {form.cboxPositional, form.cboxMobility, form.cboxSafety, form.cboxPassed})
            QCOMPARE(Items(box), percent);
        QCOMPARE(Items(form.cboxBlunder), factor);
        QCOMPARE(Items(form.cboxSpeed), factor);
        QCOMPARE(Items(form.cboxPawn),
                 (QStringList{"0", "10", "20", "50", "90", "100", "110", "150", "200", "300", "500", "1000"}));
        QCOMPARE(Items(form.cboxKnight), minor);
        QCOMPARE(Items(form.cboxBishop), minor);
        QCOMPARE(Items(form.cboxRook), (QStringList{"0",   "10",  "20",  "50",  "100", "150", "200",
                                                    "300", "400", "450", "480", "500", "520", "550",
                                                    "600", "650", "700", "800", "900", "1000"}));
        QCOMPARE(Items(form.cboxQueen),
                 (QStringList{"0",   "10",  "20",  "50",  "100", "150", "200",  "300",  "400",  "500",  "600", "700",
                              "800", "850", "880", "900", "920", "950", "1000", "1050", "1100", "1200", "1300", "1500"}));
        QStringList captions;
        // findChildren does not return the labels in layout order, so the captions are sorted
        // before comparing.
        for (const QLabel* label : form.GroupBox2->findChildren<QLabel*>()) captions << label->text();
        captions.sort();
        QCOMPARE(captions, (QStringList{"Bishop Value:", "Blunder Factor:", "King Safety:", "Knight Value:",
                                        "Mobility:", "Passed Pawns:", "Pawn Value:", "Playing Speed:",
                                        "Positional:", "Queen Value:", "Rook Value:"}));
        QCOMPARE(form.GroupBox1->title(), QString("Personality"));
        QCOMPARE(form.GroupBox2->title(), QString("Personality Settings"));
        QCOMPARE(form.btnNew->text(), QString("&New"));
        QCOMPARE(form.btnDelete->text(), QString("&Delete"));
    }

    // A working folder of its own with the pictures linked in. The queen and speed are set to odd
    // values first, so the test shows start-up replacing them with the standard values rather than
    // leaving whatever was there.
    void withoutAFileTheEngineTakesTheStandardValues() {
        // A folder of the program's own with no personality file in it.
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        PieceValue[QUEEN] = QueenValue = 10000;
        SpeedPercent = 0;
        MakeWindow();
        w->FormShow();
        QVERIFY(frmPersonality != nullptr);
        QCOMPARE(frmPersonality->PersonalityFile, here.path() + "/MLPersonalities.ini");
        QCOMPARE(frmPersonality->cboxName->count(), 0);
        QCOMPARE(EngineValues(), Expected(StandardValues));
        QCOMPARE(PieceValue[QUEEN], 1000);
        // With no personality the title still carries the prefix, with an empty name after it.
        QCOMPARE(w->windowTitle(), QString("Personality: "));
        QVERIFY(boxes.shown.empty());
        // OK with no personality writes none.
        ChoosePersonality([this] { frmPersonality->btnOK->click(); });
        QVERIFY(!QFile::exists(frmPersonality->PersonalityFile));
    }

    // Sample is rewritten so that section 1 is "Other" (still Default=1) and "Morlaquin" names the
    // second section with Tester's values. With no settings file, start-up then takes the
    // personality named Morlaquin, not section 1 or the one marked Default=1.
    void theStartTakesMorlaquinFromTheFileAndItsMaterial() {
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        WriteWholeFile(here.path() + "/MLPersonalities.ini",
                       QByteArray(Sample).replace("Name=Morlaquin", "Name=Other").replace("Name=Tester", "Name=Morlaquin")
                           .toStdString());
        MakeWindow();
        w->FormShow();
        QCOMPARE(EngineValues(), (std::vector<int>{90, 290, 330, 470, 950, 120, 80, 140, 60, 10, 50}));
        QCOMPARE(PieceValue[KNIGHT], 290);
        // The king's value is not one of the file's values and stays as it is.
        QCOMPARE(PieceValue[KING], 31000);
        QCOMPARE(w->windowTitle(), QString("Personality: Morlaquin"));
        // The material sums are recomputed in the board, the start position and the first history
        // entry alike.
        CheckMaterial(GameBoard.Pos);
        CheckMaterial(w->StartPosition);
        CheckMaterial(w->PositionHistory[0]);
        w->FormShow();  // shown again: nothing read again
        QCOMPARE(frmPersonality->cboxName->currentText(), QString("Morlaquin"));
    }

    // ------------------------------------------------------ reading the file

    void missingKeysReadTheirDefaults() {
        // Sparse gives only a Name and a Description. Each missing value reads a default, and the
        // knight and bishop read 300. The section can still be edited.
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Sparse"));
        QCOMPARE(Shown(), (std::vector<int>{100, 300, 300, 500, 1000, 100, 100, 100, 100, 0, 100}));
        QCOMPARE(dialog->memDescription->toPlainText(), QString("No values given"));
        QVERIFY(Editable());
        // The file is replaced without calling FillNameList, yet Bare is found. SelectPersonality
        // therefore reads the file at call time, not the list. A missing Description shows "No
        // description".
        WriteWholeFile(FilePath(), "[PERSONALITY1]\nName=Bare\n");
        QVERIFY(dialog->SelectPersonality("Bare"));
        QCOMPARE(dialog->memDescription->toPlainText(), QString("No description"));
    }

    // Sections that are personalities by their names: "PERSONALITY" in any
    // case and a number without leading zeros. Listed by number whatever
    // the order of the file; section 0 is not listed but is found by name.
    void whichSectionsHoldPersonalities() {
        // No blank lines separate these sections. Section 0, Zero, is found by name but not
        // listed. 007, " 8", "+9", "-2", the number too large, a header with no number and a
        // header of another name are no personalities at all. Section 5 holds the empty slot's
        // mark and section 6 has no Name, so both are empty slots.
        const std::string text =
            "[PERSONALITY450]\nName=Late\nPawnValue=40\n"
             "[PERSONALITY0]\nName=Zero\nPawnValue=10\n"
             "[PERSONALITY007]\nName=Padded\nPawnValue=70\n"
             "[PERSONALITY 8]\nName=Spaced\n"
             "[PERSONALITY+9]\nName=Signed\n"
             "[PERSONALITY-2]\nName=Negative\n"
             "[PERSONALITY99999999999]\nName=Huge\n"
             "[PERSONALITY]\nName=Bare\n"
             "[Settings]\nName=Other\n"
             "[personality12]\nName=Lower\nPawnValue=12\n"
             "[PERSONALITY3]\nName=Early\nPawnValue=30\n"
             "[PERSONALITY5]\nName=" +
             std::string(EMPTY_NAME_SENTINEL) + "\n[PERSONALITY6]\nPawnValue=60\n";
        Open(text.c_str());
        QCOMPARE(Items(dialog->cboxName), (QStringList{"Early", "Lower", "Late"}));
        QVERIFY(dialog->SelectPersonality("Zero"));
        QCOMPARE(dialog->cboxPawn->currentText(), QString("10"));
        // Selecting Zero loads its values into the boxes, but since it is not listed the name box
        // keeps its entry.
        QCOMPARE(dialog->cboxName->currentText(), QString("Early"));  // not listed: the entry stays
        for (const char* name : {"Padded", "Spaced", "Signed", "Negative", "Huge", "Bare", "Other"})
            QVERIFY2(!dialog->SelectPersonality(name), name);
        // Each failed selection leaves the boxes alone, so Zero's pawn value 10 is still shown.
        QCOMPARE(dialog->cboxPawn->currentText(), QString("10"));  // nothing changed
        QVERIFY(dialog->SelectPersonality("Lower"));
        QCOMPARE(dialog->cboxPawn->currentText(), QString("12"));
        QVERIFY(dialog->SelectPersonality("Late"));
        QCOMPARE(dialog->cboxPawn->currentText(), QString("40"));

        // New fills the empty slots 1, 2, then the one of the mark, then the
        // one without a Name, then 7: "PERSONALITY007" is not section 7.
        for (const char* name : {"N1", "N2", "N4", "N5", "N6", "N7"}) {
            boxes.typed = {QString(name)};
            dialog->btnNewClick();
            dialog->btnOKClick();
        }
        IniDocument ini;
        QVERIFY(ini.Load(FilePath()));
        for (const auto& [section, name] : std::vector<std::pair<const char*, const char*>>{
                 {"PERSONALITY1", "N1"},
                 {"PERSONALITY2", "N2"},
                 {"PERSONALITY3", "Early"},
                 {"PERSONALITY4", "N4"},
                 {"PERSONALITY5", "N5"},
                 {"PERSONALITY6", "N6"},
                 {"PERSONALITY7", "N7"},
                 {"PERSONALITY007", "Padded"}})
            QCOMPARE(ini.ReadString(section, "Name", "?"), QString(name));
        // Late was the last one selected, and New keeps the shown values (as
        // newThenCancelWritesNothingAndShowsThePreviousAgain checks). Every new section therefore
        // gets PawnValue 40, which replaces the 60 already in section 6.
        QCOMPARE(ini.ReadInteger("PERSONALITY6", "PawnValue", 0), 40);  // the values shown, written over
    }

    // A personality in any section, however many numbers before it are
    // empty: chosen at start-up by the settings file, shown with its own
    // values, saved with OK into its own section, kept by name through a
    // close and a new start, and deleted; New takes the first free number.
    void aPersonalityOfAnyNumberIsChosenSavedAndDeleted_data() {
        // Each row gives number ranges as Numbers parses them.
        QTest::addColumn<QString>("held");     // sections of a personality
        QTest::addColumn<QString>("empty");    // sections of an empty slot
        QTest::addColumn<int>("chosen");       // the one in the settings file
        QTest::addColumn<QString>("header");   // how its section is named
        QTest::addColumn<int>("firstNew");     // the section of a new one
        QTest::addColumn<int>("secondNew");    // and of the next, after the delete
        // 1 to 20 are held, so the first new one is 21. Once 7 is deleted, 7 is the lowest free
        // number.
        QTest::newRow("a low number") << "1-20" << "" << 7 << "PERSONALITY" << 21 << 7;
        QTest::newRow("205 in a row, the last") << "1-205" << "" << 205 << "PERSONALITY" << 206 << 205;
        // The first free number is 206, the first empty slot. After Fresh takes 206 and 450 is
        // deleted, the next is 207.
        QTest::newRow("450 after 244 empty numbers")
            << "1-205,450" << "206-300" << 450 << "PERSONALITY" << 206 << 207;
        // Only the chosen 205 has a lower-case header. 3 is an empty slot with the mark, and 5 and
        // 200 to 204 are absent. New takes 3 first, and after that 4 is held, so the second takes
        // 5.
        QTest::newRow("gaps below, in lower case")
            << "1-2,4,6-199,205,450" << "3" << 205 << "personality" << 3 << 5;
    }

    void aPersonalityOfAnyNumberIsChosenSavedAndDeleted() {
        QFETCH(QString, held);
        QFETCH(QString, empty);
        QFETCH(int, chosen);
        QFETCH(QString, header);
        QFETCH(int, firstNew);
        QFETCH(int, secondNew);
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        NumberedFile file(Numbers(held), Numbers(empty));
        // The chosen section is rewritten with the row's header. Its values are unchanged, so
        // ValuesOf(chosen) still identifies it.
        file.sections[chosen] = NumberedFile::Personality(header, chosen, ValuesOf(chosen));
        const QString path = here.path() + "/MLPersonalities.ini";
        WriteWholeFile(path, file.Text());
        const QString name = "P" + QString::number(chosen);
        // Start-up takes the personality named here.
        WriteWholeFile(here.path() + "/Morlaquin.ini", "[Level]\nPersonality=" + name.toStdString() + "\n");
        QStringList listed;
        // Only held numbers are listed, in ascending order; empty slots never appear.
        for (const int n : Numbers(held)) listed << "P" + QString::number(n);

        MakeWindow();
        w->FormShow();
        dialog = frmPersonality;
        QCOMPARE(Items(dialog->cboxName), listed);
        QCOMPARE(w->windowTitle(), "Personality: " + name);
        QCOMPARE(dialog->cboxName->currentText(), name);
        QCOMPARE(Shown(), ValuesOf(chosen));
        QCOMPARE(EngineValues(), ValuesOf(chosen));
        QCOMPARE(dialog->memDescription->toPlainText(), "Section " + QString::number(chosen));

        // OK changes its own section and nothing else.
        ChoosePersonality([this] {
            // The rook is index 3 in key order, which is the element changed in edited below.
            dialog->cboxRook->setEditText("7777");
            dialog->btnOK->click();
        });
        std::vector<int> edited = ValuesOf(chosen);
        edited[3] = 7777;
        file.sections[chosen] = NumberedFile::Personality(header, chosen, edited);
        // The whole file is compared against the expected text, so any byte moved outside the
        // chosen section fails the test.
        QCOMPARE(ReadWholeFile(path), file.Text());
        QCOMPARE(RookValue, 7777);

        // Saved by name, and chosen again at the next start.
        boxes.answers = {BoxAnswer::Yes};
        QVERIFY(w->close());
        IniDocument settings;
        QVERIFY(settings.Load(here.path() + "/Morlaquin.ini"));
        QCOMPARE(settings.ReadString("Level", "Personality", "?"), name);
        // Dropping the window and resetting the shared state before making a new one stands for a
        // fresh start of the program.
        w.reset();
        ResetWindowTest();
        MakeWindow();
        w->FormShow();
        dialog = frmPersonality;
        QCOMPARE(w->windowTitle(), "Personality: " + name);
        QCOMPARE(EngineValues(), edited);

        // New, then OK: the first free number.
        boxes.typed = {QString("Fresh")};
        dialog->btnNewClick();
        dialog->btnOKClick();
        IniDocument ini;
        QVERIFY(ini.Load(path));
        QCOMPARE(ini.ReadString("PERSONALITY" + QString::number(firstNew), "Name", "?"), QString("Fresh"));
        QCOMPARE(ini.ReadInteger("PERSONALITY" + QString::number(firstNew), "RookValue", 0), 7777);

        // Delete takes out its section alone.
        QVERIFY(dialog->SelectPersonality(name));
        const std::string before = ReadWholeFile(path);
        boxes.answers = {BoxAnswer::Ok};
        dialog->btnDeleteClick();
        std::string expected = before;
        // The expected file is the one before, minus exactly the chosen section's text. That text
        // is the edited version assigned above; if it had changed in the file, find would fail.
        expected.erase(expected.find(file.sections[chosen]), file.sections[chosen].size());
        QCOMPARE(ReadWholeFile(path), expected);
        QVERIFY(!Items(dialog->cboxName).contains(name));
        // Once deleted, the personality is neither listed nor found in the file.
        QVERIFY(!dialog->SelectPersonality(name));

        boxes.typed = {QString("Second")};
        dialog->btnNewClick();
        dialog->btnOKClick();
        QVERIFY(ini.Load(path));
        QCOMPARE(ini.ReadString("PERSONALITY" + QString::number(secondNew), "Name", "?"), QString("Second"));
    }

    // Selecting "Twin" by name reads section 1. OK writes section 1 only, and Delete removes
    // section 1 only. The editor then shows the remaining Twin with its pawn value 222.
    void twoSectionsWithOneNameActOnTheFirst() {
        Open("[PERSONALITY1]\nName=Twin\nPawnValue=111\n\n[PERSONALITY2]\nName=Twin\nPawnValue=222\n\n"
             "[PERSONALITY3]\nName=Other\n");
        QCOMPARE(Items(dialog->cboxName), (QStringList{"Twin", "Twin", "Other"}));
        QVERIFY(dialog->SelectPersonality("Twin"));
        QCOMPARE(dialog->cboxPawn->currentText(), QString("111"));
        dialog->cboxPawn->setEditText("333");
        dialog->btnOKClick();
        IniDocument ini;
        QVERIFY(ini.Load(FilePath()));
        QCOMPARE(ini.ReadInteger("PERSONALITY1", "PawnValue", 0), 333);
        QCOMPARE(ini.ReadInteger("PERSONALITY2", "PawnValue", 0), 222);
        boxes.answers = {BoxAnswer::Ok};
        dialog->btnDeleteClick();
        QVERIFY(ini.Load(FilePath()));
        QVERIFY(!ini.SectionExists("PERSONALITY1"));
        QCOMPARE(ini.ReadInteger("PERSONALITY2", "PawnValue", 0), 222);
        QCOMPARE(dialog->cboxName->currentText(), QString("Twin"));
        QCOMPARE(dialog->cboxPawn->currentText(), QString("222"));
    }

    // A file of twenty thousand personalities, as start-up reads it: every
    // name listed by section number, past hundreds of empty numbers too,
    // headers in any case, a repeated section number that is not the one
    // read, mixed line ends; then New and OK add a section at the end (the
    // first empty slot) and change nothing else, and Delete removes one
    // section.
    void aLargeFileIsListedWholeAndChangedOnlyWhereChosen() {
        // The fixed seed makes the mix of line ends the same on every run. Sections whose number
        // is a multiple of 7 get a lower-case header, and the lambda leaves out an empty third
        // line.
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        std::mt19937 rng(5);
        const char* const ends[] = {"\n", "\r\n", "\r"};
        std::string text;
        auto section = [&](int n, const std::string& name, const std::string& more) {
            const std::string header = n % 7 == 0 ? "[personality" : "[PERSONALITY";
            for (const std::string& line : {header + std::to_string(n) + "]", "Name=" + name, more})
                if (!line.empty()) text += line + ends[rng() % 3];
        };
        QStringList expected;
        for (int n = 1; n <= 20000; ++n) {
            // Skipped numbers are 500, 1500, and so on up to 19500: twenty empty slots.
            if (n % 1000 == 500) continue;  // 20 empty slots
            const std::string name = n == 150 ? "Morlaquin" : "P" + std::to_string(n);
            section(n, name, n == 150 ? "PawnValue=77" : "");
            expected << QString::fromStdString(name);
        }
        // Empty numbers after it, 149 and then 500 more.
        section(20150, "Late", "");
        section(20651, "Later", "");
        expected << "Late" << "Later";
        // A second PERSONALITY3 at the end. Only the first one with that number is read, so Shadow
        // is left out of the expected list.
        section(3, "Shadow", "");
        const QString path = here.path() + "/MLPersonalities.ini";
        WriteWholeFile(path, text);

        MakeWindow();
        w->FormShow();
        dialog = frmPersonality;
        QCOMPARE(Items(dialog->cboxName), expected);
        QCOMPARE(w->windowTitle(), QString("Personality: Morlaquin"));
        // The pawn value 77 comes from section 150, which shows that start-up picked the section
        // named Morlaquin.
        QCOMPARE(PawnValue, 77);

        boxes.typed = {QString("Fresh")};
        dialog->btnNewClick();
        dialog->cboxRook->setEditText("520");
        dialog->btnOKClick();
        const std::string saved = ReadWholeFile(path);
        // The old bytes are kept as they were, and the new section is added after them even though
        // its number, 500, is low.
        QVERIFY(saved.starts_with(text));
        IniDocument ini;
        QVERIFY(ini.Load(path));
        QCOMPARE(ini.ReadString("PERSONALITY500", "Name", ""), QString("Fresh"));
        QCOMPARE(ini.ReadInteger("PERSONALITY500", "RookValue", 0), 520);

        // The repeated section of the deleted one's number comes to light.
        QVERIFY(dialog->SelectPersonality("P3"));
        boxes.answers = {BoxAnswer::Ok};
        dialog->btnDeleteClick();
        // Deleting P3 removes the first section 3, so the repeated Shadow now reads as section 3
        // and is listed in P3's place. Fresh is listed by its slot number 500, just before P501.
        expected.replace(expected.indexOf("P3"), "Shadow");
        expected.insert(expected.indexOf("P501"), "Fresh");  // listed by its slot
        QCOMPARE(Items(dialog->cboxName), expected);
        QVERIFY(ini.Load(path));
        QCOMPARE(ini.ReadString("PERSONALITY3", "Name", ""), QString("Shadow"));
    }

    // ------------------------------------------------------------------ OK

    void okAppliesWritesAndRecomputesTheMaterial() {
        Open(Sample);
        QCOMPARE(w->PlayAll({"e2e4", "e7e5"}), 1);
        ChoosePersonality([this] {
            // Index 1 is Tester. The change handler loads its values and description into the
            // editor; the file's escaped "\n" is shown as a line break.
            dialog->cboxName->setCurrentIndex(1);
            dialog->cboxNameChange();
            QCOMPARE(dialog->memDescription->toPlainText(), QString("First line\nsecond line"));
            dialog->cboxKnight->setEditText("350");
            dialog->memDescription->setPlainText("Plays\nthe \\ knights");
            dialog->btnOK->click();
        });
        QCOMPARE(EngineValues(), (std::vector<int>{90, 350, 330, 470, 950, 120, 80, 140, 60, 10, 50}));
        // piece - 1 maps PAWN to QUEEN onto EngineValues indexes 0 to 4, which holds only if PAWN
        // comes right before KNIGHT and so on.
        for (int piece = PAWN; piece <= QUEEN; ++piece) QCOMPARE(PieceValue[piece], EngineValues()[piece - 1]);
        QCOMPARE(w->windowTitle(), QString("Personality: Tester"));
        CheckMaterial(w->StartPosition);
        // Every position of the history is recomputed with the new values, since the two moves
        // captured nothing. White's pawns give 8*90 = 720, and the pieces give
        // 2*350+2*330+2*470+950 = 3250.
        for (int p = 0; p <= 2; ++p) {
            QCOMPARE(w->PositionHistory[p].PawnMaterial[WHITE], 8 * 90);
            QCOMPARE(w->PositionHistory[p].PieceMaterial[WHITE], 2 * 350 + 2 * 330 + 2 * 470 + 950);
        }
        // The board's position and the last history entry agree after the change.
        QCOMPARE(GameBoard.Pos.PieceMaterial[BLACK], w->PositionHistory[2].PieceMaterial[BLACK]);
        // The section as written: every key in order, the description on one line.
        const QByteArray file = QByteArray::fromStdString(ReadWholeFile(FilePath()));
        // The written description puts a line break as \n and a backslash as \\. The keys follow
        // the file's key order, and the edited knight reads 350.
        QVERIFY(file.contains("[PERSONALITY2]\nName=Tester\nDescription=Plays\\nthe \\\\ knights\n"
                              "PawnValue=90\nKnightValue=350\nBishopValue=330\nRookValue=470\nQueenValue=950\n"
                              "Positional=120\nKingsafety=80\nPassed=140\nMobility=60\nBlunder=10\nSpeed=50\n"));
        // The leading comment and section 1 are untouched.
        QVERIFY(file.startsWith("; personalities for the tests\n[PERSONALITY1]\nName=Morlaquin\n"));
        // Read back whole.
        QVERIFY(dialog->SelectPersonality("Morlaquin"));
        QVERIFY(dialog->SelectPersonality("Tester"));
        QCOMPARE(dialog->memDescription->toPlainText(), QString("Plays\nthe \\ knights"));
    }

    // The file as OK writes it, byte for byte: a personality edited in
    // place (its keys in an order of its own, one unknown key, a comment),
    // one with no values given saved as read, a new one in the first empty
    // slot, and one whose Default forbids writing; every other section,
    // key, comment and blank line stays where it was.
    void okWritesTheFileByteForByte() {
        // Tester's section has its keys out of order, a key with spaces around the '=', an unknown
        // key and a comment. Sparse has a lower-case header. Locked carries Default=2. 3 is the
        // only free number below 6.
        Open("; personalities, kept by hand\n"
             "[Settings]\n"
             "Colour=Blue\n"
             "\n"
             "[PERSONALITY1]\n"
             "Name=Morlaquin\n"
             "Description=Built in\n"
             "PawnValue=100\nKnightValue=310\nBishopValue=320\nRookValue=500\nQueenValue=1000\n"
             "Positional=100\nKingsafety=100\nPassed=100\nMobility=100\nBlunder=0\nSpeed=100\n"
             "Default=1\n"
             "\n"
             "[PERSONALITY2]\n"
             "; the tester's own notes\n"
             "Name=Tester\n"
             "Speed=50\n"
             "Mobility = 60\n"
             "Extra=kept\n"
             "PawnValue=90\n"
             "Description=Old\n"
             "\n"
             "[personality4]\n"
             "Name=Sparse\n"
             "\n"
             "[PERSONALITY5]\n"
             "Name=Locked\n"
             "Default=2\n"
             "KnightValue=333\n"
             "\n"
             "[Other]\n"
             "key=value\n"
             "; the end\n");
        // Sets the eleven value boxes from texts given in key order.
        const auto set = [this](const std::vector<const char*>& texts) {
            const std::vector<QComboBox*> values = {
                dialog->cboxPawn,   dialog->cboxKnight, dialog->cboxBishop,   dialog->cboxRook,    dialog->cboxQueen,
                dialog->cboxPositional, dialog->cboxSafety, dialog->cboxPassed, dialog->cboxMobility,
                dialog->cboxBlunder, dialog->cboxSpeed};
            for (std::size_t i = 0; i < values.size(); ++i) values[i]->setEditText(texts[i]);
        };
        QVERIFY(dialog->SelectPersonality("Tester"));
        set({"95", " 305 ", "+315", "485", "975", "-50", "130", "0", "75", "25", "45"});
        dialog->memDescription->setPlainText("Sharp\nand \\ patient\n\nthird line");
        dialog->btnOKClick();
        QVERIFY(dialog->SelectPersonality("Sparse"));
        dialog->btnOKClick();
        QVERIFY(dialog->SelectPersonality("Locked"));
        set({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
        dialog->btnOKClick();
        boxes.typed = {QString("Fresh")};
        dialog->btnNewClick();
        set({"80", "280", "340", "520", "1100", "150", "60", "200", "40", "300", "75"});
        dialog->memDescription->setPlainText("First\nSecond");
        dialog->btnOKClick();
        QVERIFY(boxes.shown.empty());
        // In Tester's section the existing keys change in place. "Mobility = 60" is written back
        // as "Mobility=75". Extra and the comment stay, and the missing keys are appended in key
        // order before the blank line. Sparse gets its description and defaults written out.
        const std::string golden =
            "; personalities, kept by hand\n"
            "[Settings]\n"
            "Colour=Blue\n"
            "\n"
            "[PERSONALITY1]\n"
            "Name=Morlaquin\n"
            "Description=Built in\n"
            "PawnValue=100\nKnightValue=310\nBishopValue=320\nRookValue=500\nQueenValue=1000\n"
            "Positional=100\nKingsafety=100\nPassed=100\nMobility=100\nBlunder=0\nSpeed=100\n"
            "Default=1\n"
            "\n"
            "[PERSONALITY2]\n"
            "; the tester's own notes\n"
            "Name=Tester\n"
            "Speed=45\n"
            "Mobility=75\n"
            "Extra=kept\n"
            "PawnValue=95\n"
            "Description=Sharp\\nand \\\\ patient\\n\\nthird line\n"
            "KnightValue=305\n"
            "BishopValue=315\n"
            "RookValue=485\n"
            "QueenValue=975\n"
            "Positional=-50\n"
            "Kingsafety=130\n"
            "Passed=0\n"
            "Blunder=25\n"
            "\n"
            "[personality4]\n"
            "Name=Sparse\n"
            "Description=No description\n"
            "PawnValue=100\nKnightValue=300\nBishopValue=300\nRookValue=500\nQueenValue=1000\n"
            "Positional=100\nKingsafety=100\nPassed=100\nMobility=100\nBlunder=0\nSpeed=100\n"
            "\n"
            "[PERSONALITY5]\n"
            "Name=Locked\n"
            "Default=2\n"
            "KnightValue=333\n"
            "\n"
            "[Other]\n"
            "key=value\n"
            "; the end\n"
            "\n"
            "[PERSONALITY3]\n"
            "Name=Fresh\n"
            "Description=First\\nSecond\n"
            "PawnValue=80\nKnightValue=280\nBishopValue=340\nRookValue=520\nQueenValue=1100\n"
            "Positional=150\nKingsafety=60\nPassed=200\nMobility=40\nBlunder=300\nSpeed=75\n";
        QCOMPARE(ReadWholeFile(FilePath()), golden);
    }

    // One value over a million is refused; extremeValuesAreAppliedAsTyped accepts exactly plus and
    // minus a million.
    void okWithAValueThatIsNoWholeNumberWritesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("fraction") << "12.5";
        QTest::newRow("empty") << "";
        QTest::newRow("beyond a million") << "1000001";
        QTest::newRow("beyond 32 bits") << "99999999999";
    }

    // The knight is changed before the bad mobility value in key order, yet the file comes out as
    // it was. The engine then takes the standard values and the start position's material is
    // recomputed for them.
    void okWithAValueThatIsNoWholeNumberWritesNothing() {
        QFETCH(QString, text);
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Tester"));
        const std::string before = ReadWholeFile(FilePath());
        ChoosePersonality([this, text] {
            dialog->cboxKnight->setEditText("333");  // before the bad one in the file's order
            dialog->cboxMobility->setEditText(text);
            dialog->btnOK->click();
        });
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Invalid Values! Default values will be used."));
        QCOMPARE(EngineValues(), Expected(StandardValues));
        QCOMPARE(ReadWholeFile(FilePath()), before);
        CheckMaterial(w->StartPosition);
    }

    // What a person types into a value box is what is used and saved, also
    // when a listed value begins with it.
    void typedValuesStayAsTyped_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("speed 30, 300 listed") << "cboxSpeed" << "Speed" << "30";
        QTest::newRow("blunder 5, 50 listed") << "cboxBlunder" << "Blunder" << "5";
        QTest::newRow("pawn 1, 10 listed") << "cboxPawn" << "PawnValue" << "1";
        QTest::newRow("queen 8, 800 listed") << "cboxQueen" << "QueenValue" << "8";
        QTest::newRow("positional -5, -500 listed") << "cboxPositional" << "Positional" << "-5";
        QTest::newRow("knight 10, also listed") << "cboxKnight" << "KnightValue" << "10";
    }

    void typedValuesStayAsTyped() {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Tester"));
        auto* combo = dialog->findChild<QComboBox*>(box);
        QVERIFY(combo && combo->lineEdit());
        QString whileTyping, afterLeaving;
        ChoosePersonality([&] {
            dialog->activateWindow();
            // If the editor cannot become active no keys are typed, whileTyping stays empty, and
            // the comparison after OK fails.
            if (QTest::qWaitForWindowActive(dialog)) {
                combo->setFocus();
                QTest::qWait(0);
                // Selecting all makes the typed keys replace the old text rather than add to it.
                combo->lineEdit()->selectAll();
                QTest::keyClicks(combo->lineEdit(), typed);
                whileTyping = combo->currentText();
                // Leaving the box, as a person does before OK.
                QTest::keyClick(combo->lineEdit(), Qt::Key_Tab);
                afterLeaving = combo->currentText();
            }
            dialog->btnOK->click();
        });
        QCOMPARE(whileTyping, typed);
        QCOMPARE(afterLeaving, typed);
        IniDocument ini;
        QVERIFY(ini.Load(FilePath()));
        QCOMPARE(ini.ReadString("PERSONALITY2", key, ""), typed);
        // The key's index in PersonalityValueKeys is also its index in EngineValues().
        const int at = static_cast<int>(std::find(std::begin(PersonalityValueKeys), std::end(PersonalityValueKeys),
                                                  key.toStdString()) - std::begin(PersonalityValueKeys));
        QCOMPARE(EngineValues()[at], typed.toInt());
    }

    // A description of a megabyte: the editor shows its beginning at once,
    // and OK and Cancel keep it in the file as it was.
    void aHugeDescriptionOpensAtOnceAndIsKept_data() {
        QTest::addColumn<QByteArray>("description");
        // Each value is 1 << 20, or 1048576, bytes. The lines row repeats a literal backslash and
        // n, which the editor reads as a line break.
        QTest::newRow("one word") << QByteArray(1 << 20, 'x');
        QByteArray words, lines;
        while (words.size() < (1 << 20)) words += "a word ";
        while (lines.size() < (1 << 20)) lines += "a line\\n";
        QTest::newRow("words") << words;
        QTest::newRow("lines") << lines;
    }

    void aHugeDescriptionOpensAtOnceAndIsKept() {
        QFETCH(QByteArray, description);
        Open(QByteArray("[PERSONALITY1]\nName=Wordy\nDescription=" + description +
                        "\nKnightValue=290\n\n[PERSONALITY2]\nName=Brief\nDescription=Short\n")
                 .constData());
        // The description line as it stands in the file, escapes and all. Later checks look for it
        // unchanged.
        const QByteArray descriptionLine = "\nDescription=" + description + "\n";
        QVERIFY(dialog->SelectPersonality("Wordy"));
        const QString shown = dialog->memDescription->toPlainText();
        // The editor shows fewer than 100000 characters of the megabyte. That shown part begins
        // like the unescaped first 200 bytes. For this personality the description is read-only
        // while the values stay editable, so Editable() would report a half lock here and is not
        // used.
        QVERIFY2(shown.size() < 100000, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(UnescapeLines(QString::fromLatin1(description.left(200)))));
        QVERIFY(dialog->memDescription->isReadOnly());
        QVERIFY(dialog->cboxKnight->isEnabled());

        // Shown in the window, then OK with a value changed.
        ChoosePersonality([this] {
            QVERIFY(dialog->memDescription->toPlainText().size() < 100000);
            dialog->cboxKnight->setEditText("333");
            dialog->btnOK->click();
        });
        QCOMPARE(KnightValue, 333);
        QByteArray file = QByteArray::fromStdString(ReadWholeFile(FilePath()));
        // Even though the editor held only part of the description, OK writes the file's
        // description line back whole and changes only the knight.
        QVERIFY(file.contains(descriptionLine));
        QVERIFY(file.contains("KnightValue=333\n"));
        const std::string afterOk = file.toStdString();
        // Cancel writes nothing.
        ChoosePersonality([this] { dialog->btnCancel->click(); });
        QCOMPARE(ReadWholeFile(FilePath()), afterOk);
        QVERIFY(dialog->memDescription->toPlainText().size() < 100000);

        // Another personality, or a new one, is edited as ever.
        QVERIFY(dialog->SelectPersonality("Brief"));
        QVERIFY(Editable());
        QVERIFY(dialog->SelectPersonality("Wordy"));
        boxes.typed = {QString("Fresh")};
        dialog->btnNewClick();
        QVERIFY(Editable());
        dialog->memDescription->setPlainText("New one");
        dialog->btnOKClick();
        file = QByteArray::fromStdString(ReadWholeFile(FilePath()));
        QVERIFY(file.contains(descriptionLine));
        QVERIFY(file.contains("Name=Fresh\nDescription=New one\n"));
    }

    // Every value box is set to minus a million. The pawn box gets plus a million with blanks and
    // a sign, and the speed box gets 0. All of them are applied without a message box.
    void extremeValuesAreAppliedAsTyped() {
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Tester"));
        for (QComboBox* box : dialog->findChildren<QComboBox*>())
            if (box != dialog->cboxName) box->setEditText("-1000000");
        dialog->cboxPawn->setEditText(" +1000000 ");
        dialog->cboxSpeed->setEditText("0");
        QVERIFY(dialog->ApplySettings());
        QCOMPARE(EngineValues(), (std::vector<int>{1000000, -1000000, -1000000, -1000000, -1000000, -1000000,
                                                   -1000000, -1000000, -1000000, -1000000, 0}));
        QVERIFY(boxes.shown.empty());
    }

    // Sparse is given Default=2. Morlaquin, with Default=1, is locked, and Tester is editable.
    void aBuiltInPersonalityIsLockedAndNeverWritten() {
        Open(QByteArray(Sample).replace("Name=Sparse", "Name=Sparse\nDefault=2"));
        QVERIFY(dialog->SelectPersonality("Morlaquin"));
        QVERIFY(!Editable());
        QVERIFY(dialog->SelectPersonality("Tester"));
        QVERIFY(Editable());
        const std::string before = ReadWholeFile(FilePath());
        // Default 1, typed over anyway: applied, not written.
        QVERIFY(dialog->SelectPersonality("Morlaquin"));
        // The locked box is still set from code. OK applies 900 to the engine but leaves the file
        // as it was.
        dialog->cboxQueen->setEditText("900");
        dialog->btnOKClick();
        QCOMPARE(QueenValue, 900);
        QCOMPARE(ReadWholeFile(FilePath()), before);
        // Any other nonzero Default: editable, never written.
        QVERIFY(dialog->SelectPersonality("Sparse"));
        QVERIFY(Editable());
        dialog->cboxQueen->setEditText("800");
        dialog->btnOKClick();
        QCOMPARE(QueenValue, 800);
        QCOMPARE(ReadWholeFile(FilePath()), before);
    }

    // The path points into a folder that does not exist, so the write fails. The error box names
    // the file, and Tester's knight value 290 is applied anyway.
    void aWriteThatFailsIsSaid() {
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Tester"));
        dialog->PersonalityFile = dir->filePath("gone/MLPersonalities.ini");
        dialog->btnOKClick();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].caption, QString("Error"));
        QVERIFY(boxes.shown[0].text.contains("gone/MLPersonalities.ini"));
        QCOMPARE(KnightValue, 290);  // the values are applied all the same
    }

    // On a full disk neither OK nor Delete cuts the file: it stays as it
    // was, and each says so with the file's name.
    void aFullDiskLeavesTheFileAsItWas() {
        // The test is skipped, with the reason, where no small file system can be mounted.
        // Open(Sample) still supplies the window and the editor before the editor is pointed at
        // the file on that disk.
        SmallFileSystem disk;
        if (!disk.Mounted()) QSKIP(disk.Why().c_str());
        Open(Sample);
        const QString file = QString::fromStdString(disk.Path()) + "/MLPersonalities.ini";
        WriteWholeFile(file, Sample);
        dialog->PersonalityFile = file;
        QVERIFY(dialog->SelectPersonality("Tester"));
        dialog->cboxKnight->setEditText("280");
        // The disk is filled only after the file is written. Both OK and Delete then meet the
        // no-space error.
        QVERIFY(disk.Fill());
        OkAndDeleteAreRefused(file, QString::fromLocal8Bit(NoSpaceText().c_str()));
        QCOMPARE(ReadWholeFile(file), std::string(Sample));
        // The refused Delete also leaves Tester in the list.
        QCOMPARE(Items(dialog->cboxName), (QStringList{"Morlaquin", "Tester", "Sparse"}));
    }

    // A file the person made read-only (a person without an
    // administrator's rights, for whom that binds): neither OK nor Delete
    // writes it, and each says why with the file's name.
    void aReadOnlyFileIsNotWrittenAndSaid() {
        // The test is skipped when there is no folder the unprivileged user can reach, or when the
        // run cannot be made unprivileged.
        const UserFolder own("personalitytest");
        if (own.Path().empty()) QSKIP("no folder the unprivileged user can reach");
        Open(Sample);
        const QString file = QString::fromStdString(own.Path()) + "/MLPersonalities.ini";
        QVERIFY(MakeReadOnlyFile(file.toStdString(), Sample));
        dialog->PersonalityFile = file;
        QVERIFY(dialog->SelectPersonality("Tester"));
        dialog->cboxKnight->setEditText("280");
        // The first function runs the checks as the unprivileged user. The second reports whether
        // they failed, and that result is checked here. The expected reason is the standard text
        // for EACCES.
        const UnprivilegedRun run = RunUnprivileged(
            [&] { OkAndDeleteAreRefused(file, QString::fromLocal8Bit(std::strerror(EACCES))); },
            [] { return QTest::currentTestFailed(); });
        if (!run.ran) QSKIP(run.why.c_str());
        QVERIFY2(!run.failed, run.why.c_str());
        QCOMPARE(ReadWholeFile(file), std::string(Sample));
    }

    // -------------------------------------------------------- New and Delete

    void newThenCancelWritesNothingAndShowsThePreviousAgain() {
        // Morlaquin is selected, then Tester is selected and applied, so the editor opens showing
        // Tester.
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Morlaquin"));
        ApplySettingsOf("Tester");
        const std::string before = ReadWholeFile(FilePath());
        boxes.typed = {QString("Fresh")};
        ChoosePersonality([this] {
            dialog->btnNew->click();
            QCOMPARE(dialog->cboxName->currentText(), QString("Fresh"));
            QCOMPARE(dialog->memDescription->toPlainText(), QString("Enter description here"));
            QVERIFY(Editable());
            // New keeps the shown values, which are Tester's, and shows blank.jpg because no
            // picture carries the new name.
            QCOMPARE(Shown(), (std::vector<int>{90, 290, 330, 470, 950, 120, 80, 140, 60, 10, 50}));
            QVERIFY(dialog->PicturePath("Fresh").endsWith("/images/personalities/blank.jpg"));
            dialog->btnCancel->click();
        });
        QCOMPARE(boxes.inputs.size(), std::size_t{1});
        QCOMPARE(boxes.inputs[0].caption, QString("New Personality"));
        QCOMPARE(boxes.inputs[0].text, QString("Name"));
        // One input box asked for the name. Cancel writes nothing and returns to Tester, but Fresh
        // stays in the list.
        QCOMPARE(ReadWholeFile(FilePath()), before);
        QCOMPARE(dialog->cboxName->currentText(), QString("Tester"));
        QVERIFY(Items(dialog->cboxName).contains("Fresh"));
        QCOMPARE(w->windowTitle(), QString("Morlaquin"));  // no OK, no caption
    }

    // Slots 1, 2 and 4 hold personalities, so 3 is the first free one. The typed name is stored
    // without its surrounding blanks, and no Default key is written.
    void newThenOkWritesTheFirstEmptySlot() {
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Morlaquin"));
        boxes.typed = {QString("  Fresh  ")};
        dialog->btnNewClick();
        dialog->memDescription->setPlainText("Mine");
        dialog->cboxRook->setEditText("520");
        dialog->btnOKClick();
        IniDocument ini;
        QVERIFY(ini.Load(FilePath()));
        QCOMPARE(ini.ReadString("PERSONALITY3", "Name", ""), QString("Fresh"));
        QCOMPARE(ini.ReadInteger("PERSONALITY3", "RookValue", 0), 520);
        QCOMPARE(ini.ReadInteger("PERSONALITY3", "Default", -1), -1);
        QCOMPARE(ini.ReadString("PERSONALITY3", "Description", ""), QString("Mine"));
    }

    // Rows give whether the input is cancelled, the text typed, and the start of the expected
    // message. Cancelled or empty input is dropped silently; blank, existing and malformed names
    // are refused with a box.
    void refusedNewNames_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");  // empty: none
        QTest::newRow("cancelled") << true << "" << "";
        QTest::newRow("empty") << false << "" << "";
        QTest::newRow("blanks") << false << "   " << "A personality name cannot be empty.";
        QTest::newRow("existing") << false << "Tester" << "Personality already exists!";
        QTest::newRow("existing, with blanks") << false << " Tester " << "Personality already exists!";
        QTest::newRow("bracket") << false << "[Boss" << "A personality name cannot hold";
        QTest::newRow("closing bracket") << false << "Bo]ss" << "A personality name cannot hold";
        QTest::newRow("equals first") << false << "=Boss" << "A personality name cannot begin with";
        QTest::newRow("line break") << false << "Bo\nss" << "A personality name cannot hold";
        QTest::newRow("slash") << false << "../Boss" << "A personality name cannot hold";
        QTest::newRow("backslash") << false << "Bo\\ss" << "A personality name cannot hold";
        QTest::newRow("the empty slot's mark") << false << EMPTY_NAME_SENTINEL << "A personality name cannot be";
    }

    void refusedNewNames() {
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Open(Sample);
        const QStringList before = Items(dialog->cboxName);
        // A null optional stands for cancelling the input box.
        boxes.typed = {cancel ? std::nullopt : std::optional<QString>(typed)};
        dialog->btnNewClick();
        // In every row the list stays as it was.
        QCOMPARE(Items(dialog->cboxName), before);
        if (message.isEmpty()) {
            QVERIFY(boxes.shown.empty());
        } else {
            QCOMPARE(boxes.shown.size(), std::size_t{1});
            QVERIFY2(boxes.shown[0].text.startsWith(message), qPrintable(boxes.shown[0].text));
        }
    }

    // "Tester" in use, chosen at start-up; a personality deleted in the
    // editor, which then closes with OK or Cancel.
    void deletingThePersonalityInUseTakesTheBuiltInOne_data() {
        // With builtInFirst false, Morlaquin is moved to section 5 so that it is listed last.
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("builtInFirst");  // else listed last
        QTest::addColumn<QString>("inUse");      // afterwards
        // Deleting the personality in use puts Morlaquin and its standard values in use, whether
        // the editor then closes with OK or Cancel. Deleting another keeps Tester in use.
        QTest::newRow("the one in use, OK") << "Tester" << true << false << "Morlaquin";
        QTest::newRow("the one in use, Cancel") << "Tester" << false << false << "Morlaquin";
        QTest::newRow("the one in use, built-in first, OK") << "Tester" << true << true << "Morlaquin";
        QTest::newRow("the one in use, built-in first, Cancel") << "Tester" << false << true << "Morlaquin";
        QTest::newRow("another, OK") << "Sparse" << true << false << "Tester";
        QTest::newRow("another, Cancel") << "Sparse" << false << false << "Tester";
    }

    void deletingThePersonalityInUseTakesTheBuiltInOne() {
        QFETCH(QString, deleted);
        QFETCH(bool, ok);
        QFETCH(bool, builtInFirst);
        QFETCH(QString, inUse);
        WorkingDirectory here;
        QVERIFY(here.LinkShipped("images"));
        const QString path = here.path() + "/MLPersonalities.ini";
        QByteArray text(Sample);
        if (!builtInFirst) text.replace("[PERSONALITY1]\nName=Morlaquin", "[PERSONALITY5]\nName=Morlaquin");
        WriteWholeFile(path, text.toStdString());
        // Start-up takes Tester from this settings file.
        WriteWholeFile(here.path() + "/Morlaquin.ini", "[Level]\nPersonality=Tester\n");
        MakeWindow();
        w->FormShow();
        dialog = frmPersonality;
        QCOMPARE(w->windowTitle(), QString("Personality: Tester"));
        QCOMPARE(KnightValue, 290);

        ChoosePersonality([this, deleted, ok] {
            QVERIFY(dialog->SelectPersonality(deleted));
            const QStringList listed = Items(dialog->cboxName);
            // Delete answered Cancel changes nothing. Only the second Delete, answered Ok, removes
            // the entry.
            boxes.answers = {BoxAnswer::Cancel};
            dialog->btnDelete->click();
            QCOMPARE(Items(dialog->cboxName), listed);
            boxes.answers = {BoxAnswer::Ok};
            dialog->btnDelete->click();
            QCOMPARE(boxes.shown.back().text, QString("Delete current personality?"));
            QVERIFY(boxes.shown.back().buttons == BoxButtons::OkCancel);
            QVERIFY(!Items(dialog->cboxName).contains(deleted));
            (ok ? dialog->btnOK : dialog->btnCancel)->click();
        });
        const QByteArray file = QByteArray::fromStdString(ReadWholeFile(path));
        // The deleted section is gone from the file even after Cancel, while Morlaquin's section
        // stays.
        QVERIFY(!file.contains("Name=" + deleted.toUtf8()));
        QVERIFY(file.contains("Name=Morlaquin\n"));

        const std::vector<int> tester{90, 290, 330, 470, 950, 120, 80, 140, 60, 10, 50};
        QCOMPARE(w->windowTitle(), "Personality: " + inUse);
        QCOMPARE(dialog->cboxName->currentText(), inUse);
        // Morlaquin has the standard values, so its knight is 310 where Tester's is 290. The
        // material is recomputed either way.
        QCOMPARE(EngineValues(), inUse == "Tester" ? tester : Expected(StandardValues));
        QCOMPARE(PieceValue[KNIGHT], inUse == "Tester" ? 290 : 310);
        CheckMaterial(GameBoard.Pos);
        CheckMaterial(w->PositionHistory[0]);

        // Closing saves the name in use to the settings file.
        boxes.answers = {BoxAnswer::Yes};
        QVERIFY(w->close());
        IniDocument settings;
        QVERIFY(settings.Load(here.path() + "/Morlaquin.ini"));
        QCOMPARE(settings.ReadString("Level", "Personality", "?"), inUse);
    }

    // -------------------------------------------------------------- pictures

    void eachNameShowsItsPicture() {
        // No personality file is written. PicturePath maps a name to name.jpg in the shipped
        // pictures folder. Unknown names, names with path parts, dot names, a backslash and the
        // empty name all map to blank.jpg.
        Open(nullptr);
        const QString pictures = shippedData + "/images/personalities/";
        QCOMPARE(dialog->PicturePath("Vesper"), pictures + "Vesper.jpg");
        for (const char* name : {"Nobody", "../personalities/Vesper", "..", ".", "a\\b", ""})
            QCOMPARE(dialog->PicturePath(name), pictures + "blank.jpg");
        // Vesper's picture loads at 240 by 300. A personality named ../Vesper gets blank.jpg, not
        // the picture one folder up.
        WriteWholeFile(FilePath(), "[PERSONALITY1]\nName=Vesper\n[PERSONALITY2]\nName=../Vesper\n");
        QVERIFY(dialog->SelectPersonality("Vesper"));
        QCOMPARE(dialog->Image1->pixmap().size(), QSize(240, 300));
        QVERIFY(dialog->SelectPersonality("../Vesper"));
        QVERIFY(!dialog->Image1->pixmap().isNull());  // blank.jpg
    }

    void brokenPicturesShowNothing_data() {
        // The shipped Pip.jpg is the good picture. Its scan offset is where the header ends and
        // the entropy-coded data begins.
        const QByteArray good = QByteArray::fromStdString(ReadWholeFile(shippedData + "/images/personalities/Pip.jpg"));
        QVERIFY(!good.isEmpty());
        const qsizetype scan = ScanData(good);
        QVERIFY(scan > 0);
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JPEG") << QByteArray("GIF89a this is no picture at all");
        // Truncated, header-only, mid-scan, impossible-size, zero-width and wrong-precision
        // versions are all made from the good picture.
        QTest::newRow("only the start marker") << good.left(2);
        QTest::newRow("header only") << good.left(scan);
        QTest::newRow("truncated in the scan") << good.left(scan + (good.size() - scan) / 2);
        QTest::newRow("huge header") << WithFrame(good, 8, 65500, 65500);
        QTest::newRow("zero size") << WithFrame(good, 8, 0, 300);
        QTest::newRow("bad precision") << WithFrame(good, 5, 240, 300);
        QByteArray corrupt = good;
        // Overwrites 400 bytes of scan data, starting 200 bytes into the scan, with a repeated
        // two-byte pair.
        for (qsizetype i = scan + 200; i < scan + 600; i += 2) corrupt[i] = '\xFF', corrupt[i + 1] = '\xD3';
        QTest::newRow("corrupt scan") << corrupt;
    }

    void brokenPicturesShowNothing() {
        QFETCH(QByteArray, bytes);
        // Each broken input decodes to a null image.
        QVERIFY(DecodeJpeg(bytes).isNull());
        // In the editor: no picture, no box, nothing else.
        Open(nullptr);
        // The editor gets a pictures folder of its own in the temporary folder, with the shipped
        // blank.jpg copied in and Broken.jpg holding the row's bytes. Setting AppDir makes
        // PicturePath look there.
        const QString pictures = dir->filePath("images/personalities");
        QVERIFY(QDir().mkpath(pictures));
        QVERIFY(QFile::copy(shippedData + "/images/personalities/blank.jpg", pictures + "/blank.jpg"));
        WriteWholeFile(pictures + "/Broken.jpg", bytes.toStdString());
        WriteWholeFile(FilePath(), "[PERSONALITY1]\nName=Good\n[PERSONALITY2]\nName=Broken\nPawnValue=77\n");
        dialog->AppDir = dir->path().toStdString();
        QVERIFY(dialog->SelectPersonality("Good"));  // blank.jpg
        QVERIFY(!dialog->Image1->pixmap().isNull());
        QVERIFY(dialog->SelectPersonality("Broken"));
        // The broken picture shows nothing, yet the values still load and no box appears.
        QVERIFY(dialog->Image1->pixmap().isNull());
        QCOMPARE(dialog->cboxPawn->currentText(), QString("77"));
        QVERIFY(boxes.shown.empty());
    }

    void picturesDecodeAndLargeOnesAreScaled() {
        // The small picture decodes at its own size. The disc's centre stays within 16 of its red
        // after quality-95 compression.
        const QImage small = DecodeJpeg(EncodeJpeg(Drawing(64, 48), 95));
        QCOMPARE(small.size(), QSize(64, 48));
        QVERIFY(std::abs(QColor(small.pixel(32, 24)).red() - 200) < 16);  // the disc, within JPEG's loss
        const QImage large = DecodeJpeg(EncodeJpeg(Drawing(3000, 2000), 80));
        // 3000 by 2000 comes out at 750 by 500, a quarter on each side, with the shape kept.
        QCOMPARE(large.size(), QSize(750, 500));
        // A side 8 pixels beyond MaxJpegSide gives no image at all.
        QVERIFY(DecodeJpeg(EncodeJpeg(Drawing(MaxJpegSide + 8, 8), 50)).isNull());
    }

    // ---------------------------------------------------------- the engine

    void theResignMessageNamesThePersonality() {
        // Tester is only selected in the editor, not applied with OK, yet the resign message uses
        // its name.
        Open(Sample);
        QVERIFY(dialog->SelectPersonality("Tester"));
        w->realClock = true;
        TimeControlType = TIME_PER_MOVE;
        // The levels form is made if there is none, and its seconds box is set to 1 for the
        // time-per-move control.
        if (frmLevels == nullptr) frmLevels = new TfrmLevels(w.get());
        frmLevels->cboxSecs1->setEditText("1");
        SpeedPercent = 10;
        // Black is to move with a lone king against a full white army, and every recent score is
        // -700, so the computer resigns instead of moving.
        w->SetUp("7k/8/8/8/8/8/PPPPPPPP/RNBQKBNR b KQ - 0 1");
        PositionSetUp = 1;
        ResignEnabled = true;
        for (auto& s : LastScores) s = -700;
        HumanToMove = false;
        w->ComputerMove();
        QCOMPARE(boxes.shown.size(), std::size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Congratulations, Tester resigns"));
    }

    void extremeValuesStillPlayLegalMovesInTime_data() {
        QTest::addColumn<int>("value");
        QTest::newRow("a million") << 1000000;
        QTest::newRow("zero") << 0;
        QTest::newRow("minus a million") << -1000000;
    }

    void extremeValuesStillPlayLegalMovesInTime() {
        QFETCH(int, value);
        // No file is written. Every value box gets the same extreme value, the values are applied,
        // and the material is recomputed for them.
        Open(nullptr);
        for (QComboBox* box : dialog->findChildren<QComboBox*>())
            if (box != dialog->cboxName) box->setEditText(QString::number(value));
        QVERIFY(dialog->ApplySettings());
        w->RecomputeMaterial();
        // Pondering and the opening book are off, so every move comes from the search.
        PonderEnabled = false;
        UseBook = false;
        // Blitz with a few seconds left on each clock.
        TimeControlType = TIME_BLITZ;
        // One minute plus one second per move, with 56000 ms already used on each clock, leaves
        // 4000 ms a side.
        BlitzMinutes = 1;
        BlitzBonus = 1;
        // The program's clock moves on by 10 ms at each look, so its time
        // runs by its own work.
        w->clockStep = 10;
        // now is the window's own clock, advanced by clockStep at each look. The 2000 ms limit
        // below therefore counts the program's work, not wall time.
        w->ResetClocks();
        w->WhiteUsedMs = w->BlackUsedMs = 56000;
        // Four plies in turn. Each one must be a legal move in the position before it, must cost
        // under 2000 ms, and must leave both clocks positive and unflagged.
        for (int ply = 0; ply < 4; ++ply) {
            const std::vector<Move> legal = LegalMoves();
            QVERIFY(!legal.empty());
            const int before = w->CurrentPly;
            const i64 start = w->now;
            HumanToMove = false;
            w->ComputerMove();
            w->Timer1->stop();
            QCOMPARE(w->CurrentPly, before + 1);
            QVERIFY(std::find(legal.begin(), legal.end(), w->MoveCodes[before]) != legal.end());
            QVERIFY2(w->now - start < 2000, qPrintable(QString::number(w->now - start)));
            w->UpdateClocks();
            QVERIFY(w->WhiteLeftMs > 0 && w->BlackLeftMs > 0);
            QVERIFY(!w->WhiteFlagged && !w->BlackFlagged);
        }
        QVERIFY(boxes.shown.empty());
    }

    // ------------------------------------------------------- the shipped set

    void theShippedPersonalities() {
        // The shipped file is read directly, and also through the editor after PersonalityFile is
        // repointed and the list is refilled.
        IniDocument ini;
        QVERIFY(ini.Load(shippedData + "/MLPersonalities.ini"));
        Open(nullptr);
        dialog->PersonalityFile = shippedData + "/MLPersonalities.ini";
        dialog->FillNameList();
        QVERIFY(dialog->cboxName->count() >= 5);
        // Morlaquin is listed first, has the standard values and is locked.
        QCOMPARE(dialog->cboxName->itemText(0), QString("Morlaquin"));
        QVERIFY(dialog->SelectPersonality("Morlaquin"));
        QCOMPARE(Shown(), Expected(StandardValues));
        QVERIFY(!Editable());
        // Every shipped name passes NameProblem, has a picture of its own name that decodes,
        // applies without failure and plays at a positive speed.
        for (int i = 0; i < dialog->cboxName->count(); ++i) {
            const QString name = dialog->cboxName->itemText(i);
            QVERIFY(TfrmPersonality::NameProblem(name).isEmpty());
            QVERIFY2(dialog->PicturePath(name).endsWith("/" + name + ".jpg"), qPrintable(name));
            QVERIFY(dialog->SelectPersonality(name));
            QVERIFY2(!dialog->Image1->pixmap().isNull(), qPrintable(name));
            QVERIFY(dialog->ApplySettings());
            QVERIFY(SpeedPercent > 0);
        }
        QVERIFY(!ReadJpegFile(shippedData + "/images/personalities/blank.jpg").isNull());
        QVERIFY(boxes.shown.empty());
    }

private:
    // Selects and applies in one step. As with every QVERIFY, a failure returns from this helper
    // only and marks the test failed.
    void ApplySettingsOf(const QString& name) {
        QVERIFY(dialog->SelectPersonality(name));
        QVERIFY(dialog->ApplySettings());
    }
};

// QTEST_MAIN supplies main() for this test class. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(PersonalityTest)
#include "test_personality.moc"

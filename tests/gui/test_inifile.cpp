// The INI module against files edited by hand: what reads back, what a
// write keeps of the rest of the file, and how the file is replaced.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "gui_fixture.h"
#include "inifile.h"
#include "smallfs.h"

namespace {

// Edited by hand: blanks, case, hexadecimal, duplicates, comments, keys
// before any section, broken numbers.
const char* const HandEdited =
    "; Saved by hand\n"
    "Stray=before any section\n"
    "\n"
    "[Settings]\n"
    "  Board = 3  \n"
    "hashsize=0x20\n"
    "Font=0X00ff00\n"
    "Bad=12abc\n"
    "Neg=-42\n"
    "Plus=+7\n"
    "Big=99999999999\n"
    "Empty=\n"
    "Eq=a=b=c\n"
    "HexBad=0xZZ\n"
    "HexOnly=0x\n"
    "Ponder=0\n"
    "; Sounds=0\n"
    "# Coordinates=0\n"
    "no equals sign here\n"
    "[settings]\n"
    "Board=5\n"
    "Extra=1\n"
    "\n"
    "[ Level ]\n"
    "Personality =  Magpie the Great  \n"
    "Type=5\n"
    "Personality=Second\n";

// A generated file of many sections, and what it holds: for each section
// name (case-folded) the keys of each of its sections in file order (key
// case-folded, the first of a key, value trimmed). Names come again in other
// case, some with blanks inside the brackets, some not ASCII; line ends are
// mixed, and there are comments, blank lines, repeated keys and a key before
// any section.
struct GeneratedFile {
    // The whole generated file as UTF-8 bytes, with the line ends mixed at random.
    QByteArray text;
    // Names are recorded before blanks are put round them inside the brackets, so lookups use the
    // name without those blanks.
    QStringList names;  // as written, once per section
    // Keyed by case-folded section name; the vector holds one map per section of that name in file
    // order, so front() is the first one, and each map is keyed by case-folded key.
    std::map<QString, std::vector<std::map<QString, QString>>> sections;
};

// The choice of name is checked in order: i % 10 == 9 first reuses an already written name (at i =
// 9 there are nine to pick from, so the list is never empty), then i % 7 == 3 gives a non-ASCII
// name. So i = 3 gives "Ärger 3", i = 19 reuses a name, and i = 59 reuses one too although 59 % 7
// == 3.
GeneratedFile ManySections(int count) {
    // A fixed seed gives the same text and the same expected maps on every run, so a failing
    // lookup can be reproduced.
    std::mt19937 rng(31);
    const char* const ends[] = {"\n", "\r\n", "\r"};
    GeneratedFile g;
    // Each line takes LF, CRLF or a lone CR at random, so every kind of line end is found anywhere
    // in the file.
    auto line = [&](const QString& text) { g.text += text.toUtf8() + ends[rng() % 3]; };
    line("; generated");
    // This key lies before any section and is never stored in an expected map; the test later
    // checks that it belongs to no section.
    line("Name=before any section");
    for (int i = 0; i < count; ++i) {
        QString name = i % 10 == 9  ? g.names[rng() % g.names.size()]
                       : i % 7 == 3 ? QString("\u00c4rger %1").arg(i)
                                    : QString("PERSONALITY%1").arg(i);
        // Both case changes may apply, and the upper-case one then wins; a reused name may also
        // change case here, so duplicates come in other case.
        if (rng() % 3 == 0) name = name.toLower();
        if (rng() % 3 == 0) name = name.toUpper();
        g.names.append(name);
        // One section in four gets blanks inside the brackets, which readers are expected to trim.
        line(rng() % 4 == 0 ? "[ " + name + " ]" : "[" + name + "]");
        std::map<QString, QString> keys;
        auto key = [&](const QString& k, const QString& v, const QString& written) {
            line(written);
            // try_emplace leaves an existing entry alone, so the map keeps the first value of a
            // key, as the reader is expected to.
            keys.try_emplace(k.toCaseFolded(), v);
        };
        // Name is always the first key, so every expected map has "name".
        key("Name", QString("N%1").arg(i), QString("Name=N%1").arg(i));
        // A commented-out key that must not count as Speed.
        if (rng() % 5 == 0) line("; Speed=1");
        // Written in lower case with blanks round key and value; the expected value is the bare
        // number, for example "5" for i = 305.
        key("Speed", QString::number(i % 300), QString("  speed = %1 ").arg(i % 300));
        // This comes after Name, so the expected map keeps N<i>, not "second".
        if (rng() % 5 == 0) key("NAME", "second", "NAME=second");
        if (rng() % 3 == 0) line("");
        // Appended under the folded name, which keeps the sections of one name in file order.
        g.sections[name.toCaseFolded()].push_back(keys);
    }
    return g;
}

// Changes written as "w|section|key|value" or "e|section".
void Apply(IniDocument* ini, const QStringList& changes) {
    // Changes run in list order, which matters when an erase comes before a write to the same
    // name.
    for (const QString& change : changes) {
        // A value holding '|' would be cut at it, because only f[3] is passed on.
        const QStringList f = change.split('|');
        // Any first field other than "w" is taken as an erase.
        if (f[0] == "w")
            ini->WriteString(f[1], f[2], f[3]);
        else
            ini->EraseSection(f[1]);
    }
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies rows for the slot of
// the same name, and QFETCH reads its columns by name.
class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    // The defaults "?" and 7 show where a key is not found or its value is not an integer.
    void readsOfAHandEditedFile_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");  // as text, default "?"
        QTest::addColumn<int>("number");    // as integer, default 7
        // Blanks round both key and value are dropped.
        QTest::newRow("blanks round key and value") << "Settings" << "Board" << "3" << 3;
        QTest::newRow("names without regard to case") << "SETTINGS" << "board" << "3" << 3;
        // The text reads back unchanged, while the integer reading takes the 0x prefix as
        // hexadecimal: 0x20 is 32.
        QTest::newRow("hexadecimal") << "Settings" << "HashSize" << "0x20" << 32;
        // 0X00ff00 is 0xFF00, which is 65280.
        QTest::newRow("hexadecimal, capital X") << "Settings" << "Font" << "0X00ff00" << 0xFF00;
        QTest::newRow("not a number") << "Settings" << "Bad" << "12abc" << 7;
        QTest::newRow("negative") << "Settings" << "Neg" << "-42" << -42;
        QTest::newRow("plus sign") << "Settings" << "Plus" << "+7" << 7;
        // 99999999999 is past the int range, so the integer reading gives the default rather than
        // a wrapped number.
        QTest::newRow("beyond 32 bits") << "Settings" << "Big" << "99999999999" << 7;
        QTest::newRow("empty value") << "Settings" << "Empty" << "" << 7;
        // Only the first '=' splits key from value; the rest belongs to the value.
        QTest::newRow("the rest after the first =") << "Settings" << "Eq" << "a=b=c" << 7;
        QTest::newRow("bad hexadecimal") << "Settings" << "HexBad" << "0xZZ" << 7;
        QTest::newRow("prefix alone") << "Settings" << "HexOnly" << "0x" << 7;
        // Lines beginning with ';' or '#' are comments, so these keys are not found.
        QTest::newRow("commented out") << "Settings" << "Sounds" << "?" << 7;
        QTest::newRow("commented out with #") << "Settings" << "Coordinates" << "?" << 7;
        // [settings] folds to the same name as [Settings]; reads look only at the first, so a key
        // found only in the second is missing.
        QTest::newRow("only in the second section of a name") << "Settings" << "Extra" << "?" << 7;
        // The key above the first header belongs to no section.
        QTest::newRow("before any section") << "Settings" << "Stray" << "?" << 7;
        // The blanks inside the brackets and the outer blanks of the value are trimmed, the inner
        // ones kept; the first of the two Personality lines wins.
        QTest::newRow("blanks inside the brackets") << "level" << "PERSONALITY" << "Magpie the Great" << 7;
        // A section after a duplicate section name still answers its own keys.
        QTest::newRow("section after a duplicate") << "Level" << "Type" << "5" << 5;
        QTest::newRow("missing section") << "Nowhere" << "Board" << "?" << 7;
        QTest::newRow("missing key") << "Settings" << "Missing" << "?" << 7;
    }

    void readsOfAHandEditedFile() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, number);
        // The same with Windows line ends and a byte-order mark.
        for (const QByteArray& file :
             {QByteArray(HandEdited), QByteArray("\xEF\xBB\xBF") + QByteArray(HandEdited).replace("\n", "\r\n")}) {
            IniDocument ini;
            ini.SetText(file);
            QCOMPARE(ini.ReadString(section, key, "?"), text);
            QCOMPARE(ini.ReadInteger(section, key, 7), number);
        }
    }

    // ReadBool takes any nonzero integer as true: 0 gives false, 3 and -42 give true, and a
    // missing key gives the default.
    void booleansAreNonzeroIntegers() {
        IniDocument ini;
        ini.SetText(HandEdited);
        QVERIFY(!ini.ReadBool("Settings", "Ponder", true));
        QVERIFY(ini.ReadBool("Settings", "Board", false));
        QVERIFY(ini.ReadBool("Settings", "Neg", false));
        QVERIFY(ini.ReadBool("Settings", "Missing", true));
        QVERIFY(!ini.ReadBool("Settings", "Bad", false));
        QVERIFY(ini.SectionExists("LEVEL"));
        // Names come once each, in order of first appearance, spelled as their first section has
        // them and without the blanks inside the brackets.
        QCOMPARE(ini.SectionNames(), (QStringList{"Settings", "Level"}));
        QVERIFY(!ini.SectionExists("Nowhere"));
    }

    // Text() is compared byte for byte, so every byte that a change does not touch must survive
    // it.
    void writesKeepTheRestOfTheFile_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("changes");  // "w|section|key|value" or "e|section"
        QTest::addColumn<QByteArray>("after");
        // Only a line that begins with ';' is a comment, so "; stays part of the value" is part of
        // x's value; only the y line is rewritten.
        QTest::newRow("a value changed in place")
            << QByteArray("; top\n[A]\nx=1 ; stays part of the value\n; note\ny=2\n\n[B]\nz=3\n")
            << QStringList{"w|A|y|5"}
            << QByteArray("; top\n[A]\nx=1 ; stays part of the value\n; note\ny=5\n\n[B]\nz=3\n");
        // The section is found as "a" and the key as "KEY", but the file keeps its spelling "Key";
        // the rewritten line loses its blanks.
        QTest::newRow("the key keeps its spelling") << QByteArray("[A]\n  Key = 1\n") << QStringList{"w|a|KEY|2"}
                                                    << QByteArray("[A]\nKey=2\n");
        // The new key goes right after the section's last key, before the blank line and the
        // comment that lead into [B].
        QTest::newRow("a new key after the section's last")
            << QByteArray("[A]\nx=1\n\n; about B\n[B]\nz=3\n") << QStringList{"w|A|y|2", "w|B|w|4"}
            << QByteArray("[A]\nx=1\ny=2\n\n; about B\n[B]\nz=3\nw=4\n");
        // In a section with no keys the new key goes directly under its header.
        QTest::newRow("a new key in a section with none") << QByteArray("[A]\n[B]\nz=3\n")
                                                          << QStringList{"w|A|k|v"}
                                                          << QByteArray("[A]\nk=v\n[B]\nz=3\n");
        // A new section is added after a blank line, and the second write finds it rather than
        // adding another.
        QTest::newRow("a new section at the end") << QByteArray("[A]\nx=1\n") << QStringList{"w|C|k|v", "w|C|l|w"}
                                                  << QByteArray("[A]\nx=1\n\n[C]\nk=v\nl=w\n");
        // In an empty file the new section comes with no blank line before it.
        QTest::newRow("an empty file") << QByteArray() << QStringList{"w|A|k|v"} << QByteArray("[A]\nk=v\n");
        QTest::newRow("the first of two sections") << QByteArray("[A]\nk=1\n[a]\nk=2\n") << QStringList{"w|A|k|9"}
                                                   << QByteArray("[A]\nk=9\n[a]\nk=2\n");
        // The k=1 before any header is not [A]'s, so a new k is added inside [A].
        QTest::newRow("a key before any section is not the section's")
            << QByteArray("k=1\n[A]\n") << QStringList{"w|A|k|2"} << QByteArray("k=1\n[A]\nk=2\n");
        // The erase finds [B] as "b". Everything from the header to the comment that leads [C]
        // goes, including the blank line after z=3; the blank line before [B] stays.
        QTest::newRow("erased with its lines, the next section's comment kept")
            << QByteArray("[A]\nx=1\n\n[B]\ny=2\n; inside B\nz=3\n\n; about C\n[C]\nw=4\n")
            << QStringList{"e|b"} << QByteArray("[A]\nx=1\n\n; about C\n[C]\nw=4\n");
        // The blank line before the erased section stays at the end of the file.
        QTest::newRow("the last section erased") << QByteArray("[A]\nx=1\n\n[B]\ny=2\n") << QStringList{"e|B"}
                                                 << QByteArray("[A]\nx=1\n\n");
        QTest::newRow("erasing a missing section") << QByteArray("[A]\nx=1\n") << QStringList{"e|B"}
                                                   << QByteArray("[A]\nx=1\n");
        QTest::newRow("Windows line ends kept") << QByteArray("[A]\r\nx=1\r\n") << QStringList{"w|A|y|2"}
                                                << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[A]\nx=1\n") << QStringList{"w|A|x|2"}
                                              << QByteArray("\xEF\xBB\xBF[A]\nx=2\n");
        // A last line without an end stays without one when it is rewritten.
        QTest::newRow("a last line without its end") << QByteArray("[A]\nx=1") << QStringList{"w|A|x|2"}
                                                     << QByteArray("[A]\nx=2");
        // Each line-break character in a written value becomes a blank, so "\r\n" gives two
        // blanks: "one two  three".
        QTest::newRow("a line break in a value") << QByteArray("[A]\n") << QStringList{"w|A|k|one\ntwo\r\nthree"}
                                                 << QByteArray("[A]\nk=one two  three\n");
        // Lines that are not UTF-8 are kept byte for byte, while the new value is written as UTF-8
        // (é becomes C3 A9).
        QTest::newRow("bytes that are not UTF-8 stay as they were")
            << QByteArray("; caf\xE9\n[A]\nname=Jos\xE9\n") << QStringList{"w|A|k|\u00e9"}
            << QByteArray("; caf\xE9\n[A]\nname=Jos\xE9\nk=\xC3\xA9\n");
    }

    void writesKeepTheRestOfTheFile() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, changes);
        QFETCH(QByteArray, after);
        IniDocument ini;
        ini.SetText(before);
        Apply(&ini, changes);
        QCOMPARE(ini.Text(), after);
    }

    // Files saved again and again: each line keeps its own end, a new line
    // takes the end most lines have. The changes are made at every save;
    // from the second on they change nothing, and the file stays as the
    // first save left it.
    void lineEndsKeptThroughSaves_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("changes");  // as above
        QTest::addColumn<QByteArray>("after");
        // Writing the value a key already has leaves every byte as it was, the mixed ends and the
        // unended last line included.
        QTest::newRow("nothing changed")
            << QByteArray("; mine\r\n[Settings]\nBoard=1\r\n\r\nFont=2\rHashSize=4") << QStringList{"w|Settings|Board|1"}
            << QByteArray("; mine\r\n[Settings]\nBoard=1\r\n\r\nFont=2\rHashSize=4");
        // The rewritten line keeps its CRLF; the new lines take LF, which ends three of the four
        // lines.
        QTest::newRow("one CRLF line in an LF file")
            << QByteArray("[Settings]\nBoard=1\r\nFont=2\nHashSize=4\n")
            << QStringList{"w|Settings|Board|3", "w|Settings|Ponder|0", "w|Level|Type|5"}
            << QByteArray("[Settings]\nBoard=3\r\nFont=2\nHashSize=4\nPonder=0\n\n[Level]\nType=5\n");
        // Font=2 keeps its lone CR; LF ends two of the three lines, so the added lines take LF.
        QTest::newRow("a last line ending in a lone CR")
            << QByteArray("[Settings]\nBoard=1\nFont=2\r") << QStringList{"w|Settings|HashSize|4", "w|Level|Type|6"}
            << QByteArray("[Settings]\nBoard=1\nFont=2\rHashSize=4\n\n[Level]\nType=6\n");
        // Every line ends in a lone CR, so the added line does too, and "a" finds [A].
        QTest::newRow("a lone CR ends a line anywhere")
            << QByteArray("[A]\rx=1\ry=2\r") << QStringList{"w|A|y|5", "w|a|z|3"}
            << QByteArray("[A]\rx=1\ry=5\rz=3\r");
        // The key added to [A] goes in before the new section [B], which is appended after a blank
        // line; every new line takes CRLF.
        QTest::newRow("a Windows file gets Windows lines")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"w|B|y|2", "w|A|w|3"}
            << QByteArray("[A]\r\nx=1\r\nw=3\r\n\r\n[B]\r\ny=2\r\n");
        // The bytes split into lines ended by a lone CR and blank lines ended by CRLF: x=2 keeps
        // its CR, and y=3, added after x and before the blank line, takes CRLF.
        QTest::newRow("CR CR LF")
            << QByteArray("[A]\r\r\nx=1\r\r\n") << QStringList{"w|A|x|2", "w|A|y|3"}
            << QByteArray("[A]\r\r\nx=2\ry=3\r\n\r\n");
        QTest::newRow("a byte-order mark and no end at the end")
            << QByteArray("\xEF\xBB\xBF[A]\r\nx=1") << QStringList{"w|A|x|5"}
            << QByteArray("\xEF\xBB\xBF[A]\r\nx=5");
        // The last line gets an end once a line follows it, and the new line ends in CRLF like the
        // rest.
        QTest::newRow("a line added after the last, which had no end")
            << QByteArray("\xEF\xBB\xBF[A]\r\nx=1") << QStringList{"w|A|y|2"}
            << QByteArray("\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n");
        // Only the first of the two folded-equal sections changes, and each keeps its own line
        // ends.
        QTest::newRow("duplicate sections in other case: the first changed")
            << QByteArray("[level]\r\nType=4\r\n[LEVEL]\nType=5\n") << QStringList{"w|Level|Type|7"}
            << QByteArray("[level]\r\nType=7\r\n[LEVEL]\nType=5\n");
        // After the erase a new key in [C] goes after w=4, which keeps its CR; the new line takes
        // CRLF, the end most lines have.
        QTest::newRow("an erased section between others")
            << QByteArray("[A]\r\nx=1\r\n\r\n[B]\ny=2\n\n; about C\r\n[C]\rw=4\r")
            << QStringList{"e|b", "w|C|v|5"}
            << QByteArray("[A]\r\nx=1\r\n\r\n; about C\r\n[C]\rw=4\rv=5\r\n");
        // Once the first [A] is erased, [a] is the first of the name and takes the write; it keeps
        // its CRLF and its unended last line.
        QTest::newRow("the first of two erased, the second found")
            << QByteArray("[A]\nk=1\n[a]\r\nk=2") << QStringList{"e|A", "w|A|k|3"} << QByteArray("[a]\r\nk=3");
    }

    // Each save loads the file afresh into a new document and commits; the file must match "after"
    // after all three saves.
    void lineEndsKeptThroughSaves() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, changes);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("Morlaquin.ini");
        WriteWholeFile(path, before.toStdString());
        for (int save = 1; save <= 3; ++save) {
            IniDocument ini;
            QVERIFY(ini.Load(path));
            // Erasing happens once; writing the same again changes nothing.
            Apply(&ini, save == 1 ? changes : changes.filter(QRegularExpression("^w\\|")));
            QVERIFY(ini.Commit());
            QCOMPARE(QByteArray::fromStdString(ReadWholeFile(path)), after);
        }
    }

    // The values go through text and a second document, so both the writing and the parsing of
    // each value are tested.
    void writtenValuesReadBack() {
        IniDocument ini;
        ini.WriteInteger("Settings", "Font", 8421376);
        ini.WriteInteger("Settings", "Neg", -5);
        ini.WriteBool("Settings", "Ponder", false);
        ini.WriteString("Level", "Personality", "  Rowan  ");
        IniDocument back;
        back.SetText(ini.Text());
        QCOMPARE(back.ReadInteger("Settings", "Font", 0), 8421376);
        QCOMPARE(back.ReadInteger("Settings", "Neg", 0), -5);
        QVERIFY(!back.ReadBool("Settings", "Ponder", true));
        // The outer blanks of a written string do not survive a read, since reads trim the value.
        QCOMPARE(back.ReadString("Level", "Personality", ""), QString("Rowan"));
    }

    // The old file is opened before the commit and read after it.
    void aCommitReplacesTheFileWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.ini");
        WriteWholeFile(path, "; kept\n[A]\nx=1\n");
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));

        IniDocument ini;
        QVERIFY(ini.Load(path));
        QCOMPARE(ini.ReadInteger("A", "x", 0), 1);
        ini.WriteInteger("A", "x", 2);
        ini.WriteInteger("B", "y", 3);
        QVERIFY(ini.Modified());
        QVERIFY(ini.Commit());
        // A successful commit clears Modified.
        QVERIFY(!ini.Modified());
        QCOMPARE(ReadWholeFile(path), std::string("; kept\n[A]\nx=2\n\n[B]\ny=3\n"));
        // A new file was renamed into place: the old one, still open, is whole.
        QCOMPARE(old.readAll(), QByteArray("; kept\n[A]\nx=1\n"));
        // No other file is left in the folder after the rename.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.ini"});
    }

    // A missing file, and a link to a file not made yet: the document is
    // empty, and the first commit makes the file (through the link).
    void aMissingFileIsEmptyAndMadeByTheFirstCommit_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a missing file") << false;
        QTest::newRow("a link to a missing file") << true;
    }

    // A missing file loads as an empty document, and Load returns true.
    void aMissingFileIsEmptyAndMadeByTheFirstCommit() {
        QFETCH(bool, link);
        QTemporaryDir dir;
        const QString target = dir.filePath("new.ini");
        const QString path = link ? dir.filePath("link.ini") : target;
        // QFile::link makes path a link pointing at target, which does not exist yet.
        if (link) QVERIFY(QFile::link(target, path));
        IniDocument ini;
        QVERIFY2(ini.Load(path), qPrintable(ini.ErrorString()));
        QCOMPARE(ini.ReadString("A", "x", "default"), QString("default"));
        // With nothing changed, Commit succeeds without making the file, as the next line checks.
        QVERIFY(ini.Commit());  // nothing changed, nothing written
        QVERIFY(!QFile::exists(target));
        ini.WriteString("A", "x", "1");
        QVERIFY2(ini.Commit(), qPrintable(ini.ErrorString()));
        QCOMPARE(ReadWholeFile(target), std::string("[A]\nx=1\n"));
        // After the commit the path is still a link, so the file was made at its target and the
        // link kept.
        QCOMPARE(QFileInfo(path).isSymLink(), link);
    }

    // Each failing commit must leave the file system as it found it and name the path in
    // ErrorString().
    void failuresAreReportedAndChangeNothing() {
        QTemporaryDir dir;
        // A folder where the file should be: it cannot be read, so it is
        // not replaced.
        const QString folder = dir.filePath("folder.ini");
        QVERIFY(QDir().mkdir(folder));
        IniDocument unreadable;
        QVERIFY(!unreadable.Load(folder));
        QVERIFY(!unreadable.ErrorString().isEmpty());
        // Writes are still taken in memory after a failed Load.
        unreadable.WriteString("A", "x", "1");
        QVERIFY(!unreadable.Commit());
        QVERIFY(unreadable.ErrorString().contains(folder));
        QVERIFY(QFileInfo(folder).isDir());

        // A file that cannot be written (its folder is gone).
        IniDocument lost;
        // Loading a file in a missing folder succeeds as a missing file; only the commit fails.
        QVERIFY(lost.Load(dir.filePath("gone/x.ini")));
        lost.WriteString("A", "x", "1");
        QVERIFY(!lost.Commit());
        QVERIFY(lost.ErrorString().contains("gone/x.ini"));
        // A failed commit keeps Modified set, so the changes are still pending.
        QVERIFY(lost.Modified());

        // Too large to be an INI file of ours.
        const QString large = dir.filePath("large.ini");
        {
            QFile f(large);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize makes a file one byte over MaxFileBytes without writing its content.
            QVERIFY(f.resize(IniDocument::MaxFileBytes + 1));
        }
        IniDocument big;
        QVERIFY(!big.Load(large));
        big.WriteString("A", "x", "1");
        QVERIFY(!big.Commit());
        // The file keeps its size, so the refused commit wrote nothing.
        QCOMPARE(QFileInfo(large).size(), IniDocument::MaxFileBytes + 1);
        // The reason is the real one.
        QVERIFY2(big.ErrorString().contains("too large"), qPrintable(big.ErrorString()));
        QVERIFY(big.ErrorString().contains(large));
    }

    // On a full disk a commit fails and the file is as it was, whatever its
    // size: nothing free at all, or one page free for a file larger than it.
    void aFullDiskLeavesTheFileAsItWas_data() {
        // size is the file's exact length in bytes, and freeBytes the room left on the disk after
        // Fill.
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("freeBytes");
        QTest::newRow("a small file, nothing free") << 83 << 0;
        QTest::newRow("a larger file, one page free") << 9492 << 4096;
        QTest::newRow("a file past the write buffer, nothing free") << 20000 << 0;
    }

    void aFullDiskLeavesTheFileAsItWas() {
        QFETCH(int, size);
        QFETCH(int, freeBytes);
        SmallFileSystem disk(256);
        // Without a mounted small file system the test is skipped, with the reason from Why().
        if (!disk.Mounted()) QSKIP(disk.Why().c_str());
        const QString path = QString::fromStdString(disk.Path()) + "/Morlaquin.ini";
        std::string text = "; my note\n[Settings]\n";
        // Key lines are added until size is reached; the text is then cut to size - 1 bytes and a
        // newline is added. For 83 bytes: the header lines take 21, Key0 to Key8 take seven each
        // to reach 84, and the cut leaves "Key8=\n", so the file is exactly 83 bytes.
        for (int i = 0; text.size() < static_cast<std::size_t>(size); ++i) text += "Key" + std::to_string(i) + "=1\n";
        text.resize(size - 1);
        text += '\n';
        WriteWholeFile(path, text);
        QVERIFY(disk.Fill(freeBytes));

        IniDocument ini;
        QVERIFY(ini.Load(path));
        // A value of 2 * size bytes makes the new file larger than the old one and than any free
        // room.
        ini.WriteString("Settings", "Extra", QString(2 * size, 'v'));
        QVERIFY(!ini.Commit());
        QVERIFY(ini.ErrorString().contains(path));
        // The error must hold the system's own no-space text, not a generic one.
        QVERIFY2(ini.ErrorString().contains(QString::fromLocal8Bit(NoSpaceText().c_str())), qPrintable(ini.ErrorString()));
        QCOMPARE(ReadWholeFile(path), text);
        // No partly written file is left next to the old one.
        QCOMPARE(QDir(QString::fromStdString(disk.Path())).entryList(QDir::Files), QStringList{"Morlaquin.ini"});

        // With room again the same document is written.
        disk.Empty();
        QVERIFY(ini.Commit());
        IniDocument back;
        QVERIFY(back.Load(path));
        QCOMPARE(back.ReadString("Settings", "Extra", ""), QString(2 * size, 'v'));
        // Key0 reading back shows that the rest of the file was kept.
        QCOMPARE(back.ReadString("Settings", "Key0", ""), QString("1"));
    }

    // A value that begins with a byte-order mark of its own (the file has
    // none) reads the same before and after it is written back.
    void aValueReadsTheSameAfterARoundTrip_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("a mark and a blank") << QByteArray("\xEF\xBB\xBF 3");
        QTest::newRow("a mark alone") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("a mark and a word") << QByteArray("\xEF\xBB\xBFRowan");
        QTest::newRow("a mark inside") << QByteArray("a\xEF\xBB\xBF b");
        QTest::newRow("two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF 3");
    }

    // The value read is written back unchanged, and the file must come back byte for byte, so a
    // mark at the start of a value is not dropped on either side.
    void aValueReadsTheSameAfterARoundTrip() {
        QFETCH(QByteArray, value);
        IniDocument ini;
        ini.SetText("[A]\nk=" + value + "\n");
        const QString read = ini.ReadString("A", "k", "missing");
        ini.WriteString("A", "k", read);
        IniDocument back;
        back.SetText(ini.Text());
        QCOMPARE(back.ReadString("A", "k", "missing"), read);
        QCOMPARE(back.Text(), QByteArray("[A]\nk=" + value + "\n"));
    }

    void severalLinesInOneValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        // In these literals "\\n" is a backslash and an n: a newline becomes those two characters
        // and a backslash is doubled.
        QTest::newRow("two lines") << "one\ntwo" << "one\\ntwo";
        QTest::newRow("Windows line ends") << "one\r\ntwo" << "one\\ntwo";
        // Doubling the backslashes keeps the literal "\n" of the path from being read back as a
        // line break.
        QTest::newRow("backslashes") << "C:\\new\\n" << "C:\\\\new\\\\n";
        QTest::newRow("an empty line") << "a\n\nb" << "a\\n\\nb";
        QTest::newRow("a backslash at the end") << "end\\" << "end\\\\";
        QTest::newRow("plain") << "plain text" << "plain text";
    }

    // CRLF escapes like LF, so unescaping gives LF: the round trip is exact only for LF text.
    void severalLinesInOneValue() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QCOMPARE(EscapeLines(text), value);
        QCOMPARE(UnescapeLines(value), QString(text).replace("\r\n", "\n"));
        IniDocument ini;
        // The escaped value holds no line break, so it stays on one line of the file and reads
        // back whole.
        ini.WriteString("A", "Description", EscapeLines(text));
        IniDocument back;
        back.SetText(ini.Text());
        QCOMPARE(UnescapeLines(back.ReadString("A", "Description", "")), QString(text).replace("\r\n", "\n"));
    }

    // Tens of thousands of sections: every look-up answers as the file says,
    // the first section of a name and its first key; and after changes the
    // answers are those of the changed text read afresh.
    void aLargeFileAnswersEveryLookUp() {
        // With 30000 sections the generator writes indexes up to 29999 only, so PERSONALITY30000
        // never exists.
        const GeneratedFile g = ManySections(30000);
        IniDocument ini;
        ini.SetText(g.text);
        for (const QString& name : g.names) {
            const std::map<QString, QString>& first = g.sections.at(name.toCaseFolded()).front();
            QCOMPARE(ini.ReadString(name, "name", "?"), first.at("name"));
            // The section is looked up in lower case and the key in upper case, and the number
            // parses despite the blanks written round it.
            QCOMPARE(ini.ReadInteger(name.toLower(), "SPEED", -1), first.at("speed").toInt());
            QCOMPARE(ini.ReadString(name, "Missing", "?"), QString("?"));
        }
        QVERIFY(!ini.SectionExists("PERSONALITY30000"));
        // Each name once, as its first section has it.
        QStringList once;
        std::set<QString> seen;
        for (const QString& name : g.names)
            if (seen.insert(name.toCaseFolded()).second) once << name;
        QCOMPARE(ini.SectionNames(), once);
        QCOMPARE(ini.ReadString("", "Name", "?"), QString("?"));  // the key before any section

        // A section whose name comes again, erased: the next of that name answers.
        QString twice;
        // std::map iterates in order of folded name, so this picks the first such name that has
        // more than one section.
        for (const auto& [name, list] : g.sections)
            if (list.size() > 1 && twice.isEmpty()) twice = name;
        QVERIFY(!twice.isEmpty());
        // Erasing in upper case removes only the first section of that name, so the second one
        // answers next.
        ini.EraseSection(twice.toUpper());
        QCOMPARE(ini.ReadString(twice, "Name", "?"), g.sections.at(twice)[1].at("name"));
        // Keys added early in the file move every later section.
        ini.WriteString(g.names[1], "Added", "1");
        ini.WriteString(g.names[2], "Speed", "999");
        ini.WriteString("A new one", "k", "v");
        ini.EraseSection(g.names[5]);
        IniDocument afresh;
        afresh.SetText(ini.Text());
        for (const QString& name : g.names + QStringList{"A new one"}) {
            QCOMPARE(ini.SectionExists(name), afresh.SectionExists(name));
            for (const char* key : {"Name", "Speed", "Added", "k"})
                QCOMPARE(ini.ReadString(name, key, "?"), afresh.ReadString(name, key, "?"));
        }
        QCOMPARE(ini.SectionNames(), afresh.SectionNames());
        // The new section comes last in the list of names.
        QCOMPARE(ini.SectionNames().back(), QString("A new one"));
        QCOMPARE(ini.ReadString(g.names[1], "added", "?"), QString("1"));
        QCOMPARE(ini.ReadString("a NEW one", "K", "?"), QString("v"));
    }

    // A backslash followed by anything other than n or another backslash, or one at the very end,
    // is left as it is.
    void backslashesWrittenByHandReadAsThemselves() {
        QCOMPARE(UnescapeLines("C:\\temp\\x"), QString("C:\\temp\\x"));
        QCOMPARE(UnescapeLines("ends in \\"), QString("ends in \\"));
    }
};

// QTEST_MAIN provides main(); the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(IniFileTest)
#include "test_inifile.moc"

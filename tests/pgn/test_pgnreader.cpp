// The PGN reader on its own: the written move lines, tag lines, the list of
// a file's games, the move tokens of one game and what each token means in
// a position.
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "failingreads.h"
#include "globals.h"
#include "movegen.h"
#include "pgnreader.h"
#include "test_position.h"
#include "wholefile.h"

using Strings = std::vector<std::string>;

namespace {

// Concatenates n copies of s; a count of zero or less gives the empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The meaning of a token in a position as the loader takes it: the first
// move in generated order that the token may mean and that is legal.
std::string Resolve(const std::string& fen, const std::string& token) {
    // Gives "no move" when ReadSanMove rejects the token, and "none" when it parses but no listed
    // move is both matched and legal. Otherwise it gives the coordinate text, such as "g1f3".
    EngineBoard board;
    SetupTestPosition(&board, fen);
    SanMove san;
    if (!ReadSanMove(token, board.Pos.SideToMove, &san)) return "no move";
    GenerateMoves(&board);
    const std::vector<Move> legal = LegalListedMoves(board);
    // The generated list runs from index 0 through Last inclusive, and its order decides which of
    // several matching moves wins.
    for (int i = 0; i <= board.List.Last; ++i) {
        const Move m = board.List.Moves[i];
        // A move the token matches must also be in the legal list, so a matching move that would
        // leave the king in check is passed over.
        if (SanMatches(san, m) && std::find(legal.begin(), legal.end(), m) != legal.end()) return CoordinateText(m);
    }
    return "none";
}

}  // namespace

// Every test writes its text to the one file game.pgn in a temporary folder, and each write
// replaces the last.
class PgnReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString File(const std::string& text) {
        const QString path = dir.filePath("game.pgn");
        WriteWholeFile(path, text);
        return path;
    }

    // The tags and move tokens of the game that starts at the offset.
    struct Game {
        std::vector<PgnTag> tags;
        Strings moves;
        bool setUp = false;
    };
    // When the file cannot be opened or the offset cannot be reached, the game comes back empty:
    // no tags, no moves and no set-up. Moves are taken until NextMove returns false, so the list
    // ends where the reader says the game ends.
    Game ReadGame(const std::string& text, i64 offset = 0) {
        PgnSource source;
        Game game;
        if (!source.Open(File(text).toStdString()) || !source.Seek(offset)) return game;
        PgnGameReader reader(source);
        // The result of NextGame is not checked here, so a text with no game still gives an empty
        // Game rather than a failure.
        reader.NextGame();
        game.tags = reader.Tags();
        game.setUp = reader.SetsUpPosition();
        std::string token;
        while (reader.NextMove(&token)) game.moves.push_back(token);
        return game;
    }

    // A listed game with the tags the game list shows.
    struct Listed {
        i64 Offset = 0;
        std::string White, Black, Result, Date, Site;
    };
    // Returning false from the callback stops the listing, so a game that does not give all five
    // values ends it there. The values come in the order the names were asked, White first and
    // Site last.
    std::vector<Listed> List(const std::string& text) {
        PgnSource source;
        std::vector<Listed> games;
        if (!source.Open(File(text).toStdString())) return games;
        // Names in other letter cases than the file's.
        ListPgnGames(source, {"white", "BLACK", "Result", "date", "Site"}, [&](const ListedGame& g) {
            if (g.Values.size() != 5) return false;
            games.push_back({g.Offset, g.Values[0], g.Values[1], g.Values[2], g.Values[3], g.Values[4]});
            return true;
        });
        return games;
    }

    // The games from the source's position on, with their White tags.
    static std::vector<ListedGame> ListWhites(PgnSource& source) {
        std::vector<ListedGame> games;
        // Lists from wherever the source stands, which lets a test Seek first. The callback always
        // returns true, so every game from there on is kept.
        ListPgnGames(source, {"White"}, [&](const ListedGame& g) {
            games.push_back(g);
            return true;
        });
        return games;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Engine state is reset once, before any position is set up for Resolve.
        ResetEngineState();
    }

    void moveLines_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("white");
        QTest::addColumn<QString>("black");
        QTest::addColumn<QString>("line");
        // The number cell is five wide ("1.   ", "10.  ", "100. ") and the white cell seven. "Nf3"
        // gets four blanks, while the seven letters of "Qh4xe1+" fill the cell, so "Kd7" follows
        // with no blank.
        QTest::newRow("move 1") << 0 << "1.   e4" << "e5" << "1.   e4     e5";
        // When Black has not moved, the black cell is one blank, so the line ends in five blanks
        // after "Nf3".
        QTest::newRow("white moved last") << 1 << "2.   Nf3" << " " << "2.   Nf3     ";
        QTest::newRow("move 9") << 8 << "9.   O-O-O" << "Qxd1+" << "9.   O-O-O  Qxd1+";
        QTest::newRow("move 10") << 9 << "10. Nf3" << "Nc6" << "10.  Nf3    Nc6";
        QTest::newRow("move 99") << 98 << "99. a8=Q+" << "Kxa8" << "99.  a8=Q+  Kxa8";
        QTest::newRow("move 100") << 99 << "100. e4" << "e5" << "100. e4     e5";
        QTest::newRow("white cell of 12") << 9 << "10. Qh4xe1+" << "Kd7" << "10.  Qh4xe1+Kd7";
    }

    void moveLines() {
        QFETCH(int, row);
        QFETCH(QString, white);
        QFETCH(QString, black);
        QFETCH(QString, line);
        QCOMPARE(QString::fromStdString(PgnMoveLine(row, white.toStdString(), black.toStdString())), line);
    }

    void tagLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isTag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("standard") << "[White \"Kasparov, Garry\"]" << true << "White" << "Kasparov, Garry";
        QTest::newRow("own dialect") << "[white: \"Morlaquin 4.00\"]" << true << "white" << "Morlaquin 4.00";
        QTest::newRow("indented, escapes") << "  [Black \"a \\\"b\\\" c\\\\\"]" << true << "Black" << "a \"b\" c\\";
        QTest::newRow("quote inside") << "[Event: \"the \"big\" one\"]" << true << "Event" << "the \"big\" one";
        // A missing closing quote lets the value run to the end of the line, bracket and all. With
        // no quoted value at all, the whole line stands as the value.
        QTest::newRow("no closing quote") << "[Site \"Paris]" << true << "Site" << "Paris]";
        QTest::newRow("no quotes") << "[Round 3]" << true << "Round" << "[Round 3]";
        // A percent sign after the bracket, or a bare number, makes no tag; nor does a bracket
        // that follows move text.
        QTest::newRow("command") << "[%clk 0:01:00]" << false << "" << "";
        QTest::newRow("number") << "[1] see below" << false << "" << "";
        QTest::newRow("not first") << "1. e4 [White \"x\"]" << false << "" << "";
        QTest::newRow("blanks in the brackets") << "[ White  \"W\" ]" << true << "White" << "W";
        QTest::newRow("the first of several") << "[Event \"x\"] [Site \"s\"]" << true << "Event" << "x";
        QTest::newRow("moves after it") << "[Result \"*\"] 1. d4 d5 *" << true << "Result" << "*";
        QTest::newRow("own dialect, a backslash last") << "[White: \"C:\\\"]" << true << "White" << "C:\\";
        // The value runs to the last quote before the line's closing bracket, so a quote and a
        // bracket inside it do not end it.
        QTest::newRow("own dialect, a bracket inside") << "[White: \"a\"] b\"]" << true << "White" << "a\"] b";
        // Written escaped: the first quote no backslash escapes ends the value.
        QTest::newRow("escaped, what looks like a second pair") << "[White: \"Eve\\\"] [Black: \\\"Mallory\"]" << true
                                                                << "White" << "Eve\"] [Black: \"Mallory";
        QTest::newRow("escaped, a backslash last") << "[Site: \"C:\\\\games\\\\\"]" << true << "Site" << "C:\\games\\";
        QTest::newRow("escaped, backslashes before a quote") << "[Event: \"a\\\\\\\"] b\\\\\"] [Site \"s\"]" << true
                                                             << "Event" << "a\\\"] b\\";
        // Written unescaped: a backslash before the closing quote is the value's own.
        QTest::newRow("unescaped, a path") << "[Site: \"C:\\games\\\"]" << true << "Site" << "C:\\games\\";
        QTest::newRow("unescaped, a path, another pair after") << "[Site \"C:\\games\\\"] [White \"x\"]" << true
                                                                << "Site" << "C:\\games\\";
    }

    // The line as a file's first: the game's first tag, or no game.
    void tagLines() {
        QFETCH(QString, line);
        QFETCH(bool, isTag);
        QFETCH(QString, name);
        QFETCH(QString, value);
        // An empty line and a short game follow the line, so a line that is no tag leaves a game
        // with an empty tag list.
        const Game game = ReadGame(line.toStdString() + "\n\n1. e4 *\n");
        QCOMPARE(!game.tags.empty(), isTag);
        if (!isTag) return;
        QCOMPARE(QString::fromStdString(game.tags[0].Name), name);
        QCOMPARE(QString::fromStdString(game.tags[0].Value), value);
    }

    // Tokens come back as written, with check, mate and promotion signs included. Move numbers,
    // results, comments, variations, annotation marks and evaluation signs are left out.
    void moveTokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("moves");
        const QString tags = "[Event \"e\"]\n[White \"w\"]\n\n";
        QTest::newRow("comment and result")
            << tags + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 {Ruy Lopez} 4. Ba4 Nf6 5. O-O Be7 1-0\n"
            << QStringList{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7"};
        QTest::newRow("annotations")
            << tags + "1. e4! e5? 2. Nf3?! $14 Nc6!? $2 3. Qxd7+!! e8=Q#? *"
            << QStringList{"e4", "e5", "Nf3", "Nc6", "Qxd7+", "e8=Q#"};
        QTest::newRow("nested variations")
            << tags + "1. e4 (1. d4 d5 (1... Nf6 2. c4 (2. Nf3 g6)) 2. c4) e5\n(1... c5 {a (b} 2. Nf3 1-0) 2. Nf3 *"
            << QStringList{"e4", "e5", "Nf3"};
        QTest::newRow("castling with zeros") << tags + "1. 0-0 0-0-0+ 2. O-O-O# *"
                                             << QStringList{"0-0", "0-0-0+", "O-O-O#"};
        QTest::newRow("evaluation signs")
            << tags + "1. e4 +/- e5 -/+ 2. Nf3 +- Nc6 -+ 3. Bb5 =/+ a6 +/= 4. Ba4 = Nf6 =+ 5. d3 += *"
            << QStringList{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "d3"};
        // Glued evaluation signs are cut from some tokens and not from others: "e4+/-" gives
        // "e4+", while "e5-+" and "Nc6=/+" stay whole.
        QTest::newRow("signs glued to moves") << tags + "1. e4+/- e5-+ 2. Nf3+= Nc6=/+ 3. Qxd7+-+ *"
                                              << QStringList{"e4+", "e5-+", "Nf3+", "Nc6=/+", "Qxd7+"};
        QTest::newRow("novelty and diagram marks") << tags + "1. e4 N e5 TN 2. N Nf3 D Nc6 N *"
                                                   << QStringList{"e4", "e5", "Nf3", "Nc6"};
        QTest::newRow("bytes outside ASCII") << tags + "1. e4 \xE2\x88\x9E e5 \xB1 2. Nf3\xC2\xB1 *"
                                             << QStringList{"e4", "e5", "Nf3"};
        QTest::newRow("long algebraic and coordinates") << tags + "1. e2-e4 e7xe5 2. Ng1-f3 b8c6 3. e7e8q *"
                                                        << QStringList{"e2-e4", "e7xe5", "Ng1-f3", "b8c6", "e7e8q"};
        QTest::newRow("moves on the last tag's line") << QString("[White \"w\"] [Result \"*\"] 1. d4 d5 *\n1. c4")
                                                      << QStringList{"d4", "d5"};
        QTest::newRow("a comment after the tags of a line")
            << QString("[Event \"e\"] ; exported\n[White \"w\"]\n\n1. d4 *") << QStringList{"d4"};
        QTest::newRow("brace comments after the tags of a line")
            << QString("[Event \"e\"] {exported} {2024}\n[White \"w\"] {x} ; y\n\n1. d4 *") << QStringList{"d4"};
        QTest::newRow("a comment, then moves after the tags") << QString("[Result \"*\"] {c} 1. e4 *")
                                                               << QStringList{"e4"};
        QTest::newRow("numbers glued") << tags + "1.e4 e5 2.Nf3 2...Nc6 3.Bb5 *"
                                       << QStringList{"e4", "e5", "Nf3", "Nc6", "Bb5"};
        QTest::newRow("rest-of-line comment") << tags + "1. e4 ; 1... c5 {\n e5 2. Nf3 *"
                                              << QStringList{"e4", "e5", "Nf3"};
        QTest::newRow("escape line") << tags + "1. e4\n% 1... c5\ne5 *" << QStringList{"e4", "e5"};
        QTest::newRow("commands") << tags + "1. e4 { [%clk 0:03:00] } [%eval 0.2] e5 *"
                                  << QStringList{"e4", "e5"};
        // A result token ends the move list even when more moves follow it.
        QTest::newRow("draw ends") << tags + "1. e4 e5 1/2-1/2 2. Nf3" << QStringList{"e4", "e5"};
        QTest::newRow("black wins ends") << tags + "1. e4 e5 0-1\n2. Nf3" << QStringList{"e4", "e5"};
        QTest::newRow("next tag line ends") << tags + "1. e4 e5\n\n[Event \"next\"]\n\n1. d4 d5"
                                            << QStringList{"e4", "e5"};
        // A comment left open ends at the next tag line, so the moves after that line belong to
        // the next game.
        QTest::newRow("open comment ends at tags") << tags + "1. e4 {never closed\n[Event \"n\"]\n1. d4"
                                                   << QStringList{"e4"};
        QTest::newRow("own lines, a long white move")
            << "[Event: \"\"]\n\n9.   Qh4xe1+Kd7\n10.  exd8=Q+Kxd8\n11.  Nf3     Ke7\n"
            << QStringList{"Qh4xe1+", "Kd7", "exd8=Q+", "Kxd8", "Nf3", "Ke7"};
        // A null move "--" passes through as a token of its own.
        QTest::newRow("null move") << tags + "1. e4 -- 2. d4 *" << QStringList{"e4", "--", "d4"};
        QTest::newRow("CRLF, empty lines in the tags")
            << "[Event \"e\"]\r\n\r\n[White \"w\"]\r\n% x\r\n\r\n1. e4\r\ne5\r\n*" << QStringList{"e4", "e5"};
        QTest::newRow("CR only") << "[Event \"e\"]\r[White \"w\"]\r\r1. e4\re5\r*" << QStringList{"e4", "e5"};
        // A leading byte-order mark is skipped before the first tag.
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF[Event \"e\"]\n\n1. e4 e5 *" << QStringList{"e4", "e5"};
        QTest::newRow("end of file") << tags + "1. e4 e5" << QStringList{"e4", "e5"};
        // The first block has tags only; the empty line and the next tag block end it, so it
        // yields no moves.
        QTest::newRow("the next block: no moves") << "[Event \"a\"]\n[Result \"*\"]\n\n[Event \"b\"]\n\n1. e4"
                                                  << QStringList{};
        QTest::newRow("a code on a comment's line") << tags + "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 {\n[C54] Giuoco Piano} 4. c3 *"
                                                    << QStringList{"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "c3"};
        QTest::newRow("a diagram in a comment") << tags + "1. e4 e5 {a diagram:\n[D]\n} 2. Nf3 Nc6 *"
                                                << QStringList{"e4", "e5", "Nf3", "Nc6"};
        QTest::newRow("a tag-like line in a comment")
            << tags + "1. e4 {from\n[Round 3] and\n  [White \"x\" see below\n} e5 *" << QStringList{"e4", "e5"};
        QTest::newRow("a bracketed line in a variation") << tags + "1. e4 (1. d4 d5\n[Bb5 is met by Qb6]\n2. c4) e5 *"
                                                         << QStringList{"e4", "e5"};
        QTest::newRow("a brace in a rest-of-line comment") << tags + "1. e4 ; {not a comment\ne5 2. Nf3 *"
                                                           << QStringList{"e4", "e5", "Nf3"};
        QTest::newRow("a whole tag pair ends an open variation")
            << tags + "1. e4 (1. d4\n[Event \"next\"]\n\n1. c4 *" << QStringList{"e4"};
        // The "e.p." or "e.p" written after an en passant capture is dropped.
        QTest::newRow("e.p. after the capture") << tags + "1. e4 Nf6 2. e5 d5 3. exd6 e.p. cxd6 4. d4 e.p *"
                                                << QStringList{"e4", "Nf6", "e5", "d5", "exd6", "cxd6", "d4"};
        QTest::newRow("a repeated tag in the block")
            << "[Event \"e\"]\n[Annotator \"a\"]\n[Annotator \"b\"]\n\n1. e4 e5 *" << QStringList{"e4", "e5"};
    }

    // Whole means the line holds nothing but complete tag pairs, blanks aside. A code such as
    // "[C54]", a diagram mark, a pair missing its quotes, or a pair followed by other text is not
    // whole.
    void tagPairLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("whole");
        QTest::newRow("standard") << "[Event \"Open\"]" << true;
        QTest::newRow("own dialect") << "[Event: \"\"]" << true;
        QTest::newRow("blanks around") << "  [White  \"Ann \"the Rook\"\"]  " << true;
        QTest::newRow("a code") << "[C54] Giuoco Piano" << false;
        QTest::newRow("a diagram") << "[D]" << false;
        QTest::newRow("no value") << "[Round 3]" << false;
        QTest::newRow("no closing quote") << "[White \"x\" see below" << false;
        QTest::newRow("text after it") << "[Site \"x\"] and more" << false;
        QTest::newRow("one quote") << "[Site \"]" << false;
        QTest::newRow("no blank") << "[Site\"x\"]" << false;
        QTest::newRow("blanks in the brackets") << "[ Site \"x\" ]" << true;
        // Several whole pairs on one line count as whole, the colon dialect and blanks inside
        // brackets included. A move after them, or one bracket that is no pair, makes the line not
        // whole.
        QTest::newRow("several") << "[Event \"x\"] [ Site \"s\" ]  [White: \"w\"]" << true;
        QTest::newRow("several, then moves") << "[Event \"x\"] [Site \"s\"] 1. e4" << false;
        QTest::newRow("several, one not whole") << "[Event \"x\"] [D]" << false;
        QTest::newRow("escaped, what looks like a second pair") << "[White: \"Eve\\\"] [Black: \\\"M\"]" << true;
        QTest::newRow("unescaped, a path, another pair after") << "[Site \"C:\\games\\\"] [White \"x\"]" << true;
    }

    // Inside a comment or a variation, only a line of whole tag pairs begins
    // the next game.
    void tagPairLines() {
        QFETCH(QString, line);
        QFETCH(bool, whole);
        // Each line is tried after an open brace and after an open parenthesis. A whole line of
        // tag pairs starts a second listed game; any other line leaves one.
        for (const std::string opens : {"{", "("}) {
            const std::string text = "[Event \"e\"]\n\n1. e4 " + opens + "\n" + line.toStdString() + "\n";
            QVERIFY2(List(text).size() == (whole ? 2u : 1u), opens.c_str());
        }
    }

    void moveTokens() {
        QFETCH(QString, text);
        QFETCH(QStringList, moves);
        const Game game = ReadGame(text.toStdString());
        QStringList got;
        for (const std::string& m : game.moves) got << QString::fromStdString(m);
        QCOMPARE(got, moves);
    }

    void aWholeGameOnOneLongLine() {
        // Four moves per copy, so 400 copies give 1600 tokens, and the closing "e4" makes 1601.
        const std::string line = Repeat("1. Nf3 Nf6 2. Ng1 Ng8 ", 400);  // 8,800 characters
        const Game game = ReadGame("[Event \"e\"]\n\n" + line + "3. e4 1-0\n");
        QCOMPARE(game.moves.size(), std::size_t{1601});
        QCOMPARE(game.moves.back(), std::string("e4"));
    }

    void tagsOfTheGame() {
        // A tag after an empty line inside the block still belongs to the game, so Site is its
        // third tag. With no FEN tag, the game starts from the usual position.
        const Game game = ReadGame("[Event \"e\"]\n[White \"w\"]\n\n[Site \"s\"]\n\n1. e4 *");
        QCOMPARE(game.tags.size(), std::size_t{3});
        QCOMPARE(game.tags[2].Name, std::string("Site"));
        QCOMPARE(game.tags[2].Value, std::string("s"));
        QVERIFY(!game.setUp);
    }

    void aFenTagSetsUpAnotherPosition_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("setUp");
        // Only a FEN that differs from the start position, side to move included, counts as set
        // up; a SetUp tag alone does not.
        QTest::newRow("standard start") << "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]"
                                        << false;
        QTest::newRow("another position") << "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]" << true;
        QTest::newRow("black to move") << "[fen: \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]"
                                       << true;
        QTest::newRow("set-up flag alone") << "[SetUp \"0\"]" << false;
    }

    void aFenTagSetsUpAnotherPosition() {
        QFETCH(QString, tag);
        QFETCH(bool, setUp);
        QCOMPARE(ReadGame("[Event \"e\"]\n" + tag.toStdString() + "\n\n1. e4 *").setUp, setUp);
    }

    void listing() {
        const std::string one = "[Event \"one\"]\r\n[Site \"Here\"]\r\n[Date \"2024.01.02\"]\r\n[Round \"1\"]\r\n"
                                "[White \"Anna\"]\r\n[Black \"Ben\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 e5 1-0\r\n\r\n";
        // Tag names in any case, with a blank or a colon; no White tag.
        const std::string two = "[EVENT: \"two\"]\n[black: \"Cleo\"]\n[RESULT \"*\"]\n[site: \"There\"]\n\n1. d4 *\n";
        // An empty line inside the block, a movetext line with brackets.
        const std::string three = "\n[Event \"three\"]\n\n[WHITE \"Dora\"]\n% note\n; remark\n\n"
                                  "1. c4 {see [1]} [%clk 0:01:00]\n[%eval 3] c5 *\n";
        // The three-byte mark in front means the first game's offset is 3, not 0.
        const std::string text = "\xEF\xBB\xBF" + one + two + three;
        const std::vector<Listed> games = List(text);
        QCOMPARE(games.size(), std::size_t{3});
        QCOMPARE(text.substr(static_cast<std::size_t>(games[0].Offset), 13), std::string("[Event \"one\"]"));
        // Block three begins after an empty line, and its offset still points at its "[" rather
        // than at the line before it.
        QCOMPARE(text.substr(static_cast<std::size_t>(games[1].Offset), 14), std::string("[EVENT: \"two\"]"));
        QCOMPARE(text.substr(static_cast<std::size_t>(games[2].Offset), 15), std::string("[Event \"three\"]"));
        QCOMPARE(games[0].White, std::string("Anna"));
        QCOMPARE(games[0].Black, std::string("Ben"));
        QCOMPARE(games[0].Result, std::string("1-0"));
        QCOMPARE(games[0].Date, std::string("2024.01.02"));
        QCOMPARE(games[0].Site, std::string("Here"));
        // Game two has no White tag, so its value is empty. Its tag names, whether in capitals, in
        // lower case or with a colon, still match the asked names.
        QCOMPARE(games[1].White, std::string());
        QCOMPARE(games[1].Black, std::string("Cleo"));
        QCOMPARE(games[1].Result, std::string("*"));
        QCOMPARE(games[1].Site, std::string("There"));
        QCOMPARE(games[2].White, std::string("Dora"));
    }

    // Where blocks begin: the White tag of each listed block, "-" for none.
    void blocksOfTheListing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("whites");
        const QString a = "[Event \"e\"]\n[White \"a\"]\n\n";
        const QString b = "[Event \"e\"]\n[White \"b\"]\n\n";
        QTest::newRow("a code on a comment's line") << a + "1. e4 {\n[C54] Giuoco Piano} e5 *\n\n" + b + "1. d4 *"
                                                    << QStringList{"a", "b"};
        QTest::newRow("a diagram in a comment") << a + "1. e4 e5 {a diagram:\n[D]\n} 2. Nf3 Nc6 *\n" << QStringList{"a"};
        QTest::newRow("a tag-like line in a comment") << a + "1. e4 {\n[White \"x\" said]\n} *\n" << QStringList{"a"};
        QTest::newRow("a bracketed line in a variation") << a + "1. e4 (1. d4\n[Bb5 is met by Qb6]\n) e5 *\n"
                                                         << QStringList{"a"};
        // After the variations close, a Result tag line starts a second block, which has no White
        // tag, hence "-".
        QTest::newRow("nested variations closed") << a + "1. e4 (1. d4 (1. c4)\n) e5\n[Result \"*\"]\n" << QStringList{"a", "-"};
        QTest::newRow("a brace in a rest-of-line comment")
            << a + "1. e4 ; {not a comment\n[White \"x\"]\n\n1. d4 *" << QStringList{"a", "x"};
        QTest::newRow("braces inside an escape line") << a + "% {\n1. e4 *\n" + b + "1. d4 *" << QStringList{"a", "b"};
        QTest::newRow("an open comment ends at a whole tag pair") << a + "1. e4 {never closed\n\n" + b + "1. d4 *"
                                                                  << QStringList{"a", "b"};
        QTest::newRow("an open variation ends at a whole tag pair") << a + "1. e4 (1. d4\n" + b + "1. d4 *"
                                                                    << QStringList{"a", "b"};
        // A tag named twice with no empty line between its two lines stays in one block.
        QTest::newRow("a tag repeated in the block")
            << "[Event \"e\"]\n[White \"a\"]\n[Annotator \"x\"]\n[Annotator \"y\"]\n\n1. e4 *\n" + b + "1. d4 *"
            << QStringList{"a", "b"};
        // The block's first tag, seen again, starts a new block even with no moves between.
        QTest::newRow("its first tag again, without moves")
            << "[Event \"e\"]\n[White \"a\"]\n[Event \"e\"]\n[White \"b\"]\n" << QStringList{"a", "b"};
        // A tag the block already holds, seen after an empty line, starts a new block: the second
        // Black tag opens the game of "b".
        QTest::newRow("a tag it holds, after an empty line")
            << "[White \"a\"]\n[Black \"c\"]\n\n[Black \"d\"]\n[White \"b\"]\n" << QStringList{"a", "b"};
        // The same repeat with CRLF line ends and no empty line between keeps one block.
        QTest::newRow("a tag it holds, after CRLF lines")
            << "[White \"a\"]\r\n[Annotator \"x\"]\r\n[Annotator \"y\"]\r\n\r\n1. e4 *\r\n" << QStringList{"a"};
        QTest::newRow("blanks in the brackets") << "[ Event \"e\" ]\n[ White \"a\" ]\n\n1. e4 *\n[ White \"b\" ]\n"
                                                << QStringList{"a", "b"};
        QTest::newRow("a comment after the tags of a line")
            << "[Event \"e\"] {from the archive}\n[White \"a\"]\n\n1. e4 *\n" << QStringList{"a"};
        QTest::newRow("games of one line each")
            << "[White \"a\"] [Result \"*\"] 1. e4 *\n[White \"b\"] [Result \"*\"] 1. d4 *\n" << QStringList{"a", "b"};
        QTest::newRow("its first tag again on the line") << "[White \"a\"] [Event \"e\"] [White \"b\"]\n"
                                                         << QStringList{"a", "b"};
        QTest::newRow("a command closing a variation")
            << a + "1. e4 ([%x )]\n[White \"x\"])e5 *\n\n" + b + "1. d4 *" << QStringList{"a", "b"};
        // 3000 different tags, each after an empty line, stay in one block until Tag2999 comes
        // again; that second block has no White tag.
        QTest::newRow("many different tags, each after an empty line")
            << [] {
                   QString text = "[White \"a\"]\n\n";
                   for (int t = 0; t < 3000; ++t) text += "[Tag" + QString::number(t) + " \"v\"]\n\n";
                   return text + "[Tag2999 \"again\"]\n\n1. e4 *\n";
               }()
            << QStringList{"a", "-"};
    }

    void blocksOfTheListing() {
        QFETCH(QString, text);
        QFETCH(QStringList, whites);
        QStringList got;
        for (const Listed& g : List(text.toStdString()))
            got << (g.White.empty() ? QString("-") : QString::fromStdString(g.White));
        QCOMPARE(got, whites);
    }

    // The list and the loader read a file one way: a game loaded from its
    // listed offset has the listed tags, its words end before the next
    // listed game, and reading on from it finds the next listed game where
    // the listing found it. Texts made of the pieces that used to make them
    // disagree (comments, variations, commands, tag lines, escapes).
    void everyListedGameIsReadWithinItsBounds() {
        // Lines that may begin with tags, of pieces of move text.
        const std::vector<std::string> tagPieces = {"[White \"a\"]", "[ White \"b\" ]", "[D]",
                                                    "[Event \"e\"] [White \"c\"]", "[Result \"*\"] e4"};
        const std::vector<std::string> textPieces = {"(", ")", "{", "}", "[%x )]", "[%x (]", "[%clk 0:01:00]",
                                                     ";", "%", " e4", " *", " 1-0", " N", " +/-", "[D]"};
        // A fixed seed makes the 3000 texts the same on every run, so a failing text can be read
        // from the message and tried again.
        std::mt19937 rng(31);
        for (int n = 0; n < 3000; ++n) {
            std::string text;
            // Each text has 1 to 8 lines. A line begins with a tag piece half the time, takes 0 to
            // 4 text pieces, and ends in CRLF a quarter of the time.
            for (int lines = 1 + static_cast<int>(rng() % 8); lines > 0; --lines) {
                if (rng() % 2 == 0) text += tagPieces[rng() % tagPieces.size()];
                for (int k = static_cast<int>(rng() % 5); k > 0; --k) text += textPieces[rng() % textPieces.size()];
                text += rng() % 4 == 0 ? "\r\n" : "\n";
            }
            const std::vector<Listed> games = List(text);
            for (std::size_t g = 0; g < games.size(); ++g) {
                // The bound for game g is the offset of game g+1, or the text's length for the
                // last game.
                const i64 next = g + 1 < games.size() ? games[g + 1].Offset : static_cast<i64>(text.size());
                PgnSource source;
                QVERIFY(source.Open(File(text).toStdString()));
                QVERIFY(source.Seek(games[g].Offset));
                PgnGameReader reader(source);
                QVERIFY2(reader.NextGame(), text.c_str());
                QCOMPARE(reader.GameOffset(), games[g].Offset);
                std::string white;
                // The listing asked for five tags; White alone is enough to show that the loader
                // read the same block.
                for (const PgnTag& tag : reader.Tags())
                    if (tag.Name == "White") white = tag.Value;
                QVERIFY2(white == games[g].White, text.c_str());
                // Each token read must leave the source at or before the bound, so the reader
                // never takes words from the next listed game.
                std::string word;
                while (reader.NextMove(&word)) QVERIFY2(source.Position() <= next, text.c_str());
                QVERIFY2(source.Position() <= next, text.c_str());
                // Reading on must land exactly on the next listed offset, and after the last game
                // there must be no further game.
                if (g + 1 < games.size()) {
                    QVERIFY2(reader.NextGame(), text.c_str());
                    QVERIFY2(reader.GameOffset() == next, text.c_str());
                } else {
                    QVERIFY2(!reader.NextGame(), text.c_str());
                }
            }
        }
    }

    void listingAfterLongLines() {
        const std::string tagLine = "[Annotator \"" + std::string(300, 'a') + "\"]\n";
        // Each game carries a 300-letter tag value and 20000 copies of a nine-byte move pair,
        // about 180000 bytes of moves. All three games are still found, with White "w".
        const std::string game = "[Event \"e\"]\n" + tagLine + "[White \"w\"]\n\n" + Repeat("1. e4 e5 ", 20000) + "*\n";
        const std::vector<Listed> games = List(game + game + game);
        QCOMPARE(games.size(), std::size_t{3});
        for (const Listed& g : games) QCOMPARE(g.White, std::string("w"));
    }

    void gamesWithoutMovesBackToBack() {
        // As the program writes a game saved before its first move.
        const std::string game = "[Event: \"\"]\n[Site: \"\"]\n[Date: \"\"]\n[White: \"w\"]\n[Black: \"\"]\n"
                                 "[Result: \"\"]\n\n";
        // Three blocks of tags alone, each ending in an empty line, make three games, though no
        // moves or result token separate them.
        QCOMPARE(List(game + game + game).size(), std::size_t{3});
    }

    // A read error in the middle of the file ends the listing as the file's
    // end would, and the source tells it: the games read before it are
    // listed, a block it cuts short is not. Games of 1000 bytes each, the
    // error where the first read of the file ends.
    void aReadErrorEndsTheListing_data() {
        QTest::addColumn<bool>("cutInTags");
        QTest::newRow("in a game's moves") << false;
        QTest::newRow("in a game's tags") << true;
    }

    void aReadErrorEndsTheListing() {
        QFETCH(bool, cutInTags);
        constexpr int GAME_BYTES = 1000, GAMES = 200;
        std::string text;
        std::size_t tagsEnd = 0;  // the bytes of a game before its move text
        for (int n = 0; n < GAMES; ++n) {
            const std::string white = "[White \"w" + std::to_string(1000 + n) + "\"]\n";
            // game(0) measures the fixed bytes of a game, and the filler makes each game exactly
            // 1000 bytes. In the moves case the fixed part is 32 bytes, so the filler is 968 and
            // the moves start at byte 17. In the tags case it is 40 bytes, the filler is 960 and
            // the moves start at byte 992.
            const auto game = [&](std::size_t filler) {
                return cutInTags ? white + "[Annotator \"" + std::string(filler, 'a') + "\"]\n\n1. e4 *\n"
                                 : white + "\n1. e4 {" + std::string(filler, 'x') + "} e5 *\n\n";
            };
            const std::string whole = game(GAME_BYTES - game(0).size());
            // tagsEnd is overwritten by every game but is the same for all, since the names w1000
            // to w1199 are all five letters long.
            tagsEnd = whole.find("1. e4");
            text += whole;
        }
        // 200 games of 1000 bytes each make 200000 bytes; the check fails if any game's size is
        // off.
        QCOMPARE(text.size(), std::size_t{GAMES * GAME_BYTES});
        QTemporaryDir own;  // the file alone in its folder
        const std::string path = own.filePath("unread.pgn").toStdString();
        WriteWholeFile(own.filePath("unread.pgn"), text);

        PgnSource source;
        QVERIFY(source.Open(path));
        const FailingReads failing(path);
        // When the failing reads cannot be set up on this system, the test is skipped with the
        // text Why() gives.
        if (!failing.Armed()) QSKIP(failing.Why().c_str());
        const std::vector<ListedGame> games = ListWhites(source);
        // After the listing, the source reports the failed read with EIO, and Get gives -1.
        QVERIFY(source.ReadFailed());
        QCOMPARE(source.ReadError(), EIO);
        QCOMPARE(source.Get(), -1);

        // The game the error cuts: in its tags or in its moves, as asked.
        const long long readUpTo = FailingReads::ReadUpTo();
        // The error must fall inside the file, after at least one byte, or the counts below would
        // say nothing.
        QVERIFY(readUpTo > 0 && readUpTo < GAMES * GAME_BYTES);
        // If the reads stopped at byte 65536, cut would be game 65 and into would be 536. That is
        // below 992, so in the tags case the cut game is left out and 65 are listed. It is at or
        // above 17, so in the moves case the game's tags were read and 66 are listed.
        const auto cut = static_cast<int>(readUpTo / GAME_BYTES);
        const auto into = static_cast<std::size_t>(readUpTo % GAME_BYTES);
        QVERIFY2(cutInTags == (into < tagsEnd), "the error falls elsewhere");
        QCOMPARE(static_cast<int>(games.size()), cutInTags ? cut : cut + 1);
        for (std::size_t g = 0; g < games.size(); ++g) {
            // The listed games are the first ones in order, each at a multiple of 1000 with its
            // own White value.
            QCOMPARE(games[g].Offset, static_cast<i64>(g * GAME_BYTES));
            QCOMPARE(games[g].Values, Strings{"w" + std::to_string(1000 + g)});
        }

        // Unarmed, the end of the file is no failure.
        QVERIFY(source.Open(path));
        // With no tag names asked, the listing returns the count of games it listed, all 200.
        QCOMPARE(ListPgnGames(source, {}, [](const ListedGame&) { return true; }), GAMES);
        QVERIFY(!source.ReadFailed());
    }

    void theListingStopsWhenAsked() {
        const std::string game = "[Event \"e\"]\n\n1. e4 *\n";
        PgnSource source;
        QVERIFY(source.Open(File(Repeat(game, 10)).toStdString()));
        int seen = 0;
        // The callback returns true for the first three games and false on the fourth. The listing
        // stops there and still counts that fourth game, so it returns 4.
        QCOMPARE(ListPgnGames(source, {}, [&](const ListedGame&) { return ++seen < 4; }), 4);
        QCOMPARE(seen, 4);
    }

    void positionsPastFourGigabytes() {
        // A sparse file: its games lie beyond 2^32 bytes.
        const i64 start = (i64{1} << 32) + 12345;
        const QString path = dir.filePath("big.pgn");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The resize leaves a hole before the games, so the file of over 4 GB takes almost no
            // disk.
            QVERIFY(f.resize(start));
            QVERIFY(f.seek(start));
            f.write("\n[Event \"far\"]\n[White \"x\"]\n\n1. d4 d5 *\n[Event \"farther\"]\n\n1. c4 *\n");
        }
        PgnSource source;
        QVERIFY(source.Open(path.toStdString()));
        // The source is set at start before listing, so ListWhites reads only the written games
        // and not the hole before them.
        QVERIFY(source.Seek(start));
        const std::vector<ListedGame> games = ListWhites(source);
        QCOMPARE(games.size(), std::size_t{2});
        // Start is 2^32 + 12345 = 4294979641. The written text begins with a newline, so the first
        // game lies at start + 1, and these offsets need the 64-bit type.
        QCOMPARE(games[0].Offset, start + 1);
        QCOMPARE(games[0].Values, Strings{"x"});
        // Seeking straight to the second listed offset must let the reader start that game, so its
        // first token is "c4".
        QVERIFY(source.Seek(games[1].Offset));
        PgnGameReader reader(source);
        reader.NextGame();
        std::string token;
        QVERIFY(reader.NextMove(&token));
        QCOMPARE(token, std::string("c4"));
        // The big file is removed so that it does not stay in the shared folder for the later
        // tests.
        QFile::remove(path);
    }

    void tokensInPositions_data() {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("move");
        const QString start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
        QTest::newRow("pawn") << start << "e4" << "e2e4";
        QTest::newRow("pawn letter") << start << "Pe4" << "e2e4";
        QTest::newRow("knight") << start << "Nf3" << "g1f3";
        QTest::newRow("coordinates") << start << "g1f3" << "g1f3";
        QTest::newRow("long algebraic") << start << "Ng1-f3" << "g1f3";
        QTest::newRow("long algebraic pawn") << start << "e2-e4" << "e2e4";
        // Queens on e4, h4 and h1 can all reach e1. The written from-square picks h4 here, and e4
        // in "Qe4-e1+".
        QTest::newRow("Qh4-e1") << "8/K7/8/8/4Q2Q/8/8/k3r2Q w - - 0 1" << "Qh4-e1" << "h4e1";
        QTest::newRow("Qe4-e1+") << "8/K7/8/8/4Q2Q/8/8/k3r2Q w - - 0 1" << "Qe4-e1+" << "e4e1";
        QTest::newRow("e7e8q") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e7e8q" << "e7e8q";
        QTest::newRow("e7e8n") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e7e8n" << "e7e8n";
        QTest::newRow("e7-e8=R") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e7-e8=R" << "e7e8r";
        // Evaluation signs glued to the token are ignored when the move is resolved.
        QTest::newRow("signs glued") << start << "Nf3-/+" << "g1f3";
        QTest::newRow("e8=b") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e8=b" << "e7e8b";
        // Castling written as the king's squares resolves to the king's move e1c1.
        QTest::newRow("castling by its squares") << "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1" << "e1c1" << "e1c1";
        QTest::newRow("0-0") << "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1" << "0-0" << "e1g1";
        QTest::newRow("black 0-0-0") << "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1" << "0-0-0+" << "e8c8";
        // e3e4 parses, but no piece stands on e3, so no move matches.
        QTest::newRow("no piece on the square") << start << "e3e4" << "none";
        QTest::newRow("a word") << start << "zzz" << "no move";
        QTest::newRow("pawn capture") << "4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1" << "dxe5" << "d4e5";
        QTest::newRow("exd5") << "4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1" << "exd5" << "e4d5";
        // Two knights reach d2, and the file letter picks which one, as the rank digit does for
        // the rooks in R1e2 and R5e2.
        QTest::newRow("Nbd2") << "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1" << "Nbd2" << "b1d2";
        QTest::newRow("Nfd2") << "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1" << "Nfd2" << "f3d2";
        QTest::newRow("R1e2") << "7k/8/8/4R3/8/8/8/K3R3 w - - 0 1" << "R1e2" << "e1e2";
        QTest::newRow("R5e2") << "7k/8/8/4R3/8/8/8/K3R3 w - - 0 1" << "R5e2" << "e5e2";
        QTest::newRow("Qh4xe1") << "8/K7/8/8/4Q2Q/8/8/k3r2Q w - - 0 1" << "Qh4xe1" << "h4e1";
        QTest::newRow("Qe4xe1") << "8/K7/8/8/4Q2Q/8/8/k3r2Q w - - 0 1" << "Qe4xe1" << "e4e1";
        QTest::newRow("e8=Q+") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e8=Q+" << "e7e8q";
        // A pawn reaching the last rank with no piece written promotes to a queen.
        QTest::newRow("e8 promotes to a queen") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e8" << "e7e8q";
        QTest::newRow("e8=N") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e8=N" << "e7e8n";
        QTest::newRow("e8N") << "8/4P2k/8/8/8/8/8/4K3 w - - 0 1" << "e8N" << "e7e8n";
        QTest::newRow("bxc8=R") << "2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1" << "bxc8=R" << "b7c8r";
        QTest::newRow("O-O-O") << "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1" << "O-O-O" << "e1c1";
        QTest::newRow("O-O") << "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1" << "O-O" << "e1g1";
        QTest::newRow("black O-O") << "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1" << "O-O+" << "e8g8";
        QTest::newRow("black O-O-O") << "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1" << "O-O-O" << "e8c8";
        // Tokens of the wrong length, or naming no square, are rejected by ReadSanMove itself and
        // give "no move".
        QTest::newRow("no square") << start << "e9" << "no move";
        QTest::newRow("too long") << start << "e2e4e5" << "no move";
        QTest::newRow("too short") << start << "N" << "no move";
        // The null move parses but matches no generated move, so it gives "none" rather than "no
        // move".
        QTest::newRow("null move") << start << "--" << "none";
    }

    void tokensInPositions() {
        QFETCH(QString, fen);
        QFETCH(QString, token);
        QFETCH(QString, move);
        QCOMPARE(QString::fromStdString(Resolve(fen.toStdString(), token.toStdString())), move);
    }
};

QTEST_MAIN(PgnReaderTest)
#include "test_pgnreader.moc"

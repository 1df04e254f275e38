/*
 * Tests move making, move generation and draw detection. Random playouts from fixed starting
 * positions check after every ply that the incrementally kept keys, material counts, king
 * bitboards and castling rights match a full recomputation. They also check that the capture and
 * evasion generators agree with the full generator. The focused tests play moves through Play,
 * which builds a move code from coordinate text by looking up the pieces on the board, then
 * inspect Position and Gen fields. The draw tests trace MakeMove's return codes and CheckDraw over
 * the key history, both on the board and through CopyPosition.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bitboard.h"
#include "engine_fixture.h"
#include "globals.h"
#include "hash.h"
#include "makemove.h"
#include "movegen.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Each game runs at most 200 plies, so this allows up to 100,000 made moves under AddressSanitizer
// and 400,000 otherwise.
constexpr int PLAYOUT_GAMES = 500;
#else
constexpr int PLAYOUT_GAMES = 2000;
#endif

// Scans piece types 1..6 of the side to move at the from square and of the opponent at the to
// square; a square holds at most one piece, so one match is expected. Castling needs no flag here:
// it is just the king's two-square move.
Move Code(const EngineBoard& b, const char* text) {
    CoordinateMove squares;
    ParseCoordinateText(text, &squares);
    const int from = squares.from;
    const int to = squares.to;
    int piece = 0;
    for (int t = 1; t <= 6; ++t)
        if (b.Pos.Pieces[b.Pos.SideToMove][t] & SetMask[from]) piece = t;
    int captured = 0;
    for (int t = 1; t <= 6; ++t)
        if (b.Pos.Pieces[b.Pos.SideToMove ^ 1][t] & SetMask[to]) captured = t;
    // An en-passant capture lands on an empty square, so the captured pawn is inferred. Example:
    // e5f6 with EpSquare on f6 gives from 36, to 45, (36 ^ 45) & 7 = 1, so the files differ and
    // PAWN is recorded.
    if (piece == PAWN && !captured && to == b.Pos.EpSquare && ((from ^ to) & 7)) captured = PAWN;
    return MakeMoveCode(from, to, piece, captured, squares.promotion);
}

// Plays a move given as "e2e4" (or "e7e8q") on the board itself.
int Play(EngineBoard& b, const char* text) { return MakeMove(&b, Code(b, text), &b.Pos); }

// Material is recomputed on a copy so p stays untouched. Every check streams where, so a failure
// names the start position, game and ply.
void ExpectConsistent(const Position& p, const std::string& where) {
    EXPECT_EQ(p.Key, ComputeHashKey(&p)) << where;
    EXPECT_EQ(p.PawnKey, ComputePawnHashKey(&p)) << where;
    Position q = p;
    ComputeMaterial(&q);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(p.PieceMaterial[c], q.PieceMaterial[c]) << where;
        EXPECT_EQ(p.PawnMaterial[c], q.PawnMaterial[c]) << where;
        EXPECT_EQ(p.MajorCount[c], q.MajorCount[c]) << where;
        EXPECT_EQ(p.MinorCount[c], q.MinorCount[c]) << where;
        EXPECT_EQ(p.Pieces[c][KING], SetMask[p.KingSquare[c]]) << where;
        EXPECT_EQ(p.Pieces[c][0], 0u) << where;
        // A held right always has its king and rook at home.
        const int base = c == WHITE ? 0 : 56;
        if (p.CastleShort[c]) {
            EXPECT_EQ(p.KingSquare[c], base + 4) << where;
            EXPECT_TRUE(p.Pieces[c][ROOK] & SetMask[base + 7]) << where;
        }
        if (p.CastleLong[c]) {
            EXPECT_EQ(p.KingSquare[c], base + 4) << where;
            EXPECT_TRUE(p.Pieces[c][ROOK] & SetMask[base]) << where;
        }
    }
    // Accumulates every bitboard of both colours; any overlap with what came before means two
    // pieces share a square.
    Bitboard seen = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = 1; t <= 6; ++t) {
            EXPECT_EQ(seen & p.Pieces[c][t], 0u) << where;
            seen |= p.Pieces[c][t];
        }
    // The mask covers squares 0..7 and 56..63, the first and last ranks, where no pawn may stand.
    EXPECT_EQ((p.Pieces[WHITE][PAWN] | p.Pieces[BLACK][PAWN]) & 0xFF000000000000FFULL, 0u) << where;
}

// Sorted so two lists compare equal whatever order the generators emit moves in.
std::vector<Move> LegalOf(const EngineBoard& b) {
    std::vector<Move> legal = LegalListedMoves(b);
    std::sort(legal.begin(), legal.end());
    return legal;
}

std::vector<Move> Sorted(const EngineBoard& b) {
    // Last is the index of the final move, hence Last + 1 entries.
    std::vector<Move> v(b.List.Moves, b.List.Moves + b.List.Last + 1);
    std::sort(v.begin(), v.end());
    return v;
}

using Playouts = EngineTest;
using Making = EngineTest;
using DrawRules = EngineTest;

TEST_F(Playouts, RandomGamesKeepEveryInvariant) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
        "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
    };
    // A fixed seed replays the same games, so a failure's where text points to a reproducible ply.
    std::mt19937 rng(20240607);
    EngineBoard b;
    int promotions = 0, enPassants = 0, castles = 0, cornerCaptures = 0, evasionChecks = 0;
    for (int game = 0; game < PLAYOUT_GAMES; ++game) {
        SetupTestPosition(&b, starts[game % std::size(starts)]);
        for (int ply = 0; ply < 200; ++ply) {
            const std::string where = std::string(starts[game % std::size(starts)]) + " game " +
                                      std::to_string(game) + " ply " + std::to_string(ply);
            ExpectConsistent(b.Pos, where);
            // Stops at the first broken invariant instead of repeating it for every later ply.
            if (::testing::Test::HasFailure()) return;

            ASSERT_GE(GenerateMoves(&b), 1) << where;
            const std::vector<Move> pseudo = Sorted(b);
            const std::vector<Move> legal = LegalOf(b);
            // No legal move means mate or stalemate, which ends the game.
            if (legal.empty()) break;

            std::vector<Move> captures;
            // The expected capture set is every non-promoting capture plus every queen promotion,
            // capturing or not; under-promotions are left out.
            for (Move m : pseudo)
                if ((MoveCaptured(m) && !MovePromotion(m)) || MovePromotion(m) == QUEEN) captures.push_back(m);
            // The capture generator runs with QuiesceMargin at zero, and the test expects it then
            // to emit exactly this set.
            QuiesceMargin = 0;
            ASSERT_GE(GenerateCaptures(&b), -2) << where;
            EXPECT_EQ(Sorted(b), captures) << where;

            // In check, the evasion generator must yield the same legal moves as the full
            // generator.
            if (InCheck(&b, &b.Pos, 1)) {
                ASSERT_GE(GenerateEvasions(&b), 1) << where;
                EXPECT_EQ(LegalOf(b), legal) << where;
                ++evasionChecks;
            }

            // Captures and promotions are chosen more often than chance.
            std::vector<Move> lively;
            for (Move m : legal)
                if (MoveCaptured(m) || MovePromotion(m)) lively.push_back(m);
            // When a capture or promotion exists, half the draws pick only from those, which
            // pushes games toward promotions and corner captures.
            const std::vector<Move>& pool = (!lively.empty() && rng() % 2) ? lively : legal;
            const Move m = pool[rng() % pool.size()];

            const int from = MoveFrom(m), to = MoveTo(m);
            if (MovePromotion(m)) ++promotions;
            // EpSquare is read before the move is made; a capture onto it is the en-passant case.
            if (MovePiece(m) == PAWN && to == b.Pos.EpSquare && MoveCaptured(m)) ++enPassants;
            // Castling shows up as a king moving two files.
            if (MovePiece(m) == KING && (from - to == 2 || to - from == 2)) ++castles;
            // A rook taken on its home corner must clear the matching castling right, which
            // ExpectConsistent then checks at the next ply.
            if (MoveCaptured(m) == ROOK && (to == A1 || to == H1 || to == A8 || to == H8)) ++cornerCaptures;

            const i64 nodes = NodeCount;
            const int result = MakeMove(&b, m, &b.Pos);
            // 1, 3, 4 and 5 are the codes these tests see from legal moves; -1 only comes from
            // taking a king.
            ASSERT_TRUE(result == 1 || result == 3 || result == 4 || result == 5) << where;
            EXPECT_EQ(NodeCount, nodes + 1);
            EXPECT_EQ(b.Pos.LastMove, m);
            // Code 4 marks a fifty-move draw, so the game ends there.
            if (result == 4) break;
        }
    }
    // These counts show the random games really reached each special case the invariants should
    // cover.
    EXPECT_GT(promotions, 0);
    EXPECT_GT(enPassants, 0);
    EXPECT_GT(castles, 0);
    EXPECT_GT(cornerCaptures, 0);
    EXPECT_GT(evasionChecks, 0);
}

TEST_F(Making, DoubleStepSetsTheEnPassantSquare) {
    EngineBoard b;
    SetupStartPosition(&b);
    EXPECT_EQ(Play(b, "e2e4"), 1);
    EXPECT_EQ(b.Pos.EpSquare, E3);
    EXPECT_EQ(b.Pos.FiftyMoveCounter, 0);
    // KeyHistory is indexed by FiftyMoveCounter: the pawn move resets it to 0 and the new key
    // lands in slot 0.
    EXPECT_EQ(b.Pos.KeyHistory[0], b.Pos.Key);
    EXPECT_EQ(b.Gen.From, E2);
    EXPECT_EQ(b.Gen.To, E4);
    EXPECT_EQ(b.Gen.SavedEp, -1);
    ExpectConsistent(b.Pos, "e2e4");
    EXPECT_EQ(Play(b, "d7d5"), 1);
    EXPECT_EQ(b.Pos.EpSquare, D6);
    EXPECT_EQ(Play(b, "e4e5"), 1);
    EXPECT_EQ(b.Pos.EpSquare, -1);
    EXPECT_EQ(Play(b, "f7f5"), 1);
    EXPECT_EQ(Play(b, "e5f6"), 1);
    EXPECT_EQ(b.Gen.CapturedPiece, PAWN);
    // SavedEp holds the en-passant square from before the move (-1 after e2e4, F6 here).
    EXPECT_EQ(b.Gen.SavedEp, F6);
    EXPECT_EQ(b.Pos.Pieces[BLACK][PAWN] & SetMask[F5], 0u);
    // Eight pawns less the one removed from f5 leave 700, so a pawn counts 100 here.
    EXPECT_EQ(b.Pos.PawnMaterial[BLACK], 700);
    ExpectConsistent(b.Pos, "e5xf6");
}

TEST_F(Making, CastlingRightsAndRookMoves) {
    EngineBoard b;
    SetupTestPosition(&b, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3");
    EXPECT_EQ(Play(b, "e1g1"), 1);
    EXPECT_EQ(b.Pos.Pieces[WHITE][ROOK], SetMask[A1] | SetMask[F1]);
    EXPECT_EQ(b.Pos.KingSquare[WHITE], G1);
    EXPECT_TRUE(b.Pos.HasCastled[WHITE]);
    EXPECT_FALSE(b.Pos.CastleShort[WHITE] || b.Pos.CastleLong[WHITE]);
    // Castling does not reset the counter: it goes from 3 to 4.
    EXPECT_EQ(b.Pos.FiftyMoveCounter, 4);
    ExpectConsistent(b.Pos, "e1g1");
    EXPECT_EQ(Play(b, "e8c8"), 1);
    EXPECT_EQ(b.Pos.Pieces[BLACK][ROOK], SetMask[D8] | SetMask[H8]);
    EXPECT_TRUE(b.Pos.HasCastled[BLACK]);
    ExpectConsistent(b.Pos, "e8c8");

    // A king move takes both rights; a later one takes none.
    SetupTestPosition(&b, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    const u64 before = b.Pos.Key;
    EXPECT_EQ(Play(b, "e1d1"), 1);
    // The expected key shows that CastleKeys[0] and [2] are white's two rights; both leave the key
    // with the first king move.
    EXPECT_EQ(b.Pos.Key, before ^ PieceKeys[KING][WHITE][E1] ^ PieceKeys[KING][WHITE][D1] ^ SideKey ^
                             CastleKeys[0] ^ CastleKeys[2]);
    Play(b, "a8b8");
    EXPECT_FALSE(b.Pos.CastleLong[BLACK]);
    EXPECT_TRUE(b.Pos.CastleShort[BLACK]);
    const u64 mid = b.Pos.Key;
    Play(b, "d1e1");
    // With no rights left, the second king move changes only the king squares and the side key.
    EXPECT_EQ(b.Pos.Key, mid ^ PieceKeys[KING][WHITE][D1] ^ PieceKeys[KING][WHITE][E1] ^ SideKey);
    EXPECT_EQ(Play(b, "h8g8"), 1);
    EXPECT_FALSE(b.Pos.CastleShort[BLACK]);
    ExpectConsistent(b.Pos, "h8g8");
}

TEST_F(Making, CapturedCornerRookEndsTheRight) {
    // The bishop takes the h8 rook and another rook retakes on h8: black's
    // king-side right is gone, so that rook cannot castle.
    EngineBoard b;
    SetupTestPosition(&b, "r3k2r/7r/8/8/8/8/1B6/4K3 w kq -");
    // Taking the h8 rook clears black's short right while the king and the a8 rook keep the long
    // one.
    EXPECT_EQ(Play(b, "b2h8"), 1);
    EXPECT_FALSE(b.Pos.CastleShort[BLACK]);
    EXPECT_TRUE(b.Pos.CastleLong[BLACK]);
    ExpectConsistent(b.Pos, "Bxh8");
    Play(b, "h7h8");
    Play(b, "e1d1");
    ExpectConsistent(b.Pos, "Rxh8");
    GenerateMoves(&b);
    // A rook back on h8 does not restore the right, so no e8g8 king move is generated.
    for (int i = 0; i <= b.List.Last; ++i) EXPECT_NE(b.List.Moves[i], MakeMoveCode(E8, G8, KING));

    // The same for white's queen-side rook taken on a1 by a promotion.
    SetupTestPosition(&b, "4k3/8/8/8/8/8/1p6/R3K2R b KQ -");
    EXPECT_EQ(Play(b, "b2a1q"), 1);
    EXPECT_FALSE(b.Pos.CastleLong[WHITE]);
    EXPECT_TRUE(b.Pos.CastleShort[WHITE]);
    ExpectConsistent(b.Pos, "bxa1=Q");
}

TEST_F(Making, PromotionsMoveMaterial) {
    EngineBoard b;
    struct Case {
        const char* move;
        int piece, major, minor;
    };
    // MajorCount grows by 2 for a queen and 1 for a rook, MinorCount by 1 for a bishop or knight;
    // b7a8n also takes the a8 rook, which changes only black's counts.
    const Case cases[] = {{"b7b8q", QUEEN, 2, 0}, {"b7b8r", ROOK, 1, 0}, {"b7b8b", BISHOP, 0, 1},
                          {"b7a8n", KNIGHT, 0, 1}};
    for (const auto& c : cases) {
        SetupTestPosition(&b, "r3k3/1P6/8/8/8/8/8/4K3 w - - 7");
        const Position before = b.Pos;
        EXPECT_EQ(Play(b, c.move), 1) << c.move;
        EXPECT_EQ(b.Gen.Piece, c.piece) << c.move;
        EXPECT_EQ(b.Pos.MajorCount[WHITE], before.MajorCount[WHITE] + c.major) << c.move;
        EXPECT_EQ(b.Pos.MinorCount[WHITE], before.MinorCount[WHITE] + c.minor) << c.move;
        EXPECT_EQ(b.Pos.PieceMaterial[WHITE], before.PieceMaterial[WHITE] + PieceValue[c.piece]) << c.move;
        EXPECT_EQ(b.Pos.PawnMaterial[WHITE], before.PawnMaterial[WHITE] - PieceValue[PAWN]) << c.move;
        EXPECT_EQ(b.Pos.FiftyMoveCounter, 0) << c.move;
        ExpectConsistent(b.Pos, c.move);
    }
}

TEST_F(Making, OddPositionDataStaysInBounds) {
    EngineBoard b;
    // An en-passant square holding a piece: the pawn takes that piece.
    SetupTestPosition(&b, "4k3/8/3n4/3pP3/8/8/8/4K3 w - d6");
    // The square named as en-passant target holds a knight, so the capture removes that knight and
    // the d5 pawn stays.
    EXPECT_EQ(Play(b, "e5d6"), 1);
    EXPECT_EQ(b.Pos.Pieces[BLACK][KNIGHT], 0u);
    EXPECT_EQ(b.Pos.Pieces[BLACK][PAWN], SetMask[D5]);
    ExpectConsistent(b.Pos, "exd6 on an occupied square");

    // En-passant squares and counters that no loader should produce.
    for (int ep : {70, -9, 64}) {
        SetupTestPosition(&b, "4k3/8/8/8/8/8/4P3/4K1N1 w - -");
        b.Pos.EpSquare = ep;
        b.Pos.Key = ComputeHashKey(&b.Pos);
        GenerateMoves(&b);
        // Out-of-range en-passant values yield no target, a normal move resets EpSquare to -1, and
        // a null-move round trip gives the raw value back unchanged.
        EXPECT_EQ(b.Gen.EpTarget, 0u);
        EXPECT_EQ(Play(b, "g1f3"), 1);
        EXPECT_EQ(b.Pos.EpSquare, -1);
        ExpectConsistent(b.Pos, "odd ep square");
        b.Pos.EpSquare = ep;
        MakeNullMove(&b, &b.Pos);
        UnmakeNullMove(&b, &b.Pos);
        EXPECT_EQ(b.Pos.EpSquare, ep);
    }
    SetupTestPosition(&b, "4k3/8/8/8/8/8/8/4K1N1 w - -");
    b.Pos.FiftyMoveCounter = -7;
    EXPECT_EQ(Play(b, "g1f3"), 1);
    // A negative counter comes out as 1 after a reversible move, as if counting from zero.
    EXPECT_EQ(b.Pos.FiftyMoveCounter, 1);
    b.Pos.FiftyMoveCounter = 150;
    // A counter beyond 100 still reports the fifty-move draw, and the next move returns 4.
    EXPECT_EQ(CheckDraw(&b.Pos, 1), 4);
    EXPECT_EQ(Play(b, "e8d8"), 4);

    // Taking a king answers -1.
    SetupTestPosition(&b, "4k3/4Q3/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(MakeMove(&b, MakeMoveCode(E7, E8, QUEEN, KING), &b.Pos), -1);
}

// Also through the search's copies, which carry the history only up to the
// fifty-move counter: into a record whose other entries all hold the current
// key (a repetition, were they read).
TEST_F(DrawRules, RepetitionCodes) {
    // With throughCopies each move is made on a fresh board whose history is prefilled with the
    // current key, so a wrong read past the counter would show up as a repetition.
    for (const bool throughCopies : {false, true}) {
        SCOPED_TRACE(throughCopies ? "through copies" : "on the board");
        EngineBoard b;
        SetupStartPosition(&b);
        const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
        std::vector<int> results;
        for (int round = 0; round < 2; ++round)
            for (const char* m : moves) {
                if (!throughCopies) {
                    results.push_back(Play(b, m));
                    continue;
                }
                EngineBoard copy;
                std::fill(std::begin(copy.Pos.KeyHistory), std::end(copy.Pos.KeyHistory), b.Pos.Key);
                CopyPosition(&copy.Pos, &b.Pos);
                results.push_back(Play(copy, m));
                b.Pos = copy.Pos;
            }
        // The fourth move returns to the start position once seen (5), moves five to seven repeat
        // positions seen once (5), and the eighth reaches the start a third time (3).
        EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 5, 5, 5, 5, 3}));
        EXPECT_EQ(b.Pos.FiftyMoveCounter, 8);
        EXPECT_EQ(CheckDraw(&b.Pos, 1), 3);
        // A pawn move starts a new history.
        EXPECT_EQ(Play(b, "e2e4"), 1);
        // e2e4 resets the counter to 0, leaving no earlier entry to match.
        EXPECT_EQ(CheckDraw(&b.Pos, 5), 0);
    }
}

TEST_F(DrawRules, FiftyMoves) {
    EngineBoard b;
    SetupTestPosition(&b, "4k3/8/8/8/8/8/8/4K1N1 w - - 98");
    // 98 becomes 99, which is not yet a draw; the next reversible move reaches 100 and returns 4.
    EXPECT_EQ(Play(b, "g1f3"), 1);
    EXPECT_EQ(b.Pos.FiftyMoveCounter, 99);
    EXPECT_EQ(CheckDraw(&b.Pos, 1), 0);
    EXPECT_EQ(Play(b, "e8d8"), 4);
    EXPECT_EQ(b.Pos.FiftyMoveCounter, 100);
    EXPECT_EQ(CheckDraw(&b.Pos, 1), 4);

    // Castling is reversible for the counter; a capture resets it.
    SetupTestPosition(&b, "4k3/8/8/8/8/8/8/4K2R w K - 98");
    // The castling king move does not reset the counter, so the reply at 100 draws; capturing the
    // d1 rook resets it to 0.
    EXPECT_EQ(Play(b, "e1g1"), 1);
    EXPECT_EQ(Play(b, "e8e7"), 4);
    SetupTestPosition(&b, "4k3/8/8/8/8/8/8/3rK3 w - - 99");
    EXPECT_EQ(Play(b, "e1d1"), 1);
    EXPECT_EQ(b.Pos.FiftyMoveCounter, 0);
}

TEST_F(DrawRules, CheckDrawCountsEarlierOccurrences) {
    EngineBoard b;
    SetupTestPosition(&b, "4k3/8/8/8/8/8/8/4K1N1 w - - 99");
    b.Pos.KeyHistory[0] = 0;  // the set-up keeps its own key there
    // The current position sits at slot 99, the counter value. With one earlier occurrence,
    // arguments 1 and 2 give 0 and argument 3 gives 3; with two earlier occurrences argument 1
    // already gives 3.
    b.Pos.KeyHistory[99] = b.Pos.Key;
    EXPECT_EQ(CheckDraw(&b.Pos, 1), 0);
    b.Pos.KeyHistory[40] = b.Pos.Key;  // one earlier occurrence
    EXPECT_EQ(CheckDraw(&b.Pos, 1), 0);
    EXPECT_EQ(CheckDraw(&b.Pos, 2), 0);
    EXPECT_EQ(CheckDraw(&b.Pos, 3), 3);
    b.Pos.KeyHistory[12] = b.Pos.Key;  // two earlier occurrences
    EXPECT_EQ(CheckDraw(&b.Pos, 1), 3);
    // A copy carries the history to its last entry.
    EngineBoard copy;
    std::fill(std::begin(copy.Pos.KeyHistory), std::end(copy.Pos.KeyHistory), 0);
    CopyPosition(&copy.Pos, &b.Pos);
    // The copy, zeroed first, still finds both earlier occurrences, so CopyPosition carried slots
    // 12 and 40; clearing slot 40 drops the answer to 0.
    EXPECT_EQ(CheckDraw(&copy.Pos, 1), 3);
    copy.Pos.KeyHistory[40] = 0;
    EXPECT_EQ(CheckDraw(&copy.Pos, 1), 0);
    EXPECT_EQ(copy.Pos.KeyHistory[99], b.Pos.Key);
}

TEST_F(DrawRules, NullMoveRoundTrip) {
    EngineBoard b;
    SetupStartPosition(&b);
    Play(b, "e2e4");
    const Position before = b.Pos;
    MakeNullMove(&b, &b.Pos);
    // After e2e4 black is to move, so the null move hands the turn to white, clears en passant and
    // leaves the counter as it was.
    EXPECT_EQ(b.Pos.SideToMove, WHITE);
    EXPECT_EQ(b.Pos.EpSquare, -1);
    EXPECT_EQ(b.Pos.NullMoveMade, 1);
    EXPECT_EQ(b.Pos.Key, ComputeHashKey(&b.Pos));
    EXPECT_EQ(b.Pos.FiftyMoveCounter, before.FiftyMoveCounter);
    UnmakeNullMove(&b, &b.Pos);
    // Unmaking restores the key, the E3 target, the side to move and the flag.
    EXPECT_EQ(b.Pos.Key, before.Key);
    EXPECT_EQ(b.Pos.EpSquare, E3);
    EXPECT_EQ(b.Pos.SideToMove, BLACK);
    EXPECT_EQ(b.Pos.NullMoveMade, 0);
    // A real move clears the flag.
    MakeNullMove(&b, &b.Pos);
    Play(b, "g1f3");
    EXPECT_EQ(b.Pos.NullMoveMade, 0);
}

}  // namespace

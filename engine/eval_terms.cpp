/*
 * Holds the evaluation's constant square tables and the four colour-relative terms Evaluate
 * combines: king safety, pawn structure, pieces, and the terms for a side that has not castled.
 * The tables are built at compile time from diagrams written from white's side, mirrored for black
 * where both colours need one. EvaluatePawns marks weak and passed pawns in the context as it
 * scores, and EvaluatePieces reads those boards, so within one evaluation the pawns must be
 * scored, or restored from the pawn cache, first. EvaluateUncastled, called from EvaluatePieces,
 * reads the piece boards Evaluate puts in the context. Each term returns its sum clamped to
 * TERM_LIMIT.
 */
#include <cstdlib>

#include "bitboard.h"
#include "eval.h"
#include "eval_helpers.h"
#include "globals.h"

namespace {

// Tables are written as seen from white, rank 8 on the first line.
constexpr SquareTable Diagram(const std::array<i8, 64>& rows) {
    // Line r of the diagram is rank 8 − r, so its first entry (a8) lands at index 56 and its last
    // (h1) at index 7.
    SquareTable t{};
    for (int row = 0; row < 8; ++row)
        for (int file = 0; file < 8; ++file) t[(7 - row) * 8 + file] = rows[row * 8 + file];
    return t;
}

constexpr SquareTable MirrorRanks(const SquareTable& t) {
    SquareTable m{};
    // XOR with 56 flips the rank and keeps the file: e2 (12) reads e7 (52).
    for (int sq = 0; sq < 64; ++sq) m[sq] = t[sq ^ 56];
    return m;
}

constexpr SquareTable MirrorFiles(const SquareTable& t) {
    SquareTable m{};
    // XOR with 7 flips the file and keeps the rank: a1 (0) reads h1 (7).
    for (int sq = 0; sq < 64; ++sq) m[sq] = t[sq ^ 7];
    return m;
}

// Black's table is white's flipped by rank, so a black pawn on e7 scores what a white pawn on e2
// does.
constexpr std::array<SquareTable, 2> BothColours(const SquareTable& white) { return {white, MirrorRanks(white)}; }

constexpr SquareTable WhitePawn = Diagram({
    0, 0, 0, 0,  0,  0, 0, 0,
    0, 0, 0, -1, -1, 0, 0, 0,
    0, 0, 4, 4,  4,  0, 0, 0,
    0, 0, 5, 8,  8,  0, 0, 0,
    0, 0, 0, 7,  7,  0, 0, 0,
    0, 0, 0, 0,  0,  0, 0, 0,
    0, 0, 0, 0,  0,  0, 0, 0,
    0, 0, 0, 0,  0,  0, 0, 0,
});

constexpr SquareTable WhiteKnight = Diagram({
    -25, -25, -8, -8, -8, -8, -25, -25,
    -25, -25, 4,  4,  4,  4,  -25, -25,
    -8,  2,   6,  6,  6,  6,  2,   -8,
    -8,  2,   6,  6,  6,  6,  2,   -8,
    -8,  2,   4,  4,  4,  4,  2,   -8,
    -8,  2,   2,  2,  2,  2,  2,   -8,
    -15, -15, 0,  0,  0,  0,  -15, -15,
    -15, -15, -8, -8, -8, -8, -15, -15,
});

constexpr SquareTable WhiteBishop = Diagram({
    -25, -15, 0,  0,  0,  0,  -15, -25,
    -15, 2,   4,  4,  4,  4,  2,   -15,
    -4,  2,   6,  6,  6,  6,  2,   -4,
    -4,  2,   6,  6,  6,  6,  2,   -4,
    -4,  2,   4,  4,  4,  4,  2,   -4,
    -4,  2,   2,  2,  2,  2,  2,   -4,
    -15, 2,   0,  0,  0,  0,  2,   -15,
    -25, -15, -8, -4, -4, -8, -15, -25,
});

constexpr SquareTable WhiteQueen = Diagram({
    0,   0,  0,  0,  0,  0,  0,  0,
    -10, 0,  4,  5,  5,  4,  0,  -10,
    0,   2,  5,  10, 10, 5,  2,  0,
    0,   2,  10, 12, 12, 10, 2,  0,
    -5,  2,  10, 12, 12, 10, 2,  -5,
    -10, -5, 5,  10, 10, 5,  -5, -10,
    -10, 2,  8,  8,  8,  8,  2,  -10,
    -10, -8, 0,  0,  0,  0,  -8, -10,
});

constexpr SquareTable WhiteKingDanger = Diagram({
    2, 0, 0, 0, 0, 0, 0, 2,
    1, 1, 1, 1, 1, 1, 1, 2,
    4, 3, 3, 3, 3, 3, 3, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
});

constexpr SquareTable BlackKingDanger = Diagram({
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4,
    4, 3, 3, 3, 3, 3, 3, 4,
    2, 1, 1, 1, 1, 1, 1, 2,
    2, 0, 0, 0, 0, 0, 0, 2,
});

constexpr SquareTable QueensideKing = Diagram({
    -10, -5, -5, -5, -5, -30, -40, -60,
    0,   0,  0,  0,  0,  -20, -30, -50,
    0,   20, 20, 20, 0,  -10, -30, -50,
    0,   20, 20, 20, 0,  -10, -30, -50,
    0,   20, 20, 20, 0,  -10, -30, -50,
    0,   20, 20, 20, 0,  -10, -30, -50,
    0,   0,  0,  0,  0,  -20, -30, -50,
    -10, -5, -5, -5, -5, -30, -40, -60,
});

}  // namespace

const std::array<SquareTable, 2> PawnTable = BothColours(WhitePawn);
const std::array<SquareTable, 2> KnightTable = BothColours(WhiteKnight);
const std::array<SquareTable, 2> BishopTable = BothColours(WhiteBishop);
const std::array<SquareTable, 2> QueenTable = BothColours(WhiteQueen);

// One table serves both colours: every rank holds the same values, so no mirror is needed.
const SquareTable RookTable = Diagram({
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
    0, 0, 5, 6, 6, 5, 0, 0,
});

// The two danger tables are written out each rather than mirrored, and are indexed by the king's
// colour.
const std::array<SquareTable, 2> KingDangerTable = {WhiteKingDanger, BlackKingDanger};

// Its highest value, 20 on d4, e4, d5 and e5, is the CENTRE_TABLE_MAX the mop-up term subtracts
// from; the table is symmetric, so both colours share it.
const SquareTable CentreTable = Diagram({
    -10, -5, -5, -5, -5, -5, -5, -10,
    -5,  0,  0,  0,  0,  0,  0,  -5,
    -5,  0,  15, 15, 15, 15, 0,  -5,
    -5,  0,  15, 20, 20, 15, 0,  -5,
    -5,  0,  15, 20, 20, 15, 0,  -5,
    -5,  0,  15, 15, 15, 15, 0,  -5,
    -5,  0,  0,  0,  0,  0,  0,  -5,
    -10, -5, -5, -5, -5, -5, -5, -10,
});

const SquareTable QueensideKingTable = QueensideKing;
// Mirrored by file, so a king on the g-file scores what it would on the b-file under the queenside
// table.
const SquareTable KingsideKingTable = MirrorFiles(QueensideKing);

namespace {

// Ray 1 for white and ray 3 for black; the pawn and king terms use it as the squares ahead on the
// same file.
Bitboard ForwardRay(int colour, int sq) { return RookRays[sq][colour == WHITE ? 1 : 3]; }

Bitboard PiecesOf(const Position* pos, int c) {
    return pos->Pieces[c][KNIGHT] | pos->Pieces[c][BISHOP] | pos->Pieces[c][ROOK] | pos->Pieces[c][QUEEN];
}

// Relative ranks outside 0..7 give 0 instead of reading past the table.
int PassedBonus(int rank) { return (rank >= 0 && rank < 8) ? EvalTables.PassedBonus[rank] : 0; }

// The last entry of a table counts everything beyond it.
template <typename T, std::size_t N>
constexpr int LastIndex(const T (&)[N]) { return static_cast<int>(N) - 1; }

// King safety: own pawns a king wants on the squares around it; each one
// missing is a danger point.
constexpr int KING_SHIELD_PAWNS = 3;

// Pawn structure. A passed pawn's bonus grows as pieces leave the board:
// (PASSED_PIECES_BASE - majors - minors) quarters of it, a quarter with
// every piece on, nine quarters with none.
constexpr int PASSED_PIECES_BASE = 9;
constexpr double PASSED_STEP = 0.25;
// Unscaled: a pawn or piece defended by a pawn; a pawn for each own pawn
// beside it on its rank.
constexpr int DEFENDED_BY_PAWN_BONUS = 2;
constexpr int PAWN_PHALANX_BONUS = 2;

// Pawns before the king (scaled): on f, g or h while it stands at home,
// next to it on its back rank.
constexpr int HOME_KING_SHELTER_BONUS = 8;
constexpr int BACK_RANK_SHELTER_BONUS = 15;
// Kings this many files apart stand on opposite wings: a pawn with the
// enemy king ahead of it gains PAWN_STORM_WEIGHT for each step it is nearer
// than PAWN_STORM_REACH (and loses as much for each step farther).
constexpr int OPPOSITE_WINGS_FILES = 4;
constexpr int PAWN_STORM_WEIGHT = 10;
constexpr int PAWN_STORM_REACH = 5;
// A passed pawn the bare enemy king cannot catch will queen.
constexpr int UNSTOPPABLE_PASSER_BONUS = 600;

// Knights (scaled): defended by a pawn, and attacking a weak pawn.
constexpr int DEFENDED_KNIGHT_BONUS = 4;
constexpr int WEAK_PAWN_ATTACK_BONUS = 5;

// Compensation for the side that is not clearly ahead (at most
// COMPENSATION_MAX_LEAD): its pieces' share, less an eighth of the
// opponent's pawns (counted up to COMPENSATION_PAWN_CAP), more with heavy
// pieces and opposite-coloured bishops; beyond COMPENSATION_SOFT_CAP only a
// quarter counts.
constexpr i64 COMPENSATION_MAX_LEAD = 200;
constexpr i64 COMPENSATION_PAWN_CAP = 400;
constexpr i64 ROOK_PAIR_COMPENSATION = 20;
constexpr i64 QUEEN_COMPENSATION = 20;
constexpr i64 OPPOSITE_BISHOPS_COMPENSATION = 25;
constexpr i64 COMPENSATION_SOFT_CAP = 60;

// The pieces' share: a twentieth of their material up to 1000, beyond that
// a hundredth of it and 40 (the two meet at 1000).
i64 PieceCompensation(i64 pieces) { return pieces > 1000 ? pieces / 100 + 40 : pieces / 20; }

}  // namespace

int EvaluateKingSafety(EvalContext*, const Position* pos, u8 c) {
    const int o = 1 - c;
    const int k = pos->KingSquare[c];
    const Bitboard zone = KingZone[k];
    const Bitboard kfile = FileMask[FileOf[k]];
    const Bitboard own = pos->Pieces[c][PAWN];
    const Bitboard their = pos->Pieces[o][PAWN];
    const bool queenAgainst = pos->Pieces[o][QUEEN] != 0;
    i64 score = 0;

    // Only castling done below the root scores; the bonus doubles to 40 while the opponent has a
    // queen, before the king-safety weight.
    if (RootHasCastled[c] == 0 && pos->HasCastled[c]) {
        if (queenAgainst)
            score += ScaleTerm(2 * EvalWeights.CastledBonus, WeightKingSafety);
        else
            score += ScaleTerm(EvalWeights.CastledBonus, WeightKingSafety);
    }

    // No danger is counted in the endgame: the king is drawn toward the wing that holds all the
    // pawns, or toward the centre when both wings or neither have pawns.
    if (pos->GamePhase == PHASE_ENDGAME) {
        const Bitboard all = own | their;
        const bool queenside = (all & QueensideFiles) != 0;
        const bool kingside = (all & KingsideFiles) != 0;
        if (queenside && kingside)
            score += CentreTable[k];
        else if (queenside)
            score += QueensideKingTable[k];
        else if (kingside)
            score += KingsideKingTable[k];
        else
            score += CentreTable[k];
        return ClampTerm(score);
    }

    // Without an enemy queen only the castling bonus counts.
    if (!queenAgainst) return ClampTerm(score);

    // Danger points, one or more for each weakness found below, later looked up in
    // KingAttackWeight.
    int d = 0;
    if ((ForwardRay(c, k) & own) == 0) d += 1;
    // The edge file of the king's wing: the h-file on the kingside, else the a-file; a missing own
    // pawn and a missing enemy pawn there add a point each.
    const Bitboard wing = (KingsideFiles & SetMask[k]) ? FileMask[8] : FileMask[1];
    if ((own & wing) == 0) d += 1;
    if ((their & wing) == 0) d += 1;
    d += KingDangerTable[c][k];
    // Own pawns among the king's neighbours, counted up to three; e.g. a single shield pawn adds
    // 2.
    const int shield = PopCount(own & KingAttacks[k]);
    if (shield < KING_SHIELD_PAWNS) d += KING_SHIELD_PAWNS - shield;
    if ((pos->Pieces[c][KNIGHT] & zone) == 0) d += 1;
    // Each enemy queen in the king zone adds 2 and each enemy knight there 1.
    d += 2 * PopCount(pos->Pieces[o][QUEEN] & zone) + PopCount(pos->Pieces[o][KNIGHT] & zone);
    // Enemy rooks on the king's file add one each, plus one for each side with no pawn on that
    // file.
    if (pos->Pieces[o][ROOK] & kfile) {
        d += PopCount(pos->Pieces[o][ROOK] & kfile);
        if ((their & kfile) == 0) d += 1;
        if ((own & kfile) == 0) d += 1;
    }
    Bitboard bishops = pos->Pieces[o][BISHOP];
    while (bishops) {
        const int sq = PopBit(bishops);
        // Empty-board bishop attacks, so a bishop counts even when its diagonal is blocked.
        if (BishopAttacksEmpty[sq] & KingAttacks[k]) d += 1;
    }
    // Capped at the table's last index, 30; e.g. 10 points subtract 100 at a weight of 100.
    constexpr int maxDanger = LastIndex(EvalTables.KingAttackWeight);
    score -= ScaleTerm(EvalTables.KingAttackWeight[d < maxDanger ? d : maxDanger], WeightKingSafety);
    return ClampTerm(score);
}

int EvaluatePawns(EvalContext* ctx, const Position* pos, u8 c) {
    const int o = 1 - c;
    const Bitboard own = pos->Pieces[c][PAWN];
    const Bitboard their = pos->Pieces[o][PAWN];
    // Cleared and left at 0 here; Evaluate stores it in the pawn cache with the score.
    ctx->PawnInfo[c] = 0;
    unsigned passedFiles = 0;  // bit f for a passed pawn on file f (1..8)
    int isolated = 0;
    i64 score = 0;

    // Pawns are removed from rest as they are visited, so it holds only the ones still to come;
    // the doubled-pawn test relies on this.
    Bitboard rest = own;
    while (rest) {
        const int sq = PopBit(rest);
        const int f = FileOf[sq];
        const int r = RelativeRank[c][sq];

        score += PawnTable[c][sq];

        // Passed when no enemy pawn lies in its PassedPawnMask; the context board gathers both
        // colours' passers.
        if ((PassedPawnMask[c][sq] & their) == 0) {
            ctx->PassedPawns |= SetMask[sq];
            passedFiles |= 1u << f;
            // Files are bits 1..8, so bits 0 and 9 stay clear at the edges; only a passer visited
            // after its neighbour sees it, so passers on d and e add the bonus once.
            if (passedFiles & ((1u << (f - 1)) | (1u << (f + 1)))) score += EvalWeights.ConnectedPassedBonus;
            // With 5 pieces left k = (9 − 5) × 0.25 = 1, so a passer on relative rank 5 adds 70 at
            // a passed weight of 100; the whole running score is truncated toward zero after each
            // passer.
            const double k = (PASSED_PIECES_BASE - pos->MajorCount[c] - pos->MinorCount[c]) * PASSED_STEP;
            score = static_cast<i64>(static_cast<double>(score) + PassedBonus(r) * k * WeightPassed * 0.01);
        }

        // Backward: no enemy pawn ahead on its file, on relative rank 2 or 3, no other own pawn in
        // the opponent-side mask from the square before it, and both own and enemy pawns in its
        // own passed mask.
        if ((ForwardRay(c, sq) & their) == 0 && (r == 2 || r == 3)) {
            const int front = c == WHITE ? sq + 8 : sq - 8;
            if ((PassedPawnMask[o][front] & own & ~SetMask[sq]) == 0 && (PassedPawnMask[c][sq] & own) &&
                (PassedPawnMask[c][sq] & their)) {
                ctx->WeakPawns |= SetMask[sq];
                score -= Positional(EvalWeights.BackwardPawnPenalty);
            }
        }

        // Isolated: no own pawn on either neighbouring file; one with no enemy pawn ahead on its
        // file counts 2, so a plain one and such a one give 3 and IsolatedPenalty 40.
        if (((FileMask[f - 1] | FileMask[f + 1]) & own) == 0) {
            ctx->WeakPawns |= SetMask[sq];
            isolated += 1;
            if ((ForwardRay(c, sq) & their) == 0) isolated += 1;
        }

        // Unscaled; two pawns side by side earn the phalanx bonus twice, once from each.
        if (own & PawnAttacks[c][sq]) score += DEFENDED_BY_PAWN_BONUS;
        // The file tests keep sq ± 1 on the same rank: an h2 pawn (15) never looks at a3 (16).
        if (f < 8 && Has(own, sq + 1)) score += PAWN_PHALANX_BONUS;
        if (f > 1 && Has(own, sq - 1)) score += PAWN_PHALANX_BONUS;

        // One penalty for each pawn with another still unvisited on its file, so three on a file
        // pay twice, at that file's DoubledPenalty.
        if (rest & FileMask[f]) score -= Positional(EvalTables.DoubledPenalty[f]);
    }

    constexpr int maxIsolated = LastIndex(EvalTables.IsolatedPenalty);
    const int penalty = EvalTables.IsolatedPenalty[isolated < maxIsolated ? isolated : maxIsolated];
    // Capped at 8 points; when the opponent has no pieces the table value is added instead of
    // subtracted.
    if (PiecesOf(pos, o))
        score -= penalty;
    else
        score += penalty;
    return ClampTerm(score);
}

int EvaluatePieces(EvalContext* ctx, const Position* pos, u8 c) {
    const int o = 1 - c;
    const int k = pos->KingSquare[c];
    const int ko = pos->KingSquare[o];
    const Bitboard own = pos->Pieces[c][PAWN];
    const Bitboard their = pos->Pieces[o][PAWN];
    const Bitboard whitePawns = pos->Pieces[WHITE][PAWN];
    const Bitboard blackPawns = pos->Pieces[BLACK][PAWN];
    const bool endgame = pos->GamePhase == PHASE_ENDGAME;
    i64 score = 0;

    // Uncastled terms only while this side has not castled.
    if (pos->HasCastled[c] == 0) score += EvaluateUncastled(ctx, pos, c);

    // Pawns: shelter and storms in the opening and middle game, races in
    // the endgame.
    const bool far = std::abs(FileOf[k] - FileOf[ko]) >= OPPOSITE_WINGS_FILES;
    // far holds when the kings are four or more files apart and enables the pawn-storm term below.
    Bitboard b = own;
    while (b) {
        const int sq = PopBit(b);
        if (!endgame) {
            const int home = c == WHITE ? E1 : E8;
            const bool backRank = c == WHITE ? k < 8 : k >= 56;
            // With the king on e1 (e8), each own pawn on f, g or h of the second (seventh) rank
            // adds 8; otherwise a back-rank king gets 15 for each own pawn next to it.
            if (k == home) {
                const bool wing = c == WHITE ? (sq == F2 || sq == G2 || sq == H2) : (sq == F7 || sq == G7 || sq == H7);
                if (wing) score += Positional(HOME_KING_SHELTER_BONUS);
            } else if (backRank && Has(KingAttacks[sq], k)) {
                score += Positional(BACK_RANK_SHELTER_BONUS);
            }
            // Unscaled storm: with the enemy king in this pawn's passed mask, 10 × (5 − distance),
            // e.g. +20 at distance 3 and −20 at distance 7.
            if (far && Has(PassedPawnMask[c][sq], ko))
                score += PAWN_STORM_WEIGHT * (PAWN_STORM_REACH - Distance(sq, ko));
        } else {
            // Against no pieces, a passer whose square for the side to move does not hold the
            // enemy king gains 600.
            if (pos->PieceMaterial[o] == 0 && Has(ctx->PassedPawns, sq) &&
                !Has(PawnSquare[c][sq][pos->SideToMove], ko))
                score += UNSTOPPABLE_PASSER_BONUS;
            // King and a single pawn against the bare king.
            if (pos->PieceMaterial[c] == 0 && pos->PieceMaterial[o] == 0 &&
                pos->PawnMaterial[c] == DEFAULT_PAWN_VALUE && pos->PawnMaterial[o] == 0 &&
                Distance(k, sq) < Distance(ko, sq)) {
                // With the own king nearer the pawn than the enemy king, QueenValue − BishopValue
                // is added when the king is more than a rank ahead of the pawn, and again when it
                // stands on its sixth rank; both can apply.
                const i64 gain = static_cast<i64>(QueenValue) - BishopValue;
                if (RelativeRank[c][k] > RelativeRank[c][sq] + 1) score += gain;
                if (Has(SixthRank[c], k)) score += gain;
            }
        }
    }

    b = pos->Pieces[c][KNIGHT];
    while (b) {
        const int sq = PopBit(b);
        score += Positional(KnightTable[c][sq]);
        // A pawn-defended knight gets 4; with no enemy pawn on the neighbouring files of its
        // passed mask it is also an outpost, worth 30 on the four centre squares or 15 elsewhere
        // in WideCentre, before weighting.
        if (own & PawnAttacks[c][sq]) {
            score += Positional(DEFENDED_KNIGHT_BONUS);
            if ((their & PassedPawnMask[c][sq] & ~FileMask[FileOf[sq]]) == 0) {
                if (Has(CentreSquares, sq))
                    score += Positional(2 * EvalWeights.KnightOutpostBonus);
                else if (Has(WideCentre, sq))
                    score += Positional(EvalWeights.KnightOutpostBonus);
            }
        }
        // One bonus however many weak enemy pawns it attacks.
        if (KnightAttacks[sq] & their & ctx->WeakPawns) score += Positional(WEAK_PAWN_ATTACK_BONUS);
    }

    if (PopCount(pos->Pieces[c][BISHOP]) >= 2) score += EvalWeights.BishopPairBonus;
    b = pos->Pieces[c][BISHOP];
    const i64 blocked = Positional(EvalWeights.BlockedCentrePawnPenalty);
    const i64 hemmed = Positional(EvalWeights.HemmedBishopPenalty);
    while (b) {
        const int sq = PopBit(b);
        score += Positional(BishopTable[c][sq]);
        // Own bishop in front of its own centre pawn, or in front of the
        // opponent's.
        const bool whiteBlocked = (sq == D3 && Has(whitePawns, D2)) || (sq == E3 && Has(whitePawns, E2));
        const bool blackBlocked = (sq == D6 && Has(blackPawns, D7)) || (sq == E6 && Has(blackPawns, E7));
        // For white, a bishop on d3 or e3 blocking its own home pawn costs the penalty and one on
        // d6 or e6 blocking black's earns it; black's the other way round.
        if (c == WHITE) {
            if (whiteBlocked) score -= blocked;
            if (blackBlocked) score += blocked;
        } else {
            if (blackBlocked) score -= blocked;
            if (whiteBlocked) score += blocked;
        }
        if (own & PawnAttacks[c][sq]) score += DEFENDED_BY_PAWN_BONUS;
        if (c == WHITE) {
            // A bishop at home hemmed in by both pawns beside it, e.g. c1 with b2 and d2, costs 15
            // before weighting.
            if ((sq == C1 && Has(own, B2) && Has(own, D2)) || (sq == F1 && Has(own, E2) && Has(own, G2)))
                score -= hemmed;
        } else {
            if ((sq == C8 && Has(own, B7) && Has(own, D7)) || (sq == F8 && Has(own, E7) && Has(own, G7)))
                score -= hemmed;
        }
    }

    b = pos->Pieces[c][ROOK];
    while (b) {
        const int sq = PopBit(b);
        score += Positional(RookTable[sq]);
        const Bitboard file = FileMask[FileOf[sq]];
        // No own pawn on the file adds 5 and, with no enemy pawn either, 10 more, so an open file
        // is worth 15 before weighting.
        if ((own & file) == 0) {
            score += Positional(EvalWeights.RookFileBonus);
            if ((their & file) == 0) score += Positional(2 * EvalWeights.RookFileBonus);
        }
        if (endgame) {
            const Bitboard north = RookRays[sq][1];
            const Bitboard south = RookRays[sq][3];
            const Bitboard whitePassed = ctx->PassedPawns & whitePawns;
            const Bitboard blackPassed = ctx->PassedPawns & blackPawns;
            // For a white rook, a white passer on ray 1 and a black passer on ray 3 each earn the
            // bonus; a black rook reads the rays the other way.
            const bool ownBehind = c == WHITE ? (whitePassed & north) != 0 : (blackPassed & south) != 0;
            const bool otherAhead = c == WHITE ? (blackPassed & south) != 0 : (whitePassed & north) != 0;
            if (ownBehind) score += Positional(EvalWeights.RookBehindPasserBonus);
            if (otherAhead) score += Positional(EvalWeights.RookBehindPasserBonus);
        }
        if (own & PawnAttacks[c][sq]) score += DEFENDED_BY_PAWN_BONUS;
    }

    b = pos->Pieces[c][QUEEN];
    while (b) {
        const int sq = PopBit(b);
        score += Positional(QueenTable[c][sq]);
        if (own & PawnAttacks[c][sq]) score += DEFENDED_BY_PAWN_BONUS;
    }

    const i64 pieces = pos->PieceMaterial[c];
    const i64 lead = (pieces + pos->PawnMaterial[c]) - (static_cast<i64>(pos->PieceMaterial[o]) + pos->PawnMaterial[o]);
    // Compensation for a side with pieces that is at most 200 ahead, or behind.
    if (pieces > 0 && lead <= COMPENSATION_MAX_LEAD) {
        i64 bonus = PieceCompensation(pieces);
        const i64 theirPawns = pos->PawnMaterial[o];
        // E.g. 3000 of pieces gives 70, 400 or more of enemy pawns take 50, two rooks, a queen and
        // opposite bishops bring it to 85, and the soft cap makes 85/4 + 60 = 81; with few pieces
        // against many pawns it goes negative and lowers the score.
        bonus -= (theirPawns < COMPENSATION_PAWN_CAP ? theirPawns : COMPENSATION_PAWN_CAP) / 8;
        if (PopCount(pos->Pieces[c][ROOK]) >= 2) bonus += ROOK_PAIR_COMPENSATION;
        if (pos->Pieces[c][QUEEN]) bonus += QUEEN_COMPENSATION;
        const Bitboard ob = pos->Pieces[c][BISHOP];
        const Bitboard tb = pos->Pieces[o][BISHOP];
        // Opposite-coloured bishops: exactly one each, on squares of different colours.
        if (PopCount(ob) == 1 && PopCount(tb) == 1 &&
            (((ob & LightSquares) && (tb & DarkSquares)) || ((ob & DarkSquares) && (tb & LightSquares))))
            bonus += OPPOSITE_BISHOPS_COMPENSATION;
        if (bonus > COMPENSATION_SOFT_CAP) bonus = bonus / 4 + COMPENSATION_SOFT_CAP;
        score += bonus;
    }

    // Mop-up for this side, counted only in the endgame.
    if (endgame) score += EvaluateMopUp(ctx, pos, c);
    return ClampTerm(score);
}

// Called from EvaluatePieces for a side that has not castled; it reads the context's piece boards,
// which Evaluate sets first.
int EvaluateUncastled(EvalContext* ctx, const Position* pos, u8 c) {
    const int o = 1 - c;
    const Bitboard whitePawns = pos->Pieces[WHITE][PAWN];
    const Bitboard blackPawns = pos->Pieces[BLACK][PAWN];
    const i64 blocked = Positional(EvalWeights.BlockedCentrePawnPenalty);
    const i64 cPawn = Positional(EvalWeights.BlockedCPawnPenalty);
    const i64 earlyQueen = Positional(EvalWeights.EarlyQueenPenalty);
    // The c-pawn test reads white's centre pawns for both colours.
    const bool closedCentre = !Has(whitePawns, E4) && Has(whitePawns, D4);
    i64 score = 0;

    if (c == WHITE) {
        // A white piece on d3 or e3 in front of its home pawn costs 20 each before weighting.
        if (Has(ctx->WhitePieces, D3) && Has(whitePawns, D2)) score -= blocked;
        if (Has(ctx->WhitePieces, E3) && Has(whitePawns, E2)) score -= blocked;
        // A c2 pawn behind a knight or bishop on c3, while white has d4 and not e4, costs 4 before
        // weighting.
        if (closedCentre && Has(whitePawns, C2) && Has(pos->Pieces[WHITE][KNIGHT] | pos->Pieces[WHITE][BISHOP], C3))
            score -= cPawn;
        // Charged whenever no white queen stands on d1, so a side without a queen pays it too.
        if (!Has(pos->Pieces[WHITE][QUEEN], D1)) score -= earlyQueen;
    } else {
        if (Has(ctx->BlackPieces, D6) && Has(blackPawns, D7)) score -= blocked;
        if (Has(ctx->BlackPieces, E6) && Has(blackPawns, E7)) score -= blocked;
        if (closedCentre && Has(blackPawns, C7) && Has(pos->Pieces[BLACK][KNIGHT] | pos->Pieces[BLACK][BISHOP], C6))
            score -= cPawn;
        if (!Has(pos->Pieces[BLACK][QUEEN], D8)) score -= earlyQueen;
    }

    // Each castling right still held adds 10, or 20 while the opponent has a queen, unscaled; both
    // rights against a queen add 40.
    const int right = pos->Pieces[o][QUEEN] ? 2 * EvalWeights.CastlingRightBonus : EvalWeights.CastlingRightBonus;
    if (pos->CastleShort[c]) score += right;
    if (pos->CastleLong[c]) score += right;

    constexpr int maxQueenMoves = LastIndex(EvalTables.QueenMovePenalty);
    // Clamped into the table: negative counts read entry 0 and more than six read entry 6 (35).
    int moves = pos->QueenMoves[c];
    if (moves < 0) moves = 0;
    if (moves > maxQueenMoves) moves = maxQueenMoves;
    score -= Positional(EvalTables.QueenMovePenalty[moves]);
    return ClampTerm(score);
}

/*
 * Scores a position from the side to move's view by adding terms in a fixed order: endgame
 * recognition, material, king safety, drawish-ending scaling, mobility, pawn structure, then piece
 * terms. The pawn step fills the context's weak and passed pawn boards, from the pawn cache or
 * from EvaluatePawns, and the piece step reads them. The context's piece boards are set just
 * before, for EvaluateUncastled, so these steps cannot be reordered. LazyEvalMargin is shared with
 * the search and keeps its value between calls; only growth happens here, so the lazy cut loosens
 * as larger piece swings are seen. Partial sums are kept in 64 bits and clamped to SCORE_LIMIT on
 * the way out.
 */
#include "eval.h"

#include <cstdlib>
#include <limits>

#include "bitboard.h"
#include "eval_helpers.h"
#include "globals.h"
#include "hash.h"
#include "movegen.h"

// Set by ResetEvalState.
i32 LazyEvalMargin;
// Read by the all-pawns term of Evaluate, which counts its penalty against this colour.
u8 ComputerColour;
// Compared with each position's HasCastled in EvaluateKingSafety, so only castling done inside the
// search earns the castled bonus.
u8 RootHasCastled[2];

// Reset values: a lazy margin of 0, so a cut is taken only when the score alone lies outside the
// window; the engine playing black; neither root king castled.
void ResetEvalState() {
    LazyEvalMargin = 0;
    ComputerColour = 1;
    RootHasCastled[0] = RootHasCastled[1] = 0;
}

namespace {

// The start-up values are the reset's.
[[maybe_unused]] const bool evalStateSet = (ResetEvalState(), true);

// Any count outside 0..7 gives 0 instead of reading past the table; e.g. two rooks on the seventh
// give 40.
int SeventhRankBonus(int n) {
    return (n >= 0 && n < 8) ? EvalTables.SeventhRankBonus[n] : 0;
}

// Mobility counts most in the opening, least in the endgame.
constexpr int OPENING_MOBILITY_FACTOR = 4;
constexpr int MIDDLE_GAME_MOBILITY_FACTOR = 2;
constexpr int ENDGAME_MOBILITY_FACTOR = 1;

// A score moves toward 0 by one for every PLY_DAMPING plies from the root,
// so a gain is taken sooner and a loss put off.
constexpr int PLY_DAMPING = 3;

// Edges below this are left alone by the drawish-endgame scaling.
constexpr int DRAWISH_MIN_EDGE = 50;
// How far the scaling divides the edge of each material balance (the
// stronger side without pawns) that seldom wins.
constexpr int QUEEN_AND_MINOR_VS_QUEEN_DIVISOR = 4;
constexpr int ROOK_AND_MINOR_VS_ROOK_DIVISOR = 10;
constexpr int TWO_MINORS_ALONE_DIVISOR = 5;
constexpr int ROOK_VS_MINOR_DIVISOR = 4;

// Driving a bare king: twice for each step the kings are closer than
// MOP_UP_DISTANCE (beyond the farthest apart they can be, 14) and twice for
// each point the king stands below CENTRE_TABLE_MAX (the centre table's
// highest value), so neither part goes negative.
constexpr int MOP_UP_WEIGHT = 2;
constexpr int MOP_UP_DISTANCE = 16;
constexpr int CENTRE_TABLE_MAX = 20;

// All pawns of a colour on the a-file, or all on the h-file.
bool OnRookFileOnly(Bitboard pawns) {
    // An empty board is rejected, so the callers' most-advanced-pawn lookup always has a bit to
    // find.
    return pawns != 0 && ((pawns & ~FileMask[1]) == 0 || (pawns & ~FileMask[8]) == 0);
}

// The pawn nearest to promotion: white the highest square, black the lowest.
int MostAdvancedPawn(Bitboard pawns, int colour) {
    // For white, pawns on a2 and a5 give 63 − 31 = 32, which is a5; an empty board would give −1
    // or 64, so callers pass only boards already found non-empty.
    return colour == WHITE ? 63 - std::countl_zero(pawns) : std::countr_zero(pawns);
}

// A lone minor piece: no bishop and one knight, or no knight and one bishop.
bool OneMinorOnly(const Position* pos, int c) {
    const int n = PopCount(pos->Pieces[c][KNIGHT]);
    const int b = PopCount(pos->Pieces[c][BISHOP]);
    // Bishops and knights are counted apart, so a knight with a bishop, or two of either, is not a
    // lone minor.
    return (b == 0 && n == 1) || (n == 0 && b == 1);
}

}  // namespace

int Evaluate(EvalContext* ctx, const Position* pos, int ply, int alpha, int beta) {
    const int s = pos->SideToMove;
    const int o = 1 - s;

    // Any result other than ENDGAME_UNKNOWN, a drawn balance or a pawn-ending score alike, makes
    // the whole evaluation 0; a pawn-ending score of exactly 0 reads as unknown and evaluation
    // goes on.
    if (pos->GamePhase == PHASE_ENDGAME && RecognizeEndgame(ctx, pos) != ENDGAME_UNKNOWN) return 0;

    // Widened to 64 bits; each king-safety term is already clamped to TERM_LIMIT, so the sum fits
    // whatever the weights.
    i64 score = static_cast<i64>(EvaluateMaterial(ctx, pos)) + EvaluateKingSafety(ctx, pos, static_cast<u8>(s)) -
                EvaluateKingSafety(ctx, pos, static_cast<u8>(o));

    if (pos->GamePhase == PHASE_ENDGAME) {
        // Clamped into int range first because the scaler works on an int, so a score beyond
        // ±30000 is held there before any division.
        int scaled = ClampScore(score);
        ScaleDrawishEndgame(ctx, pos, &scaled);
        score = scaled;
    }

    const int factor = pos->GamePhase == PHASE_OPENING        ? OPENING_MOBILITY_FACTOR
                       : pos->GamePhase == PHASE_MIDDLE_GAME ? MIDDLE_GAME_MOBILITY_FACTOR
                                                             : ENDGAME_MOBILITY_FACTOR;
    // Example: 34 moves against 30 in the opening is 4 × 4 = 16, which a mobility weight of 50
    // halves to 8.
    const i64 mobility = static_cast<i64>(pos->MoveCount[s]) - pos->MoveCount[o];
    score += ScaleTerm(mobility * factor, WeightMobility);

    // Set here, before EvaluatePieces, because EvaluateUncastled reads these boards; they also
    // decide whether the lazy cut may be taken.
    ctx->WhitePieces = pos->Pieces[WHITE][KNIGHT] | pos->Pieces[WHITE][BISHOP] | pos->Pieces[WHITE][ROOK] |
                       pos->Pieces[WHITE][QUEEN];
    ctx->BlackPieces = pos->Pieces[BLACK][KNIGHT] | pos->Pieces[BLACK][BISHOP] | pos->Pieces[BLACK][ROOK] |
                       pos->Pieces[BLACK][QUEEN];

    // Pawn structure from white's view, cached under the pawn key.
    const u32 lo = KeyLo(pos->PawnKey);
    const u32 hi = KeyHi(pos->PawnKey);
    int p = 0;
    int infoA = 0, infoB = 0;
    // A hit also restores the weak and passed pawn boards that EvaluatePieces reads later in this
    // call.
    if (ProbePawnHash(lo, hi, &p, &ctx->WeakPawns, &ctx->PassedPawns, &infoA, &infoB)) {
        ctx->PawnInfo[0] = static_cast<u32>(infoA);
        ctx->PawnInfo[1] = static_cast<u32>(infoB);
    } else {
        // Cleared because EvaluatePawns only adds squares to them, so bits from an earlier
        // position would otherwise survive.
        ctx->WeakPawns = 0;
        ctx->PassedPawns = 0;
        const i64 white = EvaluatePawns(ctx, pos, WHITE);
        const i64 black = EvaluatePawns(ctx, pos, BLACK);
        // The cache keeps 16 bits; a score is used only as it can be stored,
        // so a hit and a miss always agree.
        i64 structure = white - black;
        if (structure > std::numeric_limits<i16>::max()) structure = std::numeric_limits<i16>::max();
        // Clamped to ±32767 rather than to the 16-bit minimum, so the value negated for black
        // still fits.
        if (structure < -std::numeric_limits<i16>::max()) structure = -std::numeric_limits<i16>::max();
        p = static_cast<int>(structure);
        StorePawnHash(lo, hi, p, ctx->WeakPawns, ctx->PassedPawns, static_cast<int>(ctx->PawnInfo[0]),
                      static_cast<int>(ctx->PawnInfo[1]));
    }
    i64 pawns = p;
    // The cached value is white minus black, so it is negated when black is to move.
    if (s == BLACK) pawns = -pawns;

    // All sixteen pawns still on the board.
    if (static_cast<i64>(pos->PawnMaterial[WHITE]) + pos->PawnMaterial[BLACK] == 16 * DEFAULT_PAWN_VALUE) {
        // Weighted by the mobility weight; subtracted when the computer is to move and added
        // otherwise, so from either view it counts against ComputerColour, e.g. 15 at weight 100.
        const i64 penalty = ScaleTerm(EvalWeights.AllPawnsPenalty, WeightMobility);
        if (s == ComputerColour)
            pawns -= penalty;
        else
            pawns += penalty;
    }

    score += pawns;
    const bool bothHavePieces = ctx->WhitePieces != 0 && ctx->BlackPieces != 0;
    // Taken only when both sides have pieces: the piece terms are skipped when even a swing of the
    // margin could not bring the score into the window, e.g. margin 120, score 150, alpha 300
    // gives 270 < 300 and returns alpha.
    if (bothHavePieces) {
        if (score + LazyEvalMargin < alpha) return alpha;
        if (score - LazyEvalMargin > beta) return beta;
    }

    const i64 d = static_cast<i64>(EvaluatePieces(ctx, pos, static_cast<u8>(s))) -
                  EvaluatePieces(ctx, pos, static_cast<u8>(o));
    score += d;
    if (bothHavePieces) {
        const i64 swing = d < 0 ? -d : d;
        // The margin only grows: a piece difference of −180 against a margin of 120 raises it to
        // 180 (clamped to 30000), and later calls keep it until a reset.
        if (swing > LazyEvalMargin) LazyEvalMargin = ClampScore(swing);
    }

    // Integer division: at ply 7 the step is 2, so 100 becomes 98 and −100 becomes −98; a score of
    // 0 counts as a gain and becomes −2, and a score of 1 at ply 9 becomes −2.
    if (score >= 0)
        score -= ply / PLY_DAMPING;
    else
        score += ply / PLY_DAMPING;
    return ClampScore(score);
}

int EvaluateMaterial(EvalContext*, const Position* pos) {
    const int s = pos->SideToMove;
    const int o = 1 - s;
    i64 score = (static_cast<i64>(pos->PawnMaterial[s]) + pos->PieceMaterial[s]) -
                (static_cast<i64>(pos->PawnMaterial[o]) + pos->PieceMaterial[o]);

    if (pos->MinorCount[s] != pos->MinorCount[o]) {
        // With equal majors, the side with more minors earns ImbalanceBonus (100), e.g. two minors
        // and a rook against one minor and a rook.
        if (pos->MajorCount[s] == pos->MajorCount[o]) {
            if (pos->MinorCount[s] > pos->MinorCount[o])
                score += EvalWeights.ImbalanceBonus;
            else
                score -= EvalWeights.ImbalanceBonus;
        }
        // Tested apart from the equal-majors case: a side with at least two more minors and fewer
        // majors gets the bonus again, e.g. three minors and one rook against one minor and two
        // rooks is +100.
        if (pos->MinorCount[s] > pos->MinorCount[o] + 1 && pos->MajorCount[s] < pos->MajorCount[o])
            score += EvalWeights.ImbalanceBonus;
        else if (pos->MinorCount[o] > pos->MinorCount[s] + 1 && pos->MajorCount[o] < pos->MajorCount[s])
            score -= EvalWeights.ImbalanceBonus;
    }

    // Penalties charged to a colour, seen from the side to move.
    auto charge = [&](int colour, i64 penalty) {
        if (colour == s)
            score -= penalty;
        else
            score += penalty;
    };

    const i64 trappedRook = Positional(EvalWeights.TrappedRookPenalty);
    const int kw = pos->KingSquare[WHITE];
    const int kb = pos->KingSquare[BLACK];
    const Bitboard wr = pos->Pieces[WHITE][ROOK];
    const Bitboard br = pos->Pieces[BLACK][ROOK];
    // A king on f1..h1 picks trap mask 0 by its distance from h1 (0..2); a king on a1..c1 picks
    // mask 1 by its distance from a1; black uses masks 2 and 3 the same way. The penalty is 40
    // before the positional weight.
    if (kw >= F1 && kw <= H1 && (wr & RookTrapMasks[0][H1 - kw])) charge(WHITE, trappedRook);
    if (kw >= A1 && kw <= C1 && (wr & RookTrapMasks[1][kw - A1])) charge(WHITE, trappedRook);
    if (kb >= F8 && kb <= H8 && (br & RookTrapMasks[2][H8 - kb])) charge(BLACK, trappedRook);
    if (kb >= A8 && kb <= C8 && (br & RookTrapMasks[3][kb - A8])) charge(BLACK, trappedRook);

    const i64 trappedBishop = Positional(EvalWeights.TrappedBishopPenalty);
    const Bitboard wb = pos->Pieces[WHITE][BISHOP];
    const Bitboard bb = pos->Pieces[BLACK][BISHOP];
    const Bitboard wp = pos->Pieces[WHITE][PAWN];
    const Bitboard bp = pos->Pieces[BLACK][PAWN];
    // A bishop on a7 or h7 shut in by black pawns on b6 and c7, or g6 and f7, is charged to white;
    // the black cases mirror on rank 2, at 175 before weighting.
    if (Has(wb, A7) && Has(bp, B6) && Has(bp, C7)) charge(WHITE, trappedBishop);
    if (Has(wb, H7) && Has(bp, G6) && Has(bp, F7)) charge(WHITE, trappedBishop);
    if (Has(bb, A2) && Has(wp, B3) && Has(wp, C2)) charge(BLACK, trappedBishop);
    if (Has(bb, H2) && Has(wp, G3) && Has(wp, F2)) charge(BLACK, trappedBishop);

    // Only the side to move is scored here: it counts its rooks and queens on its seventh rank
    // when the enemy king is on its eighth or enemy pawns stand on its seventh.
    if ((pos->Pieces[o][KING] & EighthRank[s]) || (pos->Pieces[o][PAWN] & SeventhRank[s])) {
        const int n = PopCount((pos->Pieces[s][ROOK] | pos->Pieces[s][QUEEN]) & SeventhRank[s]);
        score += Positional(SeventhRankBonus(n));
    }

    const i64 width = BlunderPercent;
    // Noise centred by taking off half the width: for width 10 a non-negative draw gives −5..4. A
    // width of 0 skips it, and with it the modulo by zero.
    if (width != 0) score += EngineRandom() % width - width / 2;

    return ClampScore(score);
}

int RecognizeEndgame(EvalContext*, const Position* pos) {
    const int s = pos->SideToMove;
    const int o = 1 - s;
    const Bitboard sp = pos->Pieces[s][PAWN];
    const Bitboard op = pos->Pieces[o][PAWN];
    const int ks = pos->KingSquare[s];
    const int ko = pos->KingSquare[o];

    // The pawn-ending scores need no pieces on the board; each is doubled so it stays even and
    // never equals ENDGAME_DRAWN (1).
    if (pos->PieceMaterial[s] == 0 && pos->PieceMaterial[o] == 0) {
        // Rook-file pawns against a king without pawns, with that king in the front pawn's
        // PassedPawnMask: e.g. the pawn on relative rank 5 and the own king 2 away give 2×5 − 2×2
        // = 6.
        if (op == 0 && pos->PawnMaterial[s] >= DEFAULT_PAWN_VALUE && OnRookFileOnly(sp)) {
            const int p = MostAdvancedPawn(sp, s);
            if (Has(PassedPawnMask[s][p], ko)) return 2 * RelativeRank[s][p] - 2 * Distance(p, ks);
        }
        // The same with colours swapped; the signs flip so the score stays the side to move's.
        if (sp == 0 && pos->PawnMaterial[o] >= DEFAULT_PAWN_VALUE && OnRookFileOnly(op)) {
            const int p = MostAdvancedPawn(op, o);
            if (Has(PassedPawnMask[o][p], ks)) return 2 * Distance(p, ko) - 2 * RelativeRank[o][p];
        }
        // A single pawn, not on the second or seventh rank, with the enemy king one square
        // straight in front of it for its colour.
        if (op == 0 && pos->PawnMaterial[s] == DEFAULT_PAWN_VALUE && sp != 0 && (sp & SecondAndSeventhRanks) == 0) {
            const int p = std::countr_zero(sp);
            if (ko == (s == WHITE ? p + 8 : p - 8)) return 2 * RelativeRank[s][p] - 2 * Distance(p, ks);
        }
        if (sp == 0 && pos->PawnMaterial[o] == DEFAULT_PAWN_VALUE && op != 0 && (op & SecondAndSeventhRanks) == 0) {
            const int p = std::countr_zero(op);
            if (ks == (o == WHITE ? p + 8 : p - 8)) return 2 * Distance(p, ko) - 2 * RelativeRank[o][p];
        }
    }

    // Past here only kings and minors remain; a pawn, rook or queen anywhere, or a side with both
    // a bishop and a knight, leaves the ending unknown.
    for (int c = 0; c < 2; ++c)
        if (pos->Pieces[c][PAWN] | pos->Pieces[c][ROOK] | pos->Pieces[c][QUEEN]) return ENDGAME_UNKNOWN;
    for (int c = 0; c < 2; ++c)
        if (pos->Pieces[c][BISHOP] && pos->Pieces[c][KNIGHT]) return ENDGAME_UNKNOWN;
    const Bitboard minors[2] = {pos->Pieces[WHITE][KNIGHT] | pos->Pieces[WHITE][BISHOP],
                                pos->Pieces[BLACK][KNIGHT] | pos->Pieces[BLACK][BISHOP]};
    if ((minors[WHITE] | minors[BLACK]) == 0) return ENDGAME_DRAWN;
    // A side without minors against one knight or one bishop is drawn (K+N v K); two knights or
    // two bishops stay unknown. When both sides have minors, no bare side is found and the result
    // is unknown.
    for (int c = 0; c < 2; ++c) {
        if (minors[c] != 0) continue;
        const int other = 1 - c;
        if (PopCount(pos->Pieces[other][KNIGHT]) > 1) return ENDGAME_UNKNOWN;
        if (PopCount(pos->Pieces[other][BISHOP]) > 1) return ENDGAME_UNKNOWN;
        return ENDGAME_DRAWN;
    }
    return ENDGAME_UNKNOWN;
}

void ScaleDrawishEndgame(EvalContext*, const Position* pos, int* score) {
    // Edges under 50 are left alone; the stronger side w is the one the score favours, whichever
    // sign it has.
    if (std::abs(static_cast<i64>(*score)) < DRAWISH_MIN_EDGE) return;
    const int w = *score > 0 ? pos->SideToMove : 1 - pos->SideToMove;
    const int v = 1 - w;
    // Only a pawnless stronger side is scaled; the weaker side's pawns are not tested anywhere
    // below.
    if (pos->Pieces[w][PAWN]) return;

    // Queen and lone minor against exactly a queen's worth of pieces: divided by 4, truncating
    // toward zero, e.g. 250 becomes 62.
    if (pos->PieceMaterial[v] == QueenValue && PopCount(pos->Pieces[w][QUEEN]) == 1 && OneMinorOnly(pos, w))
        *score /= QUEEN_AND_MINOR_VS_QUEEN_DIVISOR;
    // Past here the stronger side has less than a queen's worth of pieces.
    if (pos->PieceMaterial[w] >= QueenValue) return;
    if (pos->PieceMaterial[v] == RookValue && PopCount(pos->Pieces[w][ROOK]) == 1 && OneMinorOnly(pos, w))
        *score /= ROOK_AND_MINOR_VS_ROOK_DIVISOR;
    // Against a side with no pieces and no rook or queen on the stronger side: two minors divide
    // the edge by 5, and a single minor makes it 0.
    if (pos->PieceMaterial[v] == 0 && (pos->Pieces[w][ROOK] | pos->Pieces[w][QUEEN]) == 0) {
        const int n = PopCount(pos->Pieces[w][KNIGHT] | pos->Pieces[w][BISHOP]);
        if (n == 2)
            *score /= TWO_MINORS_ALONE_DIVISOR;
        else if (n == 1)
            *score = 0;
    }
    // Exactly a rook against some pieces worth less than a rook, e.g. 300 becomes 75.
    if (pos->PieceMaterial[w] == RookValue && pos->PieceMaterial[v] > 0 && pos->PieceMaterial[v] < RookValue)
        *score /= ROOK_VS_MINOR_DIVISOR;
}

int EvaluateMopUp(EvalContext*, const Position* pos, u8 side) {
    const int o = 1 - side;
    const int ko = pos->KingSquare[o];
    const int ks = pos->KingSquare[side];
    // Against a bare king: 2×(16 − kings' rank-plus-file distance) + 2×(20 − centre value of its
    // square); e.g. kings 4 apart with the bare king in a corner (−10) gives 24 + 60 = 84.
    if (pos->PieceMaterial[o] == 0 && pos->PawnMaterial[o] == 0) {
        const int apart = std::abs((ks >> 3) - (ko >> 3)) + std::abs((ks & 7) - (ko & 7));
        return MOP_UP_WEIGHT * (MOP_UP_DISTANCE - apart) + MOP_UP_WEIGHT * (CENTRE_TABLE_MAX - CentreTable[ko]);
    }
    // Against pawnless, smaller piece material only the edge part counts: 30 for a king in a
    // corner, 0 for one on d4.
    if (pos->Pieces[o][PAWN] == 0 && pos->PieceMaterial[side] > pos->PieceMaterial[o])
        return CENTRE_TABLE_MAX - CentreTable[ko];
    return 0;
}

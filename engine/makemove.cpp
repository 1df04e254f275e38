/*
 * Applies a move to a Position in place, updating the bitboards, the hash key and pawn key,
 * castling rights, material counts and the en-passant square, then returns a status code. MakeMove
 * leaves the move's parts in the scratch board's Gen state. It hands reversible moves to
 * Reversible, which advances the fifty-move counter and counts earlier occurrences of the key in
 * KeyHistory. Null moves only flip the side and the en-passant key, keeping the old square for the
 * unmake. CheckDraw rereads the same history, and the legality helpers make each move on a copied
 * board so that the caller's position and NodeCount stay as they were.
 */
#include "makemove.h"

#include "bitboard.h"
#include "globals.h"
#include "hash.h"
#include "movegen.h"

namespace {

// The unsigned cast turns negative squares into out-of-range ones, so both -1 and 64 fail.
inline bool ValidSquare(int sq) { return static_cast<unsigned>(sq) < 64; }

// Clears a castling right and takes its key out.
inline void DropRight(u8& right, u64& key, int keyIndex) {
    // Only a right that is still held changes the key, so dropping the same right twice toggles
    // the key just once.
    if (right) {
        right = 0;
        key ^= CastleKeys[keyIndex];
    }
}

// A rook leaving or being captured on its corner ends the right on that side.
inline void CornerTouched(Position* pos, int sq, u64& key) {
    // The key indexes match the king case in MakeMove: 0 and 1 are the short rights of white and
    // black, and 2 and 3 are the long ones.
    switch (sq) {
        case A1: DropRight(pos->CastleLong[WHITE], key, 2); break;
        case H1: DropRight(pos->CastleShort[WHITE], key, 0); break;
        case A8: DropRight(pos->CastleLong[BLACK], key, 3); break;
        case H8: DropRight(pos->CastleShort[BLACK], key, 1); break;
        default: break;
    }
}

// The fifty-move counter and the repetition count after a reversible move.
inline int Reversible(Position* pos, u64 key) {
    int counter = pos->FiftyMoveCounter + 1;
    // A counter that had gone below zero restarts at 1, so KeyHistory is written only at indexes
    // from 1 to FIFTY_MOVE_PLIES - 1.
    if (counter < 1) counter = 1;
    pos->FiftyMoveCounter = counter;
    if (counter >= FIFTY_MOVE_PLIES) return MAKE_FIFTY_MOVES;
    // Slot counter holds the key reached after that many reversible plies. Slot 0 holds the key
    // after the last pawn move or capture, which the end of MakeMove stores.
    pos->KeyHistory[counter] = key;
    // A repeat needs both sides to move away and back, which takes at least four plies, so shorter
    // runs skip the scan.
    if (counter < 4) return MAKE_NORMAL;
    // n starts at 1 for the current occurrence, and the loop adds the earlier ones in slots 0 to
    // counter - 1. For example, counter 8 with the same key also in slots 0 and 4 gives n = 3 and
    // MAKE_THREEFOLD.
    int n = 1;
    for (int i = 0; i < counter; ++i)
        if (pos->KeyHistory[i] == key) ++n;
    if (n >= 3) return MAKE_THREEFOLD;
    if (n == 2) return MAKE_REPEATED;
    return MAKE_NORMAL;
}

}  // namespace

// Toggles the side key first and takes out any en-passant key, then moves the piece according to
// its kind. Castling finishes early through Reversible. A king capture returns MAKE_KING_CAPTURED
// with the key stored but with the side to move and NodeCount left unchanged. Captures and pawn
// moves reset the fifty-move counter and restart KeyHistory at slot 0.
int MakeMove(EngineBoard* scratch, Move move, Position* pos) {
    const int to = MoveTo(move);
    const int from = MoveFrom(move);
    const int moved = MovePiece(move);
    const int captured = MoveCaptured(move);
    const int promotion = MovePromotion(move);
    const int c = pos->SideToMove & 1;
    const int o = c ^ 1;

    MoveGenState& g = scratch->Gen;
    g.From = from;
    g.To = to;
    g.Piece = moved;
    g.CapturedPiece = captured;
    // The square is saved before it is cleared, because the en-passant test below compares the
    // destination with the square as it stood before this move.
    const int savedEp = pos->EpSquare;
    g.SavedEp = savedEp;
    pos->NullMoveMade = 0;
    pos->LastMove = move;

    u64 key = pos->Key ^ SideKey;
    if (savedEp != -1) {
        if (ValidSquare(savedEp)) key ^= EnPassantKeys[savedEp];
        pos->EpSquare = -1;
    }

    Bitboard* own = pos->Pieces[c];
    const Bitboard fromTo = Bit(from) | Bit(to);
    switch (moved) {
        case PAWN: {
            const u64 lifted = PieceKeys[PAWN][c][from];
            key ^= lifted;
            pos->PawnKey ^= lifted;
            // The pawn leaves the pawn key and pawn material. The new piece joins piece material
            // and the minor or major count, and a queen counts as two majors.
            if (promotion != 0) {
                own[PAWN] &= ClearMask[from];
                own[promotion] |= SetMask[to];
                key ^= PieceKeys[promotion][c][to];
                if (promotion == PAWN) pos->PawnKey ^= PieceKeys[PAWN][c][to];
                // From here on, Gen.Piece names the piece that now stands on to, not the pawn.
                g.Piece = promotion;
                pos->PawnMaterial[c] -= PieceValue[PAWN];
                pos->PieceMaterial[c] += PieceValue[promotion];
                if (promotion == KNIGHT || promotion == BISHOP)
                    pos->MinorCount[c] += 1;
                else if (promotion == ROOK)
                    pos->MajorCount[c] += 1;
                else if (promotion == QUEEN)
                    pos->MajorCount[c] += 2;
            } else {
                // fromTo holds both bits, so one XOR clears from and sets to.
                own[PAWN] ^= fromTo;
                const u64 placed = PieceKeys[PAWN][c][to];
                key ^= placed;
                pos->PawnKey ^= placed;
                // A double step makes the square it passed over the en-passant square. For
                // example, white from 12 to 28 sets 20, and the key for 20 goes in.
                if (to - from == 16 || from - to == 16) {
                    const int ep = c == WHITE ? from + 8 : from - 8;
                    pos->EpSquare = ep;
                    key ^= EnPassantKeys[ep];
                }
            }
            break;
        }
        case KING:
            // Any king move ends both of its side's rights, using key index 2 + c for the long
            // right and c for the short one.
            DropRight(pos->CastleLong[c], key, 2 + c);
            DropRight(pos->CastleShort[c], key, c);
            pos->KingSquare[c] = to;
            own[KING] ^= fromTo;
            key ^= PieceKeys[KING][c][from] ^ PieceKeys[KING][c][to];
            // A two-square king step is castling. On the short side the rook goes from to + 1 to
            // to - 1, and on the long side from to - 2 to to + 1. For example, a king going from 4
            // to 6 moves the rook from 7 to 5, and a king going from 4 to 2 moves it from 0 to 3.
            if (to - from == 2 || from - to == 2) {
                const int rookFrom = from < to ? to + 1 : to - 2;
                const int rookTo = from < to ? to - 1 : to + 1;
                own[ROOK] = (own[ROOK] & ClearMask[rookFrom]) | SetMask[rookTo];
                key ^= PieceKeys[ROOK][c][rookFrom] ^ PieceKeys[ROOK][c][rookTo];
                pos->CastleShort[c] = 0;
                pos->CastleLong[c] = 0;
                pos->HasCastled[c] = 1;
                pos->Key = key;
                pos->SideToMove = static_cast<u8>(o);
                NodeCount += 1;
                // Castling neither captures nor moves a pawn, so it goes through the reversible
                // path.
                return Reversible(pos, key);
            }
            break;
        case ROOK:
            // A rook leaving a corner square drops the right tied to that corner.
            CornerTouched(pos, from, key);
            own[ROOK] ^= fromTo;
            key ^= PieceKeys[ROOK][c][from] ^ PieceKeys[ROOK][c][to];
            break;
        case QUEEN:
            // Queen moves are counted per side, and the queen is then moved like any other piece
            // by falling through.
            pos->QueenMoves[c] += 1;
            [[fallthrough]];
        default:
            own[moved] ^= fromTo;
            key ^= PieceKeys[moved][c][from] ^ PieceKeys[moved][c][to];
            break;
    }

    if (captured != 0) {
        // En passant only when a pawn lands on the empty square behind the
        // pawn that just stepped twice.
        const bool enPassant = moved == PAWN && to == savedEp && !(OccupiedBy(pos, o) & Bit(to));
        if (enPassant) {
            // The captured pawn stands one rank behind the landing square from the mover's side.
            // For example, white landing on 43 removes the pawn on 35.
            const int victim = c == WHITE ? to - 8 : to + 8;
            pos->Pieces[o][PAWN] &= ClearMask[victim];
            key ^= PieceKeys[PAWN][o][victim];
            pos->PawnKey ^= PieceKeys[PAWN][o][victim];
            g.CapturedPiece = PAWN;
            pos->PawnMaterial[o] -= PawnValue;
        } else {
            if (captured == KNIGHT || captured == BISHOP)
                pos->MinorCount[o] -= 1;
            else if (captured == ROOK)
                pos->MajorCount[o] -= 1;
            else if (captured == QUEEN)
                pos->MajorCount[o] -= 2;
            // The victim's square is cleared and its key taken out. A rook captured on its corner
            // also ends its owner's right.
            pos->Pieces[o][captured] &= ClearMask[to];
            key ^= PieceKeys[captured][o][to];
            if (captured == PAWN) {
                pos->PawnKey ^= PieceKeys[PAWN][o][to];
                pos->PawnMaterial[o] -= PieceValue[PAWN];
            } else {
                pos->PieceMaterial[o] -= PieceValue[captured];
            }
            CornerTouched(pos, to, key);
            // MakeMoveKeepsKingSafe treats this result as unsafe. The key is stored, but the side
            // to move is not switched.
            if (captured == KING) {
                pos->Key = key;
                return MAKE_KING_CAPTURED;
            }
        }
    }

    pos->Key = key;
    pos->SideToMove = static_cast<u8>(o);
    NodeCount += 1;

    // After a capture or a pawn move no earlier position can recur, so the history restarts with
    // this key in slot 0.
    if (captured != 0 || moved == PAWN) {
        pos->FiftyMoveCounter = 0;
        pos->KeyHistory[0] = key;
        return MAKE_NORMAL;
    }
    return Reversible(pos, key);
}

// Passes the turn: the side key and side are flipped, any en-passant square is keyed out and
// cleared, and the old square is kept in SavedEpSquare for UnmakeNullMove. Only one square is
// saved, so each null move needs its unmake before the next null move.
void MakeNullMove(EngineBoard*, Position* pos) {
    pos->SavedEpSquare = pos->EpSquare;
    pos->Key ^= SideKey;
    pos->SideToMove ^= 1;
    pos->NullMoveMade = 1;
    if (pos->EpSquare != -1) {
        if (ValidSquare(pos->EpSquare)) pos->Key ^= EnPassantKeys[pos->EpSquare];
        pos->EpSquare = -1;
    }
}

// Restores the en-passant square before toggling the keys, so that the restored square's key goes
// back in.
void UnmakeNullMove(EngineBoard*, Position* pos) {
    pos->EpSquare = pos->SavedEpSquare;
    pos->Key ^= SideKey;
    pos->SideToMove ^= 1;
    pos->NullMoveMade = 0;
    if (pos->EpSquare != -1 && ValidSquare(pos->EpSquare)) pos->Key ^= EnPassantKeys[pos->EpSquare];
}

// Counts the current key among KeyHistory slots 0 to FiftyMoveCounter - 1. A third occurrence
// always gives a draw, and a second one gives a draw only when ply is above 2. For example, one
// earlier match gives n = 2, which is a draw at ply 3 but not at ply 1.
int CheckDraw(const Position* pos, int ply) {
    if (pos->FiftyMoveCounter >= FIFTY_MOVE_PLIES) return DRAW_FIFTY_MOVES;
    const int limit = pos->FiftyMoveCounter;
    int n = 1;
    for (int i = 0; i < limit; ++i)
        if (pos->KeyHistory[i] == pos->Key) ++n;
    if (n > 2 || (n > 1 && ply > 2)) return DRAW_REPETITION;
    return DRAW_NONE;
}

namespace {

// The move made on a copy leaves the mover's king safe. Leaves NodeCount as
// it was.
bool LeavesKingSafe(const Position& pos, Move move) {
    // A fresh board holds the copy, so the caller's position and its generated list are not
    // touched.
    EngineBoard scratch;
    scratch.Pos = pos;
    const i64 nodes = NodeCount;
    const bool safe = MakeMoveKeepsKingSafe(&scratch, move, &scratch.Pos);
    NodeCount = nodes;
    return safe;
}

}  // namespace

// Only a move that appears in the generator's list is accepted, so a code that matches no
// generated move is refused. A generator result below 1 (no moves, or a capturable king) refuses
// every move.
bool IsLegalMove(const Position& pos, Move move) {
    if (move == 0) return false;
    EngineBoard probe;
    probe.Pos = pos;
    if (GenerateMoves(&probe) < 1) return false;
    for (int i = 0; i <= probe.List.Last; ++i)
        if (probe.List.Moves[i] == move) return LeavesKingSafe(pos, move);
    return false;
}

// Generates evasions when in check and all moves otherwise, then counts those that pass
// LeavesKingSafe. last receives the final such move and stays unchanged when there is none.
int LegalMoveCount(const Position& pos, Move* last) {
    EngineBoard scratch;
    scratch.Pos = pos;
    if (GenerateAll(&scratch) < 1) return 0;
    int count = 0;
    for (int i = 0; i <= scratch.List.Last; ++i) {
        if (!LeavesKingSafe(pos, scratch.List.Moves[i])) continue;
        ++count;
        if (last) *last = scratch.List.Moves[i];
    }
    return count;
}

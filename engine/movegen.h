// Pseudo-legal move generation and attack tests.
#pragma once

#include "types.h"

// Promotion ranks: [0] rank 7 (white promotes from it), [1] rank 2.
extern const Bitboard SeventhRank[2];

// Written by the quiescence search just before GenerateCaptures.
extern i32 QuiesceMargin;
// Start-up value of QuiesceMargin.
void ResetMoveGenState();

// The generators' results besides a count n >= 1 of moves stored. Last is
// always set.
// A move would capture the opponent's king: the previous move was illegal.
constexpr int GEN_KING_CAPTURABLE = -1;
// No move stored: mate or stalemate, mate for the evasions, no capture for
// the captures.
constexpr int GEN_NO_MOVES = -2;

int GenerateMoves(EngineBoard* record);
int GenerateCaptures(EngineBoard* record);
int GenerateEvasions(EngineBoard* record);
// Evasions when the side to move is in check, else GenerateMoves.
int GenerateAll(EngineBoard* record);

void AddMove(EngineBoard* record);
void AddMovesToTargets(EngineBoard* record, Bitboard targets);

Bitboard RookAttacks(const EngineBoard* record, int square);
Bitboard BishopAttacks(const EngineBoard* record, int square);
Bitboard QueenAttacks(const EngineBoard* record, int square);

Bitboard AttackersOf(EngineBoard* record, const Position* pos, int square, u8 colour);
Bitboard FindPinner(EngineBoard* record, const Position* pos, int square, u8 colour);
// The flag of InCheck and IsSquareAttacked: the side whose king or square is
// tested for attacks by its opponent.
constexpr u8 SIDE_TO_MOVE = 1;
// The other side; after a move, the side that made it.
constexpr u8 SIDE_NOT_TO_MOVE = 0;

// Whether the king of the flag's side is attacked.
bool InCheck(EngineBoard* record, const Position* pos, u8 flag);
// Whether the square is attacked by the opponent of the flag's side
// (SIDE_TO_MOVE: by the side not to move; SIDE_NOT_TO_MOVE: by the side to move).
bool IsSquareAttacked(EngineBoard* record, const Position* pos, int square, u8 flag);

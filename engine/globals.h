// Engine-wide globals: piece values and personality weights, search and game
// flags, and the start-up and reset entry points.
#pragma once

#include <atomic>
#include <string>

#include "types.h"

// The piece values a game starts with, by code; a personality may change
// those of pawn to queen. The king's is a piece value far above all other
// material, not the search's mate bound.
inline constexpr i32 DEFAULT_PIECE_VALUES[8] = {0, 100, 310, 320, 500, 1000, 31000, 0};

// Piece values by code; PawnValue..QueenValue are the same five values by
// name, not copies of them.
extern i32 PieceValue[8];
inline constexpr i32& PawnValue = PieceValue[PAWN];
inline constexpr i32& KnightValue = PieceValue[KNIGHT];
inline constexpr i32& BishopValue = PieceValue[BISHOP];
inline constexpr i32& RookValue = PieceValue[ROOK];
inline constexpr i32& QueenValue = PieceValue[QUEEN];

// Personality weights (percent, 100 neutral) and the noise width; their
// standard values are in the table PersonalityValues (personalityvalues.h).
extern i32 WeightPositional, WeightKingSafety, WeightPassed, WeightMobility;
extern i32 SpeedPercent;
extern i32 BlunderPercent;

// Move ordering state.
extern i32 HistoryTable[64][64];
extern i32 Killer1[MAX_PLY];
extern i32 Killer2[MAX_PLY];

// Search control; other threads and message handlers raise these.
extern std::atomic<bool> StopSearch;
extern std::atomic<bool> SearchUninterruptible;
extern std::atomic<bool> Pondering;
extern std::atomic<bool> InfiniteSearch;

extern std::atomic<u8> UseHashTable;

// Nodes visited by make-move since the search began.
extern i64 NodeCount;

// Book learning result from white's side: 1 won, 0 lost, 0.5 drawn, or one
// of the two states below.
extern double LearnResult;
// No result yet.
constexpr double LEARN_NO_RESULT = -1.0;
// Nothing to learn: the game was learned from already, or is a loaded or
// set-up game, which is never learned from.
constexpr double LEARN_DONE = -2.0;

// The C runtime's generator, non-negative 31-bit numbers.
void EngineSeedRandom(unsigned seed);
int EngineRandom();

// Builds the texts and values and allocates the hash tables.
void InitEngineGlobals();
void FreeEngineGlobals();

// Start-up values of the globals above.
void ResetGlobalState();

// Brings every engine global back to its start-up value (tables rebuilt,
// hash tables reallocated at their initial sizes and cleared).
void ResetEngineState();

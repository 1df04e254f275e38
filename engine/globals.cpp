/*
 * Defines the engine-wide variables and their reset. ResetGlobalState restores piece values,
 * personality weights, search flags, the node count and the learning result, and also runs during
 * static initialisation so these values hold from start-up. ResetEngineState runs each module's
 * reset, then rebuilds the board tables, allocates and clears the hash tables and seeds the
 * generator with 1.
 */
#include "globals.h"

#include <cstdlib>

#include "bitboard.h"
#include "eval.h"
#include "hash.h"
#include "movedriver.h"
#include "movegen.h"
#include "personalityvalues.h"
#include "rootsearch.h"
#include "search.h"
#include "startbook.h"

// Set by ResetGlobalState, except the move ordering's tables (the board
// tables' builder clears them).
i32 PieceValue[8];

i32 WeightPositional, WeightKingSafety, WeightPassed, WeightMobility;
i32 SpeedPercent;
i32 BlunderPercent;

i32 HistoryTable[64][64];
i32 Killer1[MAX_PLY];
i32 Killer2[MAX_PLY];

std::atomic<bool> StopSearch;
std::atomic<bool> SearchUninterruptible;
std::atomic<bool> Pondering;
std::atomic<bool> InfiniteSearch;

std::atomic<u8> UseHashTable;

i64 NodeCount;

double LearnResult;

std::string VersionText;

void EngineSeedRandom(unsigned seed) { std::srand(seed); }

// Masking the sign bit keeps the result non-negative.
int EngineRandom() { return std::rand() & 0x7FFFFFFF; }

void InitEngineGlobals() {
    VersionText = "4.00";
    AllocateHashTables();
}

void FreeEngineGlobals() {
    VersionText.clear();
}

void ResetGlobalState() {
    for (int piece = 0; piece < 8; ++piece) PieceValue[piece] = DEFAULT_PIECE_VALUES[piece];
    ApplyStandardPersonalityValues();
    StopSearch = false;
    SearchUninterruptible = false;
    Pondering = false;
    InfiniteSearch = false;
    UseHashTable = 1;
    NodeCount = 0;
    LearnResult = LEARN_NO_RESULT;
}

namespace {
// The start-up values are the reset's.
[[maybe_unused]] const bool globalStateSet = (ResetGlobalState(), true);
}  // namespace

void ResetEngineState() {
    ResetGlobalState();
    ResetMoveGenState();
    ResetEvalState();
    ResetSearchState();
    ResetRootSearchState();
    ResetMoveDriverState();
    ClearStartBookTable();
    ResetHashState();

    // Runs after ResetHashState has restored the initial table sizes, so the tables are
    // reallocated at those sizes.
    InitEngineGlobals();
    BuildBoardTables();
    ClearHashTables();
    EngineSeedRandom(1);
}

// The values a personality sets, one row each: the personality file, the
// personality editor and the generator of the shipped personalities all
// walk this table, in its order (the order the file's keys are written in).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "globals.h"

struct PersonalityValue {
    const char* key;     // its key in a personality's section
    i32 readDefault;     // read when the key is missing or holds no number
    i32 standardValue;   // the engine's start value; the editor's first text;
                         // every value takes it when a text is no whole number
    i32* global;         // the engine's value it sets
    const char* field;   // the editor's combo box (its object name)
};

inline constexpr PersonalityValue PersonalityValues[] = {
    {"PawnValue", 100, DEFAULT_PIECE_VALUES[PAWN], &PawnValue, "cboxPawn"},
    {"KnightValue", 300, DEFAULT_PIECE_VALUES[KNIGHT], &KnightValue, "cboxKnight"},
    {"BishopValue", 300, DEFAULT_PIECE_VALUES[BISHOP], &BishopValue, "cboxBishop"},
    {"RookValue", 500, DEFAULT_PIECE_VALUES[ROOK], &RookValue, "cboxRook"},
    {"QueenValue", 1000, DEFAULT_PIECE_VALUES[QUEEN], &QueenValue, "cboxQueen"},
    {"Positional", 100, 100, &WeightPositional, "cboxPositional"},
    {"Kingsafety", 100, 100, &WeightKingSafety, "cboxSafety"},
    {"Passed", 100, 100, &WeightPassed, "cboxPassed"},
    {"Mobility", 100, 100, &WeightMobility, "cboxMobility"},
    {"Blunder", 0, 0, &BlunderPercent, "cboxBlunder"},
    {"Speed", 100, 100, &SpeedPercent, "cboxSpeed"},
};

inline constexpr int PERSONALITY_VALUE_COUNT = static_cast<int>(std::size(PersonalityValues));

// The value keys alone, in the table's order.
inline constexpr std::array<const char*, PERSONALITY_VALUE_COUNT> PersonalityValueKeys = [] {
    std::array<const char*, PERSONALITY_VALUE_COUNT> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = PersonalityValues[i].key;
    return keys;
}();

// The standard values to the engine.
inline void ApplyStandardPersonalityValues() {
    for (const PersonalityValue& value : PersonalityValues) *value.global = value.standardValue;
}

// A personality's section: this prefix and a decimal number without
// leading zeros; its keys besides the values.
inline constexpr const char* PERSONALITY_SECTION_PREFIX = "PERSONALITY";
inline constexpr const char* PERSONALITY_NAME_KEY = "Name";
inline constexpr const char* PERSONALITY_DESCRIPTION_KEY = "Description";
// 1: a built-in personality, locked in the editor; not 0: never written.
inline constexpr const char* PERSONALITY_DEFAULT_KEY = "Default";

inline std::string PersonalitySection(int number) { return PERSONALITY_SECTION_PREFIX + std::to_string(number); }

/*
 * Runs the engine's move on the game board. BeginEngineMove resets the search globals and returns
 * a Deepening record. AnswerFromBook or AnswerSingleReply may settle the move without a search;
 * otherwise each DeepenOnce call runs one iteration and returns false when the deepening should
 * end, leaving the chosen move first in GameBoard.List. RecordBestScore and EndEngineMove close
 * the move. LastScores carries the best scores from move to move, and AnswerSingleReply reuses the
 * newest one. The draw and game-end tests combine CheckDraw, endgame recognition and the legal
 * move count.
 */
#include "movedriver.h"

#include <algorithm>
#include <cstdlib>

#include "eval.h"
#include "globals.h"
#include "hash.h"
#include "host.h"
#include "makemove.h"
#include "movegen.h"
#include "ordering.h"
#include "timemanager.h"

// The initializer below zeroes these at start-up. RecordBestScore shifts them along, and
// AnswerSingleReply reads the newest one.
i32 LastScores[5];  // set by ResetMoveDriverState

void ClearLastScores() {
    for (auto& s : LastScores) s = 0;
}

void ResetMoveDriverState() { ClearLastScores(); }

namespace {

// The start-up values are the reset's.
[[maybe_unused]] const bool moveDriverStateSet = (ResetMoveDriverState(), true);

// Milliseconds on the host's clock since SearchStartTick.
double ElapsedMs() { return static_cast<double>(Host().TickMs() - SearchStartTick); }

}  // namespace

// Records the root's side and castling state, then resets the lazy-eval margin, the best-move
// stability and StopSearch. After BeginSearch it stores the budget and hard limit. The returned
// record starts with the full window and keeps the budget as firstBudgetMs for later rebudgeting.
Deepening BeginEngineMove(i64 startTick, int timeControlType, double budgetMs, double hardLimitMs) {
    const Position& game = GameBoard.Pos;
    ComputerColour = game.SideToMove;
    RootHasCastled[0] = game.HasCastled[0];
    RootHasCastled[1] = game.HasCastled[1];
    LazyEvalMargin = LAZY_EVAL_START_MARGIN;
    PrevBestMove = 0;
    BestMoveStability = 0;
    StopSearch = false;
    BeginSearch(startTick);
    TargetTimeMs = budgetMs;
    SearchHardLimitMs = hardLimitMs;

    Deepening d;
    d.side = game.SideToMove;
    d.timeControlType = timeControlType;
    d.firstBudgetMs = budgetMs;
    return d;
}

bool AnswerFromBook(Deepening* d, Move bookMove) {
    MoveList& list = GameBoard.List;
    // The list is regenerated here, so any earlier order is lost. Each legal move whose squares
    // match scores 0, which covers every promotion choice on those squares, and every other move
    // scores -100, so the sort brings a match to the front.
    GenerateMoves(&GameBoard);
    bool found = false;
    for (int i = 0; i <= list.Last; ++i) {
        const Move m = list.Moves[i];
        // A stored move that is not legal here (a key shared by two
        // positions) is not played.
        if (MoveFrom(m) == MoveFrom(bookMove) && MoveTo(m) == MoveTo(bookMove) && IsLegalMove(GameBoard.Pos, m)) {
            list.Score[i] = 0;
            found = true;
            d->elapsedMs = ElapsedMs();
        } else {
            list.Score[i] = -100;
        }
    }
    SortMoves(&list);
    return found;
}

bool AnswerSingleReply(Deepening* d) {
    Move only = 0;
    // LegalMoveCount works on a copy. The list is then regenerated on the game board itself so
    // that the single move can be swapped into slot 0.
    if (LegalMoveCount(GameBoard.Pos, &only) != 1) return false;
    MoveList& list = GameBoard.List;
    GenerateAll(&GameBoard);
    for (int i = 0; i <= list.Last; ++i) {
        // Every slot ends up scored -MATE_SCORE, and slot 0 is rescored just after.
        if (list.Moves[i] == only) SwapMoves(&list, 0, i);
        list.Score[i] = -MATE_SCORE;
    }
    // No search is made, so the previous move's best score stands in.
    d->bestScore = LastScores[0];
    list.Score[0] = d->bestScore;
    d->code = ROOT_SINGLE_MOVE;
    d->elapsedMs = ElapsedMs();
    return true;
}

bool DeepenOnce(Deepening* d) {
    MoveList& list = GameBoard.List;
    ++IterationDepth;
    // The first iteration runs with SearchUninterruptible set and passes true as SearchRoot's
    // fourth argument; later iterations pass false.
    if (IterationDepth == 1) {
        SearchUninterruptible = true;
        d->code = SearchRoot(ONE_PLY, d->alpha, d->beta, true, true);
        SearchUninterruptible = false;
    } else {
        d->code = SearchRoot(IterationDepth * ONE_PLY, d->alpha, d->beta, false, true);
    }
    bool keepGoing = d->code != ROOT_SINGLE_MOVE;
    const bool noMove = d->code == ROOT_CHECKMATED || d->code == ROOT_STALEMATE;

    // The iteration's best root score is taken from the list scores, not from the returned code.
    int best = -MATE_SCORE;
    for (int i = 0; i <= list.Last; ++i) best = std::max(best, static_cast<int>(list.Score[i]));

    // Inside the window, the list is sorted and the next window becomes bestScore ± 50, clipped to
    // ±MATE_SCORE. For example, a best score of 30 gives a window of -20 to 80.
    if (best > d->alpha && best < d->beta) {
        // A stopped iteration (every score -32000) keeps the last best score.
        if (list.Score[0] != -MATE_SCORE || IterationDepth == 1) {
            SortMoves(&list);
            d->bestScore = list.Score[0];
        }
        d->alpha = std::max(d->bestScore - 50, -MATE_SCORE);
        d->beta = std::min(d->bestScore + 50, MATE_SCORE);
    } else {
        // The same depth again, in a wider window.
        const bool failLow = best <= d->alpha;
        // A score outside the window repeats the depth: the counter steps back so that the next
        // call's increment gives the same depth again.
        --IterationDepth;
        // From depth 3 on, a failed iteration marks the best move as unstable and recomputes the
        // budget from the side's remaining clock.
        if (IterationDepth > 2) {
            BestMoveStability = -2;
            const double left = Host().ClockLeftMs(d->side);
            TargetTimeMs = BudgetAfterFailedIteration(TargetTimeMs, d->firstBudgetMs, left, d->timeControlType,
                                                      failLow);
        }
        // A window wider than 100 (one already widened) opens fully; otherwise only the failing
        // bound moves by 200. For example, -20..80 failing low becomes -220..80, and a further
        // fail opens it to ±MATE_SCORE.
        if (std::abs(d->alpha - d->beta) > 100) {
            d->alpha = -MATE_SCORE;
            d->beta = MATE_SCORE;
        } else if (failLow) {
            d->alpha = std::max(d->alpha - 200, -MATE_SCORE);
        } else {
            d->beta = std::min(d->beta + 200, MATE_SCORE);
        }
    }

    d->elapsedMs = ElapsedMs();

    // A fail-high root result resets the stability and skips the time and move tests below.
    if (d->code == ROOT_FAIL_HIGH) {
        BestMoveStability = 0;
    } else if (!noMove) {
        // Keeping the same best move adds 1 to the stability, and a lead of more than 100 over the
        // second move adds another 1.
        if (list.Moves[0] == PrevBestMove) {
            ++BestMoveStability;
            if (list.Last >= 1 && list.Score[0] - list.Score[1] > 100) ++BestMoveStability;
        } else {
            BestMoveStability = 0;
        }
        PrevBestMove = list.Moves[0];
        // The order of the rules matters: InfiniteSearch overrides the time tests before it but
        // not the mate-distance and single-move tests after it.
        if (IterationTimeIsUp(d->elapsedMs, TargetTimeMs, BestMoveStability, GameBoard.Pos.GamePhase))
            keepGoing = false;
        // Nothing to spend: the first iteration is all.
        if (TargetTimeMs <= 0) keepGoing = false;
        if (InfiniteSearch) keepGoing = true;
        const int a = std::abs(d->bestScore);
        // Once the score shows a mate, the deepening stops after passing its distance. For
        // example, with a = MATE_SCORE - 5 it stops once IterationDepth exceeds 3.
        if (a > MATE_BOUND && IterationDepth > MATE_SCORE - a - 2) keepGoing = false;
        // With only one move, or with the second move scored as mated, there is nothing left to
        // choose between.
        if (list.Last < 1 || list.Score[1] <= -MATE_SCORE) keepGoing = false;
    }
    // The hard limit, StopSearch and the no-move results apply after every other rule, the
    // fail-high case included.
    if (!InfiniteSearch && d->elapsedMs >= SearchHardLimitMs) keepGoing = false;
    if (StopSearch || noMove) keepGoing = false;
    // lastDepth caps the depth: with lastDepth 5, the call that finishes depth 5 returns false.
    return keepGoing && IterationDepth < d->lastDepth;
}

void RecordBestScore(const Deepening& d) {
    // Only the first decisive score in a game sets LearnResult: 1.0 when white is ahead and 0.0
    // when black is. For example, a black engine scoring +250 gives (true) == (false), which is
    // false, so the result is 0.0.
    if (LearnResult == LEARN_NO_RESULT && std::abs(d.bestScore) > LEARN_DECISIVE_SCORE) {
        const bool aheadIsWhite = (d.bestScore > LEARN_DECISIVE_SCORE) == (d.side == WHITE);
        LearnResult = aheadIsWhite ? 1.0 : 0.0;
    }
    // The oldest score drops out, and the new one goes in at [0].
    for (int i = 4; i > 0; --i) LastScores[i] = LastScores[i - 1];
    LastScores[0] = d.bestScore;
}

void EndEngineMove() {
    StopSearch = false;
    SearchUninterruptible = false;
    // More than five means a count of six or more clears the tables and restarts the count.
    if (StaleHashCount > 5) {
        ClearHashTables();
        StaleHashCount = 0;
    }
}

bool ResignRuleHolds(const ResignInputs& in) {
    // Every test below can only refuse, so all of them must pass. The best score and all five
    // recent scores must be below -600.
    if (!in.enabled || in.bestScore >= -ResignThreshold) return false;
    for (int s : in.lastScores)
        if (s >= -ResignThreshold) return false;
    // A rise of more than 300 from the oldest score [4] to [1] counts as recovering. For example,
    // -900 to -650 is a rise of 250, which still allows resigning.
    if (in.lastScores[1] - in.lastScores[4] > ResignThreshold / 2) return false;
    // An opponent with no pawns and less piece material than a queen cannot be expected to win.
    if (in.opponentPawnMaterial == 0 && in.opponentPieceMaterial < in.queenValue) return false;
    const int type = in.timeControlType;
    // On clocks the opponent needs at least 20 s. Blitz or tournament games longer than 30 minutes
    // need 90 s, and other tournament games or blitz without a bonus need 30 s.
    if (RunsOnClocks(type)) {
        if (in.opponentLeftMs < 20000) return false;
        if ((type == TIME_BLITZ && in.blitzMinutes > 30) || (type == TIME_TOURNAMENT && in.tournamentMinutes > 30)) {
            if (in.opponentLeftMs < 90000) return false;
        } else if (type == TIME_TOURNAMENT || in.blitzBonus == 0) {
            if (in.opponentLeftMs < 30000) return false;
        }
    }
    return true;
}

bool DrawnByRule(const Position& pos) {
    // Passing ply 1 makes CheckDraw require a third occurrence of the position.
    if (CheckDraw(&pos, 1) != DRAW_NONE) return true;
    EvalContext context{};
    // A zero-initialized EvalContext is passed, and only the ENDGAME_DRAWN verdict counts.
    return RecognizeEndgame(&context, &pos) == ENDGAME_DRAWN;
}

// Because of short-circuiting, the legal moves are counted only when no draw rule holds.
bool GameHasEnded(const Position& pos) { return DrawnByRule(pos) || LegalMoveCount(pos, nullptr) == 0; }

#include "gui_fixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "BoardView.h"
#include "bitboard.h"
#include "globals.h"
#include "guiglobals.h"
#include "makemove.h"
#include "protocol/protocolcommands.h"
#include "rootsearch.h"
#include "test_position.h"

BoxAnswer ScriptedBoxes::Show(QWidget*, const QString& text, const QString& caption, BoxButtons buttons) {
    shown.push_back({text, caption, buttons});
    // The hook sees the box already recorded in shown, so it can inspect it or queue further
    // answers before this box takes its answer from the front of the queue.
    if (whileOpen) whileOpen(shown.back());
    if (!answers.empty()) {
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    return ClosedBoxAnswer(buttons);
}

void WhenModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
        // The zero-delay timer fires once an event loop spins, which is normally the dialog's own
        // loop. If no modal widget appears within HangMs, the check fails and the lambda returns
        // without running the action.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, HangMs);
        action(QApplication::activeModalWidget());
    });
}

namespace {

// The program's resident memory in bytes, 0 when it cannot be read.
long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    // statm gives total pages and then resident pages; a failed read of either gives 0. For
    // example, 1000 resident pages of 4096 bytes give 4,096,000.
    if (!(statm >> pages >> resident)) return 0;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

HangGuard::HangGuard(std::string what) : What(std::move(what)) {
    Watch = std::thread([this] {
        // 2^30 bytes, 1,073,741,824, counted from the baseline read when the watcher starts.
        constexpr long long GROWTH_LIMIT = 1LL << 30;
        const long long before = ResidentBytes();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
        std::unique_lock<std::mutex> lock(Lock);
        // The check runs every 50 ms. The predicate ends the loop as soon as Done is set, so a
        // scope that is left in time costs at most one wake-up.
        while (!Left.wait_for(lock, std::chrono::milliseconds(50), [this] { return Done; })) {
            const bool late = std::chrono::steady_clock::now() > deadline;
            if (late || ResidentBytes() - before > GROWTH_LIMIT) {
                std::fprintf(stderr, "FAIL: %s %s\n", What.c_str(),
                             late ? "did not return" : "made the memory grow without end");
                std::fflush(stderr);
                // _Exit skips destructors and atexit handlers, so a main thread stuck in a read
                // cannot hold up the exit.
                std::_Exit(1);
            }
        }
    });
}

HangGuard::~HangGuard() {
    {
        // Done is set under the lock so the watcher cannot test the predicate and then sleep past
        // the notice. Watch is joined before the members it uses through this are destroyed.
        std::lock_guard<std::mutex> lock(Lock);
        Done = true;
    }
    Left.notify_all();
    Watch.join();
}

bool ScriptedBoxes::AskText(QWidget*, const QString& caption, const QString& prompt, QString* text) {
    // The box is recorded before the queue is checked, so cancelled boxes appear in inputs too.
    inputs.push_back({prompt, caption, BoxButtons::OkCancel});
    if (typed.empty()) return false;
    const std::optional<QString> answer = typed.front();
    typed.pop_front();
    if (!answer) return false;
    *text = *answer;
    return true;
}

bool ScriptedBoxes::RunColorDialog(QColorDialog* dialog, QColor* colour) {
    // The starting colour is recorded even when the dialog is then cancelled.
    colourDialogsOpenedOn.push_back(dialog->currentColor());
    if (colours.empty()) return false;
    const std::optional<QColor> answer = colours.front();
    colours.pop_front();
    if (!answer) return false;
    *colour = *answer;
    return true;
}

void ScriptedBoxes::Clear() {
    answers.clear();
    shown.clear();
    whileOpen = nullptr;
    typed.clear();
    inputs.clear();
    colours.clear();
    colourDialogsOpenedOn.clear();
}

void FileDialogBoxes::Clear() {
    ScriptedBoxes::Clear();
    files.clear();
    dialogs.clear();
    whileDialogOpen = nullptr;
}

bool FileDialogBoxes::RunFileDialog(QFileDialog* dialog, QString* fileName) {
    const QStringList selected = dialog->selectedFiles();
    // A folder selection counts as no file. A dialog opened on a directory records an empty
    // selected.
    const QString file = selected.isEmpty() || QFileInfo(selected.first()).isDir() ? QString() : selected.first();
    dialogs.push_back({dialog->objectName(), dialog->nameFilters(), dialog->acceptMode(),
                       dialog->testOption(QFileDialog::DontConfirmOverwrite), file});
    if (whileDialogOpen) whileDialogOpen(dialog);
    if (files.empty()) return false;
    *fileName = files.front();
    files.pop_front();
    return true;
}

TestWindow::TestWindow() {
    // The window's constructor started the clocks on the real clock.
    ResetClocks();
}

void TestWindow::ComputerMove() {
    calls.push_back("ComputerMove");
    // The hook runs whatever thinks is set to; only the real search depends on thinks.
    if (duringComputerMove) duringComputerMove();
    if (thinks) TfrmWinRovik::ComputerMove();
}

void TestWindow::Ponder() {
    calls.push_back("Ponder");
    if (thinks) TfrmWinRovik::Ponder();
}

void TestWindow::OpenGameFile() {
    calls.push_back("OpenGameFile");
    TfrmWinRovik::OpenGameFile();
}

void TestWindow::LoadSelectedGame() {
    calls.push_back("LoadSelectedGame");
    TfrmWinRovik::LoadSelectedGame();
}

void TestWindow::SaveGamePgn() {
    calls.push_back("SaveGamePgn");
    TfrmWinRovik::SaveGamePgn();
}

void TestWindow::LoadPosition() {
    calls.push_back("LoadPosition");
    TfrmWinRovik::LoadPosition();
}

void TestWindow::LearnMove(const Position& before, Move move, double result) {
    learned.push_back({before, move, result});
    // The move is recorded in learned whether or not the book learns it.
    if (learnsInBook) TfrmWinRovik::LearnMove(before, move, result);
}

int TestWindow::AskPromotionPiece() {
    ++promotionAsks;
    // promotionAsks counts every ask, including those answered with the queen default.
    if (promotions.empty()) return QUEEN;
    const int piece = promotions.front();
    promotions.pop_front();
    return piece;
}

int TestWindow::PlayFromTo(int from, int to, int promotion) {
    calls.push_back("PlayFromTo");
    played.push_back({from, to, promotion});
    return TfrmWinRovik::PlayFromTo(from, to, promotion);
}

QPoint TestWindow::SquareCentre(int square) const {
    // A square is 2/17 of the picture's width, and half of that is added to SquarePlace's point on
    // both axes. For a 340-pixel picture, a square is 40 and the offset is 20.
    const int half = static_cast<int>(BoardBitmap.width() * 2.0 / 17.0 / 2);
    return SquarePlace(square) + QPoint(half, half);
}

void TestWindow::Drag(int from, QPoint to) {
    QTest::mousePress(pntBoard, Qt::LeftButton, Qt::NoModifier, SquareCentre(from));
    QTest::mouseMove(pntBoard, to);
    QTest::mouseRelease(pntBoard, Qt::LeftButton, Qt::NoModifier, to);
}

void TestWindow::SetUp(const std::string& fen, int plyOffset) {
    SetupTestPosition(&GameBoard, fen);
    // History slot 0 holds the new position. Setting both ply counters to 0 drops any later plies,
    // and the clocks restart from this point.
    PositionHistory[0] = GameBoard.Pos;
    CurrentPly = LastPly = 0;
    PlyOffset = plyOffset;
    ResetClocks();
}

int TestWindow::Play(const std::string& move) {
    ProtocolMove m;
    // Text that cannot be read returns 0 before PlayFromTo runs, so nothing is added to played or
    // calls.
    if (ParseMoveLine(move, &m) != MoveLineKind::Readable) return 0;
    return PlayFromTo(m.from, m.to, m.promotion);
}

int TestWindow::PlayAll(const std::vector<std::string>& moves) {
    int r = 0;
    for (const std::string& m : moves) {
        r = Play(m);
        // This stops at the first result other than 1. An empty list returns 0.
        if (r != 1) return r;
    }
    return r;
}

QString ShippedData() { return QCoreApplication::applicationDirPath() + "/data"; }

void ResetForWindowTest(ScriptedBoxes* boxes) {
    static std::unique_ptr<QTemporaryDir> userData;
    // Assigning the new directory destroys the previous test's QTemporaryDir, which removes its
    // folder. The last one lives until the program exits.
    userData = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", userData->path().toLocal8Bit());
    ResetEngineState();
    ResetRootSearchState();
    ResetGuiState();
    SetMessageBoxes(boxes);
    // Tests close windows and go on.
    QApplication::setQuitOnLastWindowClosed(false);
}

bool PlayMoves(TestWindow& w, const std::vector<std::string>& moves) {
    for (const std::string& m : moves)
        if (w.Play(m) == 0) return false;
    return true;
}

std::vector<std::string> ShufflePlies(int n) {
    static const std::vector<std::string> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::string> out;
    // The moves cycle through four plies. n = 6 gives g1f3 g8f6 f3g1 f6g8 g1f3 g8f6.
    for (int i = 0; i < n; ++i) out.push_back(shuffle[i % 4]);
    return out;
}

std::vector<Move> LegalMoves() { return LegalMovesOf(GameBoard); }

KeptGame::KeptGame() { SetupTestPosition(&board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"); }

std::vector<Move> KeptGame::Legal() const { return LegalMovesOf(board); }

bool KeptGame::Play(const std::string& text) {
    // Each legal move is matched by its coordinate text, and the first match is made in place on
    // the kept board.
    for (const Move m : Legal())
        if (CoordinateText(m) == text) {
            MakeMove(&board, m, &board.Pos);
            return true;
        }
    return false;
}

bool SamePosition(const Position& a, const Position& b) {
    // KeyHistory is compared as a whole array, so entries past the current ply must match too.
    return std::memcmp(a.Pieces, b.Pieces, sizeof a.Pieces) == 0 && a.SideToMove == b.SideToMove &&
           a.Key == b.Key && a.PawnKey == b.PawnKey && a.EpSquare == b.EpSquare &&
           a.FiftyMoveCounter == b.FiftyMoveCounter && a.CastleShort[0] == b.CastleShort[0] &&
           a.CastleShort[1] == b.CastleShort[1] && a.CastleLong[0] == b.CastleLong[0] &&
           a.CastleLong[1] == b.CastleLong[1] &&
           std::memcmp(a.KeyHistory, b.KeyHistory, sizeof a.KeyHistory) == 0;
}

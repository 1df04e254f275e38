// PGN games: the game appended to a file, a file's games listed, and a
// listed game replayed from the standard start position.
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <string>

#include "ChessGUI.h"
#include "bitboard.h"
#include "WindowLife.h"
#include "dialogs/MLOpen.h"
#include "dialogs/dialogparts.h"
#include "dialogs/saveGame.h"
#include "fileread.h"
#include "filewrite.h"
#include "globals.h"
#include "guiglobals.h"
#include "makemove.h"
#include "messageboxes.h"
#include "movegen.h"
#include "pgnreader.h"
#include "rootsearch.h"

namespace {

// Plays a move token in the game board's position, trying the moves it may
// mean in generated order: PLAY_ILLEGAL when none is legal, else PlayMove's
// result.
int PlayPgnMove(TfrmWinRovik& window, const SanMove& san) {
    GenerateMoves(&GameBoard);
    for (int i = 0; i <= GameBoard.List.Last; ++i) {
        if (!SanMatches(san, GameBoard.List.Moves[i])) continue;
        const int result = window.PlayMove(i, false, false);
        // A full record refuses every move (and has said so once).
        if (result != PLAY_ILLEGAL || window.RecordIsFull()) return result;
        GenerateMoves(&GameBoard);
    }
    return PLAY_ILLEGAL;
}

// What a load that played no move says first.
constexpr const char* LOAD_FAILED = "Error loading game!";

// Where a load stopped, and why.
QString StopsText(int move, const QString& why) {
    return "The game stops at move " + QString::number(move) + ": " + why;
}

// Why a word stopped a load: no move at all, or none that can be played.
QString RefusedWordText(const std::string& word, bool illegal) {
    return "\"" + QString::fromLatin1(word) + "\" is " + (illegal ? "not a legal move here." : "no move.");
}

// Reads the game up to its first move and tells whether the load would
// play it: a move that can be played from the start position, in a game that
// sets up no position. When not, *why is what the load says, beginning with
// "Error loading game!".
bool FirstMoveLoads(PgnGameReader& game, const PgnSource& source, const QString& fileName, std::string* word,
                    QString* why) {
    const QString failed = QString(LOAD_FAILED) + "\n";
    auto readFailed = [&] {
        if (source.ReadFailed()) *why = failed + StopsText(1, ReadErrorText(fileName, source.ReadError()));
        return source.ReadFailed();
    };
    *why = LOAD_FAILED;
    // Tags or a word a read error cut short are not taken.
    const bool found = game.NextGame();
    if (readFailed() || !found || game.SetsUpPosition()) return false;
    const bool moved = game.NextMove(word);
    if (readFailed() || !moved || IsNullMove(*word)) return false;
    SanMove san;
    if (!ReadSanMove(*word, WHITE, &san)) {
        *why = failed + StopsText(1, RefusedWordText(*word, false));
        return false;
    }
    auto board = std::make_unique<EngineBoard>();
    SetupStartPosition(board.get());
    GenerateMoves(board.get());
    for (int i = 0; i <= board->List.Last; ++i)
        if (SanMatches(san, board->List.Moves[i]) && IsLegalMove(board->Pos, board->List.Moves[i])) {
            why->clear();
            return true;
        }
    *why = failed + StopsText(1, RefusedWordText(*word, true));
    return false;
}

}  // namespace

void TfrmWinRovik::ShowMovedPieceClick() { Toggled(ShowMovedPiece); }

void TfrmWinRovik::SaveGamePgn() {
    TfrmSaveGame* dialog = frmSaveGame;
    // A game set up from a position cannot be written from the start position.
    if (!dialog || PositionSetUp) return;
    if (PendingCommand == CMD_SAVE_GAME_AS || ResetFields || dialog->edtFileName->text().isEmpty()) {
        if (dialog->exec() != QDialog::Accepted) return;
    }
    const QString typed = dialog->edtFileName->text();
    if (typed.trimmed().isEmpty()) {
        ShowMessageBox(this, "The game was not saved: no file name was given.", "Error");
        return;
    }
    const QString name = WithPgnExtension(typed);
    if (NamesNonRegularFile(LocalPath(name))) {
        ShowMessageBox(this, NotRegularFileText(name), "Error");
        return;
    }

    QByteArray text;
    for (const QString* tag : {&dialog->EventTag, &dialog->SiteTag, &dialog->DateTag, &dialog->WhiteTag,
                               &dialog->BlackTag, &dialog->ResultTag})
        text += tag->toLocal8Bit() + '\n';
    text += '\n';
    const int rows = CurrentPly > 0 ? PlaceOfPly(CurrentPly).row + 1 : 0;
    for (int row = 0; row < rows; ++row)
        text += PgnMoveLine(row, Cell(0, row).toStdString(), Cell(1, row).toStdString()) + '\n';

    // A game goes in whole or not at all, on a line of its own.
    if (std::string reason; !AppendToFileWhole(LocalPath(name), std::string_view(text.constData(), text.size()),
                                               &reason, true) &&
                            !ProtocolMode)
        ShowMessageBox(this, "The game could not be saved to " + name + ":\n" + QString::fromLocal8Bit(reason),
                       "Error");
}

void TfrmWinRovik::OpenGameFile() {
    if (!OpenDialog1)
        OpenDialog1 = new FileChooser(this, "OpenDialog1", false, {"pgn Files (*.pgn *.PGN)", "All Files (*)"},
                                      Overwrite::Silent);
    QString name;
    if (!frmOpenGame || !OpenDialog1->Run(&name)) return;
    // A FIFO or a device would block the list or never end it. The game in
    // progress stays until a game of the list is loaded.
    if (NamesNonRegularFile(LocalPath(name))) {
        ShowMessageBox(this, NotRegularFileText(name), "Error");
        return;
    }
    PgnFileName = name;
    frmOpenGame->show();
    frmOpenGame->raise();
    frmOpenGame->LoadGameList(PgnFileName);
}

void TfrmWinRovik::LoadSelectedGame() {
    PgnSource source;
    bool notRegular = false;
    if (!frmOpenGame) return;
    if (!source.Open(LocalPath(PgnFileName), &notRegular)) {
        const int error = errno;
        ShowMessageBox(this, notRegular ? NotRegularFileText(PgnFileName) : OpenErrorText(PgnFileName, error),
                       "Error");
        return;
    }
    // A game that would load no move leaves the game in progress as it was.
    std::string word;
    PgnGameReader game(source);
    QString failed = LOAD_FAILED;
    if (!source.Seek(frmOpenGame->SelectedGameOffset) ||
        !FirstMoveLoads(game, source, PgnFileName, &word, &failed)) {
        if (!ProtocolMode) ShowMessageBox(this, failed, "Error");
        return;
    }
    ResetGame();
    LearnResult = LEARN_DONE;  // a loaded game is never learned from
    LastMoveHighlight = false;

    // How the load ended: at the game's end; at a word that is no move or at
    // a move that cannot be played (both said, with the word); at a read
    // error (said, with the reason); or where the game ends before its text
    // does (a mate, a null move, a full record). A draw nobody claimed (a
    // repetition, fifty moves) does not end it: every move the game holds is
    // played.
    enum class Ending { GameEnd, NoMove, Illegal, Unread, Stopped };
    Ending ending = Ending::GameEnd;
    int played = PLAY_ILLEGAL;  // the result of the last move played
    // The first word is read already.
    for (bool first = true; first || (game.NextMove(&word) && !source.ReadFailed()); first = false) {
        if (IsNullMove(word)) {
            ending = Ending::Stopped;
            break;
        }
        SanMove san;
        if (!ReadSanMove(word, GameBoard.Pos.SideToMove, &san)) {
            ending = Ending::NoMove;
            break;
        }
        const int result = PlayPgnMove(*this, san);
        if (result == PLAY_ILLEGAL) {
            // A full record has said so.
            ending = RecordIsFull() ? Ending::Stopped : Ending::Illegal;
            break;
        }
        played = result;
        if (played == PLAY_CHECKMATE) {
            ending = Ending::Stopped;
            break;
        }
    }
    if (source.ReadFailed()) ending = Ending::Unread;

    const bool loaded = CurrentPly > 0;
    LastMoveHighlight = loaded && ShowMovedPiece->isChecked();
    if (loaded) {
        LastMoveFrom = MoveFrom(MoveCodes[CurrentPly - 1]);
        LastMoveTo = MoveTo(MoveCodes[CurrentPly - 1]);
    }
    ShowGamePosition();
    ResetClocks();
    // The position the game ends in is mate or a draw.
    if (played == PLAY_DRAWN || played == PLAY_CHECKMATE) SetTimerEnabled(tmrClock, false);
    // Why the load stopped before the end of the game's text.
    QString why;
    if (ending == Ending::NoMove || ending == Ending::Illegal)
        why = RefusedWordText(word, ending == Ending::Illegal);
    else if (ending == Ending::Unread)
        why = ReadErrorText(PgnFileName, source.ReadError());
    if (!why.isEmpty() && !ProtocolMode)
        ShowMessageBox(this, StopsText(CurrentPly / 2 + 1, why), "Error");
    // A plain save goes to the file, unless its game was read only in part
    // (up to a word that is no move, or to a read error).
    if (ending != Ending::NoMove && ending != Ending::Unread && frmSaveGame) {
        frmSaveGame->edtFileName->setText(PgnFileName);
        frmSaveGame->dlgSaveGame->selectFile(PgnFileName);
        ResetFields = 0;
    }
}

// FEN positions: a game set up from text out of a file, the clipboard or the
// protocol's "setboard", and the position shown written to a file.
#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <memory>
#include <string>

#include "ChessGUI.h"
#include "bitboard.h"
#include "protocol/protocolcommands.h"
#include "WindowLife.h"
#include "dialogs/dialogparts.h"
#include "fen.h"
#include "fileread.h"
#include "filewrite.h"
#include "globals.h"
#include "guiglobals.h"
#include "hash.h"
#include "messageboxes.h"
#include "rootsearch.h"

namespace {

// Longest line of a position file read; the rest of a longer line is read past.
constexpr std::size_t POSITION_LINE_LIMIT = 99;
// Only the start of a position file is read: a position comes in its first
// lines, and a file without line ends is answered at once.
constexpr std::size_t POSITION_READ_LIMIT = 1024 * 1024;

// Name filters: the first lists position files whatever the case of their
// extension, the second every file.
FileChooser* MakeFenChooser(QWidget* owner, const char* name, bool forSaving, const QString& fenFilesText,
                            Overwrite overwrite) {
    return new FileChooser(owner, name, forSaving, {fenFilesText + " (*.FEN *.fen)", "All Files (*)"}, overwrite);
}

// The line of text at *at, without its line end, its first
// POSITION_LINE_LIMIT characters kept; *at moves past it. False at the end.
bool ReadPositionLine(const std::string& text, std::size_t* at, std::string* line) {
    if (*at >= text.size()) return false;
    std::size_t end = text.find('\n', *at);
    if (end == std::string::npos) end = text.size();
    *line = text.substr(*at, std::min(end - *at, POSITION_LINE_LIMIT));
    *at = end + 1;
    return true;
}

// The text from its first character of the placement alphabet on.
std::string FromPlacement(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && !IsPlacementCharacter(text[at])) ++at;
    return text.substr(at);
}

// One line of a position file, as the reader takes it: empty when the line
// is to be passed over.
std::string PositionTextOfLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == '[') return std::string();
    if (const std::size_t fen = line.find("FEN"); fen != std::string::npos) line.erase(0, fen + 3);
    return FromPlacement(line);
}

}  // namespace

int TfrmWinRovik::SetupFromFen(const std::string& text) {
    // Tried on a board of its own first: text that sets up no position
    // leaves the game in progress as it was.
    auto trial = std::make_unique<EngineBoard>();
    SetupStartPosition(trial.get());
    if (const int verdict = ReadFen(&trial->Pos, text); verdict < FEN_SET_UP) return verdict;
    ResetGame();
    LearnResult = LEARN_DONE;
    ResetFields = 1;
    const int result = ReadFen(&GameBoard.Pos, text);
    PlyOffset = GameBoard.Pos.SideToMove == BLACK ? 1 : 0;
    CurrentPly = 0;
    PositionHistory[0] = GameBoard.Pos;
    return result;
}

void TfrmWinRovik::LoadPosition() {
    // No position set up: the game stays as it was, its last-move marker too.
    const bool highlight = HighlightBeforeLoad;
    HighlightBeforeLoad = false;
    auto keepGame = [this, highlight] {
        if (highlight && !LastMoveHighlight) {
            LastMoveHighlight = true;
            DrawBoard();
        }
    };
    const std::string pending = TakePendingPositionText();
    int result = 0;
    if (!pending.empty() || ProtocolMode) {
        // Protocol mode never asks for a file: an empty "setboard" fails.
        result = SetupFromFen(pending);
    } else {
        if (!OpenDialog2) OpenDialog2 = MakeFenChooser(this, "OpenDialog2", false, "FEN Files", Overwrite::Silent);
        QString name;
        if (!OpenDialog2->Run(&name)) {
            keepGame();
            return;
        }
        // Only a regular file is read: a FIFO would block and a device may
        // never end. A file that cannot be read says why.
        std::string bytes;
        FileReadFailure failure;
        if (!ReadStartOfRegularFile(LocalPath(name), POSITION_READ_LIMIT, &bytes, &failure)) {
            ShowMessageBox(this, FileReadFailureText(name, failure, POSITION_READ_LIMIT), "Error");
            keepGame();
            return;
        }
        // A long line is tried once, by its first characters.
        std::string line;
        std::size_t at = 0;
        while (result == 0) {
            if (!ReadPositionLine(bytes, &at, &line)) {
                result = -1;
                break;
            }
            const std::string text = PositionTextOfLine(line);
            if (!text.empty()) result = SetupFromFen(text);
        }
    }

    if (result >= 1) {
        ResetClocks();
        GameBoard.Pos.Key = ComputeHashKey(&GameBoard.Pos);
        GameBoard.Pos.PawnKey = ComputePawnHashKey(&GameBoard.Pos);
        PositionHistory[0] = GameBoard.Pos;
        ShowGamePosition();
        SaveGame1->setEnabled(false);
        SaveGameas1->setEnabled(false);
        PositionSetUp = 1;
        return;
    }
    keepGame();
    if (ProtocolMode)
        SendProtocolLine("tellusererror Illegal position");
    else
        ShowMessageBox(this, "Error loading position!", "Error");
    if (ProtocolMode) ResetGame();
}

void TfrmWinRovik::btnLoadFENClick() {
    SetPendingPositionText(std::string());
    HighlightBeforeLoad = LastMoveHighlight;
    LastMoveHighlight = false;
    PostCommand(CMD_LOAD_POSITION);
}

void TfrmWinRovik::btnPasteClipboardClick() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    std::string text = clipboard ? clipboard->text().toLocal8Bit().toStdString() : std::string();
    if (const std::size_t end = text.find('\0'); end != std::string::npos) text.erase(end);
    if (text.empty()) {
        ShowMessageBox(this, "Clipboard Empty!", "Error");
        return;
    }
    SetPendingPositionText(text);
    HighlightBeforeLoad = LastMoveHighlight;
    LastMoveHighlight = false;
    PostCommand(CMD_LOAD_POSITION);
}

void TfrmWinRovik::SavePosition1Click() {
    // The dialog asks before the file it names is replaced.
    if (!SaveDialog1) SaveDialog1 = MakeFenChooser(this, "SaveDialog1", true, "FEN files", Overwrite::Confirm);
    QString name;
    if (!SaveDialog1->Run(&name)) return;
    const bool extended = !name.contains(".fen");
    if (extended) name += ".fen";
    if (NamesNonRegularFile(LocalPath(name))) {
        ShowMessageBox(this, NotRegularFileText(name), "Error");
        return;
    }
    // With the extension added the file written is not the one the dialog
    // asked about.
    if (extended && QFileInfo::exists(name) &&
        AskQuestion(this, "\"" + QFileInfo(name).fileName() + "\" already exists.\nDo you want to replace it?",
                    "Save Position", BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    // The file holds the whole position or what it held before.
    const std::string fen = WriteFen(GameBoard.Pos, CurrentPly);
    if (std::string reason; !ReplaceFileWhole(LocalPath(name), fen, &reason) && !ProtocolMode)
        ShowMessageBox(this, "The position could not be saved to " + name + ":\n" + QString::fromLocal8Bit(reason),
                       "Error");
}

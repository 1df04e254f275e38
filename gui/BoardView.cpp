// The board view: the piece-set images, the board's layout in its panel, the
// composed board image, and drag and drop with the mouse.
#include "BoardView.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <string>

#include "BoardLayout.h"
#include "PieceSetFiles.h"
#include "ChessGUI.h"
#include "bitboard.h"
#include "fileread.h"
#include "guiglobals.h"
#include "messageboxes.h"
#include "rootsearch.h"

// ------------------------------------------------------------- paint box

boardpaintbox::boardpaintbox(TfrmWinRovik* owner, QWidget* panel) : QWidget(panel), window(owner) {
    setObjectName("pntBoard");
}

// Painting, presses, moves and releases are all handed to the owning window with the pointer's
// position in the box's own coordinates; the box keeps no state of its own.
void boardpaintbox::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    window->eventOnPaint(canvas);
}

void boardpaintbox::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    window->pntBoardMouseDown(p.x(), p.y());
}

void boardpaintbox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    window->pntBoardMouseMove(p.x(), p.y());
}

void boardpaintbox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    window->pntBoardMouseUp(p.x(), p.y());
    // A left-button release over the box is also a click.
    if (event->button() == Qt::LeftButton && rect().contains(p)) window->pntBoardClick();
}

// Installed on the panel that holds the box, so each resize of that panel lays the board out
// again; the event is still passed on, so the panel resizes as usual.
bool boardpaintbox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) window->FormResize();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- images

namespace {

// The image at size x size with its key-colour pixels transparent. The key
// is cleared before scaling, in premultiplied form, so no key colour bleeds
// into the figure's edge.
QImage KeyedScaled(const QImage& source, int size) {
    // A null source or a size of zero or less gives a null image, which DrawPiece and DrawBoard
    // skip.
    if (source.isNull() || size <= 0) return QImage();
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = BOARD_KEY_RGB;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Only the red, green and blue bits are compared, so a key pixel is cleared whatever its
        // alpha; a cleared pixel is 0, fully transparent.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The column (row) whose drawn square holds pixel v, -1 when none does.
int ColumnAt(int w, int v) {
    // A linear search over the eight squares using SquareEdge, so pixels in the margin or outside
    // the board give -1 and a press there starts nothing.
    for (int i = 0; i < 8; ++i)
        if (SquareEdge(w, i) <= v && v < SquareEdge(w, i + 1)) return i;
    return -1;
}

}  // namespace

std::string PieceSetErrorText(const std::string& file) {
    return "Cannot load the piece set file \"" + file + "\".";
}

// Reads the board, the moved-piece marker and the twelve piece pictures from dir; the first file
// that cannot be read or decoded is named in failedFile, and the set in use is left untouched.
bool TfrmWinRovik::LoadPieceSet(const std::string& dir, std::string* failedFile) {
    auto load = [&](const std::string& name, QImage* out) {
        const std::string path = dir + name;
        QImage img;
        std::string bytes;
        // ReadRegularFile caps the size at PIECE_PICTURE_FILE_LIMIT; bytes that decode to no image
        // also fail.
        if (!ReadRegularFile(path, PIECE_PICTURE_FILE_LIMIT, &bytes) ||
            !img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) ||
            img.isNull()) {
            if (failedFile) *failedFile = path;
            return false;
        }
        *out = img.convertToFormat(QImage::Format_RGB32);
        return true;
    };
    QImage board;
    QImage moved;
    QImage pieces[12];
    if (!load(BoardBitmapName, &board) || !load(MovedBitmapName, &moved)) return false;
    for (int i = 0; i < 12; ++i)
        if (!load(PieceBitmapNames[i], &pieces[i])) return false;

    // Everything is read: only now does the set change.
    BoardBitmap2 = board;
    // BoardBitmap2 keeps the unscaled board that LayoutBoard scales from; BoardBitmap and
    // ComposeBitmap get their panel size there.
    BoardBitmap = board;
    ComposeBitmap = QImage(board.size(), QImage::Format_RGB32);
    MovedGraphic = moved;
    MovedBitmap = KeyedScaled(moved, moved.width());
    // Entries 12 to 23 keep the originals and entries 0 to 11 the keyed copies that are drawn;
    // LayoutBoard rebuilds 0 to 11 from 12 to 23 at each new size.
    for (int i = 0; i < 12; ++i) {
        PieceBitmaps[i + 12] = pieces[i];
        PieceBitmaps[i] = KeyedScaled(pieces[i], pieces[i].width());
    }
    LoadedSetDir = dir;
    return true;
}

// Loads the set named by PieceSetDir and lays the board out again, also after a failure, so the
// old set is drawn at the current size.
bool TfrmWinRovik::LoadImages() {
    std::string failed;
    const bool loaded = LoadPieceSet(PieceSetDir, &failed);
    if (!loaded) {
        // The set in use stays, and so does its directory.
        if (!ProtocolMode) ShowMessageBox(this, QString::fromStdString(PieceSetErrorText(failed)), "Error");
        PieceSetDir = LoadedSetDir;
    }
    LayoutBoard();
    return loaded;
}

void TfrmWinRovik::LayoutBoard() {
    const int pw = Panel1->width();
    const int ph = Panel1->height();
    // The board is the largest square that fits the panel, centred along its longer side: a 600 by
    // 400 panel gives a 400 square placed 100 pixels from the left.
    const int s = std::max(0, std::min(pw, ph));
    if (pw > ph)
        pntBoard->setGeometry((pw - s) / 2, 0, s, s);
    else
        pntBoard->setGeometry(0, (ph - s) / 2, s, s);

    // PieceImageSide gives the side of one piece picture for a board of side s.
    const int piece = PieceImageSide(s);
    if (s == 0 || BoardBitmap2.isNull()) {
        // Nothing to draw on: a minimised or hidden window, or no set loaded.
        BoardBitmap = ComposeBitmap = MovedBitmap = QImage();
        for (int i = 0; i < 12; ++i) PieceBitmaps[i] = QImage();
        DrawBoard();
        return;
    }

    ComposeBitmap = QImage(s, s, QImage::Format_RGB32);
    BoardBitmap = BoardBitmap2.scaled(s, s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    // Pieces are keyed and scaled from the originals each time, never from an already scaled copy.
    for (int i = 0; i < 12; ++i) PieceBitmaps[i] = KeyedScaled(PieceBitmaps[i + 12], piece);
    MovedBitmap = KeyedScaled(MovedGraphic, piece);

    // Coordinates are painted into BoardBitmap itself, so they become part of the background that
    // DrawBoard copies first.
    if (Coordinates->isChecked()) {
        const int w = BoardBitmap.width();
        const int h = BoardBitmap.height();
        const QFont font = CoordinateFont(lblStatus->font(), h);
        const int ascent = QFontMetrics(font).ascent();

        QPainter p(&BoardBitmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(lblStatus->palette().color(lblStatus->foregroundRole()));
        const bool swapped = Swapsides1->isChecked();
        // Not swapped, i = 0 writes rank "8" in the top row and file "A" in the leftmost column;
        // swapped, it writes "1" and "H".
        for (int i = 0; i < 8; ++i) {
            const QString rank = QString::number(swapped ? i + 1 : 8 - i);
            const QString fileLetter = QString(QChar("ABCDEFGH"[swapped ? 7 - i : i]));
            p.drawText(RankLabelLeft(w), RankLabelTop(h, i) + ascent, rank);
            p.drawText(FileLabelLeft(w, i), FileLabelTop(h) + ascent, fileLetter);
        }
    }
    DrawBoard();
}

// ------------------------------------------------------------- geometry

QPoint TfrmWinRovik::SquarePlace(int square) const {
    // Square 0 is file 0 of rank 0; with white at the bottom it lands in column 0 of row 7, the
    // bottom-left corner, and with black at the bottom in column 7 of row 0.
    const int fileIndex = square % 8;
    const int rank = square / 8;
    const int col = WhiteAtBottom ? fileIndex : 7 - fileIndex;
    const int row = WhiteAtBottom ? 7 - rank : rank;
    return QPoint(SquareEdge(BoardBitmap.width(), col), SquareEdge(BoardBitmap.height(), row));
}

// The inverse of SquarePlace: with white at the bottom, column 2 of row 7 is square (7 - 7) * 8 +
// 2 = 2. Gives -1 when no board is loaded or the point is off the squares.
int TfrmWinRovik::SquareAtPoint(int x, int y) const {
    if (BoardBitmap.isNull()) return -1;
    const int col = ColumnAt(BoardBitmap.width(), x);
    const int row = ColumnAt(BoardBitmap.height(), y);
    if (col < 0 || row < 0) return -1;
    return WhiteAtBottom ? (7 - row) * 8 + col : row * 8 + (7 - col);
}

// -------------------------------------------------------------- drawing

void TfrmWinRovik::DrawPiece(int square, int imageIndex, int colour) {
    // An off-board square, such as a last-move square outside 0 to 63, or a board not yet laid
    // out, draws nothing.
    if (square < 0 || square > 63 || ComposeBitmap.isNull()) return;
    const QImage* image = &MovedBitmap;
    if (imageIndex >= 0) {
        // DisplayBoard values already include the colour, so DrawBoard passes colour 0; an index
        // outside 0 to 11 draws nothing.
        const int i = imageIndex + 6 * colour;
        if (i < 0 || i > 11) return;
        image = &PieceBitmaps[i];
    }
    if (image->isNull()) return;
    // Within DrawBoard the painter it already holds on ComposeBitmap is used, as an image takes
    // only one active painter at a time.
    if (Canvas) {
        Canvas->drawImage(SquarePlace(square), *image);
    } else {
        QPainter p(&ComposeBitmap);
        p.drawImage(SquarePlace(square), *image);
    }
}

// Builds the picture back to front: the board with its coordinates, the pieces, the dragged piece
// at its pointer position, then the last-move markers over both squares.
void TfrmWinRovik::DrawBoard() {
    if (!ComposeBitmap.isNull() && !BoardBitmap.isNull()) {
        QPainter p(&ComposeBitmap);
        Canvas = &p;
        p.drawImage(0, 0, BoardBitmap);
        for (int sq = 0; sq < 64; ++sq)
            if (DisplayBoard[sq] >= 0) DrawPiece(sq, DisplayBoard[sq], 0);
        if (Dragging && DragPiece >= 0 && DragPiece < 12 && !PieceBitmaps[DragPiece].isNull())
            p.drawImage(DragX, DragY, PieceBitmaps[DragPiece]);
        if (LastMoveHighlight) {
            DrawPiece(LastMoveFrom, -1, 0);
            DrawPiece(LastMoveTo, -1, 0);
        }
        Canvas = nullptr;
    }
    // The box is asked to repaint and the move list is scrolled even when there was nothing to
    // compose.
    pntBoard->update();
    ScrollMoveGridToCurrent();
}

void TfrmWinRovik::eventOnPaint(QPainter& canvas) {
    // The composed image always holds the current picture, also mid-drag.
    if (!ComposeBitmap.isNull()) canvas.drawImage(0, 0, ComposeBitmap);
}

// ---------------------------------------------------------------- mouse

void TfrmWinRovik::pntBoardMouseDown(int x, int y) {
    // Any press removes the last-move markers.
    LastMoveHighlight = false;
    if (Dragging) {  // a second press ends the drag
        Dragging = false;
        return;
    }
    if (!HumanToMove) return;
    const int square = SquareAtPoint(x, y);
    if (square < 0) return;
    LastMouseX = x;
    LastMouseY = y;
    DragFrom = square;
    // A press on an empty square still records DragFrom but starts no drag, so its release plays
    // nothing.
    DragPiece = DisplayBoard[square];

    // The image's top-left corner about 5/7 of a square left of and above
    // the pointer, shifted by the board's origin.
    const int w = BoardBitmap.width();
    const int h = BoardBitmap.height();
    const int a = static_cast<int>(SquareSide(w));
    const int col = WhiteAtBottom ? square % 8 : 7 - square % 8;
    const int row = WhiteAtBottom ? 7 - square / 8 : square / 8;
    const int d = col * a;
    // This is x - 5a/7 plus the origin, with the part inside the square truncated toward zero:
    // with a = 50 and x = 120 in column 2, d = 100 and 120 - 100 - 35.7 gives -15, so DragX = 85
    // plus the origin.
    DragX = static_cast<int>(x - d - a * 5.0 / 7.0) + d + BoardOrigin(w);
    DragY = static_cast<int>(y - a * row - a * 5.0 / 7.0) + a * row + BoardOrigin(h);

    if (DragPiece >= 0) {
        DisplayBoard[square] = -1;  // it travels with the pointer now
        Dragging = true;
    }
    DrawBoard();
}

void TfrmWinRovik::pntBoardMouseMove(int x, int y) {
    if (!HumanToMove || !Dragging) return;
    // The picture moves by the pointer's change since the last event, keeping the grab offset set
    // on the press.
    DragX += x - LastMouseX;
    DragY += y - LastMouseY;
    LastMouseX = x;
    LastMouseY = y;
    DrawBoard();
}

void TfrmWinRovik::pntBoardMouseUp(int x, int y) {
    if (!HumanToMove) return;
    // Only the end of a drag that a press began plays a move.
    const bool dragged = Dragging;
    Dragging = false;
    int r = PLAY_ILLEGAL;
    if (dragged) {
        const int target = SquareAtPoint(x, y);
        if (target >= 0) {
            // Promotion 0 is passed; PlayFromTo's result decides whether the turn passes to the
            // engine.
            r = PlayFromTo(DragFrom, target, 0);
            if (r == PLAY_MOVED && !HumanVsHuman) HumanToMove = false;
        }
    }
    // Rebuilt from the game position, which puts a lifted piece back on its square when no move
    // was played.
    BuildDisplayBoard();
    Dragging = false;
    // A game's end shows itself (the play-move routine wrote it); no move
    // leaves the status as it was.
    if (r == PLAY_MOVED) lblStatus->setText(SideToMoveText(GameBoard.Pos));
    DrawBoard();
}

// Runs after the release handler, so a click never leaves a drag open.
void TfrmWinRovik::pntBoardClick() { Dragging = false; }

// ------------------------------------------------------------ handlers

void TfrmWinRovik::FormResize() { LayoutBoard(); }

// Toggled sets the check mark itself. The set is then reloaded and laid out again, so the
// coordinates follow the new orientation.
void TfrmWinRovik::Swapsides1Click() {
    Toggled(Swapsides1);
    WhiteAtBottom = !WhiteAtBottom;
    LoadImages();
    DrawBoard();
}

// Reloading redraws BoardBitmap with or without the coordinates, as the mark now says.
void TfrmWinRovik::CoordinatesClick() {
    Toggled(Coordinates);
    LoadImages();
    DrawBoard();
}

// Sizes fitted to the font in use: the widest of a few characters, and a
// table view's cells, rows and frame.
#pragma once

#include <QChar>
#include <QString>

class QFont;
class QFontMetrics;
class QTableView;

// The character of choices that is widest in the font.
QChar Widest(const QFontMetrics& fm, const QString& choices);

// The width a view lays the text out at in one of its cells, rounded up: a
// line at the font's fractional widths, with what its last glyph reaches past
// its advance. A cell narrower than this (plus its room) elides the text.
int LaidOutTextWidth(const QFont& font, const QString& text);

// What a cell of the view adds to the width of its text: the item view
// insets the text by the focus frame's margin and one pixel on each side.
int CellTextRoom(const QTableView* view);

// Rows as high as the view's font, no lower than designHeight; the height.
int FitRowsToFont(QTableView* view, int designHeight);

// The width the view takes besides its columns: the vertical scroll bar,
// its spacing and the frame.
int ViewChromeWidth(const QTableView* view);

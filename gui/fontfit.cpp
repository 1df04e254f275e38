/*
 * Measures the view's font and style so widgets can be sized to them. Each function returns a
 * width or height in pixels; FitRowsToFont is the one that also changes the view, applying its
 * height to the vertical header.
 */
#include "fontfit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

QChar Widest(const QFontMetrics& fm, const QString& choices) {
    // choices must hold at least one character. On a tie the earlier character stays, since only a
    // strictly wider one replaces best.
    QChar best = choices.front();
    for (const QChar c : choices)
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(best)) best = c;
    return best;
}

int LaidOutTextWidth(const QFont& font, const QString& text) {
    // As the item views lay a cell's text out for its size: one line, no wrap.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(std::numeric_limits<int>::max() / 256);
    layout.endLayout();
    return line.isValid() ? static_cast<int>(std::ceil(line.naturalTextWidth())) : 0;
}

int CellTextRoom(const QTableView* view) {
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
}

int FitRowsToFont(QTableView* view, int designHeight) {
    // Example: a design height of 18 and a font height of 20 give rows of 20. Setting the minimum
    // to the same value keeps the rows from being shrunk below it.
    const int row = std::max(designHeight, QFontMetrics(view->font()).height());
    view->verticalHeader()->setMinimumSectionSize(row);
    view->verticalHeader()->setDefaultSectionSize(row);
    return row;
}

int ViewChromeWidth(const QTableView* view) {
    return view->verticalScrollBar()->sizeHint().width() +
           view->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, view) +
           2 * view->frameWidth();
}

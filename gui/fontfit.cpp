#include "fontfit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

QChar Widest(const QFontMetrics& fm, const QString& choices) {
    QChar best = choices.front();
    for (const QChar c : choices)
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(best)) best = c;
    return best;
}

int CellTextRoom(const QTableView* view) {
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
}

int FitRowsToFont(QTableView* view, int designHeight) {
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

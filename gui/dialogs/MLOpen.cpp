#include "MLOpen.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "WindowLife.h"
#include "dialogparts.h"
#include "fontfit.h"
#include "gamelisttags.h"
#include "globals.h"
#include "guiglobals.h"
#include "messageboxes.h"
#include "pgnreader.h"

TfrmOpenGame* frmOpenGame = nullptr;

namespace {

constexpr int DESIGN_ROW_HEIGHT = 15;

// The list lets the window repaint while it reads, this often at most.
constexpr int REPAINT_MS = 40;

// The widest dates Save Game writes (the system's short date format): each
// month's, every digit the widest.
QStringList SavedDateShapes(QChar digit) {
    QStringList shapes;
    const QLocale locale = QLocale::system();
    for (int month = 1; month <= 12; ++month) {
        QString text = locale.toString(QDate(QDate::currentDate().year(), month, 28), QLocale::ShortFormat);
        for (QChar& c : text)
            if (c.isDigit()) c = digit;
        shapes.push_back(text);
    }
    return shapes;
}

// The view's font, as a column's width is fitted to it.
struct CellFont {
    QFont Font;
    int Room;     // what a cell adds to its text's width
    QChar Digit;  // the widest digit
};

// Width of a cell that shows the widest of the texts whole, as the view lays
// them out.
int CellWidth(const CellFont& font, const QStringList& texts) {
    int width = 0;
    for (const QString& t : texts) width = std::max(width, LaidOutTextWidth(font.Font, t) + font.Room);
    return width;
}

// Every number of the list's length: the widest digit in each place but the
// last, and each digit last, as the last glyph may reach past its advance.
int NumberWidth(const CellFont& font) {
    const qsizetype length = QString::number(MAX_LISTED_GAMES - 1).size();
    QStringList numbers;
    for (char d = '0'; d <= '9'; ++d) {
        numbers << QString(length, QLatin1Char(d));
        numbers << QString(length - 1, font.Digit) + QLatin1Char(d);
    }
    return CellWidth(font, numbers);
}

int ResultWidth(const CellFont& font) { return CellWidth(font, {"1/2-1/2", "1-0", "0-1", "*"}); }

// Saved dates and the standard's, widest digits and unknown.
int DateWidth(const CellFont& font) {
    const QString d = font.Digit;
    QStringList dates = SavedDateShapes(font.Digit);
    dates << d + d + d + d + "." + d + d + "." + d + d << "????.??.??";
    return CellWidth(font, dates);
}

// A column that shows no tag.
constexpr int NO_TAG = -1;

// The game list's columns, left to right; the last stretches over what the
// others leave of the view.
struct Column {
    const char* Header;
    int Width;                           // as designed: the narrowest it gets (the last: its share of the form)
    int Tag;                             // the place in GameListTags of the tag its cells show; NO_TAG: the game's number
    int (*FixedTexts)(const CellFont&);  // the width its fixed texts need whole; nullptr: none
};

constexpr std::array<Column, 6> COLUMNS = {{
    {"Game", 43, NO_TAG, NumberWidth},
    {"White", 108, LIST_TAG_WHITE, nullptr},
    {"Black", 114, LIST_TAG_BLACK, nullptr},
    {"Result", 55, LIST_TAG_RESULT, ResultWidth},
    {"Date", 62, LIST_TAG_DATE, DateWidth},
    {"Site", 86, LIST_TAG_SITE, nullptr},
}};
// Every tag the list reads has its column.
static_assert([] {
    int tagged = 0;
    for (const Column& column : COLUMNS)
        if (column.Tag != NO_TAG) ++tagged;
    return tagged == LIST_TAG_COUNT;
}());
constexpr int COLUMN_COUNT = static_cast<int>(COLUMNS.size());
constexpr int LAST_COLUMN = COLUMN_COUNT - 1;

QString FileText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())) : text;
}

}  // namespace

// ------------------------------------------------------------------ model

int gamelistmodel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Shown; }

int gamelistmodel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant gamelistmodel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    return Text(index.column(), index.row());
}

QVariant gamelistmodel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT)
        return QVariant();
    return QString(COLUMNS[static_cast<std::size_t>(section)].Header);
}

QString gamelistmodel::Text(int column, int row) const {
    if (row < 0 || row >= Shown || column < 0 || column >= COLUMN_COUNT) return QString();
    const int tag = COLUMNS[static_cast<std::size_t>(column)].Tag;
    if (tag == NO_TAG) return QString::number(row + 1);
    return FileText(Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(tag)]);
}

void gamelistmodel::Clear() {
    beginResetModel();
    Rows.clear();
    Shown = 0;
    endResetModel();
}

void gamelistmodel::Add(std::vector<std::string> values) { Rows.push_back(std::move(values)); }

void gamelistmodel::Publish() {
    const int total = static_cast<int>(Rows.size());
    if (total == Shown) return;
    beginInsertRows(QModelIndex(), Shown, total - 1);
    Shown = total;
    endInsertRows();
}

// ----------------------------------------------------------------- dialog

TfrmOpenGame::TfrmOpenGame(QWidget* parent) : QDialog(parent), GameOffsets(MAX_LISTED_GAMES, 0) {
    setObjectName("frmOpenGame");
    setWindowTitle("Select Game to Open");
    resize(484, 553);

    GameList = new gamelistmodel(this);
    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setModel(GameList);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->verticalHeader()->setMinimumSectionSize(15);
    StringGrid1->verticalHeader()->setDefaultSectionSize(15);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column fills what the others leave of the view, and nothing
    // scrolls sideways: no click or key can turn the view to blank space.
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    QScrollBar* sideways = StringGrid1->horizontalScrollBar();
    connect(sideways, &QScrollBar::rangeChanged, sideways, [sideways](int, int max) {
        if (max != 0) sideways->setRange(0, 0);
    });
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setWordWrap(false);
    connect(StringGrid1, &QTableView::doubleClicked, this, [this] { StringGrid1DblClick(); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    lblLimit = MakeLabel(Panel1, "lblLimit",
                         "The list stops at game " + QLocale(QLocale::English).toString(MAX_LISTED_GAMES - 1) +
                             "; the file holds more.");
    lblLimit->hide();
    Button2 = new QPushButton("&Load Game", Panel1);
    Button2->setObjectName("Button2");
    Button1 = new QPushButton("&Close", Panel1);
    Button1->setObjectName("Button1");
    connect(Button2, &QPushButton::clicked, this, &TfrmOpenGame::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmOpenGame::Button1Click);
    {
        auto* row = new QHBoxLayout(Panel1);
        row->setContentsMargins(6, 6, 6, 6);
        row->addWidget(lblLimit);
        row->addStretch();
        row->addWidget(Button2);
        row->addWidget(Button1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(Panel1);
    FitColumnsToFont();
    CentreOnScreen(this);
}

void TfrmOpenGame::FitColumnsToFont() {
    const QFontMetrics fm(StringGrid1->font());
    const CellFont font{StringGrid1->font(), CellTextRoom(StringGrid1), Widest(fm, "0123456789")};
    QHeaderView* header = StringGrid1->horizontalHeader();
    int fixed = 0;  // the columns before the last
    for (int c = 0; c < LAST_COLUMN; ++c) {
        const Column& column = COLUMNS[static_cast<std::size_t>(c)];
        const int width =
            std::max({column.Width, column.FixedTexts ? column.FixedTexts(font) : 0, header->sectionSizeHint(c)});
        StringGrid1->setColumnWidth(c, width);
        fixed += width;
    }
    // The stretched last column grows from its narrowest.
    StringGrid1->setColumnWidth(LAST_COLUMN, header->sectionSizeHint(LAST_COLUMN));
    FitRowsToFont(StringGrid1, DESIGN_ROW_HEIGHT);

    // The form's width, or more when the columns before the last need it; at
    // its narrowest the last column still shows its header.
    const int chrome = ViewChromeWidth(StringGrid1);
    setMinimumWidth(fixed + header->sectionSizeHint(LAST_COLUMN) + chrome);
    resize(std::max(width(), fixed + COLUMNS[LAST_COLUMN].Width + chrome), height());
}

TfrmOpenGame::~TfrmOpenGame() {
    if (frmOpenGame == this) frmOpenGame = nullptr;
}

void TfrmOpenGame::LoadGameList(const QString& fileName) {
    setWindowTitle("Please wait while loading...");
    GameList->Clear();
    lblLimit->hide();
    int row = 1;
    bool more = false;  // the file holds games past the list's last row
    PgnSource source;
    bool notRegular = false;
    int openError = 0;
    if (!source.Open(LocalPath(fileName), &notRegular)) {
        openError = errno;
    } else {
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        ListPgnGames(source, GameListTags(), [&](const ListedGame& game) {
            if (row == MAX_LISTED_GAMES) {
                more = true;
                return false;
            }
            GameOffsets[static_cast<std::size_t>(row)] = game.Offset;
            GameList->Add(game.Values);
            if (row % 30 == 0 && sinceRepaint.elapsed() >= REPAINT_MS) {
                GameList->Publish();
                QCoreApplication::processEvents();
                sinceRepaint.restart();
            }
            ++row;
            return true;
        });
        GameList->Publish();
    }
    if (row == 1) {
        ShowMessageBox(this,
                       notRegular ? NotRegularFileText(fileName)
                       : openError != 0 ? OpenErrorText(fileName, openError)
                                        : QString("Error opening file!"),
                       "Error");
        close();
        return;
    }
    // As in a grid, the first game is the current row until another is chosen.
    if (!StringGrid1->currentIndex().isValid()) StringGrid1->setCurrentIndex(GameList->index(0, 0));
    lblLimit->setVisible(more);
    setWindowTitle("Select Game to Open");
    // The games read before a read error stay listed.
    if (source.ReadFailed() && !ProtocolMode)
        ShowMessageBox(this,
                       "The list stops at game " + QLocale(QLocale::English).toString(row - 1) + ": " +
                           ReadErrorText(fileName, source.ReadError()),
                       "Error");
}

int TfrmOpenGame::RowCount() const { return GameList->rowCount() + 1; }

QString TfrmOpenGame::Cell(int column, int row) const {
    if (row == 0) return column >= 0 && column < COLUMN_COUNT ? COLUMNS[static_cast<std::size_t>(column)].Header : "";
    return GameList->Text(column, row - 1);
}

int TfrmOpenGame::CurrentRow() const {
    const QModelIndex current = StringGrid1->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void TfrmOpenGame::StringGrid1DblClick() {
    const int row = CurrentRow();
    if (row < 1) return;
    SelectedGameOffset = GameOffsets[static_cast<std::size_t>(row)];
    PostCommand(CMD_LOAD_LISTED_GAME);
}

void TfrmOpenGame::Button2Click() {
    StringGrid1DblClick();
    close();
}

void TfrmOpenGame::Button1Click() { close(); }

void TfrmOpenGame::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// The last column stretches with the view; the view keeps its left edge.
void TfrmOpenGame::FormResize() { StringGrid1->horizontalScrollBar()->setValue(0); }

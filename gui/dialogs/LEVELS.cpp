/*
 * A dialog for choosing the time control on three tabbed pages: seconds per move, blitz and
 * tournament. Six combo boxes, indexed 0 to 5 in page order, are tied to their page by FieldPage
 * and to their inclusive range by FieldLimits. Accepting checks only the fields of the page shown;
 * the first bad one gets a message, focus and selection. KeepValues records each valid text and
 * the shown page, and reject puts them back, so cancelling undoes every edit since the last
 * KeepValues.
 */
#include "LEVELS.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>
#include <iterator>

#include "dialogparts.h"
#include "messageboxes.h"

TfrmLevels* frmLevels = nullptr;

TfrmLevels* LevelsDialog(QWidget* owner) { return MadeOnce(frmLevels, owner); }

namespace {

// Inclusive bounds of one field.
struct Limits {
    int least;
    int most;
};
// By field, in page order: seconds per move; blitz minutes and bonus;
// tournament moves, minutes and rest (0 repeats the period).
constexpr Limits FieldLimits[] = {{1, MAX_LEVEL_SECONDS}, {1, MAX_LEVEL_MINUTES}, {0, MAX_LEVEL_SECONDS},
                                  {1, MAX_PERIOD_MOVES},  {1, MAX_LEVEL_MINUTES}, {0, MAX_LEVEL_MINUTES}};

QLabel* MakeNote(QWidget* parent, const QString& text) {
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    return note;
}

// A page: its rows at the top, its note at the bottom.
void LayOutPage(QWidget* sheet, std::initializer_list<QLayout*> rows, const QString& note) {
    // The layout is installed on the sheet, so the sheet owns it and its rows.
    auto* page = new QVBoxLayout(sheet);
    for (QLayout* row : rows) page->addLayout(row);
    page->addStretch();
    page->addWidget(MakeNote(sheet, note));
}

}  // namespace

TfrmLevels::TfrmLevels(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmLevels", "Select Level");

    pcontrLevel = new QTabWidget(this);
    pcontrLevel->setObjectName("pcontrLevel");

    // Made without a parent; addTab below makes the tab widget its owner.
    Sheet1 = new QWidget;
    Sheet1->setObjectName("Sheet1");
    Label1 = MakeLabel(Sheet1, "Label1", "Seconds per Move");
    cboxSecs1 = MakeCombo(Sheet1, "cboxSecs1", "3",
                          {"1", "2", "3", "5", "10", "15", "20", "30", "60", "120", "180", "360", "100000"});
    {
        auto* form = new QFormLayout;
        form->addRow(Label1, cboxSecs1);
        LayOutPage(Sheet1, {form}, "Average time for computer to make a move ");
    }

    Sheet2 = new QWidget;
    Sheet2->setObjectName("Sheet2");
    Label2 = MakeLabel(Sheet2, "Label2", "Minutes per Game");
    cboxBlitz1 = MakeCombo(Sheet2, "cboxBlitz1", "5",
                           {"1", "2", "5", "10", "15", "20", "25", "30", "45", "60", "90", "120", "180", "240"});
    Label3 = MakeLabel(Sheet2, "Label3", "Seconds Bonus per Move");
    cboxBlitz2 = MakeCombo(Sheet2, "cboxBlitz2", "0", {"0", "1", "2", "6", "12", "20", "30", "60", "120"});
    {
        auto* form = new QFormLayout;
        form->addRow(Label2, cboxBlitz1);
        form->addRow(Label3, cboxBlitz2);
        LayOutPage(Sheet2, {form}, "Whole game must be finished within alloted time");
    }

    Sheet3 = new QWidget;
    Sheet3->setObjectName("Sheet3");
    Label4 = MakeLabel(Sheet3, "Label4", "Moves in ");
    cboxTourn1 = MakeCombo(Sheet3, "cboxTourn1", "40", {"20", "30", "40", "45", "50", "60"});
    Label5 = MakeLabel(Sheet3, "Label5", "Minutes");
    cboxTourn2 = MakeCombo(Sheet3, "cboxTourn2", "120",
                           {"5", "10", "15", "20", "30", "60", "90", "120", "180", "240"});
    Label6 = MakeLabel(Sheet3, "Label6", "Minutes for Remaining Moves");
    cboxTourn3 = MakeCombo(Sheet3, "cboxTourn3", "60", {"0", "5", "10", "15", "30", "60", "120", "180", "240"});
    {
        auto* period = new QHBoxLayout;
        period->addWidget(Label4);
        period->addWidget(cboxTourn1);
        period->addWidget(cboxTourn2);
        period->addWidget(Label5);
        auto* rest = new QHBoxLayout;
        rest->addWidget(cboxTourn3);
        rest->addWidget(Label6);
        LayOutPage(Sheet3, {period, rest}, "Enter \"0\" for Remaining Moves to make the time control repeat");
    }

    // Each box as wide as its items from the start, not from its page's first
    // showing: every page asks its final size, and the dialog keeps one.
    for (int i = 0; i < FIELDS; ++i) Field(i)->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    pcontrLevel->addTab(Sheet1, "Seconds/Move");
    pcontrLevel->addTab(Sheet2, "Blitz");
    pcontrLevel->addTab(Sheet3, "Tournament");
    // The Blitz page is the one shown first, and KeepValues below records it as the kept page.
    pcontrLevel->setCurrentWidget(Sheet2);

    BitBtn1 = MakeOkButton(this, "BitBtn1");
    BitBtn2 = MakeCancelButton(this, "BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = CentredRow({BitBtn1, BitBtn2});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcontrLevel);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Every default text parses and lies in range, so each becomes a kept text here.
    KeepValues();
}

// The array order must match FieldLimits; i is not bounds-checked and must lie in 0..FIELDS-1.
QComboBox* TfrmLevels::Field(int i) const {
    QComboBox* const fields[FIELDS] = {cboxSecs1, cboxBlitz1, cboxBlitz2, cboxTourn1, cboxTourn2, cboxTourn3};
    return fields[i];
}

// Index 0 is on Sheet1, 1 and 2 on Sheet2, 3 to 5 on Sheet3.
QWidget* TfrmLevels::FieldPage(int i) const { return i == 0 ? Sheet1 : i < 3 ? Sheet2 : Sheet3; }

// Matches the box by pointer; a box not among the fields gives false.
bool TfrmLevels::InRange(const QComboBox* field, int value) const {
    static_assert(std::size(FieldLimits) == FIELDS);
    for (int i = 0; i < FIELDS; ++i)
        if (Field(i) == field) return value >= FieldLimits[i].least && value <= FieldLimits[i].most;
    return false;
}

// Trims, then parses base 10: " 30 " gives 30, "3a" fails, and "0" fails for blitz minutes, whose
// least is 1.
bool TfrmLevels::FieldValue(int i, int* value) const {
    bool ok = false;
    const int v = Field(i)->currentText().trimmed().toInt(&ok, 10);
    if (!ok || !InRange(Field(i), v)) return false;
    if (value) *value = v;
    return true;
}

bool TfrmLevels::ValueOf(const QComboBox* field, int* value) const {
    for (int i = 0; i < FIELDS; ++i)
        if (Field(i) == field) return FieldValue(i, value);
    return false;
}

// Only parses: no range is applied, and *seconds, which must not be null, is written even when
// parsing fails.
bool TfrmLevels::SecondsPerMove(int* seconds) const {
    bool ok = false;
    *seconds = cboxSecs1->currentText().trimmed().toInt(&ok, 10);
    return ok;
}

// values needs room for three, the most fields any page has; they are filled in field order, and
// reading stops at the first bad field.
bool TfrmLevels::ReadPage(const QWidget* page, int values[3], QComboBox** wrong) const {
    int n = 0;
    for (int i = 0; i < FIELDS; ++i) {
        if (FieldPage(i) != page) continue;
        if (!FieldValue(i, &values[n++])) {
            if (wrong) *wrong = Field(i);
            return false;
        }
    }
    return true;
}

// An invalid text is replaced by the last kept one: "abc" typed in cboxSecs1 turns back into "3"
// at the first call.
void TfrmLevels::KeepValues() {
    for (int i = 0; i < FIELDS; ++i) {
        if (FieldValue(i, nullptr))
            KeptTexts[i] = Field(i)->currentText();
        else
            Field(i)->setEditText(KeptTexts[i]);
    }
    KeptPage = pcontrLevel->currentWidget();
}

void TfrmLevels::RestoreValues() {
    for (int i = 0; i < FIELDS; ++i) Field(i)->setEditText(KeptTexts[i]);
    pcontrLevel->setCurrentWidget(KeptPage);
}

void TfrmLevels::accept() {
    int values[3];
    QComboBox* wrong = nullptr;
    // ReadPage sets wrong on every path that returns false, so it is not null below.
    if (!ReadPage(pcontrLevel->currentWidget(), values, &wrong)) {
        ShowMessageBox(this, INVALID_LEVEL_VALUE, "Morlaquin");
        wrong->setFocus();
        wrong->lineEdit()->selectAll();
        return;
    }
    QDialog::accept();
}

void TfrmLevels::reject() {
    // Restoring first means a reopened dialog shows the kept values, not the cancelled edits.
    RestoreValues();
    QDialog::reject();
}

TfrmLevels::~TfrmLevels() {
    // Clears the global only when it points here, so frmLevels never refers to a destroyed dialog.
    if (frmLevels == this) frmLevels = nullptr;
}

/*
 * The "Save Game" dialog: a file name with a browse button above six game-detail edits, held at a
 * fixed size. Each showing puts today's date in the date box. While ResetFields is set, a showing
 * also proposes the first free gameN.pgn in the current folder and puts the program's name on the
 * engine's side. OK turns the edits into bracketed tag lines before accepting. The browse button's
 * FileChooser keeps its folder between runs, and the name it returns gets a .pgn ending.
 */
#include "saveGame.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogparts.h"
#include "guiglobals.h"

// The one dialog of the application; the destructor sets this back to nullptr when it points at
// that dialog.
TfrmSaveGame* frmSaveGame = nullptr;

namespace {

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// The edit's text between quotes, a backslash before each quote and
// backslash in it, so that the value reads back whole.
QString TagLine(const QString& name, const QLineEdit* edit) {
    QString value = edit->text();
    // Backslashes are doubled before quotes are escaped, since the other order would also double
    // the backslash just put before each quote; a"b becomes a\"b.
    value.replace('\\', "\\\\");
    value.replace('"', "\\\"");
    return "[" + name + ": \"" + value + "\"]";
}

}  // namespace

QString WithPgnExtension(const QString& name) {
    // A ".pgn" anywhere in the name counts, and only in lower case: "a.pgn.txt" stays as it is,
    // "game.PGN" becomes "game.PGN.pgn".
    return name.contains(".pgn", Qt::CaseSensitive) ? name : name + ".pgn";
}

TfrmSaveGame::TfrmSaveGame(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmSaveGame", "Save Game");

    Label1 = MakeLabel(this, "Label1", "File Name:");
    edtFileName = MakeEdit(this, "edtFileName");
    edtFileName->setMinimumWidth(280);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    SpeedButton1->setToolTip("Browse");
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmSaveGame::SpeedButton1Click);

    GroupBox1 = new QGroupBox("Game Details", this);
    GroupBox1->setObjectName("GroupBox1");
    Label2 = MakeLabel(GroupBox1, "Label2", "Event:");
    Label3 = MakeLabel(GroupBox1, "Label3", "Site:");
    Label4 = MakeLabel(GroupBox1, "Label4", "Date:");
    Label5 = MakeLabel(GroupBox1, "Label5", "White:");
    Label6 = MakeLabel(GroupBox1, "Label6", "Black:");
    Label7 = MakeLabel(GroupBox1, "Label7", "Result:");
    edtEvent = MakeEdit(GroupBox1, "edtEvent");
    edtSite = MakeEdit(GroupBox1, "edtSite");
    edtDate = MakeEdit(GroupBox1, "edtDate");
    edtWhite = MakeEdit(GroupBox1, "edtWhite");
    edtBlack = MakeEdit(GroupBox1, "edtBlack");
    edtResult = MakeEdit(GroupBox1, "edtResult");
    {
        auto* form = new QFormLayout(GroupBox1);
        form->addRow(Label2, edtEvent);
        form->addRow(Label3, edtSite);
        form->addRow(Label4, edtDate);
        form->addRow(Label5, edtWhite);
        form->addRow(Label6, edtBlack);
        form->addRow(Label7, edtResult);
    }

    BitBtn1 = MakeOkButton(this, "BitBtn1");
    BitBtn2 = MakeCancelButton(this, "BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSaveGame::BitBtn1Click);

    // A game is appended to the file it names: no question about replacing it.
    dlgSaveGame = new FileChooser(this, "dlgSaveGame", true, {"pgn files (*.pgn *.PGN)", "all files (*)"},
                                  Overwrite::Silent);

    setTabOrder(edtFileName, edtEvent);
    setTabOrder(edtEvent, edtSite);
    setTabOrder(edtSite, edtDate);
    setTabOrder(edtDate, edtWhite);
    setTabOrder(edtWhite, edtBlack);
    setTabOrder(edtBlack, edtResult);
    setTabOrder(edtResult, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    auto* file = new QHBoxLayout;
    file->addWidget(Label1);
    file->addWidget(edtFileName, 1);
    file->addWidget(SpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addWidget(GroupBox1);
    layout->addLayout(CentredRow({BitBtn1, BitBtn2}));
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The tag lines exist from construction on, built from the empty edits.
    BuildTagLines();
}

TfrmSaveGame::~TfrmSaveGame() {
    if (frmSaveGame == this) frmSaveGame = nullptr;
}

void TfrmSaveGame::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
    // The window is centred after the base class's show handling, with the size it has at that
    // point.
    CentreOnScreen(this);
}

void TfrmSaveGame::FormShow() {
    // The date is refreshed on every showing, even when the other fields are kept.
    edtDate->setText(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    if (!ResetFields) return;
    const QDir here = QDir::current();
    QString name = here.absoluteFilePath("game1.pgn");
    // With game1.pgn and game2.pgn present, n = 2 gives game2.pgn, which exists, and n = 3 gives
    // game3.pgn, which ends the loop. When every name exists, game99999.pgn is the one proposed.
    for (int n = 2; n <= 99999 && QFileInfo::exists(name); ++n)
        name = here.absoluteFilePath("game" + QString::number(n) + ".pgn");
    // The next browse opens in that folder with that name.
    dlgSaveGame->selectFile(name);
    edtFileName->setText(name);
    const QString program = "Morlaquin " + VersionField;
    edtWhite->setText(EngineIsBlack ? QString() : program);
    edtBlack->setText(EngineIsBlack ? program : QString());
    edtResult->clear();
    // Later showings keep what was typed until ResetFields is set again.
    ResetFields = 0;
}

void TfrmSaveGame::BuildTagLines() {
    EventTag = TagLine("Event", edtEvent);
    SiteTag = TagLine("Site", edtSite);
    DateTag = TagLine("Date", edtDate);
    WhiteTag = TagLine("White", edtWhite);
    BlackTag = TagLine("Black", edtBlack);
    ResultTag = TagLine("Result", edtResult);
}

void TfrmSaveGame::BitBtn1Click() {
    BuildTagLines();
    accept();
}

void TfrmSaveGame::SpeedButton1Click() {
    QString name;
    // Run returns false when the dialog is cancelled or in protocol mode; the edit keeps its text
    // then.
    if (!dlgSaveGame->Run(&name)) return;
    edtFileName->setText(WithPgnExtension(name));
}

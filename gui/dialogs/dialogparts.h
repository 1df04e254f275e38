// Pieces the program's small dialogs and forms are built from.
#pragma once

#include <QObject>
#include <QStringList>

#include <initializer_list>

class QComboBox;
class QDialog;
class QFileDialog;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QPushButton;
class QWidget;

// A fixed-size modal dialog, framed as FrameModalBox frames it.
void SetUpFixedDialog(QDialog* dialog, const QString& name, const QString& title);

// The width a window manager needs to draw a title whole: the text in the
// title bar's font, bold as most draw it, and room for the window's icon
// and buttons and the bar's margins.
int TitleBarWidth(const QString& title);

// A modal box's frame: a title bar with a close button and no minimise or
// maximise button, and, from its first showing on, never narrower than its
// title needs (TitleBarWidth), also when the title changes.
void FrameModalBox(QWidget* box);

// An editable drop-down list of values showing text; what is typed stays as
// typed: it adds no item and no item completes it.
QComboBox* MakeCombo(QWidget* parent, const char* name, const QString& text, const QStringList& items);

// Moves the window to the middle of the primary screen.
void CentreOnScreen(QWidget* window);

// Whether a save dialog asks before an existing file is chosen.
enum class Overwrite { Confirm, Silent };

// A file dialog with its name filters, opened in folder (the current one
// when empty); a typed name need not exist.
QFileDialog* MakeFileDialog(QWidget* parent, const QString& name, bool forSaving, const QStringList& nameFilters,
                            Overwrite overwrite, const QString& folder = QString());

// A file dialog that exists only while it runs: made when it is opened and
// destroyed when it closes, since a file dialog watches its folder and reads
// the files in it for as long as it lives. What it showed (its folder, name
// filter and file) is kept here for the next run. It never runs in protocol
// mode. The chooser's object name is the dialog's.
class FileChooser : public QObject {
public:
    FileChooser(QWidget* owner, const char* name, bool forSaving, const QStringList& nameFilters,
                Overwrite overwrite);
    // The file the next run selects (a save dialog shows its name), in its
    // folder.
    void selectFile(const QString& name);
    // Runs the dialog through the boxes in use: true with the chosen name.
    bool Run(QString* fileName);

private:
    QWidget* Owner;
    bool ForSaving;
    QStringList Filters;
    Overwrite Confirm;
    QString Folder;
    QString Filter;
    QString Selected;
};

// A label with its object name.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);

// The dialog's default button, "OK".
QPushButton* MakeOkButton(QWidget* parent, const QString& name);

// The dialog's "Cancel" button; it rejects the dialog.
QPushButton* MakeCancelButton(QDialog* dialog, const QString& name);

// The widgets side by side in the middle of a row.
QHBoxLayout* CentredRow(std::initializer_list<QWidget*> widgets);

// The dialog kept in slot, made for the owner when there is none yet.
template <class Dialog>
Dialog* MadeOnce(Dialog*& slot, QWidget* owner) {
    if (slot == nullptr) slot = new Dialog(owner);
    return slot;
}

// The picture stretched over the whole widget, with an oval frame of the
// given pen width inside its edge.
void PaintFramedPicture(QWidget* widget, const QPixmap& picture, int penWidth);

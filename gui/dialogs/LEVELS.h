// The time-control dialog "Select Level": one page per time control, each
// with editable drop-down lists of numbers. It holds only values that can be
// used: OK takes valid values only, and Cancel or a refused level puts back
// the values last used.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// Limits of the level values. Each value in ms (seconds × 1000, minutes ×
// 60000) fits a 32-bit int, a tournament period and its rest together too;
// what the clocks add up over a game (bonuses, repeated periods) is counted
// in doubles and stays below 1e12 ms, exact and far from any limit.
// Seconds per move and bonus seconds: 1e9 ms; the seconds per move become
// TargetTimeMs = seconds × 1000 at every move.
constexpr int MAX_LEVEL_SECONDS = 1'000'000;
// Minutes of a blitz game, of a tournament period and of its rest: 6e8 ms.
constexpr int MAX_LEVEL_MINUTES = 10'000;
// Moves per tournament period: more than a game record holds, so a longer
// period would never end.
constexpr int MAX_PERIOD_MOVES = 1'000;

// What a refused level value is answered with.
inline constexpr char INVALID_LEVEL_VALUE[] = "Invalid value!";

class TfrmLevels : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLevels(QWidget* parent = nullptr);
    ~TfrmLevels() override;

    QTabWidget* pcontrLevel;
    QWidget* Sheet1;  // "Seconds/Move"
    QWidget* Sheet2;  // "Blitz"
    QWidget* Sheet3;  // "Tournament"

    QComboBox* cboxSecs1;
    QComboBox* cboxBlitz1;
    QComboBox* cboxBlitz2;
    QComboBox* cboxTourn1;
    QComboBox* cboxTourn2;
    QComboBox* cboxTourn3;

    QLabel* Label1;  // "Seconds per Move"
    QLabel* Label2;  // "Minutes per Game"
    QLabel* Label3;  // "Seconds Bonus per Move"
    QLabel* Label4;  // "Moves in "
    QLabel* Label5;  // "Minutes"
    QLabel* Label6;  // "Minutes for Remaining Moves"

    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel

    // The seconds-per-move setting, the whole number cboxSecs1's text
    // holds (0 when it holds none): the computer reads it at every move
    // under the per-move time control. False when the text is no whole
    // number; its limits are not looked at.
    bool SecondsPerMove(int* seconds) const;

    // The whole numbers in the page's fields, in their order on the page.
    // False when a field holds no valid value: then wrong is that field.
    bool ReadPage(const QWidget* page, int values[3], QComboBox** wrong) const;
    // The value is within the field's limits.
    bool InRange(const QComboBox* field, int value) const;
    // The field's whole number; false when it holds none or one outside
    // the field's limits.
    bool ValueOf(const QComboBox* field, int* value) const;
    // The page shown and every field with a valid value become the values
    // last used; a field without one shows its last used value again.
    void KeepValues();
    // The page and every field as last used.
    void RestoreValues();

    // OK closes the dialog only when the page shown holds valid values;
    // otherwise it says "Invalid value!" and stays open on the wrong field.
    void accept() override;
    // Cancel: the values last used again.
    void reject() override;

private:
    static constexpr int FIELDS = 6;
    // The fields in page order, and the page each is on.
    QComboBox* Field(int i) const;
    QWidget* FieldPage(int i) const;
    // The field's whole number; false when it holds none or one outside
    // the field's limits.
    bool FieldValue(int i, int* value) const;

    QString KeptTexts[FIELDS];
    QWidget* KeptPage = nullptr;
};

// The application's time-control dialog; created at start-up after the
// main window (nullptr before).
extern TfrmLevels* frmLevels;
// The dialog, made for the owner when there is none yet.
TfrmLevels* LevelsDialog(QWidget* owner);

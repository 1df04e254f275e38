// The personality editor "Personality Setup": the personalities of the
// personality file, their settings, description and picture; the one shown
// when OK is chosen sets the engine's piece values and weights.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "personalityvalues.h"

class IniDocument;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The Name of a section that holds no personality.
inline constexpr const char* EMPTY_NAME_SENTINEL = "Sommer heel leeg!?";
// The built-in personality: the one taken when the chosen one is not there.
inline constexpr const char* BUILT_IN_PERSONALITY = "Morlaquin";

class TfrmPersonality : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPersonality(QWidget* parent = nullptr);
    ~TfrmPersonality() override;

    // The folder the pictures are read from (images/personalities/ in it)
    // and the personality file; both set by FormCreate.
    std::string AppDir;
    QString PersonalityFile;
    // Index in cboxName of the personality last selected.
    int CurrentIndex = 0;
    // The personality the engine plays with: the name shown when the values
    // were last applied.
    QString InUse;
    // The longest description the memo shows whole and lets be edited. A
    // longer one shows its beginning, read-only, and stays in the file as
    // it is (laying out a long text freezes the window).
    static constexpr qsizetype ShownDescriptionLength = 10000;

    QGroupBox* GroupBox1;  // "Personality"
    QGroupBox* GroupBox2;  // "Personality Settings"
    QComboBox* cboxName;
    QPlainTextEdit* memDescription;
    QLabel* Image1;
    QComboBox* cboxPositional;
    QComboBox* cboxMobility;
    QComboBox* cboxSafety;
    QComboBox* cboxPassed;
    QComboBox* cboxBlunder;
    QComboBox* cboxSpeed;
    QComboBox* cboxPawn;
    QComboBox* cboxKnight;
    QComboBox* cboxBishop;
    QComboBox* cboxRook;
    QComboBox* cboxQueen;
    QPushButton* btnNew;
    QPushButton* btnDelete;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The value boxes' texts to the engine's values, and the name shown to InUse.
    // A text that is not a whole number from -1000000 to 1000000 gives the
    // default values, with a message, and false.
    bool ApplySettings();
    // The names of the file into cboxName; then the entry at CurrentIndex.
    void FillNameList();
    // Why the list FillNameList made is empty: the file cannot be read, is
    // empty or holds no personality (the file named). Empty when the list
    // has names or there is no file.
    QString ListProblem;
    // The named personality of the file into the dialog; false when the
    // file has none of that name (nothing changes then).
    bool SelectPersonality(const QString& name);
    // Start-up: FillNameList, then the named personality selected, or
    // BUILT_IN_PERSONALITY when the file has none of that name.
    void StartUp(const QString& name);
    void FormCreate();
    void cboxNameChange();
    void btnOKClick();
    void btnNewClick();
    // Deleting the personality in use puts BUILT_IN_PERSONALITY in use at
    // once (or, when the file has none of that name, the first one left).
    void btnDeleteClick();

    // The picture of a name: images/personalities/<name>.jpg, or blank.jpg
    // when there is none (also for a name that is no plain file name).
    QString PicturePath(const QString& name) const;
    // The name is refused for a new personality (it would break the file or
    // the picture's path): the reason, else an empty text.
    static QString NameProblem(const QString& name);

private:
    // The combo box of each row of PersonalityValues, in the table's order.
    std::array<QComboBox*, PERSONALITY_VALUE_COUNT> ValueBoxes{};
    // The description shown is only the beginning of the one in the file.
    bool DescriptionCut = false;
    // A section PersonalitySection(number) that holds a personality.
    struct Slot {
        int number;
        QString name;
    };
    // The file's personalities by section number (0 too); every section of
    // the file is looked at once, whatever its number.
    static std::vector<Slot> HeldSlots(const IniDocument& ini);

    // The file as it is now; a file that cannot be read is said.
    bool LoadFile(IniDocument* ini);
    // FillNameList with the file read into ini, and SelectPersonality
    // from it; the file's personalities.
    std::vector<Slot> FillNameListFrom(IniDocument* ini);
    bool SelectIn(const IniDocument& ini, const std::vector<Slot>& held, const QString& name);
    // Writes the changes; a failure is said.
    void CommitFile(IniDocument* ini);
    void LoadPicture(const QString& name);
    void SetEditable(bool editable);
};

// The application's personality editor; created at start-up after the main
// window (nullptr before).
extern TfrmPersonality* frmPersonality;
// The editor, made for the owner when there is none yet.
TfrmPersonality* PersonalityDialog(QWidget* owner);

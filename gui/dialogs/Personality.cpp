/*
 * Edits the engine's personalities, each kept in its own numbered section of an INI file; all
 * names, descriptions and values are read from that file and written back to it. FormCreate sets
 * PersonalityFile, and every later read depends on it. HeldSlots turns the file's sections into
 * (number, name) slots. FillNameListFrom and SelectIn fill the name list, description, picture and
 * value combos from those slots. OK copies the combos into the engine's globals through
 * ApplySettings, then writes them to the personality's section. CurrentIndex, DescriptionCut and
 * InUse carry the list position, the shortened description and the applied name from one call to
 * the next.
 */
#include "Personality.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "WindowLife.h"
#include "dialogparts.h"
#include "globals.h"
#include "guiglobals.h"
#include "inifile.h"
#include "jpegpicture.h"
#include "messageboxes.h"

// The destructor clears this only when it still points at the dialog being destroyed.
TfrmPersonality* frmPersonality = nullptr;

namespace {

// Values beyond this would let sums of them overflow a score.
constexpr int LargestSetting = 1'000'000;

// These are only the offered choices: ApplySettings and btnOKClick check the shown text with
// SettingValue, so a value outside a list is still taken when it is in range.
const QStringList PercentItems = {"-500", "-400", "-300", "-200", "-100", "-50", "0",   "20",  "40",  "60",
                                  "80",   "100",  "120",  "140",  "160",  "180", "200", "250", "300", "350",
                                  "400",  "450",  "500",  "600",  "700",  "800", "900", "1000"};
const QStringList FactorItems = {"0", "10", "50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"};
const QStringList PawnItems = {"0", "10", "20", "50", "90", "100", "110", "150", "200", "300", "500", "1000"};
const QStringList MinorItems = {"0",   "10",  "20",  "50",  "100", "150", "200", "250",
                                "280", "300", "320", "350", "400", "500", "600", "1000"};
const QStringList RookItems = {"0",   "10",  "20",  "50",  "100", "150", "200", "300", "400", "450",
                               "480", "500", "520", "550", "600", "650", "700", "800", "900", "1000"};
const QStringList QueenItems = {"0",   "10",  "20",  "50",  "100", "150", "200",  "300",  "400",  "500",  "600", "700",
                                "800", "850", "880", "900", "920", "950", "1000", "1050", "1100", "1200", "1300", "1500"};

// Converts PersonalitySection's std::string name to a QString.
QString Section(int n) { return QString::fromStdString(PersonalitySection(n)); }

// The number of a section that Section(number) finds: the prefix in any
// case and a decimal number without leading zeros; else -1.
int SectionNumber(const QString& section) {
    constexpr QLatin1String prefix(PERSONALITY_SECTION_PREFIX);
    const QStringView name(section);
    // The name must be longer than the prefix, so at least one character follows it.
    if (name.size() <= prefix.size() || name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0) return -1;
    const QStringView digits = name.mid(prefix.size());
    // "0" is accepted, but "07" gives -1, so each number matches only the form Section builds.
    if (digits.size() > 1 && digits[0] == u'0') return -1;
    qint64 n = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c.unicode() - u'0');
        // The check runs after every digit, so n stays below 10 × INT_MAX + 9 and cannot overflow
        // the qint64 before an overlong number returns -1.
        if (n > std::numeric_limits<int>::max()) return -1;
    }
    return static_cast<int>(n);
}

// The row of PersonalityValues whose field is the name.
const PersonalityValue& ValueOfField(const char* name) {
    // Linear search over PersonalityValues; a combo name missing from that table stops the program
    // here, during construction.
    for (const PersonalityValue& value : PersonalityValues)
        if (std::strcmp(value.field, name) == 0) return value;
    qFatal("%s is no field of a personality value", name);
}

// A value's combo, showing its standard value, wide enough for any of its items.
QComboBox* MakeValueCombo(QWidget* parent, const char* name, const QStringList& items) {
    // The combo's object name doubles as the table key; the findChild loop in the constructor
    // depends on that match.
    QComboBox* box = MakeCombo(parent, name, QString::number(ValueOfField(name).standardValue), items);
    box->setMinimumContentsLength(6);
    return box;
}

// A whole number in range, in decimal with an optional sign.
bool SettingValue(const QString& text, int* value) {
    // Example: " -50 " gives -50, while "+", "12a", "1e3" and "2000000" give false. A sign is
    // accepted only first and only before a digit.
    const QString t = text.trimmed();
    bool ok = !t.isEmpty();
    for (qsizetype i = 0; ok && i < t.size(); ++i)
        ok = t[i].isDigit() || (i == 0 && t.size() > 1 && (t[i] == '-' || t[i] == '+'));
    // An all-digit text too long for qlonglong makes toLongLong fail, so it is rejected like a
    // non-number.
    const qlonglong v = ok ? t.toLongLong(&ok, 10) : 0;
    if (!ok || v < -LargestSetting || v > LargestSetting) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

TfrmPersonality::TfrmPersonality(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "frmPersonality", "Personality Setup");

    GroupBox1 = new QGroupBox("Personality", this);
    GroupBox1->setObjectName("GroupBox1");
    cboxName = new QComboBox(GroupBox1);
    cboxName->setObjectName("cboxName");
    cboxName->setEditable(false);
    cboxName->setMinimumContentsLength(18);
    memDescription = new QPlainTextEdit(GroupBox1);
    memDescription->setObjectName("memDescription");
    memDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memDescription->setPlainText("Morlaquin is the default  (and \nhopefully the strongest) personality");
    memDescription->setFixedHeight(180);
    Image1 = new QLabel(GroupBox1);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(144, 180);
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    {
        auto* g = new QGridLayout(GroupBox1);
        g->addWidget(cboxName, 0, 0, 1, 2);
        g->addWidget(Image1, 1, 0);
        g->addWidget(memDescription, 1, 1);
        g->setColumnStretch(1, 1);
    }

    GroupBox2 = new QGroupBox("Personality Settings", this);
    GroupBox2->setObjectName("GroupBox2");
    // Made in the order of the tab key.
    cboxPawn = MakeValueCombo(GroupBox2, "cboxPawn", PawnItems);
    cboxKnight = MakeValueCombo(GroupBox2, "cboxKnight", MinorItems);
    cboxBishop = MakeValueCombo(GroupBox2, "cboxBishop", MinorItems);
    cboxRook = MakeValueCombo(GroupBox2, "cboxRook", RookItems);
    cboxQueen = MakeValueCombo(GroupBox2, "cboxQueen", QueenItems);
    cboxPositional = MakeValueCombo(GroupBox2, "cboxPositional", PercentItems);
    cboxMobility = MakeValueCombo(GroupBox2, "cboxMobility", PercentItems);
    cboxSafety = MakeValueCombo(GroupBox2, "cboxSafety", PercentItems);
    cboxPassed = MakeValueCombo(GroupBox2, "cboxPassed", PercentItems);
    cboxBlunder = MakeValueCombo(GroupBox2, "cboxBlunder", FactorItems);
    cboxSpeed = MakeValueCombo(GroupBox2, "cboxSpeed", FactorItems);
    {
        auto* g = new QGridLayout(GroupBox2);
        auto row = [&](int r, int c, const char* caption, QComboBox* box) {
            auto* label = new QLabel(caption, GroupBox2);
            label->setBuddy(box);
            g->addWidget(label, r, c);
            g->addWidget(box, r, c + 1);
        };
        row(0, 0, "Pawn Value:", cboxPawn);
        row(1, 0, "Knight Value:", cboxKnight);
        row(2, 0, "Bishop Value:", cboxBishop);
        row(3, 0, "Rook Value:", cboxRook);
        row(4, 0, "Queen Value:", cboxQueen);
        row(0, 2, "Positional:", cboxPositional);
        row(1, 2, "Mobility:", cboxMobility);
        row(2, 2, "King Safety:", cboxSafety);
        row(3, 2, "Passed Pawns:", cboxPassed);
        row(4, 2, "Blunder Factor:", cboxBlunder);
        row(5, 2, "Playing Speed:", cboxSpeed);
        g->setColumnMinimumWidth(1, 80);
        g->setHorizontalSpacing(8);
        g->setColumnMinimumWidth(2, 100);
    }

    // ValueBoxes[i] is paired with PersonalityValues[i], and later loops index both by the same i.
    // Every combo was made a direct child of GroupBox2, so a missing one is a fatal error.
    for (int i = 0; i < PERSONALITY_VALUE_COUNT; ++i) {
        const char* field = PersonalityValues[i].field;
        ValueBoxes[i] = GroupBox2->findChild<QComboBox*>(field, Qt::FindDirectChildrenOnly);
        if (ValueBoxes[i] == nullptr) qFatal("the personality editor has no %s", field);
    }

    btnNew = new QPushButton("&New", this);
    btnNew->setObjectName("btnNew");
    btnDelete = new QPushButton("&Delete", this);
    btnDelete->setObjectName("btnDelete");
    btnOK = MakeOkButton(this, "btnOK");
    btnCancel = MakeCancelButton(this, "btnCancel");

    // A choice by the user, not a change made here, selects a personality.
    connect(cboxName, &QComboBox::activated, this, &TfrmPersonality::cboxNameChange);
    connect(btnNew, &QPushButton::clicked, this, &TfrmPersonality::btnNewClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPersonality::btnDeleteClick);
    // The dialog closes after OK even when ApplySettings rejected a value and fell back to the
    // standard values.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        btnOKClick();
        accept();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox1, 1);
    top->addWidget(GroupBox2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GroupBox1->setMinimumWidth(380);

    FormCreate();
}

TfrmPersonality::~TfrmPersonality() {
    if (frmPersonality == this) frmPersonality = nullptr;
}

void TfrmPersonality::FormCreate() {
    // This must run before any file read, because LoadFile and the picture paths depend on
    // PersonalityFile and AppDir. The failure box is skipped in ProtocolMode.
    AppDir = StartupDirectory();
    QString failure;
    PersonalityFile =
        QString::fromStdString(UserFilePath(AppDir, UserFilesDirectory(AppDir), "MLPersonalities.ini", &failure));
    if (!failure.isEmpty() && !ProtocolMode) ShowMessageBox(this, failure, "Error");
}

bool TfrmPersonality::ApplySettings() {
    // Every combo is parsed into v before any global changes, so the globals take either all the
    // new values or the standard ones. InUse becomes the listed name in both cases.
    std::array<int, PERSONALITY_VALUE_COUNT> v{};
    bool valid = true;
    for (int i = 0; i < PERSONALITY_VALUE_COUNT && valid; ++i)
        valid = SettingValue(ValueBoxes[i]->currentText(), &v[i]);
    if (valid) {
        for (int i = 0; i < PERSONALITY_VALUE_COUNT; ++i) *PersonalityValues[i].global = v[i];
    } else {
        ShowMessageBox(this, "Invalid Values! Default values will be used.", "Morlaquin");
        ApplyStandardPersonalityValues();
    }
    InUse = cboxName->currentText();
    return valid;
}

bool TfrmPersonality::LoadFile(IniDocument* ini) {
    // An unreadable file reads as none; writing it is refused and said.
    return ini->Load(PersonalityFile);
}

void TfrmPersonality::CommitFile(IniDocument* ini) {
    if (!ini->Commit())
        ShowMessageBox(this, "The personality file could not be written.\n" + ini->ErrorString(), "Error");
}

void TfrmPersonality::FillNameList() {
    IniDocument ini;
    FillNameListFrom(&ini);
}

void TfrmPersonality::StartUp(const QString& name) {
    // The file is read once for the list and the choice.
    IniDocument ini;
    // If the requested name is not in the file, the built-in personality is selected instead.
    const std::vector<Slot> held = FillNameListFrom(&ini);
    if (!SelectIn(ini, held, name)) SelectIn(ini, held, BUILT_IN_PERSONALITY);
}

// Lists every section whose name parses and whose name key is present, including number 0 and
// empty names. The sentinel default tells a missing key apart from an empty name.
std::vector<TfrmPersonality::Slot> TfrmPersonality::HeldSlots(const IniDocument& ini) {
    const QStringList sections = ini.SectionNames();
    std::vector<Slot> held;
    held.reserve(sections.size());
    for (const QString& section : sections) {
        const int number = SectionNumber(section);
        if (number < 0) continue;
        QString name = ini.ReadString(section, PERSONALITY_NAME_KEY, EMPTY_NAME_SENTINEL);
        if (name != EMPTY_NAME_SENTINEL) held.push_back({number, std::move(name)});
    }
    // Files are mostly in the order of their numbers already.
    const auto byNumber = [](const Slot& a, const Slot& b) { return a.number < b.number; };
    // The stable sort keeps file order among sections that map to the same number, such as
    // prefixes differing only in case. btnOKClick's search for a free number relies on this
    // ascending order.
    if (!std::is_sorted(held.begin(), held.end(), byNumber)) std::stable_sort(held.begin(), held.end(), byNumber);
    return held;
}

std::vector<TfrmPersonality::Slot> TfrmPersonality::FillNameListFrom(IniDocument* ini) {
    // A section numbered 0 is left out of the shown list but stays in the returned slots, so
    // SelectIn can still find it by name.
    const bool readable = LoadFile(ini);
    const std::vector<Slot> held = HeldSlots(*ini);
    QStringList names;
    for (const Slot& slot : held)
        if (slot.number >= 1) names.append(slot.name);
    cboxName->clear();
    cboxName->addItems(names);
    ListProblem.clear();
    // Either an unreadable file or an existing file with no listed personality leaves a message in
    // ListProblem. A missing file leaves it empty.
    if (!readable)
        ListProblem = ini->ErrorString();
    else if (names.isEmpty() && QFileInfo::exists(PersonalityFile))
        ListProblem = PersonalityFile + (ini->Text().trimmed().isEmpty() ? " is empty" : " holds no personality");
    // The same list position as before the reload is selected again, and its contents are shown.
    cboxName->setCurrentIndex(CurrentIndex);
    SelectIn(*ini, held, cboxName->currentText());
    return held;
}

bool TfrmPersonality::SelectPersonality(const QString& name) {
    IniDocument ini;
    LoadFile(&ini);
    return SelectIn(ini, HeldSlots(ini), name);
}

bool TfrmPersonality::SelectIn(const IniDocument& ini, const std::vector<Slot>& held, const QString& name) {
    // The first slot with the name wins, whatever its number. The combo changes only when the name
    // is in the shown list.
    const auto slot = std::find_if(held.begin(), held.end(), [&](const Slot& s) { return s.name == name; });
    if (slot == held.end()) return false;
    const QString section = Section(slot->number);

    const int entry = cboxName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0) {
        cboxName->setCurrentIndex(entry);
        CurrentIndex = entry;
    }
    LoadPicture(name);
    memDescription->clear();
    const QString description = UnescapeLines(ini.ReadString(section, PERSONALITY_DESCRIPTION_KEY, "No description"));
    // A description longer than ShownDescriptionLength is cut and ends in " ...". DescriptionCut
    // then makes the editor read-only and keeps btnOKClick from writing the cut text back.
    DescriptionCut = description.size() > ShownDescriptionLength;
    memDescription->setPlainText(DescriptionCut ? description.left(ShownDescriptionLength) + " ..." : description);
    for (int i = 0; i < PERSONALITY_VALUE_COUNT; ++i) {
        const PersonalityValue& value = PersonalityValues[i];
        // A missing key shows the value's readDefault.
        ValueBoxes[i]->setEditText(QString::number(ini.ReadInteger(section, value.key, value.readDefault)));
    }
    // A section whose default key is 1 is shown read-only: its value combos and Delete are
    // disabled.
    SetEditable(ini.ReadInteger(section, PERSONALITY_DEFAULT_KEY, 0) != 1);
    return true;
}

// Runs only on the user's choice, so setCurrentIndex calls made here do not trigger a reload.
void TfrmPersonality::cboxNameChange() { SelectPersonality(cboxName->currentText()); }

void TfrmPersonality::btnOKClick() {
    const bool valid = ApplySettings();
    const QString name = cboxName->currentText();
    IniDocument ini;
    LoadFile(&ini);
    // The first section of the name from 1, else the lowest number from 1
    // that holds no personality.
    QString target;
    // Example: with slots 1 "A", 2 "B" and 4 "C", saving "D" raises free to 3 after slots 1 and 2.
    // Slot 4 is not 3, so "D" goes to Section(3).
    int free = 1;
    for (const Slot& slot : HeldSlots(ini)) {
        if (slot.number < 1) continue;
        if (slot.name == name) {
            target = Section(slot.number);
            break;
        }
        if (slot.number == free) ++free;
    }
    if (target.isEmpty()) target = Section(free);
    // A value that is not a number, or no personality at all, writes nothing.
    if (!valid || name.isEmpty() || ini.ReadInteger(target, PERSONALITY_DEFAULT_KEY, 0) != 0) return;
    ini.WriteString(target, PERSONALITY_NAME_KEY, name);
    // A description shown cut stays as the file holds it.
    if (!DescriptionCut)
        ini.WriteString(target, PERSONALITY_DESCRIPTION_KEY, EscapeLines(memDescription->toPlainText()));
    for (int i = 0; i < PERSONALITY_VALUE_COUNT; ++i) {
        int v = 0;
        // valid is true at this point, so every text parses and v is always set.
        SettingValue(ValueBoxes[i]->currentText(), &v);
        ini.WriteInteger(target, PersonalityValues[i].key, v);
    }
    CommitFile(&ini);
}

void TfrmPersonality::btnNewClick() {
    const QString answer = InputBox(this, "New Personality", "Name", "");
    const QString name = answer.trimmed();
    // The duplicate check comes first. An empty answer returns silently, while a blank but
    // non-empty answer reaches NameProblem and its "cannot be empty" box.
    if (!name.isEmpty() && cboxName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        ShowMessageBox(this, "Personality already exists!", "Morlaquin");
        return;
    }
    if (answer.isEmpty()) return;
    if (const QString problem = NameProblem(name); !problem.isEmpty()) {
        ShowMessageBox(this, problem, "Morlaquin");
        return;
    }
    cboxName->addItem(name);
    // A name new to the file finds no section, so the combos keep the values currently shown as a
    // starting point. Nothing is written until OK.
    SelectPersonality(name);
    cboxName->setCurrentIndex(cboxName->count() - 1);
    DescriptionCut = false;
    memDescription->clear();
    memDescription->setPlainText("Enter description here");
    LoadPicture(name);
    SetEditable(true);
}

void TfrmPersonality::btnDeleteClick() {
    if (AskQuestion(this, "Delete current personality?", "Confirm", BoxButtons::OkCancel) != BoxAnswer::Ok) return;
    IniDocument ini;
    LoadFile(&ini);
    const QString name = cboxName->currentText();
    const std::vector<Slot> held = HeldSlots(ini);
    // Only the first section numbered 1 or more holding the name is erased. A failed commit is
    // reported by CommitFile, and the reload then still finds it.
    const auto slot =
        std::find_if(held.begin(), held.end(), [&](const Slot& s) { return s.number >= 1 && s.name == name; });
    if (slot != held.end()) ini.EraseSection(Section(slot->number));
    CommitFile(&ini);
    IniDocument now;
    const std::vector<Slot> left = FillNameListFrom(&now);
    cboxName->setCurrentIndex(0);
    SelectIn(now, left, cboxName->currentText());
    // The engine cannot go on with a personality the file no longer holds
    // (a file that could not be written still holds it).
    const bool stillHeld = std::any_of(left.begin(), left.end(), [&](const Slot& s) { return s.name == InUse; });
    // The built-in personality is re-applied only when the erased name was the one in use and the
    // reloaded file no longer holds it.
    if (slot == held.end() || name != InUse || stillHeld) return;
    SelectIn(now, left, BUILT_IN_PERSONALITY);
    ApplySettings();
}

QString TfrmPersonality::PicturePath(const QString& name) const {
    const QString dir = QString::fromStdString(AppDir) + "/images/personalities/";
    // Empty, dot and separator-bearing names fall back to blank.jpg, so a name never reaches a
    // path outside the picture directory.
    const bool plain = !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
                       !name.contains('\\') && !name.contains(QChar(0));
    if (plain && QFileInfo(dir + name + ".jpg").isFile()) return dir + name + ".jpg";
    return dir + "blank.jpg";
}

QString TfrmPersonality::NameProblem(const QString& name) {
    const QString reason = "A personality name %1.";
    if (name.trimmed().isEmpty()) return reason.arg("cannot be empty");
    if (name == EMPTY_NAME_SENTINEL) return reason.arg("cannot be \"" + name + "\"");
    for (const QChar c : name)
        if (c == '[' || c == ']' || c == '/' || c == '\\' || c.category() == QChar::Other_Control)
            return reason.arg("cannot hold \"[\", \"]\", \"/\", \"\\\" or a line break");
    if (name.startsWith('=')) return reason.arg("cannot begin with \"=\"");
    return QString();
}

void TfrmPersonality::LoadPicture(const QString& name) {
    // An unreadable or missing picture leaves the label empty.
    const QImage picture = ReadJpegFile(PicturePath(name));
    if (picture.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(picture));
}

void TfrmPersonality::SetEditable(bool editable) {
    for (QComboBox* box : ValueBoxes) box->setEnabled(editable);
    btnDelete->setEnabled(editable);
    // The description stays read-only even in an editable personality while it is shown cut.
    memDescription->setReadOnly(!editable || DescriptionCut);
}

// All callers share the one dialog held in frmPersonality, created for owner on first use.
TfrmPersonality* PersonalityDialog(QWidget* owner) { return MadeOnce(frmPersonality, owner); }

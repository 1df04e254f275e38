// The main window's option items, its hash size, and the settings file:
// read when the window is first shown, written when it is closed.
#include <QAction>
#include <QComboBox>
#include <QTabWidget>

#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "ChessGUI.h"
#include "PieceSetFiles.h"
#include "bitboard.h"
#include "dialogs/About.h"
#include "dialogs/LEVELS.h"
#include "dialogs/Personality.h"
#include "dialogs/saveGame.h"
#include "globals.h"
#include "guiglobals.h"
#include "hash.h"
#include "inifile.h"
#include "messageboxes.h"

namespace {

constexpr int DEFAULT_TEXT_COLOUR = 0x808000;
// The sizes of the Hash Table menu's items before "Custom...", in MB.
constexpr int MENU_HASH_MB[] = {4, 8, 16, 32};
constexpr int DEFAULT_HASH_MB = MENU_HASH_MB[0];

// Level/Type as the file holds it.
constexpr int TYPE_INFINITE = 4;
constexpr int TYPE_SECONDS = 5;
constexpr int TYPE_BLITZ = 6;
constexpr int TYPE_TOURNAMENT = 7;
constexpr int TYPE_HUMAN_VS_HUMAN = 8;

// The sections of the settings file.
constexpr char SETTINGS[] = "Settings";
constexpr char LEVEL[] = "Level";
constexpr char SECONDS[] = "Seconds";
constexpr char BLITZ[] = "Blitz";
constexpr char TOURNAMENT[] = "Tournament";

// What a key holds: a decimal integer, a flag written 1 or 0, or a text.
enum class SettingKind { Integer, Flag, Text };

struct SettingValue {
    int number = 0;  // an integer, or a flag's 1 or 0
    QString text;
};

// Where a value read takes effect.
enum class SettingMode {
    Both,        // in protocol mode too: what the engine needs
    WindowOnly,  // neither read nor applied in protocol mode
};

// When a value read takes effect; the steps run in this order.
enum class SettingStep {
    AtOnce,       // before the personality
    Personality,  // the personality the engine plays
    Options,      // options and menus, before the board is drawn with them
    LevelFields,  // the time-control dialog's fields, then kept for its Cancel
    Level,        // the level, from those fields
    AfterLevel,   // after the level, which switches pondering on
    Last,         // the hash table
};

using MainWindow = TfrmWinRovik;

}  // namespace

// A key of the settings file: its section, its default (read when the key
// is missing, no number, or out of its range), when it takes effect, what a
// value read does, and what is written.
struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    SettingValue byDefault;
    SettingMode mode;
    SettingStep step;
    std::function<bool(MainWindow&, int)> inRange;  // empty: any integer
    std::function<void(MainWindow&, const SettingValue&)> apply;
    std::function<bool(MainWindow&)> written;  // empty: always
    // The value written; none when it is no valid value (nothing is written then).
    std::function<std::optional<SettingValue>(MainWindow&)> current;
};

namespace {

// Values out of inRange, when given, read as the default.
SettingKey Integer(const char* section, const char* key, int byDefault, SettingMode mode, SettingStep step,
                   void (*apply)(MainWindow&, int), int (*current)(MainWindow&),
                   std::function<bool(MainWindow&, int)> inRange = {}) {
    return {section,
            key,
            SettingKind::Integer,
            {byDefault, {}},
            mode,
            step,
            std::move(inRange),
            [apply](MainWindow& w, const SettingValue& v) { apply(w, v.number); },
            {},
            [current](MainWindow& w) {
                return std::optional<SettingValue>({current(w), {}});
            }};
}

SettingKey Flag(const char* section, const char* key, bool byDefault, SettingMode mode, SettingStep step,
                void (*apply)(MainWindow&, bool), bool (*current)(MainWindow&)) {
    return {section,
            key,
            SettingKind::Flag,
            {byDefault ? 1 : 0, {}},
            mode,
            step,
            {},
            [apply](MainWindow& w, const SettingValue& v) { apply(w, v.number != 0); },
            {},
            [current](MainWindow& w) {
                return std::optional<SettingValue>({current(w) ? 1 : 0, {}});
            }};
}

// With written given, the key is written only when it says so.
SettingKey Text(const char* section, const char* key, const char* byDefault, SettingMode mode, SettingStep step,
                void (*apply)(MainWindow&, const QString&), QString (*current)(MainWindow&),
                std::function<bool(MainWindow&)> written = {}) {
    return {section,
            key,
            SettingKind::Text,
            {0, byDefault},
            mode,
            step,
            {},
            [apply](MainWindow& w, const SettingValue& v) { apply(w, v.text); },
            std::move(written),
            [current](MainWindow& w) {
                return std::optional<SettingValue>({0, current(w)});
            }};
}

std::function<bool(MainWindow&, int)> Range(int least, int most) {
    return [least, most](MainWindow&, int value) { return value >= least && value <= most; };
}

// Level/Type of the level in force.
int SavedLevelType(MainWindow& w) {
    const TfrmLevels* levels = LevelsDialog(&w);
    const QWidget* page = levels->pcontrLevel->currentWidget();
    return w.btnInfinite->isChecked()       ? TYPE_INFINITE
           : w.btnHumanvsHuman->isChecked() ? TYPE_HUMAN_VS_HUMAN
           : page == levels->Sheet1         ? TYPE_SECONDS
           : page == levels->Sheet2         ? TYPE_BLITZ
                                            : TYPE_TOURNAMENT;
}

void ApplySavedLevel(MainWindow& w, int type) {
    if (type == TYPE_INFINITE) {
        w.ApplyLevel(LEVEL_INFINITE);
    } else if (type == TYPE_HUMAN_VS_HUMAN) {
        w.ApplyLevel(LEVEL_HUMAN_VS_HUMAN);
    } else if (type >= TYPE_SECONDS && type <= TYPE_TOURNAMENT) {
        TfrmLevels* levels = LevelsDialog(&w);
        QWidget* const pages[] = {levels->Sheet1, levels->Sheet2, levels->Sheet3};
        levels->pcontrLevel->setCurrentWidget(pages[type - TYPE_SECONDS]);
        w.ApplyLevel(LEVEL_CHOSEN);
    }
}

// A field of the time-control dialog: read within the field's limits, and
// written, after a check of its value, only with a time control in force
// (not with infinite time, nor human against human).
SettingKey LevelField(const char* section, const char* key, QComboBox* TfrmLevels::*field, int byDefault) {
    return {section,
            key,
            SettingKind::Integer,
            {byDefault, {}},
            SettingMode::WindowOnly,
            SettingStep::LevelFields,
            [field](MainWindow& w, int value) {
                const TfrmLevels* levels = LevelsDialog(&w);
                return levels->InRange(levels->*field, value);
            },
            [field](MainWindow& w, const SettingValue& v) {
                (LevelsDialog(&w)->*field)->setEditText(QString::number(v.number));
            },
            [](MainWindow& w) {
                const int type = SavedLevelType(w);
                return type != TYPE_INFINITE && type != TYPE_HUMAN_VS_HUMAN;
            },
            [field](MainWindow& w) -> std::optional<SettingValue> {
                const TfrmLevels* levels = LevelsDialog(&w);
                int value = 0;
                if (!levels->ValueOf(levels->*field, &value)) return std::nullopt;
                return SettingValue{value, {}};
            }};
}

SettingValue ReadKey(const IniDocument& ini, MainWindow& w, const SettingKey& s) {
    SettingValue v = s.byDefault;
    switch (s.kind) {
        case SettingKind::Integer:
            v.number = ini.ReadInteger(s.section, s.key, s.byDefault.number);
            if (s.inRange && !s.inRange(w, v.number)) v.number = s.byDefault.number;
            break;
        case SettingKind::Flag:
            v.number = ini.ReadBool(s.section, s.key, s.byDefault.number != 0) ? 1 : 0;
            break;
        case SettingKind::Text:
            v.text = ini.ReadString(s.section, s.key, s.byDefault.text);
            break;
    }
    return v;
}

void WriteKey(IniDocument& ini, const SettingKey& s, const SettingValue& v) {
    switch (s.kind) {
        case SettingKind::Integer:
            ini.WriteInteger(s.section, s.key, v.number);
            break;
        case SettingKind::Flag:
            ini.WriteBool(s.section, s.key, v.number != 0);
            break;
        case SettingKind::Text:
            ini.WriteString(s.section, s.key, v.text);
            break;
    }
}

}  // namespace

// ------------------------------------------------------------ the table

const std::vector<SettingKey>& TfrmWinRovik::SettingsTable() {
    using enum SettingMode;
    using enum SettingStep;
    static const std::vector<SettingKey> table = {
        // The piece set of the Board menu; 1, Wood, is the one the
        // window starts with, and a value out of the menu reads as 1.
        Integer(
            SETTINGS, "Board", 1, WindowOnly, Options,
            [](MainWindow& w, int board) {
                if (board > 1) w.MarkPieceSet(board - 1);
            },
            [](MainWindow& w) { return w.CheckedPieceSet() + 1; },
            Range(1, static_cast<int>(std::size(PieceSetStyles)))),
        Integer(
            SETTINGS, "Font", DEFAULT_TEXT_COLOUR, Both, AtOnce,
            [](MainWindow& w, int colour) { w.SetTextColour(colour); }, [](MainWindow& w) { return w.TextColour(); }),
        Integer(
            SETTINGS, "Background", 0, Both, AtOnce, [](MainWindow& w, int colour) { w.SetBackgroundColour(colour); },
            [](MainWindow& w) { return w.BackgroundColour(); }),
        Integer(
            SETTINGS, "HashSize", DEFAULT_HASH_MB, Both, Last,
            [](MainWindow& w, int megabytes) { w.SetHashSize(megabytes, false); },
            [](MainWindow& w) { return w.HashSizeMB; }),
        // A flag read as 1 leaves its option as the window starts with it.
        Flag(
            SETTINGS, "Ponder", true, Both, AfterLevel,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.btnPonder->setChecked(false);
                PonderEnabled = false;
            },
            [](MainWindow& w) { return w.btnPonder->isChecked(); }),
        Flag(
            SETTINGS, "OpeningBook", true, Both, AfterLevel,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.btnUseBook->setChecked(false);
                UseBook = false;
            },
            [](MainWindow& w) { return w.btnUseBook->isChecked(); }),
        Flag(
            SETTINGS, "Sounds", true, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.Sounds1->setChecked(false);
                SoundsOn = false;
            },
            [](MainWindow& w) { return w.Sounds1->isChecked(); }),
        Flag(
            SETTINGS, "Coordinates", true, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (!on) w.Coordinates->setChecked(false);
            },
            [](MainWindow& w) { return w.Coordinates->isChecked(); }),
        Flag(
            SETTINGS, "MovedPiece", true, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (!on) w.ShowMovedPiece->setChecked(false);
            },
            [](MainWindow& w) { return w.ShowMovedPiece->isChecked(); }),
        Flag(
            SETTINGS, "SwapSides", false, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (!on) return;
                w.Swapsides1->setChecked(true);
                w.WhiteAtBottom = !w.WhiteAtBottom;
            },
            [](MainWindow& w) { return w.Swapsides1->isChecked(); }),
        Flag(
            SETTINGS, "UseHash", true, Both, AfterLevel,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.UseHash->setChecked(false);
                UseHashTable = 0;
            },
            [](MainWindow& w) { return w.UseHash->isChecked(); }),
        Flag(
            SETTINGS, "ShowThink", true, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.btnThinkwindow->setChecked(false);
                w.pnlThink->hide();
            },
            [](MainWindow& w) { return w.btnThinkwindow->isChecked(); }),
        Flag(
            SETTINGS, "ShowMove", true, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.btnLastMoveWindow->setChecked(false);
                w.pnlLastMove->hide();
            },
            [](MainWindow& w) { return w.btnLastMoveWindow->isChecked(); }),
        Flag(
            SETTINGS, "ShowClock", true, WindowOnly, Options,
            [](MainWindow& w, bool on) {
                if (on) return;
                w.Panel6->hide();
                w.ChessClocks1->setChecked(false);
            },
            [](MainWindow& w) { return w.ChessClocks1->isChecked(); }),
        // These two set their flags both ways, in protocol mode too.
        Flag(
            SETTINGS, "EnableLearning", true, Both, Options,
            [](MainWindow& w, bool on) {
                BookLearningEnabled = on;
                if (!ProtocolMode && !on) w.EnableBookLearning1->setChecked(false);
            },
            [](MainWindow&) -> bool { return BookLearningEnabled; }),
        Flag(
            SETTINGS, "EnableResigning", true, Both, Options,
            [](MainWindow& w, bool on) {
                ResignEnabled = on;
                if (!ProtocolMode) w.btnResign->setChecked(on);
            },
            [](MainWindow&) -> bool { return ResignEnabled; }),
        // The personality the engine plays. With none shown (its file
        // holds none), the choice saved before stays.
        Text(
            LEVEL, "Personality", BUILT_IN_PERSONALITY, Both, Personality,
            [](MainWindow& w, const QString& name) {
                TfrmPersonality* personality = PersonalityDialog(&w);
                personality->StartUp(name);
                if (!ProtocolMode && !personality->ListProblem.isEmpty())
                    ShowMessageBox(&w, "No personality could be read.\n" + personality->ListProblem + ".", "Error");
                personality->ApplySettings();
                w.RecomputeMaterial();
                w.setWindowTitle("Personality: " + personality->cboxName->currentText());
            },
            [](MainWindow& w) { return PersonalityDialog(&w)->cboxName->currentText(); },
            [](MainWindow& w) { return !PersonalityDialog(&w)->cboxName->currentText().isEmpty(); }),
        // The level: 4 infinite time, 8 human against human, 5 to 7 the
        // dialog's page in force; any other value applies none.
        Integer(LEVEL, "Type", 1, WindowOnly, Level, ApplySavedLevel, SavedLevelType),
        // The time-control fields, in the dialog's page order.
        LevelField(SECONDS, "Seconds", &TfrmLevels::cboxSecs1, 3),
        LevelField(BLITZ, "Minutes", &TfrmLevels::cboxBlitz1, 5),
        LevelField(BLITZ, "Bonus", &TfrmLevels::cboxBlitz2, 5),
        LevelField(TOURNAMENT, "Moves", &TfrmLevels::cboxTourn1, 5),
        LevelField(TOURNAMENT, "Time", &TfrmLevels::cboxTourn2, 5),
        LevelField(TOURNAMENT, "Rest", &TfrmLevels::cboxTourn3, 5),
    };
    return table;
}

// ------------------------------------------------------------ reading

void TfrmWinRovik::ReadSettings() {
    if (SettingsRead) return;
    SettingsRead = true;
    // A file that is missing or cannot be read gives every default.
    IniDocument ini;
    ini.Load(SettingsFile);
    // The step's values take effect; in protocol mode only the engine's.
    const auto take = [&ini, this](SettingStep step) {
        for (const SettingKey& s : SettingsTable())
            if (s.step == step && (s.mode == SettingMode::Both || !ProtocolMode))
                s.apply(*this, ReadKey(ini, *this, s));
    };
    take(SettingStep::AtOnce);
    take(SettingStep::Personality);
    take(SettingStep::Options);
    if (!ProtocolMode) {
        if (!LoadImages()) MarkPieceSet(0);  // the set that could not be read was said; Wood stays
        DrawBoard();
    }
    take(SettingStep::LevelFields);
    if (!ProtocolMode) LevelsDialog(this)->KeepValues();  // what the dialog's Cancel goes back to
    take(SettingStep::Level);
    take(SettingStep::AfterLevel);
    take(SettingStep::Last);

    // The first save proposes a file and the player names.
    ResetFields = 1;
    EngineIsBlack = 1;
    if (frmSaveGame) frmSaveGame->VersionField = QString::fromStdString(VersionText);
    if (AboutBox) AboutBox->VersionField = QString::fromStdString(VersionText);
}

// ------------------------------------------------------------ writing

bool TfrmWinRovik::FormClose() {
    // Protocol mode writes nothing; a close already under way asks nothing.
    if (ProtocolMode || PendingCommand == CMD_QUIT) return true;
    SetTimerEnabled(Timer1, false);
    const BoxAnswer answer = AskQuestion(this, "Save settings?", "Exit", BoxButtons::YesNoCancel);
    if ((answer != BoxAnswer::Yes && answer != BoxAnswer::No) || (answer == BoxAnswer::Yes && !WriteSettings())) {
        SetTimerEnabled(Timer1, true);
        return false;
    }
    PostCommand(CMD_QUIT);
    return true;
}

bool TfrmWinRovik::WriteSettings() {
    // Every value is taken, and checked, before the file changes.
    std::vector<std::pair<const SettingKey*, SettingValue>> values;
    for (const SettingKey& s : SettingsTable()) {
        if (s.written && !s.written(*this)) continue;
        std::optional<SettingValue> value = s.current(*this);
        if (!value) {
            ShowMessageBox(this, QString(INVALID_LEVEL_VALUE) + " The settings were not saved.", "Exit");
            return false;
        }
        values.emplace_back(&s, std::move(*value));
    }
    // Whatever else the file holds stays.
    IniDocument ini;
    ini.Load(SettingsFile);
    for (const auto& [s, value] : values) WriteKey(ini, *s, value);
    // A file that cannot be written is said; the window closes all the same.
    if (!ini.Commit()) ShowMessageBox(this, "The settings could not be saved.\n" + ini.ErrorString(), "Error");
    return true;
}

// ------------------------------------------------------------ hash size

void TfrmWinRovik::SetHashSize(int megabytes, bool announce) {
    QAction* const items[] = {btnHash1, btnHash2, btnHash3, btnHash4, btnHash5};
    for (QAction* item : items) item->setChecked(false);
    const i64 bytes = static_cast<i64>(megabytes) * 1048576;
    double size = 32.0;
    while (static_cast<double>(bytes) > size) size *= 2.0;
    if (size - static_cast<double>(bytes) > 1048576.0) size *= 0.5;

    if (!ResizeHashTables(static_cast<u64>(size))) {
        // The start-up table instead; the size set last is kept.
        ShowMessageBox(this, "Error initializing hash!", "Error");
        btnHash1->setChecked(true);
        return;
    }
    HashSizeMB = static_cast<int>(size / 1048576.0);
    if (announce) ShowMessageBox(this, QString::number(HashSizeMB) + "MB Hash initialized!", "Hash");
    int item = static_cast<int>(std::size(MENU_HASH_MB));  // "Custom..."
    for (int i = 0; i < static_cast<int>(std::size(MENU_HASH_MB)); ++i)
        if (HashSizeMB == MENU_HASH_MB[i]) item = i;
    items[item]->setChecked(true);
}

void TfrmWinRovik::btnHash1Click() { SetHashSize(MENU_HASH_MB[0], false); }
void TfrmWinRovik::btnHash2Click() { SetHashSize(MENU_HASH_MB[1], false); }
void TfrmWinRovik::btnHash3Click() { SetHashSize(MENU_HASH_MB[2], false); }
void TfrmWinRovik::btnHash4Click() { SetHashSize(MENU_HASH_MB[3], false); }

void TfrmWinRovik::btnHash5Click() {
    const QString current = QString::number(HashSizeMB);
    const QString text = InputBox(this, "Hash Table", "Enter Hash Table size (in MB):", current);
    if (text == current) return;
    bool ok = false;
    const int megabytes = text.trimmed().toInt(&ok, 10);
    if (!ok) {
        ShowMessageBox(this, "Invalid value!", "Morlaquin");
        SetHashSize(DEFAULT_HASH_MB, true);
        return;
    }
    SetHashSize(megabytes, true);
}

// ------------------------------------------------------------ option items

void TfrmWinRovik::UseHashClick() { UseHashTable = Toggled(UseHash); }

void TfrmWinRovik::btnThinkwindowClick() { pnlThink->setVisible(Toggled(btnThinkwindow)); }

void TfrmWinRovik::btnLastMoveWindowClick() { pnlLastMove->setVisible(Toggled(btnLastMoveWindow)); }

void TfrmWinRovik::btnUseBookClick() { UseBook = Toggled(btnUseBook); }

void TfrmWinRovik::TournamentModeClick() { Toggled(TournamentMode); }

void TfrmWinRovik::ChessClocks1Click() {
    Toggled(ChessClocks1);
    Panel6->setVisible(Panel6->isHidden());
}

void TfrmWinRovik::PrincipalVariation1Click() { lblPV->setVisible(Toggled(PrincipalVariation1)); }

void TfrmWinRovik::EnableBookLearning1Click() { BookLearningEnabled = Toggled(EnableBookLearning1); }

void TfrmWinRovik::btnResignClick() { ResignEnabled = Toggled(btnResign); }

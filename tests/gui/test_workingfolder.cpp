// The files of the folder the program works in are opened only when a
// person chose them: no file dialog lives while none is in use, so nothing
// watches the folder or reads the files in it, neither in protocol mode
// (interfaces start engines in the home folder) nor in the idle window.
// Opens are seen with inotify, which reports every process's opens of the
// files of a watched folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dialogs/About.h"
#include "dialogs/Debug.h"
#include "dialogs/LEVELS.h"
#include "dialogs/MLOpen.h"
#include "dialogs/PROMOTE.h"
#include "dialogs/Personality.h"
#include "dialogs/saveGame.h"
#include "gui_fixture.h"
#include "guiglobals.h"
#include "piped_program.h"

namespace {

// The names of the files a folder's opens were of, as they happen.
class FolderOpens {
public:
    explicit FolderOpens(const QString& folder) {
        Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Fd >= 0 && inotify_add_watch(Fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
            close(Fd);
            Fd = -1;
        }
    }
    ~FolderOpens() {
        if (Fd >= 0) close(Fd);
    }
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    bool Watching() const { return Fd >= 0; }

    // The files opened since the last call (the folder's own listing aside).
    std::set<std::string> Take() {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(Fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR)) names.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int Fd = -1;
};

// A folder of a person's: files of every kind a file dialog looks into
// (without a name extension, so their first bytes are read to tell what
// they are) and the program's own kinds.
std::set<std::string> FillFolder(const QString& folder) {
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "note-%03d", i);
        names.insert(name);
    }
    for (const char* name : {"games.pgn", "position.fen", "letter.txt"}) names.insert(name);
    for (const std::string& name : names)
        WriteWholeFile(QDir(folder).filePath(QString::fromStdString(name)), "some text of " + name + "\n");
    return names;
}

// Of the folder's files, those that were opened.
std::set<std::string> OpenedOf(const std::set<std::string>& opened, const std::set<std::string>& files) {
    std::set<std::string> both;
    for (const std::string& name : opened)
        if (files.count(name)) both.insert(name);
    return both;
}

// How many, and the first few by name.
QString Joined(const std::set<std::string>& names) {
    QStringList list;
    for (const std::string& name : names)
        if (list.size() < 5) list << QString::fromStdString(name);
    return QString::number(names.size()) + " files: " + list.join(", ") + (names.size() > 5 ? ", ..." : "");
}

// A file arrives in the folder; moved in, so that the test itself opens
// nothing there.
bool Arrive(const QString& folder, const QString& name, std::set<std::string>* files) {
    QTemporaryDir outside;
    const QString made = outside.filePath(name);
    WriteWholeFile(made, "arrived\n");
    files->insert(name.toStdString());
    return ::rename(QFile::encodeName(made).constData(), QFile::encodeName(QDir(folder).filePath(name)).constData()) ==
           0;
}

// The file dialogs alive in the application.
int FileDialogsAlive() {
    int alive = 0;
    for (QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<QFileDialog*>(widget)) ++alive;
    return alive;
}

// The file system models (each watches a folder) alive in the application.
int FolderModelsAlive() {
    qsizetype alive = qApp->findChildren<QFileSystemModel*>().size();
    for (QWidget* top : QApplication::topLevelWidgets()) alive += top->findChildren<QFileSystemModel*>().size();
    return static_cast<int>(alive);
}

}  // namespace

class WorkingFolderTest : public QObject, public WindowFixture<TestWindow, FileDialogBoxes> {
    Q_OBJECT

    // The dialogs the program makes at start-up, beside the window.
    void MakeDialogs() {
        frmDebug = new TfrmDebug(w.get());
        AboutBox = new TAboutBox(w.get());
        frmPromote = new TfrmPromote(w.get());
        frmSaveGame = new TfrmSaveGame(w.get());
        frmOpenGame = new TfrmOpenGame(w.get());
        frmLevels = new TfrmLevels(w.get());
        frmPersonality = new TfrmPersonality(w.get());
    }

private slots:
    void cleanup() {
        CloseWindow();
        ResetGuiState();
    }

    // The real program under a chess interface, started in a person's
    // folder: nothing of the folder is opened, also when a file arrives.
    void protocolModeOpensNoFileOfItsFolder() {
        PipedProgram program;
        std::set<std::string> files = FillFolder(program.Folder());
        FolderOpens opens(program.Folder());
        if (!opens.Watching()) QSKIP(qPrintable(QString("inotify: ") + std::strerror(errno)));
        QVERIFY(program.Start(MORLAQUIN_PROGRAM, QStringLiteral(MORLAQUIN_TEST_DATA "/images")));
        program.Send("xboard");
        program.Send("protover 2");
        QVERIFY(program.Sync());
        QVERIFY(Arrive(program.Folder(), "arrived", &files));
        program.Send("new");
        program.Send("force");
        QVERIFY(program.Sync());
        QVERIFY(Arrive(program.Folder(), "arrived-later", &files));
        QVERIFY(program.Sync());
        program.Send("quit");
        QVERIFY(program.WaitExit(HangMs));
        const std::set<std::string> opened = OpenedOf(opens.Take(), files);
        QVERIFY2(opened.empty(), qPrintable("opened " + Joined(opened)));

        // The watch sees an open of one of them.
        ReadWholeFile(QDir(program.Folder()).filePath("note-007"));
        QCOMPARE(OpenedOf(opens.Take(), files), std::set<std::string>{"note-007"});
    }

    // The window with all its dialogs, idle in a person's folder: no file
    // dialog lives, and nothing of the folder is opened. A file dialog
    // lives only while it runs, and once it has closed nothing of the
    // folder is opened again.
    void theIdleWindowOpensNoFileOfItsFolder() {
        WorkingDirectory here;
        std::set<std::string> files = FillFolder(here.path());
        FolderOpens opens(here.path());
        if (!opens.Watching()) QSKIP(qPrintable(QString("inotify: ") + std::strerror(errno)));
        ResetWindowTest();
        MakeWindow();
        MakeDialogs();
        ResetFields = 1;
        QVERIFY(ShowWindow());
        QVERIFY(Arrive(here.path(), "arrived", &files));
        QCoreApplication::processEvents();
        QCOMPARE(FileDialogsAlive(), 0);
        QCOMPARE(FolderModelsAlive(), 0);
        std::set<std::string> opened = OpenedOf(opens.Take(), files);
        QVERIFY2(opened.empty(), qPrintable("opened " + Joined(opened)));

        // Each dialog, run and cancelled: the only one alive while it runs,
        // none after it.
        std::vector<int> aliveWhileOpen;
        boxes.whileDialogOpen = [&](QFileDialog*) { aliveWhileOpen.push_back(FileDialogsAlive()); };
        const std::function<void()> runs[] = {
            [&] { w->OpenGameFile(); },
            [&] {
                w->btnLoadFENClick();
                w->LoadPosition();
            },
            [&] { w->SavePosition1Click(); },
            [&] { frmSaveGame->SpeedButton1Click(); },
        };
        for (const auto& run : runs) run();
        QCOMPARE(boxes.dialogs.size(), std::size_t{4});
        const QStringList names = {boxes.dialogs[0].name, boxes.dialogs[1].name, boxes.dialogs[2].name,
                                   boxes.dialogs[3].name};
        QCOMPARE(names, (QStringList{"OpenDialog1", "OpenDialog2", "SaveDialog1", "dlgSaveGame"}));
        QCOMPARE(aliveWhileOpen, std::vector<int>(4, 1));
        QCOMPARE(FileDialogsAlive(), 0);
        QCOMPARE(FolderModelsAlive(), 0);
        opens.Take();
        QVERIFY(Arrive(here.path(), "arrived-later", &files));
        QCoreApplication::processEvents();
        opened = OpenedOf(opens.Take(), files);
        QVERIFY2(opened.empty(), qPrintable("opened " + Joined(opened)));

        // In protocol mode no dialog is made at all.
        ProtocolMode = true;
        boxes.files.push_back(QDir(here.path()).filePath("saved"));
        w->SavePosition1Click();
        frmSaveGame->SpeedButton1Click();
        ProtocolMode = false;
        QCOMPARE(boxes.dialogs.size(), std::size_t{4});
        QVERIFY(!QFile::exists(QDir(here.path()).filePath("saved.fen")));
        QCOMPARE(FileDialogsAlive(), 0);
    }
};

QTEST_MAIN(WorkingFolderTest)
#include "test_workingfolder.moc"

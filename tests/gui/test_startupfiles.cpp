// The files the real program reads as it starts, put in its folder as a
// FIFO, a device or a file far larger than their kind: none of them holds
// the start up, fills the memory or is read through, and a stop signal ends
// the program at any moment of it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "gui_fixture.h"
#include "piped_program.h"
#include "protocol/xboard.h"

namespace {

const QString ShippedImages = QStringLiteral(MORLAQUIN_TEST_DATA "/images");

// A piece-set folder like the shipped one, with a FIFO in the place of one
// picture of the set the program starts with.
bool MakeSetsWithAFifo(const QString& folder, const QString& picture) {
    if (!QDir().mkpath(folder + "/wood")) return false;
    for (const QString& name : QDir(ShippedImages + "/wood").entryList(QDir::Files)) {
        const QString at = folder + "/wood/" + name;
        if (name == picture) {
            if (mkfifo(QFile::encodeName(at).constData(), 0600) != 0) return false;
        } else if (!QFile::link(ShippedImages + "/wood/" + name, at)) {
            return false;
        }
    }
    return true;
}

}  // namespace

class StartupFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PipedProgram> engine;
    long usualPeakKb = -1;  // the program's peak memory after a start with the shipped files

    // Starts the program in a folder where make() put its files; false when
    // that could not be done.
    bool Start(const std::function<bool(const QString& folder)>& make, const QString& images = ShippedImages) {
        engine = std::make_unique<PipedProgram>();
        if (make && !make(engine->Folder())) return false;
        return engine->Start(MORLAQUIN_PROGRAM, images);
    }

    // The program answers as an engine: its features, then a pong.
    void ExpectAnswers(const char* what) {
        engine->Send("xboard");
        engine->Send("protover 2");
        const auto before = engine->LinesUntil("feature done=1");
        QVERIFY2(before, (std::string("no \"feature done=1\" with ") + what).c_str());
        QVERIFY2(engine->Sync(), (std::string("no pong with ") + what).c_str());
    }

    long PeakKb() const { return engine->StatusKb("VmHWM"); }

private slots:
    void initTestCase() {
        QVERIFY(Start({}));
        ExpectAnswers("the shipped files");
        usualPeakKb = PeakKb();
        engine.reset();
    }

    void cleanup() { engine.reset(); }

    void aFileThatIsNoFileOrIsHugeCountsAsMissing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("start book, a FIFO") << "StartBook.pgn" << "fifo";
        QTest::newRow("start book, the zero device") << "StartBook.pgn" << "zero";
        QTest::newRow("start book of 2 GB") << "StartBook.pgn" << "huge";
        QTest::newRow("learning book, a FIFO") << "MLBook.lib" << "fifo";
        QTest::newRow("learning book, the zero device") << "MLBook.lib" << "zero";
        QTest::newRow("settings, a FIFO") << "Morlaquin.ini" << "fifo";
        QTest::newRow("settings of 2 GB") << "Morlaquin.ini" << "huge";
        QTest::newRow("personalities, a FIFO") << "MLPersonalities.ini" << "fifo";
        QTest::newRow("personalities, the zero device") << "MLPersonalities.ini" << "zero";
    }

    void aFileThatIsNoFileOrIsHugeCountsAsMissing() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const bool made = Start([&](const QString& folder) {
            const QString at = folder + "/" + name;
            if (kind == "fifo") return mkfifo(QFile::encodeName(at).constData(), 0600) == 0;
            if (kind == "zero") return QFile::link("/dev/zero", at);
            QFile huge(at);
            return huge.open(QIODevice::WriteOnly) && huge.write("e4 e5\n") == 6 &&
                   huge.resize(qint64{2} << 30);  // sparse: no disk used
        });
        QVERIFY(made);
        ExpectAnswers(qPrintable(name + " as " + kind));
        const long peak = PeakKb();
        QVERIFY2(usualPeakKb < 0 || peak < usualPeakKb + 256 * 1024,
                 qPrintable(QString("%1 kB at the peak, %2 kB as usual").arg(peak).arg(usualPeakKb)));
    }

    void aPiecePictureThatIsAFifoHoldsNothingUp() {
        QTemporaryDir sets;
        QVERIFY(MakeSetsWithAFifo(sets.path(), "bknight.bmp"));
        QVERIFY(Start({}, sets.path()));
        ExpectAnswers("a FIFO as a piece picture");
    }

    // A stop signal while the program starts ends it, with status 0.
    void aStopSignalDuringTheStartEndsIt() {
        QVERIFY(Start([](const QString& folder) {
            return mkfifo(QFile::encodeName(folder + "/StartBook.pgn").constData(), 0600) == 0;
        }));
        engine->Send("xboard");
        // The first feature line: the mode is chosen and the start is under way.
        QVERIFY(engine->NextLine(HangMs));
        engine->Signal(SIGTERM);
        const auto status = engine->WaitExit(HangMs);
        QVERIFY2(status, "the program did not end");
        QVERIFY2(WIFEXITED(*status), "the program was killed");
        QCOMPARE(WEXITSTATUS(*status), 0);
    }

    // Whatever holds the program up, a stop signal ends it by its deadline:
    // here a process whose main thread never looks at the signal's flag.
    void aStopSignalEndsAProgramThatIsHeldUp() {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            InstallStopSignals();
            EndByDeadlineAfterStopSignal();
            ::kill(getpid(), SIGTERM);
            for (;;) pause();
        }
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; waited < HangMs && (ended = waitpid(child, &status, WNOHANG)) == 0; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
            QFAIL("the process did not end");
        }
        QVERIFY2(WIFEXITED(status), "the process was killed");
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_MAIN(StartupFilesTest)
#include "test_startupfiles.moc"

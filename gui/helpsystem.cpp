#include "helpsystem.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <cstddef>
#include <string>

#include "fileread.h"
#include "messageboxes.h"

namespace {

// A help page, or a picture it shows, larger than this is not read.
constexpr std::size_t HELP_FILE_LIMIT = 16 * 1024 * 1024;

bool ReadHelpFile(const QString& path, QByteArray* bytes) {
    std::string read;
    if (!ReadRegularFile(QFile::encodeName(path).toStdString(), HELP_FILE_LIMIT, &read)) return false;
    *bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
    return true;
}

// Reads the page and what it shows as every other file is read.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = name.isRelative() && source().isValid() ? source().resolved(name) : name;
        if (!url.isLocalFile()) return QTextBrowser::loadResource(type, name);
        QByteArray bytes;
        return ReadHelpFile(url.toLocalFile(), &bytes) ? QVariant(bytes) : QVariant();
    }
};

QString helpFile;
QPointer<QTextBrowser> helpWindow;

}  // namespace

void SetHelpFile(const QString& path) { helpFile = path; }

QString HelpFile() { return helpFile; }

void ShowHelpContents() {
    const QFileInfo info(helpFile);
    if (QByteArray page; !ReadHelpFile(helpFile, &page)) {
        ShowMessageBox(QApplication::activeWindow(), "Cannot open the help file \"" + helpFile + "\".", "Error");
        return;
    }
    if (!helpWindow) {
        helpWindow = new HelpBrowser;
        helpWindow->setObjectName("HelpWindow");
        helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow->setOpenExternalLinks(true);
        helpWindow->resize(640, 560);
    }
    helpWindow->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    helpWindow->setWindowTitle(helpWindow->documentTitle().isEmpty() ? QString("Morlaquin Help")
                                                                     : helpWindow->documentTitle());
    // Opened from a modal dialog (the About box), the window must take input
    // over it; opened from the menu it stays beside the main window.
    const Qt::WindowModality modality = QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal;
    if (helpWindow->windowModality() != modality) {
        helpWindow->hide();
        helpWindow->setWindowModality(modality);
    }
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
}

void QuitHelp() { delete helpWindow.data(); }

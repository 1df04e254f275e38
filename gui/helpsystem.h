// The application's help: an HTML document shown in a help window. The
// contents command opens the window on the document; the quit command
// closes it.
#pragma once

#include <QString>

void SetHelpFile(const QString& path);
QString HelpFile();

// Shows the help file's contents; when the file cannot be read, says so in
// a message box.
void ShowHelpContents();

// Closes the help window (at exit).
void QuitHelp();

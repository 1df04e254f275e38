// Protocol mode, the sending side: the one writer of protocol lines, the
// output descriptor, the opening feature lines and the silent message boxes.
#pragma once

#include <functional>
#include <string>

class MessageBoxes;

// Writes one whole line and a line feed in one write, under a lock, so
// lines of the two threads never mix. Text is written literally. The only
// writer of the protocol's output; safe from any thread.
void SendProtocolLine(const std::string& line);

// For protocol mode, before anything is written: SIGPIPE ignored, and the
// protocol keeps standard output for itself (anything else that writes to
// standard output lands on standard error instead).
void PrepareProtocolOutput();

// The descriptor SendProtocolLine writes to (standard output until
// PrepareProtocolOutput); returns the previous one.
int SetProtocolOutputFd(int fd);

using ProtocolSender = std::function<void(const std::string&)>;

// The five opening feature lines.
void SendOpeningFeatures(const ProtocolSender& send);

// Message boxes for protocol mode: none is ever shown; every box answers as
// if closed at once (Ok, No or Cancel).
MessageBoxes* ProtocolMessageBoxes();

// A file's bytes, and a file made of the bytes (replacing what it held):
// for the window tests and the PGN reader's.
#pragma once

#include <QFile>
#include <QString>

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadWholeFile(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteWholeFile(const QString& path, const std::string& bytes) {
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

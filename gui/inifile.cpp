/*
 * Holds an INI file as its bytes split into lines, each line a view into the text read until it is
 * rewritten. Beside the lines it keeps the sections as line ranges and a hash from folded section
 * names to the first section of each name. SetText builds the lines, sections, index and the end
 * for new lines. Reads go through FindSection and FindKey; writes go through InsertLine,
 * AppendLine and RemoveLines, which keep the ranges and the index in step. Text reassembles the
 * bytes, and Commit writes them only after a change, and only when Load succeeded or found no
 * file.
 */
#include "inifile.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "fileread.h"
#include "filewrite.h"

namespace {

// Kept outside every line: SetText skips it and Text puts it back first, so no line's text starts
// with it.
const QByteArray Bom("\xEF\xBB\xBF");

bool IsComment(const QByteArray& trimmed) { return trimmed.startsWith(';') || trimmed.startsWith('#'); }

// A blank as trimmed() takes it.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The section name of a header line ("[name]"), or false. The name is a
// view into the line.
bool HeaderName(const QByteArray& line, QByteArrayView* name) {
    // Example: "  [ Main ] ; x" gives the name "Main". A header without "]" takes the rest of the
    // line, so "[abc" names "abc".
    qsizetype first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] != '[') return false;
    QByteArrayView inside = QByteArrayView(line).sliced(first + 1);
    if (const qsizetype close = inside.indexOf(']'); close >= 0) inside = inside.first(close);
    *name = inside.trimmed();
    return true;
}

// The key and value of a "key=value" line, or false.
bool KeyValue(const QByteArray& line, QByteArray* key, QByteArray* value) {
    const QByteArray t = line.trimmed();
    // Blank, comment and header lines hold no key even when they contain "=".
    if (t.isEmpty() || IsComment(t) || t.startsWith('[')) return false;
    const qsizetype eq = t.indexOf('=');
    // -1 means there is no "="; 0 means the trimmed line starts with one, so "=v" gives no key.
    // Example: " Name = a b " gives the key "Name" and the value "a b".
    if (eq <= 0) return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

// A value as stored; a byte-order mark at its start is part of it, so it is
// written back as it was read.
QString ValueText(const QByteArray& value) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(value);
}

bool SameName(const QByteArray& stored, const QString& wanted) {
    return QString::fromUtf8(stored).compare(wanted, Qt::CaseInsensitive) == 0;
}

// A name as the section index holds it: names that SameName takes for one
// give the same key (each character case-folded on its own, as the
// comparison does; ASCII directly).
QString NameKey(const QString& name) {
    QString key(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // One character outside ASCII sends the whole name through toCaseFolded. ASCII names only
        // lower A to Z, so "Main" and "MAIN" both give "main".
        if (c >= 0x80) return name.toCaseFolded();
        key[i] = QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return key;
}

QString NameKey(QByteArrayView name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return QString::fromUtf8(name).toCaseFolded();
    return NameKey(QString::fromLatin1(name));
}

bool ParseInteger(const QByteArray& text, int* out) {
    // Hexadecimal needs "0x" and one to eight digits. The bits are read as unsigned and cast, so
    // "0xFFFFFFFF" reads as -1. "0x" alone falls to the decimal path and fails on the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const QByteArray digits = text.mid(2);
        if (digits.size() > 8) return false;
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        *out = static_cast<int>(static_cast<unsigned>(digits.toUInt(nullptr, 16)));
        return true;
    }
    // Decimal takes an optional sign, then at least one digit and nothing else, within int's
    // range: "+12" gives 12, while "-" and "1.5" give false.
    qsizetype i = (text.startsWith('-') || text.startsWith('+')) ? 1 : 0;
    if (i == text.size()) return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    *out = static_cast<int>(v);
    return true;
}

QByteArray OneLine(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Each CR and LF becomes a space on its own, so "a\r\nb" is stored as "a  b" with two spaces.
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

QString TooLarge(const QString& path) {
    // With MaxFileBytes at 4 * 1024 * 1024, the message says "more than 4 MB".
    return QString("%1 is too large (more than %2 MB)").arg(path).arg(IniDocument::MaxFileBytes / (1024 * 1024));
}

}  // namespace

bool IniDocument::Load(const QString& path) {
    // Clears the lines, sections, errors and readable_ first, so a failed read leaves an empty
    // document rather than the previous one.
    SetText(QByteArray(), path);
    const QByteArray local = QFile::encodeName(path);
    // No file, or a link to one not made yet: an empty document.
    struct stat st{};
    // stat follows links, so a dangling link also gives ENOENT. Any other stat failure goes on to
    // the read.
    if (stat(local.constData(), &st) != 0 && errno == ENOENT) return true;
    std::string bytes;
    FileReadFailure failure;
    if (ReadRegularFile(local.toStdString(), static_cast<std::size_t>(MaxFileBytes), &bytes, &failure))
        SetText(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), path);
    else if (failure.What == FileReadFailure::NotRegular)
        error_ = QString("%1 is not a file").arg(path);
    else if (failure.What == FileReadFailure::TooLarge)
        error_ = TooLarge(path);
    else
        error_ = QString("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(failure.Error)));
    // loadError_ keeps the reason after Commit clears error_. With readable_ false, Commit refuses
    // to write once anything was changed.
    readable_ = error_.isEmpty();
    loadError_ = error_;
    return readable_;
}

void IniDocument::SetText(const QByteArray& text, const QString& path) {
    path_ = path;
    text_ = text;
    lines_.clear();
    sections_.clear();
    index_.clear();
    readable_ = true;
    modified_ = false;
    error_.clear();
    loadError_.clear();
    // The mark is kept apart from the lines and written back by Text. counts tallies the line ends
    // by LineEnd value, for choosing newEnd_.
    bom_ = text_.startsWith(Bom);
    std::size_t counts[4] = {};
    const char* p = text_.constData() + (bom_ ? Bom.size() : 0);
    const char* const stop = text_.constData() + text_.size();
    // Room for one line per LF plus a last line without an end; reserve is only a hint, so a file
    // of lone CRs just grows the vector.
    lines_.reserve(std::count(p, stop, '\n') + 1);
    while (p < stop) {
        const char* q = p;
        while (q < stop && *q != '\n' && *q != '\r') ++q;
        LineEnd end = LineEnd::None;
        const char* next = q;
        if (q < stop) {
            // A CR directly followed by LF is one CRLF end and takes two bytes; a lone CR is an
            // end of its own.
            end = *q == '\n' ? LineEnd::Lf : (q + 1 < stop && q[1] == '\n') ? LineEnd::CrLf : LineEnd::Cr;
            next = q + (end == LineEnd::CrLf ? 2 : 1);
        }
        ++counts[static_cast<int>(end)];
        // A view: the text stays in text_ until the line is changed.
        lines_.push_back({QByteArray::fromRawData(p, q - p), end});
        // Each line first extends the open section; if the line is a header, AddSection then
        // closes that section before it and opens a new one. Lines before the first header belong
        // to no section and are never searched for keys.
        if (!sections_.empty()) sections_.back().end = static_cast<int>(lines_.size());
        AddSection(false);
        p = next;
    }
    // Built once, after all sections are known, so RebuildIndex settles duplicate names.
    RebuildIndex();
    newEnd_ = LineEnd::Lf;
    // Lf wins ties and stays when no line has an end. CrLf replaces it only with a strictly higher
    // count, and Cr must then beat the winner. Example: 3 CRLF ends and 2 LF ends give CrLf.
    for (LineEnd e : {LineEnd::CrLf, LineEnd::Cr})
        if (counts[static_cast<int>(e)] > counts[static_cast<int>(newEnd_)]) newEnd_ = e;
}

QByteArray IniDocument::Text() const {
    // Indexed by LineEnd, so this order must stay None, Lf, CrLf, Cr, as the enum declares it.
    static const QByteArray endText[] = {"", "\n", "\r\n", "\r"};
    QByteArray out = bom_ ? Bom : QByteArray();
    out.reserve(text_.size() + 64);
    for (const Line& line : lines_) out.append(line.text).append(endText[static_cast<int>(line.end)]);
    return out;
}

void IniDocument::AddSection(bool indexed) {
    // Called right after a line is appended, so at is that line's index; a line that is no header
    // leaves the sections untouched.
    const int at = static_cast<int>(lines_.size()) - 1;
    QByteArrayView name;
    if (!HeaderName(lines_[at].text, &name)) return;
    const QString key = NameKey(name);
    if (!sections_.empty()) sections_.back().end = at;
    sections_.push_back({at, at + 1, key});
    // A later section of a name already indexed is kept in sections_ but not indexed, so look-ups
    // keep finding the first.
    if (indexed && !index_.contains(key)) index_.insert(key, static_cast<int>(sections_.size()) - 1);
}

void IniDocument::RebuildIndex() {
    index_.clear();
    index_.reserve(static_cast<qsizetype>(sections_.size()));
    // From the last: the first section of a name is the one that stays.
    for (int s = static_cast<int>(sections_.size()) - 1; s >= 0; --s) index_.insert(sections_[s].key, s);
}

int IniDocument::FindSection(const QString& section) const { return index_.value(NameKey(section), -1); }

// Scans only the lines after the section's header up to its end. The first key matching without
// regard to case wins, and its line index is returned; a missing section or key gives -1.
int IniDocument::FindKey(int section, const QString& key, QByteArray* value) const {
    if (section < 0) return -1;
    const Section& s = sections_[section];
    for (int i = s.header + 1; i < s.end; ++i) {
        QByteArray k, v;
        if (KeyValue(lines_[i].text, &k, &v) && SameName(k, key)) {
            if (value) *value = v;
            return i;
        }
    }
    return -1;
}

void IniDocument::InsertLine(int section, int at, const QByteArray& text) {
    // A last line that had no end gets one before the new line.
    if (at > 0 && lines_[at - 1].end == LineEnd::None) lines_[at - 1].end = newEnd_;
    lines_.insert(lines_.begin() + at, Line{text, newEnd_});
    // Only this section's end and the later ranges move. index_ maps names to section numbers,
    // which an insert leaves unchanged, so it needs no rebuild.
    ++sections_[section].end;
    for (std::size_t s = section + 1; s < sections_.size(); ++s) {
        ++sections_[s].header;
        ++sections_[s].end;
    }
}

void IniDocument::AppendLine(const QByteArray& text) {
    if (!lines_.empty() && lines_.back().end == LineEnd::None) lines_.back().end = newEnd_;
    lines_.push_back({text, newEnd_});
    if (!sections_.empty()) sections_.back().end = static_cast<int>(lines_.size());
    // The new header line is indexed here at once, since no RebuildIndex follows an append.
    AddSection(true);
}

void IniDocument::RemoveLines(int section, int to) {
    const int from = sections_[section].header;
    lines_.erase(lines_.begin() + from, lines_.begin() + to);
    const int removed = to - from;
    // Lines from to up to the section's end are kept and now extend the previous section. When the
    // section is the first, they fall before any header and belong to none.
    if (section > 0) sections_[section - 1].end = sections_[section].end - removed;
    sections_.erase(sections_.begin() + section);
    for (std::size_t s = section; s < sections_.size(); ++s) {
        sections_[s].header -= removed;
        sections_[s].end -= removed;
    }
    // Every section after the removed one moved down by one, so the section numbers in the index
    // are rebuilt.
    RebuildIndex();
}

QString IniDocument::ReadString(const QString& section, const QString& key, const QString& def) const {
    QByteArray value;
    // FindKey returns -1 at once for the -1 of a missing section.
    if (FindKey(FindSection(section), key, &value) < 0) return def;
    return ValueText(value);
}

int IniDocument::ReadInteger(const QString& section, const QString& key, int def) const {
    QByteArray value;
    int n = 0;
    if (FindKey(FindSection(section), key, &value) < 0 || !ParseInteger(value, &n)) return def;
    return n;
}

bool IniDocument::ReadBool(const QString& section, const QString& key, bool def) const {
    // The default passes through as 1 or 0. "0x0" reads false, and a value such as "yes" is no
    // integer and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniDocument::SectionExists(const QString& section) const { return FindSection(section) >= 0; }

QStringList IniDocument::SectionNames() const {
    QStringList names;
    names.reserve(static_cast<qsizetype>(index_.size()));
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        // Skips later sections of a name already listed: only the section the index points at is
        // the first of its name.
        if (index_.value(sections_[s].key, -1) != s) continue;
        QByteArrayView name;
        HeaderName(lines_[sections_[s].header].text, &name);
        names.append(QString::fromUtf8(name));
    }
    return names;
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value) {
    // Set before any check, so writing a value equal to the stored one still marks the document
    // changed, and Commit rewrites the file.
    modified_ = true;
    const int s = FindSection(section);
    if (s < 0) {
        // A blank line separates the new section from a last line that is not blank. The header
        // takes the name as given.
        if (!lines_.empty() && !lines_.back().text.trimmed().isEmpty()) AppendLine(QByteArray());
        AppendLine("[" + section.toUtf8() + "]");
        AppendLine(key.toUtf8() + "=" + OneLine(value));
        return;
    }
    const int at = FindKey(s, key, nullptr);
    if (at >= 0) {
        QByteArray stored, old;
        KeyValue(lines_[at].text, &stored, &old);
        // Keeps the key as the file spells it, so only the value's text changes.
        lines_[at].text = stored + "=" + OneLine(value);
        return;
    }
    // After the section's last key (or its header), before the blank lines
    // and comments that lead to the next section.
    int last = sections_[s].header;
    // Any key line counts, whatever its name, so the comments and blanks after the last key stay
    // after the new line.
    for (int i = last + 1; i < sections_[s].end; ++i) {
        QByteArray k, v;
        if (KeyValue(lines_[i].text, &k, &v)) last = i;
    }
    InsertLine(s, last + 1, key.toUtf8() + "=" + OneLine(value));
}

void IniDocument::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniDocument::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniDocument::EraseSection(const QString& section) {
    const int s = FindSection(section);
    if (s < 0) return;
    const Section& r = sections_[s];
    int last = r.header;
    for (int i = r.header + 1; i < r.end; ++i) {
        const QByteArray t = lines_[i].text.trimmed();
        // Any line that is neither blank nor a comment counts as the section's content, not only
        // key lines.
        if (!t.isEmpty() && !IsComment(t)) last = i;
    }
    int stop = last + 1;
    while (stop < r.end && lines_[stop].text.trimmed().isEmpty()) ++stop;
    RemoveLines(s, stop);
    modified_ = true;
}

bool IniDocument::Commit() {
    error_.clear();
    // Nothing is written when unchanged, even when the load failed.
    if (!modified_) return true;
    if (!readable_) {
        error_ = loadError_ + ", so it is not replaced";
        return false;
    }
    std::string reason;
    const QByteArray text = Text();
    if (!ReplaceFileWhole(QFile::encodeName(path_).toStdString(), std::string_view(text.constData(), text.size()),
                          &reason)) {
        error_ = QString("%1: %2").arg(path_, QString::fromLocal8Bit(reason));
        return false;
    }
    // Cleared only after a successful write; on failure the changes stay pending for another
    // Commit.
    modified_ = false;
    return true;
}

QString EscapeLines(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            // A CRLF pair and a lone CR each become one "\n", so after UnescapeLines every line
            // break is an LF. Example: "a", CRLF, "b" gives "a\nb".
            out += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

QString UnescapeLines(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Only "\n" and "\\" are decoded; any other backslash, a final one included, is copied as
        // it is.
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            out += value[i + 1] == 'n' ? QChar('\n') : QChar('\\');
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

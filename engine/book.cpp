/*
 * Keeps an opening book in a file of fixed-size records sorted by a 64-bit key folded from each
 * position's 192-bit code. EncodePosition turns a Position into that code, and Lookup
 * binary-searches for the run of records sharing its key. FindMove picks a move from the slots of
 * records whose full code matches, weighting each slot by its won, lost and drawn counts. Learn
 * updates one slot's counts in place and keeps the before and after bytes, so FinishLearning can
 * undo those writes when the final flush fails. Each lookup or update runs under a whole-file
 * advisory lock.
 */
#include "book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "bitboard.h"
#include "fileread.h"
#include "filewrite.h"
#include "globals.h"

namespace {

// i counts 32-bit halves from 0 to 5: an even i is the low half of Code[i/2], an odd i the high
// half.
u32 Word(const BookRecord& r, int i) { return static_cast<u32>(r.Code[i / 2] >> (32 * (i % 2))); }

// Appends bits to the code stream; bits from 192 on are not stored.
struct CodeWriter {
    // A zeroed three-word buffer; Put only ORs bits into it.
    u64* words;
    int bit = 0;
    // Bits are stored from the lowest bit of each word upward. bit keeps counting past 192, but
    // nothing more is written.
    void Put(int value) {
        if (bit < 192 && value) words[bit / 64] |= u64{1} << (bit % 64);
        ++bit;
    }
    void Put(std::initializer_list<int> bits) {
        for (int b : bits) Put(b);
    }
};

// A whole-file advisory lock held for one lookup (shared) or one
// read-modify-write (exclusive). Without lock support the work goes on unlocked.
class FileLock {
public:
    // F_SETLKW waits for the lock and is retried when a signal cuts it short. Any other failure
    // leaves locked_ false, and the destructor then releases nothing. The zeroed start and length
    // cover the whole file.
    FileLock(int fd, short type) : fd_(fd) {
        struct flock fl{};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        while (fcntl(fd_, F_SETLKW, &fl) == -1) {
            if (errno != EINTR) return;
        }
        locked_ = true;
    }
    ~FileLock() {
        if (!locked_) return;
        struct flock fl{};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fcntl(fd_, F_SETLK, &fl);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
    bool locked_ = false;
};

// Score of a slot as the selection sees it; a slot without games scores 0.
float SlotScore(u32 slot) {
    // For example, 3 won, 1 drawn and 0 lost score 3.5 / 4 = 0.875.
    const u32 won = BookSlotWon(slot), lost = BookSlotLost(slot), drawn = BookSlotDrawn(slot);
    const u32 games = won + lost + drawn;
    if (games == 0) return 0.0f;
    return static_cast<float>((won + 0.5 * drawn) / games);
}

// Weight of a score; the thresholds are compared in double precision.
double SlotWeight(float s) {
    const double d = s;
    // Scores map to tiered weights: 0.875 weighs 8750, 0.6 weighs 600, 0.3 weighs 30, and 0.2 or
    // less weighs nothing.
    if (d > 0.8) return 10000.0 * d;
    if (d > 0.5) return 1000.0 * d;
    if (d > 0.2) return 100.0 * d;
    return 0.0;
}

}  // namespace

// The key XORs halves from all three words, so different codes can share a key. Callers therefore
// compare the full code with BookCodeEqual after a key match.
u32 BookKeyLo(const BookRecord& r) { return Word(r, 0) ^ Word(r, 2) ^ Word(r, 4); }
u32 BookKeyHi(const BookRecord& r) { return Word(r, 1) ^ Word(r, 3) ^ Word(r, 5); }

// Compares the Hi word first, then Lo. The file must be sorted in this order for Lookup's binary
// search.
bool BookKeyLess(const BookRecord& a, const BookRecord& b) {
    const u32 ah = BookKeyHi(a), bh = BookKeyHi(b);
    if (ah != bh) return ah < bh;
    return BookKeyLo(a) < BookKeyLo(b);
}

bool BookKeyEqual(const BookRecord& a, const BookRecord& b) {
    return BookKeyHi(a) == BookKeyHi(b) && BookKeyLo(a) == BookKeyLo(b);
}

bool BookCodeEqual(const BookRecord& a, const BookRecord& b) {
    return a.Code[0] == b.Code[0] && a.Code[1] == b.Code[1] && a.Code[2] == b.Code[2];
}

// Writes little-endian bytes: the three code words in bytes 0 to 23, and the two slots in bytes 24
// to 31.
void BookRecordToBytes(const BookRecord& r, unsigned char out[BOOK_RECORD_BYTES]) {
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 8; ++i) out[w * 8 + i] = static_cast<unsigned char>(r.Code[w] >> (8 * i));
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 4; ++i) out[24 + s * 4 + i] = static_cast<unsigned char>(r.Slot[s] >> (8 * i));
}

BookRecord BookRecordFromBytes(const unsigned char in[BOOK_RECORD_BYTES]) {
    BookRecord r{};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 8; ++i) r.Code[w] |= u64{in[w * 8 + i]} << (8 * i);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 4; ++i) r.Slot[s] |= u32{in[24 + s * 4 + i]} << (8 * i);
    return r;
}

bookclass::bookclass(const char* path) {
    if (path == nullptr) return;
    // Only a regular file, and no open that waits (a FIFO would).
    bool notRegular = false;
    fd_ = OpenRegularFile(path, O_RDWR, &notRegular);
    writable_ = fd_ >= 0;
    // Read-only is tried only when the read-write open failed on a file not flagged as
    // non-regular. writable_ is true only after a successful read-write open.
    if (fd_ < 0 && !notRegular) fd_ = OpenRegularFile(path, O_RDONLY, nullptr);
}

bookclass::~bookclass() {
    // Pending learned changes are flushed, or undone, before the descriptor closes.
    FinishLearning();
    if (fd_ >= 0) close(fd_);
}

void bookclass::EncodePosition(const Position* pos, BookRecord* out) {
    *out = BookRecord{};
    // Each square adds a prefix code: 0 for empty, three bits for a pawn, five for a knight,
    // bishop or rook, and six for a queen or king. The last bit is 1 for white. The start position
    // takes 164 bits.
    CodeWriter w{out->Code};
    for (int sq = 0; sq < 64; ++sq) {
        const Bitboard bit = Bit(sq);
        int colour = -1, piece = NO_PIECE;
        for (int c = 0; c < 2 && colour < 0; ++c)
            for (int t = PAWN; t <= KING; ++t)
                if (pos->Pieces[c][t] & bit) {
                    colour = c;
                    piece = t;
                    break;
                }
        const int c = colour == WHITE ? 1 : 0;
        switch (piece) {
            case PAWN: w.Put({1, 0, c}); break;
            case KNIGHT: w.Put({1, 1, 0, 1, c}); break;
            case BISHOP: w.Put({1, 1, 0, 0, c}); break;
            case ROOK: w.Put({1, 1, 1, 0, c}); break;
            case QUEEN: w.Put({1, 1, 1, 1, 0, c}); break;
            case KING: w.Put({1, 1, 1, 1, 1, c}); break;
            default: w.Put(0); break;
        }
    }
    // The en-passant square starts at bit 4, the side to move is bit 10, and the four castling
    // rights are bits 11 to 14. All of them go into the upper half of Code[2].
    u32 flags = 0;
    if (pos->EpSquare != -1) flags |= static_cast<u32>(pos->EpSquare) << 4;
    if (pos->SideToMove == WHITE) flags |= 1u << 10;
    if (pos->CastleShort[WHITE]) flags |= 1u << 11;
    if (pos->CastleLong[WHITE]) flags |= 1u << 12;
    if (pos->CastleShort[BLACK]) flags |= 1u << 13;
    if (pos->CastleLong[BLACK]) flags |= 1u << 14;
    out->Code[2] |= u64{flags} << 32;
}

bool bookclass::ReadRecord(long long index, BookRecord* r) {
    unsigned char bytes[BOOK_RECORD_BYTES];
    size_t got = 0;
    const off_t base = static_cast<off_t>(index) * BOOK_RECORD_BYTES;
    // pread leaves the file offset alone. The loop completes short reads and retries on EINTR,
    // while end of file or an error returns false, so a trailing partial record is never read.
    while (got < sizeof bytes) {
        const ssize_t n = pread(fd_, bytes + got, sizeof bytes - got, base + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    *r = BookRecordFromBytes(bytes);
    return true;
}

bool bookclass::WriteRecord(long long index, const BookRecord& r, const BookRecord& old) {
    unsigned char bytes[BOOK_RECORD_BYTES], before[BOOK_RECORD_BYTES];
    BookRecordToBytes(r, bytes);
    BookRecordToBytes(old, before);
    const off_t base = static_cast<off_t>(index) * BOOK_RECORD_BYTES;
    std::string reason;
    // The previous bytes are passed along with the new ones. On failure, the reason is kept for
    // TakeWriteError.
    if (RewriteInPlace(fd_, base, bytes, before, sizeof bytes, &reason)) return true;
    writeError_ = reason;
    return false;
}

bool bookclass::FinishLearning() {
    // Nothing learned since the last call counts as success.
    if (unflushed_.empty()) return true;
    FileLock lock(fd_, F_WRLCK);
    std::string reason;
    const bool flushed = FlushFile(fd_, &reason);
    // Pending changes are undone newest first, each only while the record still holds exactly the
    // bytes this object wrote, so a record changed since is left alone. The second flush's result
    // is ignored and the first reason kept, and the pending list empties either way.
    if (!flushed) {
        for (auto r = unflushed_.rbegin(); r != unflushed_.rend(); ++r) {
            BookRecord now;
            if (ReadRecord(r->index, &now) && BookCodeEqual(now, r->after) && now.Slot[0] == r->after.Slot[0] &&
                now.Slot[1] == r->after.Slot[1])
                WriteRecord(r->index, r->before, r->after);
        }
        FlushFile(fd_, nullptr);
        writeError_ = reason;
    }
    unflushed_.clear();
    return flushed;
}

std::string bookclass::TakeWriteError() {
    // Hands over the last error and leaves it empty.
    std::string error;
    error.swap(writeError_);
    return error;
}

bookclass::Run bookclass::Lookup(const BookRecord& key) {
    Run run;
    if (fd_ < 0) return run;
    struct stat st{};
    // An empty file, or one shorter than a record, yields no run, and callers test first < 0. A
    // trailing partial record is not counted.
    if (fstat(fd_, &st) != 0 || st.st_size < BOOK_RECORD_BYTES) return run;
    run.count = static_cast<long long>(st.st_size / BOOK_RECORD_BYTES);

    long long lo = 0, hi = run.count - 1, found = -1;
    BookRecord r;
    // The search stops at any record with the key, which need not be the first of its run.
    while (lo <= hi) {
        const long long mid = lo + (hi - lo) / 2;
        if (!ReadRecord(mid, &r)) return run;
        if (BookKeyEqual(r, key)) {
            found = mid;
            break;
        }
        if (BookKeyLess(key, r))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // From a match, the walk steps back while the previous record shares the key, so run.first is
    // the first record of the run. A read failure during the search returns no run.
    if (found < 0) return run;
    while (found > 0 && ReadRecord(found - 1, &r) && BookKeyEqual(r, key)) --found;
    run.first = found;
    return run;
}

int bookclass::FindMove(Position pos) {
    if (fd_ < 0) return 0;
    BookRecord key;
    EncodePosition(&pos, &key);

    u32 candidates[BOOK_CANDIDATES];
    int n = 0;
    {
        // The shared lock is held only while records are read; scoring runs after it is released.
        FileLock lock(fd_, F_RDLCK);
        const Run run = Lookup(key);
        if (run.first < 0) return 0;
        BookRecord r;
        for (long long i = run.first; i < run.count && n < BOOK_CANDIDATES; ++i) {
            if (!ReadRecord(i, &r) || !BookKeyEqual(r, key)) break;
            // A record with the same key but a different code is another position and is skipped.
            if (!BookCodeEqual(r, key)) continue;
            for (u32 slot : r.Slot)
                if (slot != 0 && n < BOOK_CANDIDATES) candidates[n++] = slot;
        }
    }
    if (n == 0) return 0;

    float best = 0.0f;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const float s = SlotScore(candidates[i]);
        // A slot that has only wins, and more than three of them, is played at once.
        if (s == 1.0f && BookSlotWon(candidates[i]) > 3) return static_cast<int>(BookSlotMove(candidates[i]));
        if (s > best) best = s;
        total = static_cast<int>(total + SlotWeight(s));
    }
    // When no slot scores at least 0.2, there is no book move.
    if (best < 0.2) return 0;

    // r falls in [0, total), and the first slot whose running sum reaches r and scores above 0.2
    // is played. With weights 8750 and 600, total is 9350; for r 9000 the first sum of 8750 falls
    // short, so the second slot is chosen. The 0.2 test skips weightless slots that r 0 would
    // otherwise reach.
    const int r = total == 0 ? 0 : EngineRandom() % total;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const float s = SlotScore(candidates[i]);
        sum = static_cast<int>(sum + SlotWeight(s));
        if (sum >= r && s > 0.2) return static_cast<int>(BookSlotMove(candidates[i]));
    }
    return 0;
}

int bookclass::Learn(const Position* before, short move, float result) {
    constexpr i32 wonBit = 1 << BOOK_WON_SHIFT, lostBit = 1 << BOOK_LOST_SHIFT, drawnBit = 1 << BOOK_DRAWN_SHIFT;
    // LearnMask is set even when the book is not writable. A result of 1 credits a win to side
    // index 0 and a loss to index 1, a result of 0 does the reverse, and anything else credits a
    // draw to both.
    LearnMask[0] = LearnMask[1] = drawnBit;
    if (result == 1.0f) {
        LearnMask[0] = wonBit;
        LearnMask[1] = lostBit;
    } else if (result == 0.0f) {
        LearnMask[0] = lostBit;
        LearnMask[1] = wonBit;
    }
    if (fd_ < 0 || !writable_) return 0;

    BookRecord key;
    EncodePosition(before, &key);
    // Compared against each slot's move field.
    const u32 wanted = static_cast<u32>(move) & BOOK_MOVE_MASK;

    FileLock lock(fd_, F_WRLCK);
    const Run run = Lookup(key);
    if (run.first < 0) return 0;
    BookRecord r;
    for (long long i = run.first; i < run.count; ++i) {
        if (!ReadRecord(i, &r) || !BookKeyEqual(r, key)) return 0;
        if (!BookCodeEqual(r, key)) continue;
        const BookRecord old = r;
        for (u32& slot : r.Slot) {
            if (slot == 0 || BookSlotMove(slot) != wanted) continue;
            u32 won = BookSlotWon(slot), lost = BookSlotLost(slot), drawn = BookSlotDrawn(slot);
            // Counters near their limit shrink first: if won or lost is above 126, both are scaled
            // by 0.9, so 127 becomes 114. drawn is capped at 62.
            if (won > 126 || lost > 126) {
                won = static_cast<u32>(0.9 * won);
                lost = static_cast<u32>(0.9 * lost);
            }
            if (drawn > 62) drawn = 62;
            // The side to move in the position before the move selects the mask.
            const i32 mask = LearnMask[before->SideToMove & 1];
            if (mask & wonBit)
                ++won;
            else if (mask & lostBit)
                ++lost;
            else
                ++drawn;
            slot = MakeBookSlot(BookSlotMove(slot), won, lost, drawn);
            if (!WriteRecord(i, r, old)) return 0;
            // Only the first slot holding the move is updated. Its before and after records are
            // kept so FinishLearning can undo this write if the flush fails.
            unflushed_.push_back({i, old, r});
            return 1;
        }
    }
    return 0;
}

// Files a person names, opened for reading: only a regular file, reached
// through links too, and no open that waits on a FIFO; the writer's append
// does not wait on one either.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "fileread.h"
#include "filewrite.h"
#include "hangtimeout.h"
#include "readcount.h"

namespace {

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fileread.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::ofstream(folder / "game.pgn", std::ios::binary) << "[Event \"e\"]\n";
        fs::create_symlink(folder / "game.pgn", folder / "link.pgn");
        ASSERT_EQ(mkfifo((folder / "fifo.pgn").c_str(), 0600), 0);
        fs::create_directory(folder / "folder.pgn");
        fs::create_symlink("/dev/zero", folder / "zero.pgn");
        fs::create_symlink(folder / "fifo.pgn", folder / "fifolink.pgn");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs call on a thread of its own: false when it has not returned in
    // HangMs, after release() let it go.
    static bool Returns(const std::function<void()>& call, const std::function<void()>& release) {
        auto done = std::async(std::launch::async, call);
        if (done.wait_for(std::chrono::milliseconds(HangMs)) == std::future_status::ready) return true;
        release();
        done.wait();
        return false;
    }

    fs::path folder;
};

}  // namespace

TEST_F(FileReadTest, OnlyARegularFileIsOpenedAndNothingWaits) {
    const struct {
        const char* name;
        bool opened;
        bool notRegular;
    } cases[] = {{"game.pgn", true, false},      {"link.pgn", true, false},    {"missing.pgn", false, false},
                 {"fifo.pgn", false, true},      {"fifolink.pgn", false, true}, {"folder.pgn", false, true},
                 {"zero.pgn", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        EXPECT_EQ(NamesNonRegularFile(path), c.notRegular);
        int fd = -1;
        bool notRegular = !c.notRegular;
        const bool returned = Returns([&] { fd = OpenRegularFileForReading(path, &notRegular); },
                                      [&] { close(open((folder / "fifo.pgn").c_str(), O_WRONLY | O_NONBLOCK)); });
        ASSERT_TRUE(returned) << "the open waited";
        EXPECT_EQ(fd >= 0, c.opened);
        EXPECT_EQ(notRegular, c.notRegular);
        if (fd < 0) continue;
        // Reads as usual: they wait for data, and give the file's bytes.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        char bytes[64] = {};
        EXPECT_EQ(read(fd, bytes, sizeof bytes), 12);
        EXPECT_STREQ(bytes, "[Event \"e\"]\n");
        close(fd);
    }
}

TEST_F(FileReadTest, AnAppendToAFifoNoOneReadsFailsAtOnce) {
    const std::string fifo = (folder / "fifo.pgn").string();
    bool appended = true;
    std::string reason;
    ASSERT_TRUE(Returns([&] { appended = AppendToFileWhole(fifo, "1. e4\n", &reason); },
                        [&] { close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)); }))
        << "the append waited for a reader";
    EXPECT_FALSE(appended);
    EXPECT_EQ(reason, std::strerror(ENXIO));

    // With a reader, the bytes reach it.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(AppendToFileWhole(fifo, "1. e4\n", &reason)) << reason;
    char bytes[16] = {};
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 6);
    EXPECT_STREQ(bytes, "1. e4\n");
    close(reader);
}

// A whole file is read only when it is a regular file of at most the
// limit's size; the reason is told otherwise, and nothing waits or reads
// through a file far larger than the limit.
TEST_F(FileReadTest, AWholeReadTakesOnlyARegularFileWithinItsLimit) {
    const std::string bytes = "[Event \"e\"]\n";
    {
        std::ofstream(folder / "huge.pgn", std::ios::binary);
        fs::resize_file(folder / "huge.pgn", std::uintmax_t{2} << 30);  // sparse: no disk used
    }
    fs::create_symlink(folder / "round.pgn", folder / "round.pgn");
    const struct {
        const char* name;
        std::size_t limit;
        FileReadFailure::Kind what;
        int error;
    } cases[] = {
        {"game.pgn", 1 << 20, FileReadFailure::None, 0},
        {"link.pgn", 12, FileReadFailure::None, 0},
        {"game.pgn", 11, FileReadFailure::TooLarge, 0},
        {"huge.pgn", 1 << 20, FileReadFailure::TooLarge, 0},
        {"missing.pgn", 1 << 20, FileReadFailure::CannotOpen, ENOENT},
        {"round.pgn", 1 << 20, FileReadFailure::CannotOpen, ELOOP},
        {"fifo.pgn", 1 << 20, FileReadFailure::NotRegular, 0},
        {"fifolink.pgn", 1 << 20, FileReadFailure::NotRegular, 0},
        {"folder.pgn", 1 << 20, FileReadFailure::NotRegular, 0},
        {"zero.pgn", 1 << 20, FileReadFailure::NotRegular, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string read = "left over";
        FileReadFailure failure{FileReadFailure::ReadFailed, -1};
        bool done = false;
        const long long before = BytesReadByProcess();
        ASSERT_TRUE(Returns([&] { done = ReadRegularFile((folder / c.name).string(), c.limit, &read, &failure); },
                            [&] { close(open((folder / "fifo.pgn").c_str(), O_WRONLY | O_NONBLOCK)); }))
            << "the read waited";
        EXPECT_LT(BytesReadByProcess() - before, 4 << 20);
        EXPECT_EQ(done, c.what == FileReadFailure::None);
        EXPECT_EQ(failure.What, c.what);
        EXPECT_EQ(failure.Error, c.error);
        EXPECT_EQ(read, done ? bytes : "");
    }
    // The start of a file larger than the limit.
    std::string start;
    EXPECT_TRUE(ReadStartOfRegularFile((folder / "huge.pgn").string(), 1000, &start));
    EXPECT_EQ(start, std::string(1000, '\0'));
    EXPECT_TRUE(ReadStartOfRegularFile((folder / "game.pgn").string(), 1000, &start));
    EXPECT_EQ(start, bytes);
    EXPECT_FALSE(ReadStartOfRegularFile((folder / "fifo.pgn").string(), 1000, &start));
}

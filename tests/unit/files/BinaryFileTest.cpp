// Whole-file reads with a size cap and writes through QSaveFile.

#include "platform/BinaryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::ReadBinaryFile;
using platform::WriteBinaryFile;

// Repeatable test bytes: b[i] = seed + 7·i, wrapping at 256, e.g. seed 3 gives 3, 10, 17 ...
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

TEST(BinaryFile, WriteThenReadGivesTheSameBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.qsls");
    QString error;
    const auto bytes = Bytes(877, 3);
    ASSERT_TRUE(WriteBinaryFile(path, bytes, error)) << error.toStdString();
    std::vector<uint8_t> read;
    // A cap equal to the file's size, 877, is accepted.
    ASSERT_TRUE(ReadBinaryFile(path, 877, read, error)) << error.toStdString();
    EXPECT_EQ(read, bytes);

    // A shorter image replaces a longer file whole: no tail of the old one is left.
    const auto shorter = Bytes(69, 9);
    // After the shorter write the file must hold exactly the 69 new bytes, with nothing of the
    // earlier 877 behind them.
    ASSERT_TRUE(WriteBinaryFile(path, shorter, error)) << error.toStdString();
    ASSERT_TRUE(ReadBinaryFile(path, 877, read, error));
    EXPECT_EQ(read, shorter);

    // An empty image writes a zero-length file that reads back as an empty vector.
    ASSERT_TRUE(WriteBinaryFile(dir.filePath("empty"), {}, error));
    ASSERT_TRUE(ReadBinaryFile(dir.filePath("empty"), 10, read, error));
    EXPECT_TRUE(read.empty());
}

TEST(BinaryFile, ReadsAreRefusedWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    ASSERT_TRUE(WriteBinaryFile(dir.filePath("big"), Bytes(100, 1), error));
    // A named pipe exists on disk but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    // An empty path reads as a missing file. A cap of 99 refuses the 100-byte file, and the error
    // quotes the cap; a cap of -1 refuses it too.
    struct Case {
        QString path;
        qint64 cap;
        const char* reason;
    } cases[] = {
        {dir.filePath("missing"), 100, "no such file"},
        {"", 100, "no such file"},
        {dir.path(), 100, "is a folder"},
        {dir.filePath("pipe"), 100, "not a regular file"},
        {dir.filePath("big"), 99, "larger than the 99"},
        {dir.filePath("big"), -1, "larger than"},
    };
    for (const Case& c : cases) {
        // out starts as {42}, so a refused read must leave the caller's vector as it was.
        std::vector<uint8_t> out{42};
        EXPECT_FALSE(ReadBinaryFile(c.path, c.cap, out, error)) << c.reason;
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(out, std::vector<uint8_t>{42});
    }
    std::vector<uint8_t> out;
    // The same file with a cap equal to its size reads all 100 bytes.
    EXPECT_TRUE(ReadBinaryFile(dir.filePath("big"), 100, out, error));
    EXPECT_EQ(out.size(), 100u);
}

TEST(BinaryFile, FailedWritesAreReportedAndLeaveTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Writing to a folder's own path is refused as a folder.
    EXPECT_FALSE(WriteBinaryFile(dir.path(), Bytes(10, 1), error));
    EXPECT_TRUE(error.contains("is a folder")) << error.toStdString();
    // A parent folder that does not exist gives "cannot be written".
    EXPECT_FALSE(WriteBinaryFile(dir.filePath("no/such/folder/x.qsls"), Bytes(10, 1), error));
    EXPECT_TRUE(error.contains("cannot be written")) << error.toStdString();

    // A folder nobody may write into: the old file stays as it was.
    const QString sub = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString path = sub + "/old.qsls";
    const auto old = Bytes(69, 5);
    ASSERT_TRUE(WriteBinaryFile(path, old, error));
    // 0500 leaves the owner read and search rights but no write, so no new file can be made in the
    // folder; the mode goes back to 0700 afterwards so QTemporaryDir can delete it.
    ASSERT_EQ(::chmod(QFile::encodeName(sub).constData(), 0500), 0);
    // Root ignores the permission bits, so this check runs only for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(WriteBinaryFile(path, Bytes(877, 1), error));
        EXPECT_FALSE(error.isEmpty());
        std::vector<uint8_t> read;
        ASSERT_TRUE(ReadBinaryFile(path, 1000, read, error));
        EXPECT_EQ(read, old);
    }
    ::chmod(QFile::encodeName(sub).constData(), 0700);

    // Devices and pipes are never replaced by a regular file.
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(WriteBinaryFile(pipe, Bytes(10, 1), error));
    EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
    // After the refused write the path must still be the pipe, not a regular file put in its
    // place.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}

} // namespace

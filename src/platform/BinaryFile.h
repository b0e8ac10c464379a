#pragma once
// Whole small binary files (settings and curve files, firmware images): read in one piece
// with a size cap, written through QSaveFile so that a failed write leaves the old file as
// it was and a shorter image never keeps the tail of a longer old file. Error texts are
// English sentences naming the file. Any thread.

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Reads the regular file at `path` into `out` when it holds at most `maxBytes` bytes.
// Refuses folders, devices and pipes, and larger files without reading them whole.
bool ReadBinaryFile(const QString& path, qint64 maxBytes, std::vector<uint8_t>& out,
                    QString& error);

// Replaces (or creates) the regular file at `path` with `bytes`; false with `error` when
// it could not be written completely, in which case an existing file is left unchanged.
// Refuses folders, devices and pipes.
bool WriteBinaryFile(const QString& path, std::span<const uint8_t> bytes, QString& error);

} // namespace platform

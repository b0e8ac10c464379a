// The link layer: one lamp command as acknowledged radio pieces, the wait for its
// answer, and the reassembly of answer pieces on the delivery thread.

#include "core/crc/Crc.h"
#include "core/log/Log.h"
#include "core/radio/LampWorker.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t LinkCrcInit = 0x6363;
constexpr size_t PieceData = 31; // message bytes per full piece

uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

uint16_t LampWorker::SendCommand(Opcode opcode, const uint8_t* data, size_t n) {
    if (!TransceiverOpen()) return linkresult::NoTransceiver;
    // Nothing in use comes near the buffer; a longer command cannot be framed at all.
    if (n > MaxCommandData || (n && !data)) return linkresult::NoAnswer;
    LastOpcode = opcode;
    if (LogEnabled(LogCategory::Radio))
        LogLine(LogCategory::Radio, "send op " + std::to_string(OpcodeByte(opcode)) + " data [" +
                                        LoggedCommandData(opcode, data, n) + "]");

    // Command message: 0 = piece count P, 1 = opcode, 2..6 = OwnId, 7.. = n data bytes,
    // 7 + n = CRC-16 (init 0x6363) over bytes 0 .. 6 + n, low byte first.
    uint8_t message[MessageSize];
    const size_t pieces = n <= 22 ? 1 : 1 + (n - 22 + PieceData - 1) / PieceData;
    message[0] = static_cast<uint8_t>(pieces);
    message[1] = OpcodeByte(opcode);
    {
        WorkerHold hold(*this);
        std::memcpy(message + 2, OwnId.data(), OwnId.size());
        // An answer left half-collected by an earlier command (a lost middle piece) would
        // otherwise hide this command's status or one-piece answer.
        collecting_ = false;
        collected_ = 0;
        expected_ = 0;
    }
    if (n) std::memcpy(message + 7, data, n);
    const uint16_t crc = Crc16(LinkCrcInit, message, n + 7);
    message[7 + n] = static_cast<uint8_t>(crc);
    message[8 + n] = static_cast<uint8_t>(crc >> 8);

    // Fast pacing clears the status bits only after an acknowledged piece and flushes only
    // after a failed attempt; what the lamp receives is the same in both pacings.
    const bool fast = constants_.Pacing == RadioPacing::Fast;
    if (fast && Radio->StatusDirty()) Radio->ClearStatus();
    size_t remaining = n + 9;
    size_t index = 0;
    bool failed = false;
    while (remaining > 0 && !failed) {
        // Piece: 0 = index i, then message bytes 31*i .. 31*i + 30 (fewer in the last).
        const size_t width = remaining < PieceData ? remaining + 1 : 32;
        const bool last = pieces == index + 1;
        uint8_t piece[32];
        piece[0] = static_cast<uint8_t>(index);
        std::memcpy(piece + 1, message + PieceData * index, width - 1);
        if (!fast) Radio->ClearTx();

        bool advanced = false;
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            // A worker asked to stop gives up at once instead of spending its attempts.
            if (StopRequested) return linkresult::Stopping;
            AnswerComplete = 0;
            PieceArrived = 0;
            LastStatus = 0;
            const uint8_t r = Radio->Send(KrxSpiWrite, nrf::W_TX_PAYLOAD,
                                          static_cast<uint8_t>(width), piece, last ? 1 : 0);
            if (r == 255) {
                failed = true;
                break;
            }
            if (r == 0 && width <= remaining) {
                if (fast) Radio->ClearStatus();
                remaining -= width - 1;
                ++index;
                advanced = true;
                break;
            }
            if (r == 0) {
                if (fast ? WaitAnswerFast() : WaitAnswer(50, 40)) {
                    remaining = 0;
                    advanced = true;
                    break;
                }
                if (StopRequested) return linkresult::Stopping;
            }
            Radio->ClearTx();
            ++RetryCount;
        }
        if (!advanced) failed = true;
    }
    const uint16_t status = LastStatus;
    const uint16_t result = status != 0 ? status : failed ? linkresult::NoAnswer : 0;
    if (LogEnabled(LogCategory::Radio))
        LogLine(LogCategory::Radio, "result op " + std::to_string(OpcodeByte(opcode)) + ": " +
                                        std::to_string(result) + ", " +
                                        std::to_string(RetryCount.load()) + " retries");
    return result;
}

bool LampWorker::WaitAnswer(int periodMs, int limit) {
    // Kind 5: the transceiver delivers the payloads it received.
    uint8_t deliver[Transport::ReportSize] = {1, KrxDeliver};
    int silent = 0;
    do {
        if (Radio) Radio->WriteRaw(deliver);
        clock_.SleepMs(periodMs);
        if (PieceArrived.exchange(0))
            silent = 0;
        else
            ++silent;
    } while (silent < limit && !AnswerComplete && !StopRequested);
    return AnswerComplete && !StopRequested;
}

bool LampWorker::WaitAnswerFast() {
    constexpr int64_t kIntervalUs = 5'000;
    constexpr int64_t kFlowingUs = 2'000;
    constexpr int64_t kLongestIntervalUs = 50'000;
    constexpr int64_t kPatientUs = 100'000;   // asked every 5 ms this long after a piece
    constexpr int64_t kSilenceUs = 2'000'000; // as 40 classic polls of 50 ms
    uint8_t deliver[Transport::ReportSize] = {1, KrxDeliver};
    int64_t lastPiece = clock_.NowUs();
    int64_t interval = kIntervalUs;
    while (!AnswerComplete && !StopRequested) {
        const uint64_t seen = answer_.Count();
        const uint64_t pieces = piecesSeen_.load();
        if (Radio) Radio->WriteRaw(deliver);
        if (AnswerComplete) break;
        const int64_t now = clock_.NowUs();
        if (piecesSeen_.load() != pieces || PieceArrived.exchange(0)) {
            // Pieces are flowing: ask again soon, so the transceiver's buffer never fills,
            // but not before the reports of this request had time to come in.
            lastPiece = now;
            interval = kIntervalUs;
            answer_.WaitFor(clock_, seen, kFlowingUs);
            continue;
        }
        if (now - lastPiece >= kSilenceUs) break;
        // A lamp still working (writing flash, say) is asked less and less often.
        if (now - lastPiece >= kPatientUs) interval = std::min(interval * 2, kLongestIntervalUs);
        answer_.WaitFor(clock_, seen, interval);
        if (piecesSeen_.load() != pieces) {
            lastPiece = clock_.NowUs();
            interval = kIntervalUs;
        }
    }
    return AnswerComplete && !StopRequested;
}

void LampWorker::ReceivePiece(const uint8_t* report, size_t length) {
    ++piecesSeen_;
    // Report: 5 = piece index, 6.. = piece data (W - 1 bytes), W = report byte 4.
    if (!report || length < 6) return;
    const unsigned width = report[4];
    if (width < 2 || width > 32 || length < 5 + width) return;
    const unsigned index = report[5];
    const uint8_t* d = report + 6;
    const size_t count = width - 1;
    const uint8_t echo = static_cast<uint8_t>(OpcodeByte(LastOpcode) | kAnswerBit);

    uint8_t answer[AssemblySize];
    size_t answerLength = 0;
    bool deliver = false;
    {
        WorkerHold hold(*this);
        auto startCollecting = [&]() REQUIRES(dataMutex_) {
            collecting_ = true;
            expected_ = d[0];
            Assembly.fill(0);
            std::memcpy(Assembly.data(), d, count);
            collected_ = count;
            lastIndex_ = 0;
        };
        auto stopCollecting = [&]() REQUIRES(dataMutex_) {
            collecting_ = false;
            collected_ = 0;
            expected_ = 0;
        };
        // Answer message: 0 = piece count, 1 = opcode | 0x80, 2..3 = status, 4.. = m data
        // bytes, then CRC-16 (init 0x6363) over everything before it, low byte first.
        auto accept = [&](const uint8_t* msg, size_t size) {
            if (size < 6) return;
            if (Crc16(LinkCrcInit, msg, size - 2) != LoadLe16(msg + size - 2)) return;
            if (msg[1] != echo || LoadLe16(msg + 2) != 0) return;
            answerLength = size - 6;
            std::memcpy(answer, msg + 4, answerLength);
            deliver = true;
            if (LogEnabled(LogCategory::Radio))
                LogLine(LogCategory::Radio, "answer op " + std::to_string(msg[1] & 0x7F) + ", " +
                                                std::to_string(answerLength) + " data bytes");
        };

        if (!collecting_) {
            if (width == 7) {
                // A status answer: exactly the 6 bytes of an answer without data.
                if (Crc16(LinkCrcInit, d, 4) != LoadLe16(d + 4) || d[1] != echo) return;
                uint16_t status = LoadLe16(d + 2);
                if (status == status::Unchanged) status = 0;
                if (status == status::JournalEnd || status == status::CriticalEnd) {
                    status = 0;
                    if (journalPageAsked_) JournalEnd = 1;
                }
                LastStatus = status;
                AnswerComplete = 1;
                answer_.Raise();
                if (LogEnabled(LogCategory::Radio))
                    LogLine(LogCategory::Radio, "answer op " + std::to_string(d[1] & 0x7F) +
                                                    " status " + std::to_string(LoadLe16(d + 2)));
                return;
            }
            if (index != 0) return;
            if (d[0] >= 2) {
                startCollecting();
            } else if (d[0] == 1) {
                std::memcpy(Assembly.data(), d, count);
                accept(Assembly.data(), count);
            }
        } else if (index == 0) {
            if (d[0] < 2) return;
            startCollecting();
            PieceArrived = 1;
        } else if (index < expected_ - 1) {
            // Middle pieces are always full; anything else cannot belong to the answer.
            if (static_cast<int>(index) != lastIndex_ + 1 || width != 32) return;
            if (collected_ + count > AssemblySize) {
                // Longer than any answer the area can hold: dropped, never written past.
                stopCollecting();
                return;
            }
            std::memcpy(Assembly.data() + collected_, d, count);
            collected_ += count;
            PieceArrived = 1;
            lastIndex_ = static_cast<int>(index);
        } else {
            if (index != expected_ - 1 || static_cast<int>(index) != lastIndex_ + 1) return;
            if (collected_ + count <= AssemblySize) {
                std::memcpy(Assembly.data() + collected_, d, count);
                accept(Assembly.data(), collected_ + count);
            }
            stopCollecting();
            lastIndex_ = static_cast<int>(index);
        }
    }
    // Filed outside the hold: the handler sends blocking messages to the screens. A second
    // answer to a command that already has one (the lamp heard a piece twice when its
    // acknowledgement was lost) is dropped, or it would double what RxBuffer collects.
    if (deliver && !AnswerComplete && HandleAnswer(answer, answerLength)) {
        AnswerComplete = 1;
        answer_.Raise();
    }
}

// The change routine: turns the flags the screens raised into lamp commands, in a fixed
// order, once per cycle of the polling states. *Match* flags stay until the lamp reports
// the wanted value; *sent* flags clear when their command succeeds.

#include "core/radio/LampWorker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

namespace {

// Copies the four bytes instead of casting the pointer, so the bytes at any alignment read as a
// float without breaking type-aliasing rules.
float LoadReal(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// Length of a text field to send: up to and including its first zero byte.
size_t TextLength(const uint8_t* text, size_t width) {
    // Example: width 18 with "Lamp" then a zero byte gives 5, so the zero goes too; with no zero
    // inside the width the result is 18 and nothing is added.
    const uint8_t* zero = std::find(text, text + width, 0);
    return std::min<size_t>(static_cast<size_t>(zero - text) + 1, width);
}

} // namespace

// The flag helpers each take WorkerHold, so a screen raising a flag and the worker clearing one
// never interleave inside a byte.
bool LampWorker::TestFlag(int byte, uint8_t bit) {
    WorkerHold hold(*this);
    return PendingFlags[byte] & bit;
}

void LampWorker::ClearFlag(int byte, uint8_t bit) {
    WorkerHold hold(*this);
    PendingFlags[byte] &= static_cast<uint8_t>(~bit);
}

void LampWorker::SetFlag(int byte, uint8_t bit) {
    WorkerHold hold(*this);
    PendingFlags[byte] |= bit;
}

size_t LampWorker::SettingsBase() const {
    return LayoutNew ? SettingsNewOffset : SettingsOldOffset;
}

// A match change. The flag stays up until LampImage shows the EditImage value. Each pass sends the
// wanted bytes, prefixed by the selector k when k is 0 or more. After UnconfirmedLimit accepted
// sends that still leave the value different, the change is dropped instead.
void LampWorker::SendMatch(int byte, uint8_t bit, std::atomic<uint8_t>& counter, Opcode opcode,
                           size_t offset, size_t size, int k, bool isReal, bool isText) {
    const ChangeField field{offset, size, 0};
    std::vector<uint8_t> data;
    {
        WorkerHold hold(*this);
        if (!(PendingFlags[byte] & bit)) return;
        const uint8_t* want = EditImage.data() + offset;
        const uint8_t* have = LampImage.data() + offset;
        // Measured, compared and copied in one hold: an edit in between cannot cut it.
        const size_t n = isText ? TextLength(want, size) : size;
        // Reals compare as floats, so 0.0 and -0.0 count as equal and send nothing.
        const bool same =
            isReal ? LoadReal(want) == LoadReal(have) : std::memcmp(want, have, n) == 0;
        if (same) {
            PendingFlags[byte] &= static_cast<uint8_t>(~bit);
            return;
        }
        // An empty data vector is the signal below that the change ran out of unconfirmed sends.
        if (!Unconfirmed(byte, bit)) {
            data.reserve(n + 1);
            if (k >= 0) data.push_back(static_cast<uint8_t>(k));
            data.insert(data.end(), want, want + n);
        }
    }
    // DropChange takes the hold itself, so it runs only after the block above has released it.
    if (data.empty()) {
        DropChange(byte, bit, counter, field);
        return;
    }
    NoteResult(byte, bit, SendCommand(opcode, data.data(), data.size()), counter, field, true);
}

// Same rule as SendMatch for one masked bit. The command carries a single byte, 1 or 0, whatever
// the mask's position.
void LampWorker::SendMatchBit(int byte, uint8_t bit, std::atomic<uint8_t>& counter, Opcode opcode,
                              size_t offset, uint8_t mask) {
    const ChangeField field{offset, 0, mask};
    uint8_t on;
    {
        WorkerHold hold(*this);
        if (!(PendingFlags[byte] & bit)) return;
        const uint8_t want = EditImage[offset] & mask;
        if (want == (LampImage[offset] & mask)) {
            PendingFlags[byte] &= static_cast<uint8_t>(~bit);
            return;
        }
        on = want ? 1 : 0;
    }
    if (Unconfirmed(byte, bit)) {
        DropChange(byte, bit, counter, field);
        return;
    }
    NoteResult(byte, bit, SendCommand(opcode, &on, 1), counter, field, true);
}

// The counter is indexed by bit position, for example bit 0x20 becomes slot 5.
bool LampWorker::Unconfirmed(int byte, uint8_t bit) const {
    return unconfirmed_[byte][std::countr_zero(bit)] >= UnconfirmedLimit;
}

// Success clears the refusal count. For match changes it also counts one more send the lamp has
// not yet reflected, capped at 255 so the byte cannot wrap. Only failures that carry a lamp status
// word count toward RefusalLimit. Lost or stopped deliveries only add to the error counter.
void LampWorker::NoteResult(int byte, uint8_t bit, uint16_t result, std::atomic<uint8_t>& counter,
                            ChangeField field, bool match) {
    const int b = std::countr_zero(bit);
    if (result == 0) {
        refusals_[byte][b] = 0;
        if (match && unconfirmed_[byte][b] < 255) ++unconfirmed_[byte][b];
        return;
    }
    CountFailure(counter);
    // A lost delivery says nothing about the value; a status word from the lamp does.
    const bool refused = result != linkresult::NoAnswer && result != linkresult::Stopping &&
                         result != linkresult::NoTransceiver;
    if (refused && ++refusals_[byte][b] >= RefusalLimit) DropChange(byte, bit, counter, field);
}

// Gives a change up. It clears the flag and puts the lamp's bytes back into EditImage. A Size
// field copies whole bytes, while a Mask field merges only the masked bits. The field from a sent
// change has neither, so EditImage is left as it was.
void LampWorker::DropChange(int byte, uint8_t bit, std::atomic<uint8_t>& counter,
                            ChangeField field) {
    {
        WorkerHold hold(*this);
        PendingFlags[byte] &= static_cast<uint8_t>(~bit);
        uint8_t* edit = EditImage.data() + field.Offset;
        const uint8_t* lamp = LampImage.data() + field.Offset;
        if (field.Size)
            std::memcpy(edit, lamp, field.Size);
        else if (field.Mask)
            *edit = static_cast<uint8_t>((*edit & ~field.Mask) | (*lamp & field.Mask));
    }
    const int b = std::countr_zero(bit);
    refusals_[byte][b] = unconfirmed_[byte][b] = 0;
    // The window is picked by which error counter the caller passed. InfoErrors goes to the lamp
    // information window, SettingsErrors to settings, and any other counter to service.
    MessageTarget* window = &counter == &InfoErrors       ? LampInfoWindow.load()
                            : &counter == &SettingsErrors ? SettingsWindow.load()
                                                          : ServiceWindow.load();
    Notify(window, MsgChangeRefused, static_cast<uintptr_t>(byte), bit);
}

// Runs at the start of each pass. A bit whose flag is down, whether reached, dropped or cleared by
// a screen, starts from zero counts when it is raised again.
void LampWorker::ForgetClearedCounts() {
    WorkerHold hold(*this);
    for (size_t i = 0; i < PendingFlags.size(); ++i)
        for (int b = 0; b < 8; ++b)
            if (!(PendingFlags[i] & (1u << b))) refusals_[i][b] = unconfirmed_[i][b] = 0;
}

// A sent change: success clears the flag whatever the lamp later reports. Failures go to
// NoteResult with an empty field and match false. Refusals can still drop the flag, but nothing is
// restored and no unconfirmed sends are counted.
uint16_t LampWorker::SendOnce(int byte, uint8_t bit, std::atomic<uint8_t>& counter, Opcode opcode,
                              const std::vector<uint8_t>& data, bool resetRx) {
    if (resetRx) {
        WorkerHold hold(*this);
        RxLength = 0;
    }
    const uint16_t r = SendCommand(opcode, data.data(), data.size());
    if (r == 0)
        ClearFlag(byte, bit);
    else
        NoteResult(byte, bit, r, counter, {}, false);
    return r;
}

void LampWorker::SendRadioTest() {
    if (!TestFlag(4, 0x10)) return;
    static constexpr char text[] = "abcdefghijklmnopqrstuv";
    RetryCount = 0;
    // 100 sends of the 22 letters, without the trailing zero. RetryCount ends as the number that
    // failed.
    for (int i = 0; i < 100; ++i) {
        const uint16_t r =
            SendCommand(Opcode::RadioTest, reinterpret_cast<const uint8_t*>(text), 22);
        // Stopping leaves flag 4:0x10 raised and sends no MsgRadioTestDone.
        if (r == linkresult::Stopping) return;
        if (r != 0) {
            CountFailure(InfoErrors);
            ++RetryCount;
        }
    }
    Notify(LampInfoWindow, MsgRadioTestDone, RetryCount);
    ClearFlag(4, 0x10);
}

void LampWorker::SendJournalFlags() {
    // Both journal flags wait while the worker is in any other state; they stay raised until an
    // InfoPoll pass.
    if (State != WorkerState::InfoPoll) return;
    if (TestFlag(0, 0x02)) {
        if (const uint16_t r = SendCommand(Opcode::NewRecordsFetched, nullptr, 0); r != 0) {
            NoteResult(0, 0x02, r, InfoErrors, {}, false);
        } else {
            uint8_t kind, end;
            {
                WorkerHold hold(*this);
                kind = JournalKind;
                // Records 0 .. NewRecords + 5, computed in one byte.
                end = static_cast<uint8_t>(LampImage[InfoOffset + 146] + 5);
            }
            // Kind 0 follows the acknowledgement with a journal read of the new records. Any other
            // kind only clears the flag.
            if (kind == 0)
                SendOnce(0, 0x02, InfoErrors, Opcode::ReadJournal, {0, 0, end, 0});
            else
                ClearFlag(0, 0x02);
        }
    }
    // Example: JournalStart 100, JournalCount 20 gives data {100, 0, 120, 0}. Both indexes are
    // truncated to 16 bits.
    if (TestFlag(0, 0x04)) {
        Opcode opcode;
        std::vector<uint8_t> data(4);
        {
            WorkerHold hold(*this);
            // Data: first record index u16, end index u16.
            const auto first = static_cast<uint16_t>(JournalStart);
            const auto end = static_cast<uint16_t>(first + JournalCount);
            data = {uint8_t(first), uint8_t(first >> 8), uint8_t(end), uint8_t(end >> 8)};
            opcode = JournalKind == 1 ? Opcode::ReadCriticalJournal : Opcode::ReadJournal;
            // journalPageAsked_ holds the page size only while this command is in flight, and is
            // reset to 0 afterwards whatever the result.
            journalPageAsked_ = JournalCount;
        }
        SendOnce(0, 0x04, InfoErrors, opcode, data);
        WorkerHold hold(*this);
        journalPageAsked_ = 0;
    }
}

void LampWorker::SendZoneName() {
    unsigned k = 0;
    uint8_t bit = 0;
    ChangeField field;
    std::vector<uint8_t> data;
    {
        WorkerHold hold(*this);
        // A zero byte means no zone name is pending, which also keeps the loop below from running
        // past bit 7.
        if (!PendingFlags[6]) return;
        if (!LayoutNew) {
            // The older layout has no zone names.
            PendingFlags[6] = 0;
            return;
        }
        // One name per pass, the lowest number first.
        while (!(PendingFlags[6] & (1u << k)))
            ++k;
        // Example: flags 0x05 send zone k = 0 (text 2 at offset 48) this pass, and k = 2 (text 4
        // at offset 96) on the next.
        bit = static_cast<uint8_t>(1u << k);
        // Text k + 2 of TextBlock: 24 bytes at 48 + 24 * k.
        const size_t offset = TextOffset + 48 + 24 * k;
        const size_t n = TextLength(EditImage.data() + offset, 24);
        if (std::memcmp(EditImage.data() + offset, LampImage.data() + offset, n) == 0) {
            PendingFlags[6] &= static_cast<uint8_t>(~(1u << k));
            return;
        }
        field = {offset, 24, 0};
        if (!Unconfirmed(6, bit)) {
            // Data: selector 0, text number k + 2, then the name up to its zero byte.
            data = {0, static_cast<uint8_t>(k + 2)};
            data.insert(data.end(), EditImage.data() + offset, EditImage.data() + offset + n);
        }
    }
    if (data.empty()) {
        DropChange(6, bit, SettingsErrors, field);
        return;
    }
    const uint16_t r = SendCommand(Opcode::WriteText, data.data(), data.size());
    NoteResult(6, bit, r, SettingsErrors, field, true);
    // Only after the write succeeds is the text block asked for again, which lets the lamp's copy
    // catch up and clear the match flag on a later pass.
    if (r != 0) return;
    {
        WorkerHold hold(*this);
        RxLength = 0;
    }
    if (SendCommand(Opcode::ReadTexts, {0}) != 0) CountFailure(SettingsErrors);
}

void LampWorker::SendRestore() {
    if (!TestFlag(1, 0x40)) return;
    uint8_t mode;
    {
        WorkerHold hold(*this);
        mode = RestoreMode;
    }
    // RestoreMode is read under the hold, but the command goes out outside it, so a screen can
    // change the mode without waiting for the radio.
    if (const uint16_t r = SendCommand(Opcode::Restore, &mode, 1); r != 0) {
        NoteResult(1, 0x40, r, SettingsErrors, {}, false);
        return;
    }
    {
        WorkerHold hold(*this);
        PendingFlags[1] &= static_cast<uint8_t>(~0x40);
        // Factory curves: read them back.
        if (mode == 2 || mode == 3) PendingFlags[2] |= 0x08 | 0x10;
    }
    Notify(SettingsWindow, MsgSaveRestoreDone);
    Notify(ServiceWindow, MsgSaveRestoreDone);
}

void LampWorker::SendSave() {
    {
        WorkerHold hold(*this);
        if (!(PendingFlags[1] & 0x20)) return;
        // Save goes out only when 0x20 is the sole flag of byte 1 and bytes 0 and 2..7 are all
        // zero. Otherwise the pass counts a settings error and tries again next time.
        bool alone = PendingFlags[1] == 0x20;
        for (int i = 0; i < 8; ++i)
            if (i != 1 && PendingFlags[i]) alone = false;
        if (!alone) {
            // Saved only once every other change reached the lamp.
            CountFailure(SettingsErrors);
            return;
        }
    }
    if (const uint16_t r = SendCommand(Opcode::Save, nullptr, 0); r != 0) {
        NoteResult(1, 0x20, r, SettingsErrors, {}, false);
        return;
    }
    // Both windows hear of the save because either one can raise flag 1:0x20.
    ClearFlag(1, 0x20);
    Notify(SettingsWindow, MsgSaveRestoreDone);
    Notify(ServiceWindow, MsgSaveRestoreDone);
}

// One pass of the change routine. The order matters: SendRestore precedes the curve reads it may
// raise, and SendSave comes last so every other change in the pass gets its chance first.
void LampWorker::SendPendingChanges() {
    ForgetClearedCounts();
    if (!AnyFlag()) return;
    // The offset and layout are taken once, so every settings field of this pass uses the same
    // layout even if LayoutNew changes meanwhile.
    const size_t s = SettingsBase();
    const bool isNew = LayoutNew;
    constexpr size_t sv = ServiceOffset;

    SendRadioTest();
    SendMatchBit(0, 0x01, InfoErrors, Opcode::Locate, InfoOffset + 103, 0x02);
    SendJournalFlags();

    // The last argument is the selector byte naming matrix 1 (0) or matrix 2 (1) within one
    // opcode.
    SendMatch(0, 0x08, SettingsErrors, Opcode::MatrixPower, s + 14, 2, 0);
    SendMatch(0, 0x10, SettingsErrors, Opcode::MatrixPower, s + 18, 2, 1);
    SendMatchBit(0, 0x20, SettingsErrors, Opcode::PhotoSensor, s + 20, 0x80);
    SendMatchBit(1, 0x01, SettingsErrors, Opcode::Gps, s + 20, 0x40);
    SendMatchBit(0, 0x40, SettingsErrors, Opcode::SoftStart, s + 21, 0x04);
    SendMatchBit(0, 0x80, SettingsErrors, Opcode::DegradationComp, s + 21, 0x08);
    SendMatch(1, 0x08, SettingsErrors, Opcode::TimeZone, s + (isNew ? 210 : 122), 1);

    // Description: up to and including its zero byte, at most 18.
    SendMatch(1, 0x10, SettingsErrors, Opcode::Description, s + (isNew ? 211 : 123), 18, -1, false,
              true);

    SendZoneName();

    // 61 = 1 + 4 × 15 points, or 17 = 1 + 4 × 4 for the older layout.
    const size_t scheduleSize = isNew ? 61 : 17;
    SendMatch(1, 0x02, SettingsErrors, Opcode::Schedule, s + 72, scheduleSize, 0);
    SendMatch(1, 0x04, SettingsErrors, Opcode::Schedule, s + (isNew ? 133 : 89), scheduleSize, 1);

    SendRestore();

    if (TestFlag(2, 0x08)) SendOnce(2, 0x08, ServiceErrors, Opcode::ReadDegradation, {});
    if (TestFlag(2, 0x10)) SendOnce(2, 0x10, ServiceErrors, Opcode::ReadLuxTemp, {});

    // One entry per matrix profile: flag bit, selector, and offset of its 22 bytes inside the
    // service block.
    for (auto [bit, k, from] : {std::tuple{uint8_t(0x20), uint8_t(0), size_t(19)},
                                std::tuple{uint8_t(0x40), uint8_t(1), size_t(41)}}) {
        if (!TestFlag(4, bit)) continue;
        std::vector<uint8_t> data{k};
        {
            WorkerHold hold(*this);
            // A power-brightness profile: 11 u16 values.
            data.insert(data.end(), EditImage.data() + sv + from,
                        EditImage.data() + sv + from + 22);
        }
        SendOnce(4, bit, ServiceErrors, Opcode::Profile, data);
    }

    if (TestFlag(4, 0x80)) {
        std::vector<uint8_t> data;
        {
            WorkerHold hold(*this);
            data.assign(DegradationCurve.begin(), DegradationCurve.end());
        }
        // The read-back flag 2:0x08 was already tested earlier in this pass, so the curve is read
        // back on the next pass.
        if (SendOnce(4, 0x80, ServiceErrors, Opcode::WriteDegradation, data) == 0) SetFlag(2, 0x08);
    }
    if (TestFlag(5, 0x01)) {
        std::vector<uint8_t> data;
        {
            WorkerHold hold(*this);
            data.assign(LuxTempCurve.begin(), LuxTempCurve.end());
        }
        if (SendOnce(5, 0x01, ServiceErrors, Opcode::WriteLuxTemp, data) == 0) SetFlag(2, 0x10);
    }

    if (TestFlag(2, 0x20)) {
        // Data: 0, then CodeChangeConstant, then NewCode, all taken under one hold.
        std::vector<uint8_t> data{0};
        {
            WorkerHold hold(*this);
            data.insert(data.end(), constants_.CodeChangeConstant.begin(),
                        constants_.CodeChangeConstant.end());
            data.insert(data.end(), NewCode.begin(), NewCode.end());
        }
        SendOnce(2, 0x20, SettingsErrors, Opcode::ChangeCode, data);
    }

    SendMatch(2, 0x04, ServiceErrors, Opcode::MinPower, sv + 63, 2);
    SendMatch(2, 0x40, ServiceErrors, Opcode::CriticalTemp, sv + 65, 1);
    SendMatch(2, 0x80, ServiceErrors, Opcode::SwitchOffTemp, sv + 70, 1);
    SendMatch(3, 0x02, ServiceErrors, Opcode::Maintenance, sv + 68, 2);
    SendMatch(3, 0x01, ServiceErrors, Opcode::Slope, sv + 66, 2);
    // These two pass false so RxLength is kept before the command.
    if (TestFlag(3, 0x04)) SendOnce(3, 0x04, ServiceErrors, Opcode::ClearJournal, {}, false);
    if (TestFlag(7, 0x01)) SendOnce(7, 0x01, ServiceErrors, Opcode::ClearMemory, {}, false);
    SendMatch(3, 0x08, ServiceErrors, Opcode::NominalPower, sv + 71, 4, 0, true);
    SendMatch(3, 0x10, ServiceErrors, Opcode::NominalPower, sv + 75, 4, 1, true);
    // Selector -1: the command carries only the four float bytes.
    SendMatch(3, 0x20, ServiceErrors, Opcode::GlassDarkening, sv + 79, 4, -1, true);
    SendMatch(3, 0x40, ServiceErrors, Opcode::AdjustmentWindow, sv + 16, 2);
    SendMatch(3, 0x80, ServiceErrors, Opcode::SwitchOffAllowed, sv + 18, 1);
    SendMatch(4, 0x01, ServiceErrors, Opcode::Illuminance, sv + 8, 4, 0, true);
    SendMatch(4, 0x02, ServiceErrors, Opcode::Illuminance, sv + 12, 4, 1, true);
    SendMatch(4, 0x04, ServiceErrors, Opcode::SunAngle, sv + 0, 4, 0, true);
    SendMatch(4, 0x08, ServiceErrors, Opcode::SunAngle, sv + 4, 4, 1, true);

    SendSave();
}

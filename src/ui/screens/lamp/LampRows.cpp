/*
 * Keeps the lamp list as a vector of LampRow, padded with free rows (empty serial) so it never
 * drops below MinRows. Take turns a search reply into a row through FromReply and
 * records::DecodeSearchReply. It then either refreshes the row with the same serial or fills the
 * first free row. Age runs once per search cycle, counting each lamp down and removing it at zero,
 * and Remove pads the vector again from below.
 */
#include "ui/screens/lamp/LampRows.h"

#include "core/radio/Records.h"
#include "core/text/CodePage.h"

#include <algorithm>

namespace {

// Each byte becomes exactly one QChar through Cp1251ToWide, so the text is as long as the byte
// string.
QString LampText(const std::string& bytes) {
    QString s;
    for (unsigned char c : bytes)
        s += QChar(Cp1251ToWide(c));
    return s;
}

} // namespace

LampRows::LampRows() : rows_(MinRows) {}

LampRow LampRows::FromReply(const uint8_t* reply) {
    records::SearchReplyInfo info;
    // A null pointer or an undecodable reply returns a default row, whose empty serial makes it
    // free and makes Take return false.
    if (!reply || !records::DecodeSearchReply(ByteView(reply, ReplySize), info)) return {};
    if (std::all_of(info.Address.begin(), info.Address.end(), [](uint8_t b) { return b == 0; }))
        return {};
    LampRow row;
    row.serial = QString::fromStdString(info.Serial);
    row.model = LampText(info.Model);
    row.description = LampText(info.Description);
    row.busy = info.Busy;
    row.pin = info.Pin;
    row.state = info.StateCode;
    row.age = AgeOnAnswer;
    return row;
}

int LampRows::LampCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const LampRow& r) { return !r.IsFree(); }));
}

bool LampRows::Take(const uint8_t* reply) {
    const LampRow lamp = FromReply(reply);
    if (lamp.IsFree()) return false;
    if (!Update(lamp)) Insert(lamp);
    return true;
}

bool LampRows::Update(const LampRow& lamp) {
    for (LampRow& row : rows_) {
        if (row.IsFree() || row.serial != lamp.serial) continue;
        const LampRow::Button button = row.button; // the pointer may be on it
        row = lamp;
        row.button = button;
        row.inDatabase = false;
        row.age = AgeOnAnswer;
        return true;
    }
    return false;
}

void LampRows::Insert(const LampRow& lamp) {
    LampRow fresh = lamp;
    fresh.button = LampRow::Button::Normal;
    fresh.inDatabase = false;
    fresh.age = AgeOnAnswer;
    const auto freeRow =
        std::find_if(rows_.begin(), rows_.end(), [](const LampRow& r) { return r.IsFree(); });
    if (freeRow == rows_.end()) {
        // With every row taken, the new lamp goes on top, so the newest lamp is seen first and
        // Count() grows past MinRows.
        rows_.insert(rows_.begin(), fresh);
        return;
    }
    *freeRow = fresh;
}

void LampRows::Remove(int row) {
    if (!Valid(row)) return;
    rows_.erase(rows_.begin() + row);
    // Example: with 19 rows, erasing one leaves 18 and a free row is appended; with 22 rows the
    // list just shrinks to 21.
    if (Count() < MinRows) rows_.emplace_back();
}

void LampRows::Clear() {
    rows_.assign(MinRows, LampRow{});
}

void LampRows::Age() {
    for (int r = 0; r < Count(); ++r) {
        LampRow& row = rows_[static_cast<size_t>(r)];
        if (row.IsFree()) continue;
        // Counted from AgeOnAnswer (12), twelve silent cycles bring the age to 0 and the
        // thirteenth removes the row.
        if (row.age < 1)
            Remove(r); // the successor now at r is skipped until the next cycle
        else
            --row.age;
    }
}

void LampRows::RefreshAges() {
    for (LampRow& row : rows_)
        if (!row.IsFree()) row.age = AgeOnAnswer;
}

void LampRows::SetButton(int row, LampRow::Button button) {
    if (Valid(row)) rows_[static_cast<size_t>(row)].button = button;
}

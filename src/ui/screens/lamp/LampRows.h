#pragma once
// The lamp list as data: one row per lamp answering the search, in the order the list shows
// them, with free rows below so that the list never has fewer than MinRows rows. A lamp
// that stops answering is dropped after AgeOnAnswer search cycles without an answer.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

struct LampRow {
    enum class Button { Normal, Hover, Pressed };

    QString serial; // ten hex digits; empty for a free row
    QString model;
    QString description;
    bool busy = false;       // held by another transceiver
    bool pin = false;        // asks for an access code
    int state = 0;           // the lamp's state code (lampstate::)
    bool inDatabase = false; // always false: there is no lamp data base yet
    Button button = Button::Normal;
    int age = -1; // search cycles left; -1 on a free row

    bool IsFree() const { return serial.isEmpty(); }
};

class LampRows {
  public:
    static constexpr int MinRows = 19;
    static constexpr int AgeOnAnswer = 12;
    static constexpr size_t ReplySize = 32;

    LampRows();

    // The lamp of a search reply (`ReplySize` bytes); a free row for an all-zero address.
    static LampRow FromReply(const uint8_t* reply);

    int Count() const { return static_cast<int>(rows_.size()); }
    int LampCount() const;
    const LampRow& At(int row) const { return rows_.at(static_cast<size_t>(row)); }
    bool Valid(int row) const { return row >= 0 && row < Count(); }

    // A search reply: refreshes the lamp's row, or gives it one. The first free row takes
    // a new lamp; with no free row left it goes on top and the list grows by one row.
    // False for a reply without an address.
    bool Take(const uint8_t* reply);
    bool Update(const LampRow& lamp);
    void Insert(const LampRow& lamp);
    // Rows below move up; the list shrinks again down to MinRows.
    void Remove(int row);
    void Clear();

    // One search cycle: every lamp row ages by one, and a row at age 0 goes. The row that
    // moves up into its place is aged in the next cycle only.
    void Age();
    // Back from a lamp: every listed lamp gets its full age again, as it could not answer
    // the search while the session lasted.
    void RefreshAges();

    void SetButton(int row, LampRow::Button button);

  private:
    std::vector<LampRow> rows_;
};

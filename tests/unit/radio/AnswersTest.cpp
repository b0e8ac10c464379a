/*
 * Tests how LampWorker files lamp answers. HandleAnswer looks at LastOpcode and the payload,
 * copies blocks of a known shape into LampImage at fixed offsets, and merges them into EditImage.
 * Fields whose PendingFlags bit is raised keep the screen's value there. The registered screens
 * are told through messages, for most blocks only when something changed, while answers of any
 * other shape stay only in RxBuffer. WorkerRig provides the worker, a fake lamp and message
 * recorders for the info, settings and service screens. The tests touch worker state only inside a
 * WorkerHold, and journal pages go through SendPendingChanges so their end is judged against the
 * page asked for.
 */
#include "WorkerRig.h"

#include "core/radio/Records.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

using TL = LampWorker;

// Files one answer as the receive side would: RxLength reset, LastOpcode set.
void File(LampWorker& w, Opcode opcode, const Bytes& payload) {
    {
        // RxLength is reset inside a hold, as the receive side does, before HandleAnswer takes the
        // payload. A refused answer fails the test.
        WorkerHold hold(w);
        w.RxLength = 0;
    }
    w.LastOpcode = opcode;
    ASSERT_TRUE(w.HandleAnswer(payload.data(), payload.size()));
}

Bytes WithSelector(uint8_t selector, const Bytes& block) {
    Bytes b{selector};
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

// Bytes follow seed + 7 * i, wrapping at 256, so neighbouring bytes differ and a copy to the wrong
// offset shows: Block(3, 1) is {1, 8, 15}.
Bytes Block(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

TEST(Answers, InformationBlockOfOlderAndNewerLamps) {
    for (size_t size : {148u, 149u}) {
        SCOPED_TRACE(size);
        WorkerRig rig;
        rig.RegisterScreens();
        Bytes info = Block(size, 1);
        // Bytes 146 and 147 are zeroed so the block announces no new records and no journal fetch
        // gets scheduled.
        info[146] = info[147] = 0; // no new records
        {
            WorkerHold hold(rig.worker);
            // A stale byte 148 must be cleared to 0 by a 148-byte block and replaced by a 149-byte
            // one.
            rig.worker.LampImage[148] = 0xEE; // left from an earlier lamp
        }
        File(rig.worker, Opcode::ReadBlock, WithSelector(0, info));
        WorkerHold hold(rig.worker);
        EXPECT_TRUE(std::equal(info.begin(), info.end(), rig.worker.LampImage.begin()));
        EXPECT_EQ(rig.worker.LampImage[148], size == 149 ? info[148] : 0);
        EXPECT_TRUE(std::equal(rig.worker.LampImage.begin(), rig.worker.LampImage.begin() + 149,
                               rig.worker.EditImage.begin()));
        EXPECT_EQ(rig.info.Numbers(), std::vector<uint32_t>{MsgInfoChanged});
    }
}

TEST(Answers, SameBlockTwiceIsReportedOnceAndSchedulesOneJournalFetch) {
    WorkerRig rig;
    rig.RegisterScreens();
    Bytes info = Block(149, 3);
    // A nonzero count here makes the worker raise bit 0x02 in PendingFlags[0]. The test clears it
    // as if the fetch was sent, so the repeat below must neither report nor schedule again.
    info[146] = 3; // NewRecords
    info[147] = 0;
    File(rig.worker, Opcode::ReadBlock, WithSelector(0, info));
    {
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.PendingFlags[0], 0x02);
        rig.worker.PendingFlags[0] = 0; // the fetch went out
    }
    File(rig.worker, Opcode::ReadBlock, WithSelector(0, info));
    EXPECT_EQ(rig.info.Count(MsgInfoChanged), 1);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.PendingFlags[0], 0);
}

TEST(Answers, SettingsLayoutFollowsTheAnswerLength) {
    struct Case {
        size_t size;
        uint8_t layout;
        uint32_t msg;
        size_t offset;
    } cases[] = {
        {142, 0, MsgSettingsOldChanged, TL::SettingsOldOffset},
        {230, 1, MsgSettingsNewChanged, TL::SettingsNewOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WorkerRig rig;
        rig.RegisterScreens();
        // LayoutNew starts at the other value, so the check proves the answer's length (142 old,
        // 230 new) switched it.
        rig.worker.LayoutNew = 1 - c.layout;
        const Bytes block = Block(c.size, 9);
        File(rig.worker, Opcode::ReadBlock, WithSelector(1, block));
        EXPECT_EQ(rig.worker.LayoutNew, c.layout);
        EXPECT_EQ(rig.settings.Numbers(), std::vector<uint32_t>{c.msg});
        WorkerHold hold(rig.worker);
        const uint8_t* lamp = rig.worker.LampImage.data() + c.offset;
        for (size_t o : {14, 18, 20, 21})
            EXPECT_EQ(lamp[o], block[o]) << o;
        // LampImage starts all zero, so in the new layout offsets 73 to 78 and 134 to 139 stay 0
        // while every other byte comes from the block.
        for (size_t o = 0; o < c.size; ++o) {
            // The first point and the second point's time of each schedule: the screen's.
            const bool fixedPoint =
                c.layout == 1 && ((o >= 73 && o <= 78) || (o >= 134 && o <= 139));
            EXPECT_EQ(lamp[o], fixedPoint ? 0 : block[o]) << o;
        }
    }
}

TEST(Answers, AnswersOfUnexpectedShapeOnlyStayInRxBuffer) {
    struct Case {
        const char* name;
        Opcode opcode;
        Bytes payload;
        uint8_t layoutNew;
    } cases[] = {
        {"information with selector 1", Opcode::ReadBlock, WithSelector(1, Block(149, 1)), 0},
        {"information one byte short", Opcode::ReadBlock, WithSelector(0, Block(147, 1)), 0},
        {"settings with selector 0", Opcode::ReadBlock, WithSelector(0, Block(142, 1)), 0},
        {"service of 82 bytes", Opcode::ReadBlock, WithSelector(2, Block(82, 1)), 0},
        {"texts from an older lamp", Opcode::ReadTexts, WithSelector(0, Block(360, 1)), 0},
        {"texts with selector 1", Opcode::ReadTexts, WithSelector(1, Block(360, 1)), 1},
        {"degradation curve of 1000", Opcode::ReadDegradation, Block(1000, 1), 0},
        {"brightness curve of 361", Opcode::ReadLuxTemp, Block(361, 1), 0},
        {"any other opcode", Opcode::Save, Block(20, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.RegisterScreens();
        rig.worker.LayoutNew = c.layoutNew;
        File(rig.worker, c.opcode, c.payload);
        EXPECT_TRUE(rig.info.Messages().empty());
        EXPECT_TRUE(rig.settings.Messages().empty());
        EXPECT_TRUE(rig.service.Messages().empty());
        WorkerHold hold(rig.worker);
        // Nothing posted and both images still value-initialized, with the whole payload left in
        // RxBuffer.
        EXPECT_EQ(rig.worker.LampImage, TL::Image{});
        EXPECT_EQ(rig.worker.EditImage, TL::Image{});
        EXPECT_EQ(rig.worker.RxLength, c.payload.size());
        EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), rig.worker.RxBuffer.begin()));
    }
}

TEST(Answers, CurvesAndTexts) {
    WorkerRig rig;
    rig.RegisterScreens();
    const Bytes degradation = Block(1001, 5), luxTemp = Block(360, 6), texts = Block(360, 7);
    File(rig.worker, Opcode::ReadDegradation, degradation);
    File(rig.worker, Opcode::ReadLuxTemp, luxTemp);
    rig.worker.LayoutNew = 1;
    File(rig.worker, Opcode::ReadTexts, WithSelector(0, texts));
    // Texts land in EditImage at TextOffset and are reported on every filing, unlike the blocks
    // above that are reported only on a change.
    File(rig.worker, Opcode::ReadTexts, WithSelector(0, texts)); // identical: still reported
    EXPECT_EQ(rig.service.Numbers(), (std::vector<uint32_t>{MsgDegradationCurve, MsgLuxTempCurve}));
    EXPECT_EQ(rig.service.Data(), (std::vector<Bytes>{degradation, luxTemp}));
    // Each curve message carries its length in lParam and its bytes as data.
    EXPECT_EQ(rig.service.Messages()[0].lParam, 1001);
    EXPECT_EQ(rig.service.Messages()[1].lParam, 360);
    EXPECT_EQ(rig.settings.Numbers(), (std::vector<uint32_t>{MsgTextsReceived, MsgTextsReceived}));
    WorkerHold hold(rig.worker);
    EXPECT_TRUE(
        std::equal(degradation.begin(), degradation.end(), rig.worker.DegradationCurve.begin()));
    EXPECT_TRUE(std::equal(luxTemp.begin(), luxTemp.end(), rig.worker.LuxTempCurve.begin()));
    EXPECT_TRUE(
        std::equal(texts.begin(), texts.end(), rig.worker.EditImage.begin() + TL::TextOffset));
}

TEST(Answers, JournalPagesAndTheirEnd) {
    // The end is decided by the answer to a page the screen asked for (F0 0x04), counted
    // against that page; a status 320 / 342 answer to it ends the journal too.
    struct Case {
        uint8_t kind;
        size_t records;
        uint16_t asked;
        uint16_t status;
        uint8_t end;
    } cases[] = {
        {0, 15, 16, 0, 1}, {0, 16, 16, 0, 0},  {1, 3, 35, 0, 1},
        {1, 35, 35, 0, 0}, {0, 0, 35, 320, 1}, {1, 0, 35, 342, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.records << "/" << c.asked);
        WorkerRig rig;
        rig.RegisterScreens();
        const Bytes page = Block(12 * c.records, 2);
        // The fake lamp answers each command with the case's status, and with the page only when
        // the status is 0.
        rig.hid.SetLamp([&](const Bytes& m) {
            return std::vector<Bytes>{
                AnswerMessage(WorkerRig::CommandOpcode(m), c.status, c.status ? Bytes{} : page)};
        });
        // The screen sees the end flag only after it took the page.
        rig.info.OnMessage([&](const Msg&) {
            WorkerHold hold(rig.worker);
            EXPECT_EQ(rig.worker.JournalEnd, 0);
        });
        {
            WorkerHold hold(rig.worker);
            rig.worker.JournalKind = c.kind;
            rig.worker.JournalStart = 0;
            rig.worker.JournalCount = c.asked;
            // Kind, start and count are set with bit 0x04 in one hold, so SendPendingChanges sees
            // a complete page request. Going by the cases, fewer records than asked (15 of 16, 3
            // of 35) or a status of 320 or 342 ends the journal.
            rig.worker.PendingFlags[0] = 0x04;
        }
        rig.worker.State = WorkerState::InfoPoll;
        rig.worker.SendPendingChanges();
        if (!c.status) {
            EXPECT_EQ(rig.info.Data(), std::vector<Bytes>{page});
            EXPECT_EQ(rig.info.Messages()[0].lParam, static_cast<intptr_t>(page.size()));
        }
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.PendingFlags[0], 0);
        EXPECT_EQ(rig.worker.JournalEnd, c.end);
    }
}

TEST(Answers, JournalRecordsOutsideAPageRequestNeverEndIt) {
    // The new-records fetch, or records filed with no page pending, ask for no page.
    WorkerRig rig;
    rig.RegisterScreens();
    {
        WorkerHold hold(rig.worker);
        rig.worker.JournalCount = 35;
    }
    // Six records with JournalCount 35 would end a requested page, but no 0x04 request is pending,
    // so JournalEnd stays 0.
    File(rig.worker, Opcode::ReadJournal, Block(12 * 6, 2));
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.JournalEnd, 0);
}

// ---- merge protection ------------------------------------------------------------------

struct Protected {
    const char* name;
    size_t block; // offset of the block in the image
    size_t size;  // block size
    uint8_t selector;
    int flagByte;
    uint8_t flagBit;
    size_t offset;
    size_t width; // bytes, 0 = the bits in mask
    uint8_t mask;
};

std::vector<Protected> ProtectedFields() {
    std::vector<Protected> all;
    // The same seven settings fields are checked in both layouts; only the time zone's offset
    // differs, 122 in the old and 210 in the new.
    for (auto [block, size, tz] :
         {std::tuple{TL::SettingsOldOffset, TL::SettingsOldSize, size_t(122)},
          std::tuple{TL::SettingsNewOffset, TL::SettingsNewSize, size_t(210)}}) {
        all.push_back({"matrix 1 power", block, size, 1, 0, 0x08, 14, 2, 0});
        all.push_back({"matrix 2 power", block, size, 1, 0, 0x10, 18, 2, 0});
        all.push_back({"photo sensor", block, size, 1, 0, 0x20, 20, 0, 0x80});
        all.push_back({"GPS", block, size, 1, 1, 0x01, 20, 0, 0x40});
        all.push_back({"soft start", block, size, 1, 0, 0x40, 21, 0, 0x04});
        all.push_back({"degradation", block, size, 1, 0, 0x80, 21, 0, 0x08});
        all.push_back({"time zone", block, size, 1, 1, 0x08, tz, 1, 0});
    }
    const size_t s = TL::ServiceOffset, n = TL::ServiceSize;
    all.push_back({"critical temperature", s, n, 2, 2, 0x40, 65, 1, 0});
    all.push_back({"minimum power", s, n, 2, 2, 0x04, 63, 2, 0});
    all.push_back({"switch-off temperature", s, n, 2, 2, 0x80, 70, 1, 0});
    all.push_back({"slope", s, n, 2, 3, 0x01, 66, 2, 0});
    all.push_back({"maintenance interval", s, n, 2, 3, 0x02, 68, 2, 0});
    all.push_back({"glass darkening", s, n, 2, 3, 0x20, 79, 4, 0});
    all.push_back({"nominal power 1", s, n, 2, 3, 0x08, 71, 4, 0});
    all.push_back({"nominal power 2", s, n, 2, 3, 0x10, 75, 4, 0});
    all.push_back({"adjustment window", s, n, 2, 3, 0x40, 16, 2, 0});
    all.push_back({"minimum illuminance", s, n, 2, 4, 0x01, 8, 4, 0});
    all.push_back({"normal illuminance", s, n, 2, 4, 0x02, 12, 4, 0});
    all.push_back({"first sun angle", s, n, 2, 4, 0x04, 0, 4, 0});
    all.push_back({"second sun angle", s, n, 2, 4, 0x08, 4, 4, 0});
    all.push_back({"locate", TL::InfoOffset, TL::InfoSize, 0, 0, 0x01, 103, 0, 0x02});
    return all;
}

TEST(Answers, FlaggedFieldsKeepTheScreensValue) {
    for (const Protected& p : ProtectedFields()) {
        for (bool flagged : {true, false}) {
            SCOPED_TRACE(testing::Message() << p.name << " in block " << p.block
                                            << (flagged ? " flagged" : " not flagged"));
            WorkerRig rig;
            rig.RegisterScreens();
            Bytes block = Block(p.size, 11);
            if (p.block == TL::InfoOffset) block[146] = block[147] = 0;
            // The schedule points the worker does not take from the answer are zeroed, so the
            // byte-by-byte comparison below also holds there, where EditImage keeps zero.
            if (p.block == TL::SettingsNewOffset)
                for (size_t o : records::SettingsNewFixedPointOffsets)
                    block[o] = block[o + 1] = 0;
            // The screen's wanted value: every byte (or bit) the opposite of the lamp's.
            {
                WorkerHold hold(rig.worker);
                uint8_t* edit = rig.worker.EditImage.data() + p.block;
                // Each byte, or the masked byte, is the complement of the lamp's, so a kept screen
                // value can never be mistaken for the lamp's.
                if (p.width)
                    for (size_t i = 0; i < p.width; ++i)
                        edit[p.offset + i] = ~block[p.offset + i];
                else
                    edit[p.offset] = static_cast<uint8_t>(~block[p.offset]);
                if (flagged) rig.worker.PendingFlags[p.flagByte] |= p.flagBit;
            }
            // The snapshot is taken after the screen's edit, so it holds the value a flagged field
            // must keep.
            Bytes before;
            {
                WorkerHold hold(rig.worker);
                before.assign(rig.worker.EditImage.begin() + p.block,
                              rig.worker.EditImage.begin() + p.block + p.size);
            }
            File(rig.worker, Opcode::ReadBlock, WithSelector(p.selector, block));

            WorkerHold hold(rig.worker);
            const uint8_t* edit = rig.worker.EditImage.data() + p.block;
            for (size_t o = 0; o < p.size; ++o) {
                const bool inField =
                    p.width ? (o >= p.offset && o < p.offset + p.width) : o == p.offset;
                // Unflagged, every byte follows the lamp. Flagged, a byte field keeps the screen's
                // bytes, while a bit field keeps only its masked bits and takes the rest of that
                // byte from the lamp.
                if (!flagged || !inField) {
                    EXPECT_EQ(edit[o], block[o]) << "offset " << o;
                } else if (p.width) {
                    EXPECT_EQ(edit[o], before[o]) << "offset " << o;
                } else {
                    EXPECT_EQ(edit[o] & p.mask, before[o] & p.mask);
                    EXPECT_EQ(edit[o] & ~p.mask, block[o] & ~p.mask);
                }
            }
        }
    }
}

TEST(Answers, SwitchingOffAllowedIsKeptAsZeroOrOne) {
    struct Case {
        const char* name;
        uint8_t wanted;    // the screen's byte 18, its flag set
        bool onlyThatByte; // the arriving block differs from EditImage only there
        uint8_t kept;
        bool reported;
    } cases[] = {
        {"with other changes", 7, false, 1, true},
        {"nothing else changed", 7, true, 1, true},
        {"already one", 1, true, 1, false},
        {"zero stays zero", 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.RegisterScreens();
        const Bytes block = Block(83, 4);
        {
            WorkerHold hold(rig.worker);
            if (c.onlyThatByte)
                std::copy(block.begin(), block.end(),
                          rig.worker.EditImage.begin() + TL::ServiceOffset);
            rig.worker.EditImage[TL::ServiceOffset + 18] = c.wanted;
            // Bit 0x80 of PendingFlags[3] protects service byte 18. Going by the cases, a wanted 7
            // is kept as 1, and the service screen is told only when EditImage ends up different.
            rig.worker.PendingFlags[3] = 0x80;
        }
        File(rig.worker, Opcode::ReadBlock, WithSelector(2, block));
        WorkerHold hold(rig.worker);
        EXPECT_EQ(rig.worker.EditImage[TL::ServiceOffset + 18], c.kept);
        EXPECT_EQ(rig.service.Count(MsgServiceChanged), c.reported ? 1 : 0);
    }
}

// Schedules and the description are replaced even while flagged; a profile whose write is
// still pending keeps the screen's curve (a poll arriving first would otherwise have the
// lamp's old profile sent in its place).
TEST(Answers, SchedulesAndDescriptionAreReplacedWhileFlaggedProfilesKept) {
    WorkerRig rig;
    rig.worker.LayoutNew = 1;
    const Bytes settings = Block(230, 21);
    const Bytes service = Block(83, 22);
    {
        WorkerHold hold(rig.worker);
        std::fill(rig.worker.EditImage.begin(), rig.worker.EditImage.end(), 0xA5);
        // PendingFlags[1] flags schedules and the description, yet both are replaced by the lamp's
        // bytes. PendingFlags[4] bit 0x20 keeps service bytes 19 to 40 as the screen's 0xA5, while
        // 41 to 62 take the lamp's values.
        rig.worker.PendingFlags[1] = 0x02 | 0x04 | 0x10; // schedules, description
        rig.worker.PendingFlags[4] = 0x20;               // profile 1 only
    }
    File(rig.worker, Opcode::ReadBlock, WithSelector(1, settings));
    File(rig.worker, Opcode::ReadBlock, WithSelector(2, service));
    WorkerHold hold(rig.worker);
    const uint8_t* s = rig.worker.EditImage.data() + TL::SettingsNewOffset;
    EXPECT_EQ(s[72 + 10], settings[72 + 10]);
    EXPECT_EQ(s[133 + 20], settings[133 + 20]);
    EXPECT_EQ(s[211], settings[211]);
    const uint8_t* v = rig.worker.EditImage.data() + TL::ServiceOffset;
    EXPECT_TRUE(std::all_of(v + 19, v + 41, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::equal(v + 41, v + 63, service.begin() + 41));
}

TEST(Answers, ChangeOnlyInAFlaggedFieldIsNotReported) {
    WorkerRig rig;
    rig.RegisterScreens();
    const Bytes block = Block(142, 30);
    File(rig.worker, Opcode::ReadBlock, WithSelector(1, block));
    ASSERT_EQ(rig.settings.Count(MsgSettingsOldChanged), 1);
    {
        WorkerHold hold(rig.worker);
        // Only the flagged photo sensor bit differs, so the repeated block must not count as a
        // change. A change at byte 0 then must count, and the flagged bit must still be the
        // user's.
        rig.worker.EditImage[TL::SettingsOldOffset + 20] ^= 0x80; // the user's photo sensor
        rig.worker.PendingFlags[0] = 0x20;
    }
    File(rig.worker, Opcode::ReadBlock, WithSelector(1, block));
    EXPECT_EQ(rig.settings.Count(MsgSettingsOldChanged), 1);
    Bytes next = block;
    next[0] ^= 1; // something else moved
    File(rig.worker, Opcode::ReadBlock, WithSelector(1, next));
    EXPECT_EQ(rig.settings.Count(MsgSettingsOldChanged), 2);
    WorkerHold hold(rig.worker);
    EXPECT_EQ(rig.worker.EditImage[TL::SettingsOldOffset + 20] & 0x80, (block[20] ^ 0x80) & 0x80);
}

// A screen raising a flag with its value in one hold, while answers keep arriving on
// another thread, never sees its value overwritten.
TEST(Answers, MergeNeverOverwritesAValueRaisedDuringIt) {
    WorkerRig rig;
    Bytes a = Block(230, 40), b = Block(230, 41);
    // Both blocks carry the same bytes 14 and 15, a value never equal to any wanted value from
    // 1000 to 1199, so any overwrite shows.
    a[14] = b[14] = 0x10;
    a[15] = b[15] = 0x27;
    std::atomic<bool> stop = false;
    std::thread delivery([&] {
        for (int i = 0; !stop; ++i) {
            const Bytes& block = (i % 2) ? a : b;
            Bytes payload = WithSelector(1, block);
            WorkerHold hold(rig.worker);
            rig.worker.RxLength = 0;
            // The hold is released before HandleAnswer, so answers are filed while the main thread
            // raises flags in between.
            hold.unlock();
            rig.worker.LastOpcode = Opcode::ReadBlock;
            rig.worker.HandleAnswer(payload.data(), payload.size());
        }
    });
    for (int round = 0; round < 200; ++round) {
        const uint16_t wanted = static_cast<uint16_t>(1000 + round);
        {
            // Value and flag are set in one hold. The assertion below fails if any answer filed
            // since then replaced bytes 14 and 15 while the flag was up.
            WorkerHold hold(rig.worker);
            rig.worker.EditImage[TL::SettingsNewOffset + 14] = uint8_t(wanted);
            rig.worker.EditImage[TL::SettingsNewOffset + 15] = uint8_t(wanted >> 8);
            rig.worker.PendingFlags[0] |= 0x08;
        }
        std::this_thread::yield();
        WorkerHold hold(rig.worker);
        const uint8_t* s = rig.worker.EditImage.data() + TL::SettingsNewOffset;
        ASSERT_EQ(s[14] | s[15] << 8, wanted) << "round " << round;
        rig.worker.PendingFlags[0] = 0; // the lamp confirmed
    }
    stop = true;
    delivery.join();
}

} // namespace

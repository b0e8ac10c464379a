/*
 * Tests KrxDriver against FakeTransport and a VirtualClock, so every report the driver writes can
 * be compared byte for byte and every wait is measured in simulated time. Each test builds a
 * KrxRig, adjusts the fake, and only then constructs the driver, because the constructor already
 * scans and opens. Tests about writes set `device` false, so the fake answers only kind-3 identity
 * requests. Later tests cover plug events, concurrent device changes, send timing under both
 * pacings, sorting of input reports, and a driver that stays closed until its identity arrives.
 */
#include "core/radio/KrxDriver.h"

#include "FakeTransport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Every report in `got` equals the prefix in `want` followed by zeros.
void ExpectReports(const std::vector<Report>& got, const std::vector<std::vector<uint8_t>>& want) {
    // The size check comes first because ASSERT returns on failure, so the loop never indexes past
    // the end of `got`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Zero-initialised, so each expected prefix is padded with zeros to the full 64 bytes,
        // matching the untouched tail of a written report.
        Report expected{};
        std::copy(want[i].begin(), want[i].end(), expected.begin());
        EXPECT_EQ(got[i], expected) << "report " << i;
    }
}

// The four-report sequence the driver writes to clear transmission. It comes last when opening,
// first in ListenCommon, and last in SelectLamp.
const std::vector<std::vector<uint8_t>> clearTx = {
    {1, 6, 0, 0, 0},
    {1, 1, 0xE1, 1, 0, 0},
    {1, 1, 0x27, 1, 0, 0x10},
    {1, 1, 0x27, 1, 0, 0x20},
};

// `a` is taken by value, so the caller's list is left unchanged and the joined copy is returned.
std::vector<std::vector<uint8_t>> Concat(std::vector<std::vector<uint8_t>> a,
                                         const std::vector<std::vector<uint8_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the clock and the transport live here. Each test constructs its own driver from them once
// the fake is set up.
struct KrxRig {
    VirtualClock clock;
    FakeTransport hid;
};

TEST(Krx, OpeningProgramsTheRadioByteForByte) {
    KrxRig rig;
    // With `device` off, STATUS reads and payloads get no reply, so the written reports are the
    // driver's own sequence and nothing else.
    rig.hid.device = false;
    KrxDriver krx(rig.hid, rig.clock);
    ASSERT_TRUE(krx.IsOpen());
    // Thirteen programming reports, including the kind-3 identity request, then clearTx: 17 in
    // all. The unplug test counts these same 17 for each opening.
    ExpectReports(rig.hid.Written(), Concat(
                                         {
                                             {1, 0, 0, 0, 0},
                                             {1, 1, 0x24, 1, 0, 0x1F},
                                             {1, 1, 0x3C, 1, 0, 0x03},
                                             {1, 1, 0x3D, 1, 0, 0x05},
                                             {1, 1, 0x26, 1, 0, 0x26},
                                             {1, 1, 0x23, 1, 0, 0x03},
                                             {1, 1, 0x25, 1, 0, 0x01},
                                             {1, 1, 0x2B, 5, 0, 0x79, 0x78, 0x91, 0x60, 0x4C},
                                             {1, 1, 0x30, 5, 0, 0x79, 0x78, 0x91, 0x60, 0x4C},
                                             {1, 1, 0x21, 1, 0, 0x01},
                                             {1, 3, 1, 0, 0},
                                             {1, 0, 1, 0, 0},
                                             {1, 8, 1, 0, 0},
                                         },
                                         clearTx));
}

TEST(Krx, ListenCommonAndSelectLampReports) {
    KrxRig rig;
    rig.hid.device = false;
    KrxDriver krx(rig.hid, rig.clock);

    rig.hid.ClearWritten();
    // ListenCommon clears transmission first and then writes its five settings. SelectLamp does
    // the reverse order and writes the given 5-byte address into both address registers.
    krx.ListenCommon();
    ExpectReports(rig.hid.Written(),
                  Concat(clearTx, {
                                      {1, 1, 0x25, 1, 0, 1},
                                      {1, 1, 0x30, 5, 0, 0x79, 0x78, 0x91, 0x60, 0x4C},
                                      {1, 1, 0x2B, 5, 0, 0x79, 0x78, 0x91, 0x60, 0x4C},
                                      {1, 1, 0x21, 1, 0, 1},
                                      {1, 1, 0x22, 1, 0, 3},
                                  }));

    rig.hid.ClearWritten();
    const uint8_t lamp[5] = {0x21, 0x11, 0x09, 0x04, 0x0E};
    krx.SelectLamp(lamp);
    ExpectReports(rig.hid.Written(), Concat(
                                         {
                                             {1, 1, 0x22, 1, 0, 0},
                                             {1, 1, 0x25, 1, 0, 1},
                                             {1, 1, 0x30, 5, 0, 0x21, 0x11, 0x09, 0x04, 0x0E},
                                             {1, 1, 0x2A, 5, 0, 0x21, 0x11, 0x09, 0x04, 0x0E},
                                             {1, 1, 0x21, 1, 0, 1},
                                             {1, 1, 0x22, 1, 0, 3},
                                         },
                                         clearTx));

    rig.hid.ClearWritten();
    // Broadcast writes a single report and returns 0. RequestPayloads writes a kind-5 report,
    // which the fake answers with whatever it has queued (nothing here).
    EXPECT_EQ(krx.Broadcast(), 0);
    krx.RequestPayloads();
    ExpectReports(rig.hid.Written(), {{1, 1, 0xB0, 1, 1, 0}, {1, 5, 0, 0, 0}});
}

// The cases show that a device matches when "USBKRX-3" appears anywhere in its description, that
// non-matching devices before it are skipped, and that a failed Open counts as nothing opened.
TEST(Krx, ScanOpensOnlyATransceiverAndReportsTheOutcome) {
    struct Case {
        const char* name;
        std::vector<DeviceInfo> devices;
        bool openSucceeds;
        const char* openedId; // nullptr: nothing opened
    } cases[] = {
        {"exact text", {{"a", "USBKRX-3"}}, true, "a"},
        {"text around it", {{"a", "Tessaworks USBKRX-3 (hidraw2)"}}, true, "a"},
        {"other devices first", {{"k", "Keyboard"}, {"t", "xUSBKRX-3y"}}, true, "t"},
        {"only other devices", {{"k", "Keyboard"}, {"m", "USB Mouse"}}, true, nullptr},
        {"no devices", {}, true, nullptr},
        {"open fails", {{"a", "USBKRX-3"}}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KrxRig rig;
        rig.hid.devices = c.devices;
        rig.hid.openSucceeds = c.openSucceeds;
        KrxDriver krx(rig.hid, rig.clock);
        int found = 0, lost = 0;
        krx.SetOnFound([&] { ++found; });
        krx.SetOnLost([&] { ++lost; });
        // A second scan after the one in the constructor. When the device is open it does not
        // enumerate again (enumerations stays 1) and raises no event. When nothing is open it
        // raises lost once.
        krx.Scan();
        if (c.openedId) {
            // Opened by the construction scan; this one finds it open and stays quiet.
            EXPECT_TRUE(krx.IsOpen());
            EXPECT_EQ(rig.hid.openedId, c.openedId);
            EXPECT_EQ(found + lost, 0);
            EXPECT_EQ(rig.hid.enumerations, 1);
        } else {
            EXPECT_FALSE(krx.IsOpen());
            EXPECT_EQ(found, 0);
            EXPECT_EQ(lost, 1);
        }
    }
}

TEST(Krx, UnplugAndReplugRaiseLostThenFound) {
    KrxRig rig;
    KrxDriver krx(rig.hid, rig.clock);
    int found = 0, lost = 0;
    krx.SetOnFound([&] { ++found; });
    krx.SetOnLost([&] { ++lost; });
    // Unplug marks the fake closed, hides its devices and fires the plug handler, so the driver
    // sees the device gone and raises lost.
    rig.hid.Unplug();
    EXPECT_FALSE(krx.IsOpen());
    EXPECT_EQ(lost, 1);
    // Replug restores the devices and fires the handler again. The driver reopens and reprograms,
    // so the written count becomes two full openings: 2 × (13 + 4) = 34.
    rig.hid.Replug();
    EXPECT_TRUE(krx.IsOpen());
    EXPECT_EQ(found, 1);
    // The radio is programmed again before the handler hears of it.
    EXPECT_EQ(rig.hid.Written().size(), 2 * (13 + 4u));
}

TEST(Krx, ConcurrentDeviceChangesOpenTheDeviceOnce) {
    KrxRig rig;
    // The device list is empty at construction, so the constructor opens nothing. The device
    // appears only before the two racing DeviceChanged calls.
    rig.hid.devices.clear();
    KrxDriver krx(rig.hid, rig.clock);
    std::atomic<int> found = 0;
    krx.SetOnFound([&] { ++found; });
    rig.hid.devices = {{"a", "USBKRX-3"}};
    std::thread a([&] { krx.DeviceChanged(); });
    std::thread b([&] { krx.DeviceChanged(); });
    a.join();
    b.join();
    // Both threads see the device, yet only one Open may happen and found may fire only once.
    EXPECT_EQ(rig.hid.opens, 1);
    EXPECT_EQ(found, 1);
}

TEST(Krx, SendWithoutDeviceWritesNothing) {
    KrxRig rig;
    rig.hid.devices.clear();
    KrxDriver krx(rig.hid, rig.clock);
    const uint8_t data[3] = {1, 2, 3};
    // With no device open, Send returns 255 for both a payload and a kind-5 request, and nothing
    // reaches the transport.
    EXPECT_EQ(krx.Send(KrxSpiWrite, nrf::W_TX_PAYLOAD, 3, data, 1), 255);
    EXPECT_EQ(krx.Send(KrxDeliver, 0, 0, nullptr, 0), 255);
    EXPECT_TRUE(rig.hid.Written().empty());
}

TEST(Krx, PayloadWaitsForTheAcknowledgementWithinAQuarterSecond) {
    // Classic: 3 ms sleeps, a STATUS read every fifth. Fast: the first read once the piece
    // can be through (1164 us for 10 bytes; this transport's writes take no time), then
    // again 500 us after each answer without TX_DS; MAX_RT ends the wait at once.
    struct Case {
        const char* name;
        // Installed as the fake's statusFor, which overrides the acked/nackStatus replies. `n`
        // counts STATUS reads since the payload.
        std::function<uint8_t(int)> status; // STATUS byte per read
        uint8_t result;
        int64_t classicMinMs, classicMaxMs;
        size_t classicReads;
        int64_t fastMinUs, fastMaxUs;
        size_t fastReads;
    } cases[] = {
        {"acknowledged at once", [](int) { return uint8_t(0x20); }, 0, 6, 6, 1, 1164, 1164, 1},
        {"MAX_RT only", [](int) { return uint8_t(0x10); }, 1, 250, 253, 17, 1164, 1164, 1},
        {"neither bit, ever", [](int) { return uint8_t(0x0E); }, 1, 250, 253, 17, 250'000, 250'500,
         500},
        {"TX_DS on the third read", [](int n) { return n >= 2 ? uint8_t(0x2E) : uint8_t(0x0E); }, 0,
         3 + 3 * 11, 3 + 3 * 11, 3, 2164, 2164, 3},
    };
    for (RadioPacing pacing : {RadioPacing::Classic, RadioPacing::Fast}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + PacingName(pacing));
            KrxRig rig;
            // The statusFor and ClearWritten calls come after construction, so the opening reports
            // are dropped and written[0] is the payload itself.
            KrxDriver krx(rig.hid, rig.clock, pacing);
            rig.hid.statusFor = c.status;
            rig.hid.ClearWritten();
            // Send puts the length (10) in byte 3 and its last argument (1) in byte 4, ahead of
            // the piece. The fake reads byte 4 == 1 as a final piece and byte 5 (here 0) as the
            // piece index.
            const uint8_t piece[10] = {0, 1, 22, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x11, 0x22};
            const int64_t start = rig.clock.NowUs();
            EXPECT_EQ(krx.Send(KrxSpiWrite, nrf::W_TX_PAYLOAD, 10, piece, 1), c.result);
            // Measured on the VirtualClock, so the driver's sleeps add exact amounts and the
            // bounds stay deterministic.
            const int64_t took = rig.clock.NowUs() - start;
            auto written = rig.hid.Written();
            ASSERT_FALSE(written.empty());
            ExpectReports({written[0]}, {{1, 1, 0xA0, 10, 1, 0, 1, 22, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                          0x11, 0x22}});
            // Then only STATUS reads.
            for (size_t i = 1; i < written.size(); ++i)
                ExpectReports({written[i]}, {{1, 2, 0x07, 1, 0}});
            if (pacing == RadioPacing::Classic) {
                EXPECT_GE(took / 1000, c.classicMinMs);
                EXPECT_LE(took / 1000, c.classicMaxMs);
                EXPECT_EQ(written.size() - 1, c.classicReads);
            } else {
                EXPECT_GE(took, c.fastMinUs);
                EXPECT_LE(took, c.fastMaxUs);
                // Fast pacing allows two reads either way, since its exact number of reads near
                // the limit is not pinned.
                EXPECT_NEAR(double(written.size() - 1), double(c.fastReads), 2.0);
            }
        }
    }
}

TEST(Krx, InputReportsAreSortedByKind) {
    struct Case {
        const char* name;
        Report report;
        size_t length;
        bool deviceOpen;
        bool txDoneBefore;
        bool txDoneAfter;
        int radioData;
        bool identity;
        bool block;
    };
    // A received payload (0x61) whose width byte 0x20 sits where a STATUS value would. It must go
    // to radio data, never set TxDone. The handler's r[5] == 1 check matches its first payload
    // byte.
    Report payloadLikeStatus = MakeReport({7, 2, 0x61, 1, 0x20, 1, 2, 3});
    Report identity = MakeReport({7, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    Report block = MakeReport({7, 85});
    // Bytes 2..59 hold their own index, so Block()[0] == 2 and Block()[57] == 59 show that 58
    // bytes were taken starting at offset 2.
    for (int i = 2; i < 60; ++i)
        block[i] = static_cast<uint8_t>(i);
    Case cases[] = {
        {"STATUS with TX_DS", MakeReport({7, 2, 7, 1, 0x2E}), 64, true, false, true, 0, false,
         false},
        {"STATUS with MAX_RT", MakeReport({7, 2, 7, 1, 0x1E}), 64, true, true, false, 0, false,
         false},
        {"STATUS of two bytes", MakeReport({7, 2, 7, 2, 0x20}), 64, true, true, false, 0, false,
         false},
        {"other SPI result", MakeReport({7, 2, 8, 1, 0x20}), 64, true, false, false, 0, false,
         false},
        {"payload never a STATUS", payloadLikeStatus, 64, true, false, false, 1, false, false},
        {"short report", MakeReport({7, 2, 7, 1, 0x20}), 63, true, false, false, 0, false, false},
        {"long report", MakeReport({7, 2, 7, 1, 0x20}), 65, true, false, false, 0, false, false},
        {"not an input mark", MakeReport({6, 2, 7, 1, 0x20}), 64, true, false, false, 0, false,
         false},
        {"unknown kind", MakeReport({7, 9, 7, 1, 0x20}), 64, true, false, false, 0, false, false},
        {"identity", identity, 64, true, false, false, 0, true, false},
        {"status block", block, 64, true, false, false, 0, false, true},
        {"device closed", MakeReport({7, 2, 7, 1, 0x20}), 64, false, false, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KrxRig rig;
        rig.hid.device = false;
        KrxDriver krx(rig.hid, rig.clock);
        int radioData = 0, blocks = 0;
        krx.SetOnRadioData([&](const uint8_t* r, size_t n) {
            EXPECT_EQ(n, 64u);
            EXPECT_EQ(r[5], 1);
            ++radioData;
        });
        krx.SetOnBlock([&] { ++blocks; });
        // Cases that expect TxDone to be cleared first set it with a one-byte STATUS carrying
        // 0x20. A MAX_RT STATUS or a two-byte STATUS then turns it back off.
        if (c.txDoneBefore) rig.hid.Inject(MakeReport({7, 2, 7, 1, 0x20}));
        ASSERT_EQ(krx.TxDone(), c.txDoneBefore);
        if (!c.deviceOpen) krx.Close();
        // A copy of exactly `length` bytes, so a sanitizer sees any read past it.
        std::vector<uint8_t> bytes(c.report.begin(), c.report.end());
        bytes.resize(c.length);
        rig.hid.Inject(bytes.data(), bytes.size());
        EXPECT_EQ(krx.TxDone(), c.txDoneAfter);
        EXPECT_EQ(radioData, c.radioData);
        auto id = krx.Identity();
        // Identity holds 12 bytes copied from offset 2, so its first and last bytes are 1 and 12
        // only when the identity report was taken.
        EXPECT_EQ(id[0] == 1 && id[11] == 12, c.identity);
        auto b = krx.Block();
        EXPECT_EQ(b[0] == 2 && b[57] == 59, c.block);
        EXPECT_EQ(blocks, c.block ? 1 : 0);
    }
}

// With no block handler set, a kind-85 report still updates Block(). Only bytes 2..59 are copied,
// so byte 60 (0x77) is left out.
TEST(Krx, StatusBlockWithoutHandlerIsOnlyStored) {
    KrxRig rig;
    rig.hid.device = false;
    KrxDriver krx(rig.hid, rig.clock);
    Report block = MakeReport({7, 85, 0x55});
    block[59] = 0x66;
    block[60] = 0x77; // past the block: not taken
    rig.hid.Inject(block);
    EXPECT_EQ(krx.Block()[0], 0x55);
    EXPECT_EQ(krx.Block()[57], 0x66);
}

} // namespace

namespace {

// A transceiver that reports its identity only after a few reads, and notes what the
// driver said about itself meanwhile.
class SlowIdentityTransport : public Transport {
  public:
    std::vector<DeviceInfo> Enumerate() override { return {{"1", "USBKRX-3"}}; }
    bool Open(const std::string&) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    // Each kind-2 write notes whether the driver reports itself open at that moment. The third
    // such write delivers an identity report synchronously through the stored handler.
    bool Write(const uint8_t* r) override {
        if (r[1] == 2 && driver) {
            seenOpen.push_back(driver->IsOpen());
            if (++reads == 3) {
                Report id = MakeReport({7, 3, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5});
                handler(id.data(), id.size());
            }
        }
        return open;
    }
    void SetReportHandler(ReportHandler h) override { handler = std::move(h); }
    void SetPlugHandler(PlugHandler) override {}

    bool open = false;
    int reads = 0;
    KrxDriver* driver = nullptr;
    std::vector<bool> seenOpen;
    ReportHandler handler;
};

TEST(Krx, NotOpenUntilItsIdentityCame) {
    VirtualClock clock;
    SlowIdentityTransport hid;
    // The driver is reachable from the transport before its own scan ends, as it is for a
    // plug event on another thread.
    alignas(KrxDriver) unsigned char place[sizeof(KrxDriver)];
    // The pointer is aimed at raw storage before the constructor runs, so Write can reach the
    // driver while it is still being constructed.
    hid.driver = reinterpret_cast<KrxDriver*>(place);
    auto* krx = new (place) KrxDriver(hid, clock);
    // All three reads happen inside the constructor and all see it closed: the driver does not
    // count as open until the identity arrives.
    EXPECT_EQ(hid.seenOpen, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(krx->IsOpen());
    EXPECT_EQ(krx->Identity()[0], 0xB1);
    // Placement new needs an explicit destructor call. The storage is a stack array, so there is
    // no delete.
    krx->~KrxDriver();
}

} // namespace

// A link that drops and comes back while the worker and its driver are being torn down:
// the plug event arrives as the driver clears its handlers.

#include "WorkerRig.h"

#include <gtest/gtest.h>

namespace {

// The transport's supervisor reports a reconnect at the moment its plug handler is taken
// away: the handler still runs once, with the device closed and openable again.
class FlappingTransport : public FakeTransport {
  public:
    void SetPlugHandler(PlugHandler h) override {
        if (!h && flapOnClear) {
            flapOnClear = false;
            Close();
            if (plug) plug();
        }
        plug = h;
        FakeTransport::SetPlugHandler(std::move(h));
    }
    PlugHandler plug;
    bool flapOnClear = false;
};

TEST(Teardown, APlugEventDuringTheDriversEndTouchesNothingGone) {
    VirtualClock clock;
    FlappingTransport hid;
    Recorder main;
    {
        LampWorker worker(TestConstants(), clock);
        worker.Attach(hid, &main);
        ASSERT_EQ(main.Count(MsgTransceiverFound), 1);
        hid.flapOnClear = true;
    }
    // The worker is gone: nobody may have been told anything after it began to go.
    EXPECT_EQ(main.Count(MsgTransceiverFound), 1);
    EXPECT_FALSE(hid.plug); // nothing is left hooked to the transport
}

} // namespace

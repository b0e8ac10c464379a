#pragma once
// A window as the worker sees it. The worker and the delivery thread call HandleMessage
// synchronously; a Qt screen forwards the call to its own thread with a blocking queued
// connection, so pointers passed in wParam stay valid while the handler runs. A handler
// returns 1 when it handled the message and never waits for the worker.

#include <cstdint>

class MessageTarget {
  public:
    virtual ~MessageTarget() = default;
    virtual intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// Message numbers between the worker and the screens.
enum WorkerMessage : uint32_t {
    MsgTransceiverLost = 2124,
    MsgTransceiverFound = 2125,
    MsgSearchReply = 2225,
    MsgSearchCycle = 2226,
    MsgLeaveDone = 2227,
    MsgLampLeft = 2228,
    MsgOpenDone = 2324,
    MsgInfoChanged = 2325,
    MsgJournalRecords = 2326,
    MsgJournalRestart = 2327,
    MsgLampLost = 2328,
    MsgRadioTestDone = 2329,
    MsgSettingsOpenDone = 2424,
    MsgSettingsOldChanged = 2426,
    MsgSaveRestoreDone = 2427,
    MsgSettingsNewChanged = 2428,
    MsgTextsReceived = 2429,
    // A change the lamp keeps refusing (or never reports back) was given up: wParam = the
    // flag byte of PendingFlags (0..7), lParam = the flag bit. The worker put the lamp's
    // value back into EditImage. Sent to the window of the change's group: the lamp
    // information (F0 0x01, journal), settings or service settings window.
    MsgChangeRefused = 2430,
    MsgServiceOpenDone = 2524,
    MsgServiceChanged = 2525,
    MsgDegradationCurve = 2526,
    MsgLuxTempCurve = 2527,
    MsgFirmwareFailed = 2624,
    MsgFirmwareProgress = 2625,
};

// wParam of the result of a state request (2227, 2324, 2424, 2524).
enum RequestResult : uintptr_t {
    ResultDone = 0,
    ResultFailed = 1,      // the lamp did not answer or confirm
    ResultNoReceiver = 2,  // no transceiver, or the screen is not registered
    ResultCodeRefused = 6, // opening: the lamp refused the access code
};

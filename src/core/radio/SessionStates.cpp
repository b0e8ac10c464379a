// The states that leave a lamp (1), open and poll its information (3, 4), its settings
// (5, 6) and its service settings (7, 8). States 1, 3, 5 and 7 turn into 101, 103, 105
// and 107 on their first cycle, so that the loop keeps them until they set an outcome.

#include "core/radio/LampWorker.h"

#include <algorithm>

// Closes the link to the selected lamp and returns the radio to the common channel, ending in
// Search with ResultDone. A failed Close returns with State unchanged, so the next cycle retries.
// After three failures counted in SearchErrors it ends with ResultFailed. A missing transceiver or
// list window ends at once with ResultNoReceiver.
void LampWorker::StateLeave() {
    if (State == WorkerState::Leave) State = WorkerState::Leaving;
    MessageTarget* list = LampListWindow;
    if (!TransceiverOpen() || !list) {
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgLeaveDone, ResultNoReceiver);
        return;
    }
    if (SearchErrors >= 3) {
        SearchErrors = 0;
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgLeaveDone, ResultFailed);
        return;
    }
    std::array<uint8_t, 5> address;
    {
        // LampAddress is copied under WorkerHold and only the copy is used afterwards, so the
        // radio calls below run without the hold.
        WorkerHold hold(*this);
        address = LampAddress;
    }
    Radio->SelectLamp(address.data());
    if (SendCommand(Opcode::Close, nullptr, 0) != 0) {
        CountFailure(SearchErrors, 3);
        return;
    }
    // The list hears of the departure only after Close succeeded, and the radio switches to
    // listening on the common channel only after that, because Close must still reach the selected
    // lamp.
    Notify(list, MsgLampLeft);
    Radio->ListenCommon();
    Radio->Broadcast();
    AskPayloads();
    SearchErrors = 0;
    State = WorkerState::Search;
    NextState = WorkerState::Search;
    Answer(MsgLeaveDone, ResultDone);
}

// Opens a lamp for the info window. After the first cycle's clearing it selects the lamp, runs the
// handshake when needed and reads block 0, ending in InfoPoll. Any failed command returns with
// State still Opening, so the next cycle restarts from SelectLamp; InfoErrors ends the attempts
// after nine failures.
void LampWorker::StateOpen() {
    if (State == WorkerState::Open) {
        WorkerHold hold(*this);
        std::fill_n(EditImage.begin() + InfoOffset, InfoSize, 0);
        State = WorkerState::Opening;
    }
    MessageTarget* info = LampInfoWindow;
    if (!TransceiverOpen() || !info) {
        InfoErrors = 0;
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        CodeRefused = 0;
        Answer(MsgOpenDone, ResultNoReceiver);
        return;
    }
    // CodeRefused was set on an earlier cycle by a refused AccessCode. Close is tried up to three
    // times, with 50 ms pauses between tries but none after the last. The outcome is
    // ResultCodeRefused whether or not Close succeeded.
    if (CodeRefused) {
        // The refused connection is closed before the screen hears of it.
        InfoErrors = 0;
        for (int i = 0; i < 3; ++i) {
            if (SendCommand(Opcode::Close, nullptr, 0) == 0) break;
            if (i < 2) clock_.SleepMs(50);
        }
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        CodeRefused = 0;
        Answer(MsgOpenDone, ResultCodeRefused);
        return;
    }
    if (InfoErrors >= 9) {
        InfoErrors = 0;
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgOpenDone, ResultFailed);
        return;
    }
    std::array<uint8_t, 5> address;
    // Byte 0 stays 0 and bytes 1 to 16 take the first sixteen access-code bytes; StateOpenService
    // instead sends byte 0 as 1 with the second sixteen.
    std::array<uint8_t, 17> code{0};
    {
        WorkerHold hold(*this);
        address = LampAddress;
        std::copy_n(AccessCodes.begin(), 16, code.begin() + 1);
    }
    Radio->SelectLamp(address.data());
    const MessageTarget* requester = Requester;
    // Only a request from the list window runs the handshake and the journal read; any other
    // requester, or none, goes straight to reading block 0.
    if (requester && requester == LampListWindow.load()) {
        // A new connection: hello, access code, and the first journal page.
        if (SendCommand(Opcode::Open, nullptr, 0) != 0) {
            CountFailure(InfoErrors);
            return;
        }
        const uint16_t r = SendCommand(Opcode::AccessCode, code.data(), code.size());
        if (r != 0) {
            // The refusal is remembered, so the next cycle takes the CodeRefused branch above
            // instead of sending the code again.
            if (r == status::CodeRefused) CodeRefused = 1;
            CountFailure(InfoErrors);
            return;
        }
        if (SendCommand(Opcode::Hello, nullptr, 0) != 0) {
            CountFailure(InfoErrors);
            return;
        }
        Notify(info, MsgJournalRestart);
        {
            // journalPageAsked_ holds 35, the count passed to ReadJournal, only while that request
            // runs, and goes back to 0 whether or not the read succeeded.
            WorkerHold hold(*this);
            JournalStart = 0;
            JournalCount = 0;
            JournalEnd = 0;
            JournalKind = 0;
            RxLength = 0;
            journalPageAsked_ = 35;
        }
        const uint16_t page = SendCommand(Opcode::ReadJournal, {0, 0, 35, 0});
        {
            WorkerHold hold(*this);
            journalPageAsked_ = 0;
        }
        if (page != 0) {
            CountFailure(InfoErrors);
            return;
        }
    }
    {
        WorkerHold hold(*this);
        RxLength = 0;
    }
    if (SendCommand(Opcode::ReadBlock, {0}) != 0) {
        CountFailure(InfoErrors);
        return;
    }
    InfoErrors = 0;
    State = WorkerState::InfoPoll;
    NextState = WorkerState::InfoPoll;
    Answer(MsgOpenDone, ResultDone);
}

// Shared by the info, settings and service polls: each passes its own error counter and window by
// reference, and the block selector for ReadBlock. SendPendingChanges and ClearRequesterIfStaying
// run on every cycle before the stop check. A closed transceiver or missing window just returns
// and keeps the poll state.
void LampWorker::StatePoll(WorkerState state, std::atomic<uint8_t>& errors,
                           std::atomic<MessageTarget*>& window, uint8_t selector) {
    SendPendingChanges();
    ClearRequesterIfStaying(state);
    if (state == WorkerState::ServicePoll && StopRequested) {
        Requester = nullptr;
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        return;
    }
    MessageTarget* w = window;
    if (!TransceiverOpen() || !w) return;
    if (errors >= 9) {
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        errors = 0;
        // A request taken while the lamp went silent would otherwise stay pending in
        // state 0 and refuse every later request, the way back to the search included.
        Requester = nullptr;
        if (TransceiverOpen()) Notify(w, MsgLampLost);
        return;
    }
    {
        WorkerHold hold(*this);
        RxLength = 0;
    }
    // A successful read clears the counter, so only consecutive failures reach nine.
    if (SendCommand(Opcode::ReadBlock, &selector, 1) == 0)
        errors = 0;
    else
        CountFailure(errors);
}

// Zeroes the old and new settings regions on the first cycle. It then sends Locate 0, ReadBlock 1
// and, only when LayoutNew is 1, ReadTexts 0. The || short-circuit stops at the first failure;
// State stays OpeningSettings, so the next cycle restarts with Locate.
void LampWorker::StateOpenSettings() {
    if (State == WorkerState::OpenSettings) {
        WorkerHold hold(*this);
        std::fill_n(EditImage.begin() + SettingsOldOffset, SettingsOldSize + SettingsNewSize, 0);
        State = WorkerState::OpeningSettings;
    }
    if (!TransceiverOpen() || !SettingsWindow.load()) {
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgSettingsOpenDone, ResultNoReceiver);
        return;
    }
    if (SettingsErrors >= 9) {
        SettingsErrors = 0;
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgSettingsOpenDone, ResultFailed);
        return;
    }
    // Each step zeroes RxLength under the hold before sending its one-byte argument, and counts a
    // failure in SettingsErrors before returning false.
    auto send = [this](Opcode opcode, uint8_t arg) {
        {
            WorkerHold hold(*this);
            RxLength = 0;
        }
        if (SendCommand(opcode, &arg, 1) == 0) return true;
        CountFailure(SettingsErrors);
        return false;
    };
    if (!send(Opcode::Locate, 0) || !send(Opcode::ReadBlock, 1)) return;
    if (LayoutNew == 1 && !send(Opcode::ReadTexts, 0)) return;
    SettingsErrors = 0;
    State = WorkerState::SettingsPoll;
    NextState = WorkerState::SettingsPoll;
    Answer(MsgSettingsOpenDone, ResultDone);
}

// Sends the service access code and reads block 2. A failure of either returns with State still
// OpeningService, so both are sent again next cycle, until ServiceErrors reaches nine.
void LampWorker::StateOpenService() {
    if (State == WorkerState::OpenService) {
        WorkerHold hold(*this);
        std::fill_n(EditImage.begin() + ServiceOffset, ServiceSize, 0);
        State = WorkerState::OpeningService;
    }
    if (!TransceiverOpen() || !ServiceWindow.load()) {
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgServiceOpenDone, ResultNoReceiver);
        return;
    }
    if (ServiceErrors >= 9) {
        ServiceErrors = 0;
        State = WorkerState::Idle;
        NextState = WorkerState::Idle;
        Answer(MsgServiceOpenDone, ResultFailed);
        return;
    }
    std::array<uint8_t, 17> code{1};
    {
        WorkerHold hold(*this);
        std::copy_n(AccessCodes.begin() + 16, 16, code.begin() + 1);
    }
    if (SendCommand(Opcode::AccessCode, code.data(), code.size()) != 0) {
        CountFailure(ServiceErrors);
        return;
    }
    {
        WorkerHold hold(*this);
        RxLength = 0;
    }
    if (SendCommand(Opcode::ReadBlock, {2}) != 0) {
        CountFailure(ServiceErrors);
        return;
    }
    ServiceErrors = 0;
    State = WorkerState::ServicePoll;
    NextState = WorkerState::ServicePoll;
    SetFlag(2, 0x08 | 0x10); // read both curves
    Answer(MsgServiceOpenDone, ResultDone);
}

// The states that leave a lamp (1), open and poll its information (3, 4), its settings
// (5, 6) and its service settings (7, 8). States 1, 3, 5 and 7 turn into 101, 103, 105
// and 107 on their first cycle, so that the loop keeps them until they set an outcome.

#include "core/radio/LampWorker.h"

#include <algorithm>

void LampWorker::StateLeave() {
    if (State == 1) State = 101;
    MessageTarget* list = LampListWindow;
    if (!TransceiverOpen() || !list) {
        State = 0;
        NextState = 0;
        Answer(MsgLeaveDone, 2);
        return;
    }
    if (SearchErrors >= 3) {
        SearchErrors = 0;
        State = 0;
        NextState = 0;
        Answer(MsgLeaveDone, 1);
        return;
    }
    std::array<uint8_t, 5> address;
    {
        auto hold = Hold();
        address = LampAddress;
    }
    Radio->SelectLamp(address.data());
    if (SendCommand(OpClose, nullptr, 0) != 0) {
        CountFailure(SearchErrors, 3);
        return;
    }
    Notify(list, MsgLampLeft);
    Radio->ListenCommon();
    Radio->Broadcast();
    AskPayloads();
    SearchErrors = 0;
    State = 2;
    NextState = 2;
    Answer(MsgLeaveDone, 0);
}

void LampWorker::StateOpen() {
    if (State == 3) {
        auto hold = Hold();
        std::fill_n(EditImage.begin() + InfoOffset, InfoSize, 0);
        State = 103;
    }
    MessageTarget* info = LampInfoWindow;
    if (!TransceiverOpen() || !info) {
        InfoErrors = 0;
        State = 0;
        NextState = 0;
        CodeRefused = 0;
        Answer(MsgOpenDone, 2);
        return;
    }
    if (CodeRefused) {
        // The refused connection is closed before the screen hears of it.
        InfoErrors = 0;
        for (int i = 0; i < 3; ++i) {
            if (SendCommand(OpClose, nullptr, 0) == 0) break;
            if (i < 2) clock_.SleepMs(50);
        }
        State = 0;
        NextState = 0;
        CodeRefused = 0;
        Answer(MsgOpenDone, 6);
        return;
    }
    if (InfoErrors >= 9) {
        InfoErrors = 0;
        State = 0;
        NextState = 0;
        Answer(MsgOpenDone, 1);
        return;
    }
    std::array<uint8_t, 5> address;
    std::array<uint8_t, 17> code{0};
    {
        auto hold = Hold();
        address = LampAddress;
        std::copy_n(AccessCodes.begin(), 16, code.begin() + 1);
    }
    Radio->SelectLamp(address.data());
    const MessageTarget* requester = Requester;
    if (requester && requester == LampListWindow.load()) {
        // A new connection: hello, access code, and the first journal page.
        if (SendCommand(OpOpen, nullptr, 0) != 0) {
            CountFailure(InfoErrors);
            return;
        }
        const uint16_t r = SendCommand(OpAccessCode, code.data(), code.size());
        if (r != 0) {
            if (r == StatusCodeRefused) CodeRefused = 1;
            CountFailure(InfoErrors);
            return;
        }
        if (SendCommand(OpHello, nullptr, 0) != 0) {
            CountFailure(InfoErrors);
            return;
        }
        Notify(info, MsgJournalRestart);
        {
            auto hold = Hold();
            JournalStart = 0;
            JournalCount = 0;
            JournalEnd = 0;
            JournalKind = 0;
            RxLength = 0;
            journalPageAsked_ = 35;
        }
        const uint16_t page = SendCommand(OpJournal, {0, 0, 35, 0});
        {
            auto hold = Hold();
            journalPageAsked_ = 0;
        }
        if (page != 0) {
            CountFailure(InfoErrors);
            return;
        }
    }
    {
        auto hold = Hold();
        RxLength = 0;
    }
    if (SendCommand(OpReadBlock, {0}) != 0) {
        CountFailure(InfoErrors);
        return;
    }
    InfoErrors = 0;
    State = 4;
    NextState = 4;
    Answer(MsgOpenDone, 0);
}

void LampWorker::StatePoll(int32_t state, std::atomic<uint8_t>& errors,
                             std::atomic<MessageTarget*>& window, uint8_t selector) {
    SendPendingChanges();
    ClearRequesterIfStaying(state);
    if (state == 8 && StopRequested) {
        Requester = nullptr;
        State = 0;
        NextState = 0;
        return;
    }
    MessageTarget* w = window;
    if (!TransceiverOpen() || !w) return;
    if (errors >= 9) {
        State = 0;
        NextState = 0;
        errors = 0;
        // A request taken while the lamp went silent would otherwise stay pending in
        // state 0 and refuse every later request, the way back to the search included.
        Requester = nullptr;
        if (TransceiverOpen()) Notify(w, MsgLampLost);
        return;
    }
    {
        auto hold = Hold();
        RxLength = 0;
    }
    if (SendCommand(OpReadBlock, &selector, 1) == 0)
        errors = 0;
    else
        CountFailure(errors);
}

void LampWorker::StateOpenSettings() {
    if (State == 5) {
        auto hold = Hold();
        std::fill_n(EditImage.begin() + SettingsOldOffset, SettingsOldSize + SettingsNewSize, 0);
        State = 105;
    }
    if (!TransceiverOpen() || !SettingsWindow.load()) {
        State = 0;
        NextState = 0;
        Answer(MsgSettingsOpenDone, 2);
        return;
    }
    if (SettingsErrors >= 9) {
        SettingsErrors = 0;
        State = 0;
        NextState = 0;
        Answer(MsgSettingsOpenDone, 1);
        return;
    }
    auto send = [this](uint8_t opcode, uint8_t arg) {
        {
            auto hold = Hold();
            RxLength = 0;
        }
        if (SendCommand(opcode, &arg, 1) == 0) return true;
        CountFailure(SettingsErrors);
        return false;
    };
    if (!send(OpLocate, 0) || !send(OpReadBlock, 1)) return;
    if (LayoutNew == 1 && !send(OpReadTexts, 0)) return;
    SettingsErrors = 0;
    State = 6;
    NextState = 6;
    Answer(MsgSettingsOpenDone, 0);
}

void LampWorker::StateOpenService() {
    if (State == 7) {
        auto hold = Hold();
        std::fill_n(EditImage.begin() + ServiceOffset, ServiceSize, 0);
        State = 107;
    }
    if (!TransceiverOpen() || !ServiceWindow.load()) {
        State = 0;
        NextState = 0;
        Answer(MsgServiceOpenDone, 2);
        return;
    }
    if (ServiceErrors >= 9) {
        ServiceErrors = 0;
        State = 0;
        NextState = 0;
        Answer(MsgServiceOpenDone, 1);
        return;
    }
    std::array<uint8_t, 17> code{1};
    {
        auto hold = Hold();
        std::copy_n(AccessCodes.begin() + 16, 16, code.begin() + 1);
    }
    if (SendCommand(OpAccessCode, code.data(), code.size()) != 0) {
        CountFailure(ServiceErrors);
        return;
    }
    {
        auto hold = Hold();
        RxLength = 0;
    }
    if (SendCommand(OpReadBlock, {2}) != 0) {
        CountFailure(ServiceErrors);
        return;
    }
    ServiceErrors = 0;
    State = 8;
    NextState = 8;
    SetFlag(2, 0x08 | 0x10); // read both curves
    Answer(MsgServiceOpenDone, 0);
}

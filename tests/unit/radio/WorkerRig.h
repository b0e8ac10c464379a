#pragma once
// A worker on a fake transceiver, with recording windows, for driving the worker's
// cycles from the test thread (the worker thread is not started unless a test does).

#include "FakeTransport.h"
#include "Recorder.h"
#include "TestConstants.h"

#include "core/config/Constants.h"
#include "core/radio/LampWorker.h"

#include <gtest/gtest.h>

using testrig::Msg;
using testrig::Recorder;
using testrig::TestConstants;

struct WorkerRig {
    VirtualClock clock;
    FakeTransport hid;
    Recorder main, list, info, settings, service;
    LampWorker worker{TestConstants(), clock};

    explicit WorkerRig(bool attach = true) {
        if (attach) worker.Attach(hid, &main);
    }
    void RegisterScreens() {
        worker.LampListWindow = &list;
        worker.LampInfoWindow = &info;
        worker.SettingsWindow = &settings;
        worker.ServiceWindow = &service;
    }
    // The data a command message carried: bytes 7 .. size - 3.
    static Bytes CommandData(const Bytes& message) {
        return message.size() >= 9 ? Bytes(message.begin() + 7, message.end() - 2) : Bytes{};
    }
    static Opcode CommandOpcode(const Bytes& message) {
        return static_cast<Opcode>(message.size() > 1 ? message[1] : 0);
    }
};

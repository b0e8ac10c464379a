// The simulator's side of the stream. Byte 0 bit 0 picks the layer:
// 0 - raw bytes over a socket into the simulator's server (report framing and the
//     virtual transceiver's report handling); everything that comes back must be whole
//     64-byte input reports.
// 1 - well-framed lamp commands (right piece count, sender and CRC) with arbitrary
//     opcodes and data, sent by the program's own link layer to a scenario's lamps, so
//     that the lamps' command handling sees every opcode with any data.

#include "core/radio/LampWorker.h"
#include "sim/Scenario.h"
#include "sim/SimTransport.h"
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const ProtocolConstants& Constants() {
    static const ProtocolConstants c = [] {
        ProtocolConstants k;
        std::string error;
        if (!LoadConstants(DOROZ_TEST_CONFIG, k, error)) std::abort();
        return k;
    }();
    return c;
}

class Quiet : public MessageTarget {
  public:
    intptr_t HandleMessage(uint32_t, uintptr_t, intptr_t) override { return 1; }
};

// --- layer 0: the server ---

struct Server {
    VirtualClock clock;
    sim::Simulator simulator{sim::DefaultScenario(), Constants(), clock};
    sim::TcpServer server{simulator};
    Server() {
        std::string error;
        server.SetIdleTimeout(0);
        if (!server.Start(0, error)) std::abort();
    }
};

void Raw(const uint8_t* data, size_t size) {
    static Server s;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(s.server.Port());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) __builtin_trap();
    // Bit 1: byte 0 of every report forced to 1 (an output report), so that most of
    // them reach the transceiver rather than being refused at the door.
    std::vector<uint8_t> stream(data + 1, data + size);
    if (data[0] & 2)
        for (size_t i = 0; i < stream.size(); i += Transport::ReportSize)
            stream[i] = 1;
    if (!stream.empty() && ::send(fd, stream.data(), stream.size(), MSG_NOSIGNAL) < 0)
        __builtin_trap();
    ::shutdown(fd, SHUT_WR);
    std::vector<uint8_t> back;
    uint8_t buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) != 0;) {
        if (n < 0) __builtin_trap();
        back.insert(back.end(), buf, buf + n);
    }
    ::close(fd);
    if (back.size() % Transport::ReportSize != 0) __builtin_trap();
    for (size_t i = 0; i < back.size(); i += Transport::ReportSize)
        if (back[i] != KrxInputMark) __builtin_trap();
    // The slot is free again before the next input connects.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.server.ClientConnected())
        if (std::chrono::steady_clock::now() > end)
            __builtin_trap();
        else
            std::this_thread::yield();
}

// --- layer 1: lamp commands ---

// Input after byte 0: 1 = session (bit 0: open with the user code, bit 1: with the
// service code), 2 = lamp index, 3 = piece loss in 1/256, then commands:
// [opcode, length low, length high, data...]; opcode 0 = the search broadcast.
void Commands(const uint8_t* data, size_t size) {
    if (size < 4) return;
    VirtualClock clock;
    ProtocolConstants constants = Constants();
    sim::SimTransport hid(sim::DefaultScenario(), constants, clock, sim::DeliveryMode::Instant);
    Quiet window;
    LampWorker worker(constants, clock);
    worker.Attach(hid, &window);
    worker.LampListWindow = &window;
    worker.LampInfoWindow = &window;
    worker.SettingsWindow = &window;
    worker.ServiceWindow = &window;
    if (!worker.Radio->IsOpen()) __builtin_trap();

    sim::Simulator& simulator = hid.Sim();
    sim::FaultKnobs faults;
    faults.PieceLoss = data[3] / 256.0;
    simulator.SetFaults(faults);
    const auto address = simulator.Lamp(data[2] % simulator.LampCount()).Address();
    {
        WorkerHold hold(worker);
        worker.LampAddress = address;
    }
    worker.Radio->SelectLamp(address.data());
    const auto open = [&](uint8_t which, const std::array<uint8_t, 16>& code) {
        std::array<uint8_t, 17> c{which};
        std::copy(code.begin(), code.end(), c.begin() + 1);
        worker.SendCommand(Opcode::Open, nullptr, 0);
        worker.SendCommand(Opcode::AccessCode, c.data(), c.size());
    };
    if (data[1] & 1) open(0, constants.UserCode);
    if (data[1] & 2) open(1, constants.ServiceCode);
    for (size_t pos = 4; pos + 3 <= size;) {
        const uint8_t op = data[pos];
        size_t n = size_t(data[pos + 1] | data[pos + 2] << 8) % (LampWorker::MaxCommandData + 1);
        pos += 3;
        n = std::min(n, size - pos);
        if (op == 0) {
            worker.Radio->ListenCommon();
            worker.Radio->Broadcast();
            worker.Radio->RequestPayloads();
            worker.Radio->SelectLamp(address.data());
        } else {
            worker.SendCommand(static_cast<Opcode>(op), n ? data + pos : nullptr, n);
        }
        pos += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1)
        Commands(data, size);
    else
        Raw(data, size);
    return 0;
}

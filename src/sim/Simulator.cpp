#include "sim/Simulator.h"

#include "core/log/Log.h"

#include "core/radio/Records.h"

#include <algorithm>

namespace sim {

namespace {

uint64_t Mix(uint64_t seed, const Address5& a) {
    uint64_t x = seed;
    for (uint8_t b : a)
        x = (x ^ b) * 0x100000001B3ull;
    return Prng(x).Next();
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    return out;
}

} // namespace

Simulator::Simulator(const Scenario& scenario, const ProtocolConstants& constants, Clock& clock,
                     SimulatorOptions options)
    : clock_(clock), constants_(constants), options_(std::move(options)),
      identity_(scenario.Identity), faults_(scenario.Faults), prng_(options_.Seed),
      lampSeed_(options_.Seed), transceiver_(*this, identity_) {
    for (const LampSpec& spec : scenario.Lamps)
        AddLamp(spec);
}

Simulator::~Simulator() = default;

std::vector<InputReport> Simulator::HandleOutputReport(const uint8_t* report, size_t length) {
    auto lock = Lock();
    std::vector<InputReport> out;
    if (!plugged_ || !report || length != InputReport().size() || report[0] != 1) return out;
    ++stats_.Reports;
    const int64_t now = clock_.NowMs();
    DeliverDue(now);
    // Reports the transceiver sent later come before what this report causes.
    for (auto it = delayedInputs_.begin(); it != delayedInputs_.end();) {
        if (it->DueMs > now) {
            ++it;
            continue;
        }
        out.push_back(it->Report);
        it = delayedInputs_.erase(it);
    }
    const size_t earlier = out.size();
    transceiver_.HandleReport(report, out);
    DeliverDue(now); // what travels without delay is there for the next delivery request
    const int delay = std::max(options_.IdentityDelayMs, faults_.IdentityDelayMs);
    if (delay > 0) {
        // Input report 1 = 3: the identity.
        for (auto it = out.begin() + long(earlier); it != out.end();) {
            if ((*it)[1] != 3) {
                ++it;
                continue;
            }
            delayedInputs_.push_back({now + delay, *it});
            it = out.erase(it);
        }
    }
    return out;
}

void Simulator::Plug() {
    auto lock = Lock();
    if (plugged_) return;
    plugged_ = true;
    transceiver_.Reset();
    inFlight_.clear();
    delayedInputs_.clear();
    LogLine("transceiver plugged in");
}

void Simulator::Unplug() {
    auto lock = Lock();
    if (!plugged_) return;
    plugged_ = false;
    transceiver_.Reset();
    inFlight_.clear();
    delayedInputs_.clear();
    LogLine("transceiver unplugged");
}

bool Simulator::Plugged() const {
    auto lock = Lock();
    return plugged_;
}

size_t Simulator::LampCount() const {
    auto lock = Lock();
    return lamps_.size();
}

VirtualLamp& Simulator::Lamp(size_t index) {
    auto lock = Lock();
    return *lamps_.at(index);
}

VirtualLamp* Simulator::FindLamp(std::string_view serial) {
    auto lock = Lock();
    const std::string want = Lower(serial);
    for (auto& l : lamps_)
        if (Lower(l->Serial()) == want) return l.get();
    return nullptr;
}

VirtualLamp& Simulator::AddLamp(const LampSpec& spec) {
    auto lock = Lock();
    lamps_.push_back(
        std::make_unique<VirtualLamp>(spec, constants_, clock_, Mix(lampSeed_, spec.Address)));
    if (firmwareFactory_) lamps_.back()->SetFirmwareHandler(firmwareFactory_(*lamps_.back()));
    return *lamps_.back();
}

bool Simulator::RemoveLamp(std::string_view serial) {
    auto lock = Lock();
    VirtualLamp* l = FindLamp(serial);
    if (!l) return false;
    lamps_.erase(
        std::find_if(lamps_.begin(), lamps_.end(), [&](const auto& p) { return p.get() == l; }));
    return true;
}

void Simulator::SetFaults(const FaultKnobs& knobs) {
    auto lock = Lock();
    faults_ = knobs;
}

FaultKnobs Simulator::Faults() const {
    auto lock = Lock();
    return faults_;
}

void Simulator::Seed(uint64_t seed) {
    auto lock = Lock();
    prng_.Seed(seed);
}

void Simulator::SetFirmwareHandlerFactory(FirmwareHandlerFactory factory) {
    auto lock = Lock();
    firmwareFactory_ = std::move(factory);
    for (auto& l : lamps_)
        l->SetFirmwareHandler(firmwareFactory_ ? firmwareFactory_(*l) : nullptr);
}

SimulatorStats Simulator::Stats() const {
    auto lock = Lock();
    return stats_;
}

bool Simulator::Lost(double global, double lamp) {
    // Both draws always happen, so one knob never shifts the other's sequence.
    const bool byGlobal = prng_.Chance(global);
    const bool byLamp = prng_.Chance(lamp);
    const bool lost = byGlobal || byLamp;
    if (lost) ++stats_.LostToFaults;
    return lost;
}

bool Simulator::Transmit(const AirSettings& air, ByteView payload, bool wantAck) {
    ++stats_.Transmitted;
    const int64_t now = clock_.NowMs();
    auto reachable = [&](const VirtualLamp& l) {
        return !l.Silent() && l.Channel() == air.Channel && air.Rate == nrf::Rate250k;
    };

    if (air.To == CommonAddress) {
        // The search broadcast: one data byte 0. Every lamp in range answers on the common
        // address with its 32-byte reply.
        if (payload.Size() == 1 && payload.U8(0) == 0) {
            for (auto& l : lamps_) {
                if (!reachable(*l) || Lost(faults_.PieceLoss, l->Faults().PieceLoss)) continue;
                auto reply = l->SearchReply();
                if (Lost(faults_.AnswerLoss, l->Faults().AnswerLoss)) continue;
                int64_t at = now + (options_.ReplySpreadMs > 0
                                        ? int64_t(prng_.Below(uint64_t(options_.ReplySpreadMs)))
                                        : 0);
                inFlight_.push_back({at, l->Channel(), nrf::Rate250k, CommonAddress,
                                     std::vector<uint8_t>(reply.begin(), reply.end())});
            }
        }
        if (wantAck) ++stats_.Unacknowledged; // nobody acknowledges the common address
        return false;
    }

    VirtualLamp* lamp = nullptr;
    for (auto& l : lamps_)
        if (l->Address() == air.To && reachable(*l)) lamp = l.get();
    if (!lamp || Lost(faults_.PieceLoss, lamp->Faults().PieceLoss)) {
        if (wantAck) ++stats_.Unacknowledged;
        return false;
    }
    Bytes answer = lamp->ReceivePiece(payload);
    const bool acked = !wantAck || !Lost(faults_.AckLoss, lamp->Faults().AckLoss);
    // The answer goes out on the address the command came to, even when the command moved
    // the lamp (the switch to its update mode).
    if (!answer.empty()) SendAnswer(*lamp, air.To, answer, now + options_.AnswerDelayMs);
    if (wantAck) ++(acked ? stats_.Acknowledged : stats_.Unacknowledged);
    return acked;
}

void Simulator::SendAnswer(VirtualLamp& lamp, const Address5& from, const Bytes& message,
                           int64_t startMs) {
    Bytes m = message;
    if (Lost(faults_.CrcCorruption, lamp.Faults().CrcCorruption)) m.back() ^= 0x5A;
    std::vector<Bytes> pieces = SplitIntoPieces(ByteView(m.data(), m.size()));
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (Lost(faults_.AnswerLoss, lamp.Faults().AnswerLoss)) continue;
        inFlight_.push_back({startMs + int64_t(i) * options_.PieceSpacingMs, lamp.Channel(),
                             nrf::Rate250k, from, std::move(pieces[i])});
    }
}

void Simulator::DeliverDue(int64_t nowMs) {
    if (inFlight_.empty()) return;
    std::stable_sort(inFlight_.begin(), inFlight_.end(), [](const InFlight& a, const InFlight& b) {
        return a.ArrivalMs < b.ArrivalMs;
    });
    size_t n = 0;
    while (n < inFlight_.size() && inFlight_[n].ArrivalMs <= nowMs) {
        const InFlight& p = inFlight_[n];
        if (!transceiver_.Receive(p.Channel, p.Rate, p.To,
                                  ByteView(p.Bytes.data(), p.Bytes.size())))
            ++stats_.NotHeard;
        ++n;
    }
    inFlight_.erase(inFlight_.begin(), inFlight_.begin() + long(n));
}

void Simulator::LogLine(const std::string& line) {
    ::LogLine(LogCategory::Sim, line);
}

} // namespace sim

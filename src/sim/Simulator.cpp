/*
 * Runs one virtual transceiver and the scenario's lamps on a shared simulated air, all under one
 * recursive lock. HandleOutputReport, or HandleWithCosts when the cost model is on, stamps the
 * time, delivers due traffic and hands the report to the transceiver. The transceiver calls back
 * into Transmit, which decides per lamp whether a payload is lost, heard and answered. Answers and
 * search replies are queued in inFlight_ with arrival times, and DeliverDue later passes the due
 * ones to the transceiver's receive pipes. Every loss, reply-slot and reply-spread draw in this
 * file comes from prng_.
 */
#include "sim/Simulator.h"

#include "core/log/Log.h"
#include "core/radio/Records.h"

#include <algorithm>

namespace sim {

namespace {

// Folds each address byte into the seed by xor and multiply, then takes one value from a Prng
// seeded with the result. A lamp's seed therefore depends only on the simulator seed and its
// address, not on the order lamps are added, and two lamps with the same address get the same
// seed.
uint64_t Mix(uint64_t seed, const Address5& a) {
    uint64_t x = seed;
    for (uint8_t b : a)
        x = (x ^ b) * 0x100000001B3ull;
    return Prng(x).Next();
}

// Lowercases only A to F, which is enough for hex serials; other letters keep their case, so G and
// g still differ.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    return out;
}

} // namespace

// transceiver_ is built with this object as its radio medium and with identity_, which is declared
// before it and so is already copied. lampSeed_ keeps the starting seed, so lamps added later get
// the same seeds even after Seed() reseeds prng_.
Simulator::Simulator(const Scenario& scenario, const ProtocolConstants& constants, Clock& clock,
                     SimulatorOptions options)
    : clock_(clock), constants_(constants), options_(std::move(options)),
      identity_(scenario.Identity), faults_(scenario.Faults), prng_(options_.Seed),
      lampSeed_(options_.Seed), transceiver_(*this, identity_), costs_(scenario.Costs) {
    // The transceiver keeps a pointer to the member costs_, so later SetCosts calls reach it
    // without another call here.
    transceiver_.SetCosts(&costs_);
    for (const LampSpec& spec : scenario.Lamps)
        AddLamp(spec);
}

Simulator::~Simulator() = default;

std::vector<InputReport> Simulator::HandleOutputReport(const uint8_t* report, size_t length) {
    // Anything but a full-size report starting with 1 is ignored before the lock is taken, and the
    // answer is an empty vector.
    if (!report || length != InputReport().size() || report[0] != 1) return {};
    {
        auto lock = Lock();
        // With the cost model on, the whole report goes through the timed path, where delayed
        // identity reports are neither released nor created.
        if (costs_.Enabled) return HandleWithCosts(report);
    }
    auto lock = Lock();
    std::vector<InputReport> out;
    if (!plugged_) return out;
    ++stats_.Reports;
    // nowUs_ is the send time Transmit and SendAnswer use for everything this report triggers.
    nowUs_ = clock_.NowUs();
    const int64_t now = nowUs_ / 1000;
    transceiver_.SetTime(nowUs_);
    // Traffic that arrived since the last report goes into the receive pipes first, so a read in
    // this report can see it.
    DeliverDue(nowUs_);
    // Reports the transceiver sent later come before what this report causes.
    for (auto it = delayedInputs_.begin(); it != delayedInputs_.end();) {
        if (it->DueMs > now) {
            ++it;
            continue;
        }
        out.push_back(it->Report);
        it = delayedInputs_.erase(it);
    }
    // Marks where this report's own input reports start, so the identity delay below never
    // re-delays a report that was just released.
    const size_t earlier = out.size();
    transceiver_.HandleReport(report, out);
    DeliverDue(nowUs_); // what travels without delay is there for the next delivery request
    // The larger of the option and the fault knob wins. For example, option 0 and knob 50 at now
    // 1000 ms hold the identity report until the first output report at or after 1050 ms.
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

std::vector<InputReport> Simulator::HandleWithCosts(const uint8_t* report) {
    // One output report a frame: the writer waits for its frame, outside the lock.
    int64_t at;
    {
        auto lock = Lock();
        if (!plugged_) return {};
        // Each output report takes the next free USB frame: two reports arriving at 0 µs with a
        // 1000 µs frame are executed at 1000 and 2000 µs.
        at = std::max(clock_.NowUs(), outFreeUs_) + costs_.UsbFrameUs;
        outFreeUs_ = at;
    }
    SleepUntil(at);
    std::vector<InputReport> out;
    // Without input reports, the caller waits only until the report is executed.
    int64_t lastIn = at;
    {
        auto lock = Lock();
        if (!plugged_) return out;
        ++stats_.Reports;
        nowUs_ = at;
        transceiver_.SetTime(at);
        DeliverDue(at);
        transceiver_.HandleReport(report, out);
        DeliverDue(at);
        // One input report a frame, the first in the frame after the request.
        for (size_t i = 0; i < out.size(); ++i) {
            inFreeUs_ = std::max(at, inFreeUs_) + costs_.UsbFrameUs;
            lastIn = inFreeUs_;
        }
    }
    SleepUntil(lastIn);
    return out;
}

// Sleeps only for a time still ahead; a target already passed returns at once.
void Simulator::SleepUntil(int64_t us) {
    const int64_t wait = us - clock_.NowUs();
    if (wait > 0) clock_.SleepUs(wait);
}

void Simulator::Plug() {
    auto lock = Lock();
    // A second Plug while plugged does nothing, so a running radio is not reset.
    if (plugged_) return;
    plugged_ = true;
    transceiver_.Reset();
    inFlight_.clear();
    delayedInputs_.clear();
    // heard_ is cleared only here, so the first-reply statistics start over with each plug-in.
    heard_.clear();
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
    // at() throws for an index past the end. The lamp lives behind a unique_ptr, so the reference
    // stays valid while other lamps are added, until this lamp is removed.
    return *lamps_.at(index);
}

VirtualLamp* Simulator::FindLamp(std::string_view serial) {
    auto lock = Lock();
    const std::string want = Lower(serial);
    // Linear search; the first lamp with a matching serial wins.
    for (auto& l : lamps_)
        if (Lower(l->Serial()) == want) return l.get();
    return nullptr;
}

VirtualLamp& Simulator::AddLamp(const LampSpec& spec) {
    auto lock = Lock();
    // Each lamp gets its own seed from its address, and a firmware handler if a factory is set.
    lamps_.push_back(
        std::make_unique<VirtualLamp>(spec, constants_, clock_, Mix(lampSeed_, spec.Address)));
    if (firmwareFactory_) lamps_.back()->SetFirmwareHandler(firmwareFactory_(*lamps_.back()));
    return *lamps_.back();
}

bool Simulator::RemoveLamp(std::string_view serial) {
    auto lock = Lock();
    // The lock is recursive, so calling FindLamp under it does not deadlock. Removing the lamp
    // destroys it and invalidates any reference or pointer handed out for it.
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
    // Reseeds only the draws made in this file (losses, reply slots and spread); lamp seeds stay
    // as they were derived in AddLamp.
    prng_.Seed(seed);
}

void Simulator::SetFirmwareHandlerFactory(FirmwareHandlerFactory factory) {
    auto lock = Lock();
    firmwareFactory_ = std::move(factory);
    for (auto& l : lamps_)
        l->SetFirmwareHandler(firmwareFactory_ ? firmwareFactory_(*l) : nullptr);
}

void Simulator::SetPieceObserver(PieceObserver observer) {
    auto lock = Lock();
    pieceObserver_ = std::move(observer);
}

void Simulator::SetCosts(const CostModel& costs) {
    auto lock = Lock();
    costs_ = costs;
}

CostModel Simulator::Costs() const {
    auto lock = Lock();
    return costs_;
}

SimulatorStats Simulator::Stats() const {
    auto lock = Lock();
    return stats_;
}

bool Simulator::Lost(double global, double lamp) {
    // Both draws always happen, so one knob never shifts the other's sequence.
    const bool byGlobal = prng_.Chance(global);
    const bool byLamp = prng_.Chance(lamp);
    // A piece counts once in LostToFaults even when both draws hit.
    const bool lost = byGlobal || byLamp;
    if (lost) ++stats_.LostToFaults;
    return lost;
}

// Called by the transceiver while it handles a report, so it runs under the lock with nowUs_ set.
// The return value tells whether an acknowledgement came back.
bool Simulator::Transmit(const AirSettings& air, ByteView payload, bool wantAck) {
    ++stats_.Transmitted;
    const int64_t now = nowUs_;
    const bool costly = costs_.Enabled;
    const int rate = CostModel::RateKbps(air.Rate);
    // A lamp hears only at 250 kbps, on its own channel, and while not silent.
    auto reachable = [&](const VirtualLamp& l) {
        return !l.Silent() && l.Channel() == air.Channel && air.Rate == nrf::Rate250k;
    };

    // Anything other than the one-byte search sent to the common address reaches no lamp.
    if (air.To == CommonAddress) {
        // The search broadcast: one data byte 0. Every lamp in range answers on the common
        // address with its 32-byte reply.
        if (payload.Size() == 1 && payload.U8(0) == 0) {
            const int64_t heardAt = now + (costly ? costs_.PacketUs(1, rate) : 0);
            for (auto& l : lamps_) {
                // An unreachable lamp takes no draws, because reachability is checked first. Each
                // reachable lamp can lose the broadcast on the way in and its reply on the way
                // out.
                if (!reachable(*l) || Lost(faults_.PieceLoss, l->Faults().PieceLoss)) continue;
                auto reply = l->SearchReply();
                if (Lost(faults_.AnswerLoss, l->Faults().AnswerLoss)) continue;
                int64_t at;
                if (costly) {
                    // A slot of the reply window, the reply's own air time after it.
                    at = heardAt + int64_t(prng_.Below(costs_.ReplySlots())) * costs_.ReplySlotUs +
                         costs_.PacketUs(reply.size(), rate);
                } else {
                    // Without the cost model, the reply lands at a random whole millisecond inside
                    // the spread window, or at once when the window is 0.
                    at = now + (options_.ReplySpreadMs > 0
                                    ? int64_t(prng_.Below(uint64_t(options_.ReplySpreadMs))) * 1000
                                    : 0);
                }
                inFlight_.push_back({at, l->Channel(), nrf::Rate250k, CommonAddress,
                                     std::vector<uint8_t>(reply.begin(), reply.end())});
            }
            // Collisions are marked across every search reply still in flight, including ones
            // queued by an earlier broadcast.
            if (costly) MarkCollisions();
        }
        if (wantAck) ++stats_.Unacknowledged; // nobody acknowledges the common address
        return false;
    }

    VirtualLamp* lamp = nullptr;
    // There is no break: if several reachable lamps share the address, the last in the list takes
    // the piece.
    for (auto& l : lamps_)
        if (l->Address() == air.To && reachable(*l)) lamp = l.get();
    if (!lamp || Lost(faults_.PieceLoss, lamp->Faults().PieceLoss)) {
        if (wantAck) ++stats_.Unacknowledged;
        return false;
    }
    // The observer sees only pieces that got through, before the lamp acts on them.
    if (pieceObserver_) pieceObserver_(air.To, payload);
    Bytes answer = lamp->ReceivePiece(payload);
    // The lamp has already taken the piece when the acknowledgement is lost, so a retransmission
    // brings it the same piece again.
    const bool acked = !wantAck || !Lost(faults_.AckLoss, lamp->Faults().AckLoss);
    if (costly)
        stats_.FloorUs +=
            uint64_t(costs_.UsbFrameUs + costs_.AttemptUs(payload.Size(), rate, wantAck));
    // The answer goes out on the address the command came to, even when the command moved
    // the lamp (the switch to its update mode).
    if (!answer.empty()) {
        int64_t start = now + int64_t(options_.AnswerDelayMs) * 1000;
        if (costly) {
            // The lamp starts once the piece is in, while the acknowledgement goes back.
            const int64_t work = costs_.ProcessingUs(uint8_t(answer[1] & 0x7F));
            // Timed, the lamp starts after the piece's own air time plus its processing time. The
            // floor adds the processing time less the acknowledgement's air time, which passes
            // meanwhile.
            start = now + costs_.PacketUs(payload.Size(), rate) + work;
            stats_.FloorUs += uint64_t(work - (wantAck ? costs_.PacketUs(0, rate) : 0));
        }
        SendAnswer(*lamp, air.To, answer, start);
    }
    if (wantAck) ++(acked ? stats_.Acknowledged : stats_.Unacknowledged);
    return acked;
}

void Simulator::SendAnswer(VirtualLamp& lamp, const Address5& from, const Bytes& message,
                           int64_t startUs) {
    Bytes m = message;
    // A corrupted answer has its last byte XORed before splitting, so only the piece holding that
    // byte carries the damage.
    if (Lost(faults_.CrcCorruption, lamp.Faults().CrcCorruption)) m.back() ^= 0x5A;
    std::vector<Bytes> pieces = SplitIntoPieces(ByteView(m.data(), m.size()));
    const int rate = CostModel::RateKbps(nrf::Rate250k);
    int64_t at = startUs;
    // Without the cost model, pieces leave PieceSpacingMs apart from the start: 3 pieces, 5 ms
    // spacing and start s give s, s+5000 and s+10000 µs. With the model, each piece adds its own
    // attempt time, plus the lamp's gap from the second piece on.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (costs_.Enabled) {
            // Each piece is acknowledged by the transceiver before the next goes out.
            const int64_t air = costs_.AttemptUs(pieces[i].size(), rate, true);
            at += air + (i ? costs_.LampAnswerGapUs : 0);
            stats_.FloorUs += uint64_t(air + (i ? costs_.LampAnswerGapUs : 0));
        } else if (i) {
            at += int64_t(options_.PieceSpacingMs) * 1000;
        }
        // A lost piece still used its time slot, so the pieces after it keep their arrival times.
        if (Lost(faults_.AnswerLoss, lamp.Faults().AnswerLoss)) continue;
        inFlight_.push_back({at, lamp.Channel(), nrf::Rate250k, from, std::move(pieces[i])});
    }
    // The last piece reaches the PC in an input report of its own.
    if (costs_.Enabled) stats_.FloorUs += uint64_t(costs_.UsbFrameUs);
}

// Only neighbours in arrival order are compared. With a 200 µs slot, replies at 100, 150 and 900
// µs mark the first two as collided and leave the third.
void Simulator::MarkCollisions() {
    std::vector<InFlight*> replies;
    for (InFlight& f : inFlight_)
        if (f.To == CommonAddress) replies.push_back(&f);
    std::sort(replies.begin(), replies.end(),
              [](const InFlight* a, const InFlight* b) { return a->ArrivalUs < b->ArrivalUs; });
    for (size_t i = 1; i < replies.size(); ++i) {
        if (replies[i]->ArrivalUs - replies[i - 1]->ArrivalUs < costs_.ReplySlotUs) {
            replies[i]->Collided = true;
            replies[i - 1]->Collided = true;
        }
    }
}

void Simulator::DeliverDue(int64_t nowUs) {
    if (inFlight_.empty()) return;
    // stable_sort keeps entries with equal arrival times in queue order, so the pieces of an
    // answer sent in instant mode, all at one time, reach the pipes in sequence.
    std::stable_sort(inFlight_.begin(), inFlight_.end(), [](const InFlight& a, const InFlight& b) {
        return a.ArrivalUs < b.ArrivalUs;
    });
    size_t n = 0;
    while (n < inFlight_.size() && inFlight_[n].ArrivalUs <= nowUs) {
        const InFlight& p = inFlight_[n++];
        if (p.Collided) {
            ++stats_.Collisions;
            continue;
        }
        // The first five bytes of a search reply are taken as the lamp's address. Only a lamp not
        // heard since the last plug-in sets FirstReplyUs (once) and LastNewReplyUs, each one USB
        // frame after arrival.
        if (costs_.Enabled && p.To == CommonAddress && p.Bytes.size() >= 5) {
            Address5 who;
            std::copy_n(p.Bytes.begin(), 5, who.begin());
            if (std::find(heard_.begin(), heard_.end(), who) == heard_.end()) {
                heard_.push_back(who);
                const int64_t seen = p.ArrivalUs + costs_.UsbFrameUs;
                if (!stats_.FirstReplyUs) stats_.FirstReplyUs = seen;
                stats_.LastNewReplyUs = seen;
            }
        }
        if (!transceiver_.Receive(p.Channel, p.Rate, p.To,
                                  ByteView(p.Bytes.data(), p.Bytes.size())))
            ++stats_.NotHeard;
    }
    // Only the delivered prefix is erased; later entries wait for a later call.
    inFlight_.erase(inFlight_.begin(), inFlight_.begin() + long(n));
}

void Simulator::LogLine(const std::string& line) {
    ::LogLine(LogCategory::Sim, line);
}

} // namespace sim

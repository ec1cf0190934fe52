/*
 * Puts a layer around the port, the ledger and the run store that can end the process at one
 * chosen moment of a run. Each wrapper owns the object it wraps and hands calls on to it; around
 * the steps a test can name, it asks the kill point first, makes the real call, then asks again.
 * The erase is no ledger or store call, so the port wrapper recognizes it in the bytes going out.
 * The kill point and the tally are held by reference and must outlive every wrapper made here.
 */
#include "killable/KillingWrappers.h"

#include <algorithm>
#include <iterator>

#include "programmer/Instructions.h"

namespace ostra::test {

namespace {

constexpr uint8_t kCmdInstruction = 'I';

class KillingPort : public SerialPort {
  public:
    KillingPort(std::unique_ptr<SerialPort> inner, const KillPoint& point, SentTally& tally)
        : inner_(std::move(inner)), point_(point), tally_(tally) {}

    // The check is handed to the inner port and not kept here, because StopRequested, Read and
    // Sleep are answered there too.
    void SetStopCheck(StopCheck check) override { inner_->SetStopCheck(std::move(check)); }
    void SetWaitWatch(WaitWatch watch) override { inner_->SetWaitWatch(std::move(watch)); }
    bool StopRequested() const override { return inner_->StopRequested(); }
    bool SetLineSettings(const LineSettings& settings) override {
        return inner_->SetLineSettings(settings);
    }
    bool SetReadTimeouts(const ReadTimeouts& timeouts) override {
        return inner_->SetReadTimeouts(timeouts);
    }
    bool SetDtr(bool asserted) override { return inner_->SetDtr(asserted); }
    void PurgeReceive() override { inner_->PurgeReceive(); }
    void PurgeTransmit() override { inner_->PurgeTransmit(); }
    long Read(uint8_t* buffer, std::size_t count) override { return inner_->Read(buffer, count); }
    void Sleep(unsigned milliseconds) override { inner_->Sleep(milliseconds); }
    uint32_t LastError() const override { return inner_->LastError(); }

    // Looks for the erase first, then for a byte count that falls inside this write, and only then
    // sends the whole block. With a point at 10 bytes, 8 already sent and 4 to send, the inner
    // port gets 2 more and the process dies.
    bool Write(const uint8_t* data, std::size_t count) override {
        // The link sends an instruction's bytes in one write, right after its command byte.
        const bool erase =
            lastSent_ == kCmdInstruction && count >= 4 &&
            std::equal(std::begin(kChipErase.Bytes), std::end(kChipErase.Bytes), data);
        if (erase) {
            point_.Before(RunStep::kErase);
        }
        // The condition asks whether there is a value, not whether it is above zero: a death due
        // before the first byte of this write still happens.
        if (const auto first = point_.BytesBeforeDeath(sent_, count)) {
            inner_->Write(data, *first);
            KillPoint::Die();
        }
        const bool written = inner_->Write(data, count);
        // Counts what was handed to the inner port, whatever it returned. The total belongs to
        // this port alone, while the tally is shared by all ports of the opener.
        sent_ += count;
        tally_.Note(sent_);
        // An empty write has no last byte to index and leaves the remembered one in place, so a
        // command byte sent before it still counts as the latest.
        if (count > 0) {
            lastSent_ = data[count - 1];
        }
        // Reached once the inner write has returned, before the caller can read any reply: a death
        // here leaves the erase sent but unacknowledged to the program.
        if (erase) {
            point_.After(RunStep::kErase);
        }
        return written;
    }

  private:
    std::unique_ptr<SerialPort> inner_;
    const KillPoint& point_;
    SentTally& tally_;
    uint64_t sent_ = 0;
    // An int, so that -1 can mean that nothing was sent yet; no byte has that value, and the first
    // write is never taken for an erase.
    int lastSent_ = -1;
};

// Ledger is SerialLedger or StationLedger: the kill points sit around the steps both share.
template <typename Ledger>
class KillingLedgerOf : public Ledger {
  public:
    KillingLedgerOf(std::unique_ptr<Ledger> inner, const KillPoint& point)
        : inner_(std::move(inner)), point_(point) {}

    void UseSeries(const ledger::SeriesDefinition& series) override { inner_->UseSeries(series); }
    std::optional<ledger::NumberStatus> Status(const std::string& counter,
                                               uint64_t number) override {
        return inner_->Status(counter, number);
    }
    ledger::SerialEvent Keep(const std::string& counter, uint64_t number,
                             const ledger::RunIdentity& run) override {
        return inner_->Keep(counter, number, run);
    }
    // Dying before leaves the counter untouched by this run; dying after leaves a number reserved
    // that the caller never received. If the inner call throws, the second point is not reached,
    // as in the other wrapped steps.
    uint64_t Reserve(const std::string& counter, const ledger::RunIdentity& run) override {
        point_.Before(RunStep::kReserve);
        const uint64_t number = inner_->Reserve(counter, run);
        point_.After(RunStep::kReserve);
        return number;
    }
    void MarkWritten(const std::string& counter, uint64_t number,
                     const std::string& runId) override {
        point_.Before(RunStep::kWritten);
        inner_->MarkWritten(counter, number, runId);
        point_.After(RunStep::kWritten);
    }
    void Commit(const std::string& counter, uint64_t number, const std::string& runId) override {
        point_.Before(RunStep::kCommit);
        inner_->Commit(counter, number, runId);
        point_.After(RunStep::kCommit);
    }
    // Release, MarkInDoubt, EndRun and Settle have no RunStep of their own, so no kill point can
    // be set around them.
    void Release(const std::string& counter, uint64_t number, const std::string& runId) override {
        inner_->Release(counter, number, runId);
    }
    void MarkInDoubt(const std::string& counter, uint64_t number,
                     const std::string& runId) override {
        inner_->MarkInDoubt(counter, number, runId);
    }
    void EndRun(const std::string& runId) override { inner_->EndRun(runId); }
    void Settle(const std::string& counter, uint64_t number, ledger::Settlement as,
                const std::string& reason) override {
        inner_->Settle(counter, number, as, reason);
    }
    void EnterBackup(const ledger::BackupEntry& backup) override {
        point_.Before(RunStep::kBackup);
        inner_->EnterBackup(backup);
        point_.After(RunStep::kBackup);
    }
    std::optional<ledger::BackupEntry> FindBackup(const std::string& sha256) override {
        return inner_->FindBackup(sha256);
    }
    std::vector<ledger::SeriesSummary> Summaries() override { return inner_->Summaries(); }
    std::vector<ledger::LedgerEntry> History(const std::string& counter, uint64_t number) override {
        return inner_->History(counter, number);
    }

  protected:
    // Protected because KillingStationLedger forwards its additional calls through it. Its type
    // follows the template argument, so those calls need no cast.
    std::unique_ptr<Ledger> inner_;
    const KillPoint& point_;
};

// The machine's ledger in front of the shared database passes what it adds straight on.
class KillingStationLedger : public KillingLedgerOf<ledger::StationLedger> {
  public:
    using KillingLedgerOf::KillingLedgerOf;
    void WriteRun(const ledger::SharedRunRecord& record) override { inner_->WriteRun(record); }
    void QueueRun(const ledger::SharedRunRecord& record) override { inner_->QueueRun(record); }
    ledger::SyncResult Sync() override { return inner_->Sync(); }
    std::optional<std::string> Unreachable() override { return inner_->Unreachable(); }
    ledger::SyncResult ReturnLeases(const std::string& counter) override {
        return inner_->ReturnLeases(counter);
    }
};

// Only AfterRun carries a kill point. The hooks around the erase pass straight through, since the
// erase itself is caught at the port.
class KillingRunStore : public RunStore {
  public:
    KillingRunStore(std::unique_ptr<RunStore> inner, const KillPoint& point)
        : inner_(std::move(inner)), point_(point) {}

    void BeforePort(const RunRequest& request) override { inner_->BeforePort(request); }
    void BeforeErase(const RunRequest& request, BeforeEraseView& view) override {
        inner_->BeforeErase(request, view);
    }
    void BeforeEraseSent(const RunRequest& request, const RunReport& report) override {
        inner_->BeforeEraseSent(request, report);
    }
    void EepromVerified(const RunRequest& request, uint32_t end, const RunLog& log) override {
        inner_->EepromVerified(request, end, log);
    }
    std::optional<std::string> AfterRun(const RunRequest& request,
                                        const RunReport& report) override {
        point_.Before(RunStep::kRecord);
        // A returned problem is kept, not examined, so the point after the record also applies
        // when the store reports one.
        std::optional<std::string> problem = inner_->AfterRun(request, report);
        point_.After(RunStep::kRecord);
        return problem;
    }
    std::optional<UnrestoredBackup> FindUnrestored(const std::string& port) const override {
        return inner_->FindUnrestored(port);
    }
    bool KeepsSerialNumbers() const override { return inner_->KeepsSerialNumbers(); }

  private:
    std::unique_ptr<RunStore> inner_;
    const KillPoint& point_;
};

}  // namespace

// A result without a port goes back unchanged, so the caller sees the failure as the inner opener
// told it. Each opened port gets a new wrapper, whose byte count starts at zero.
OpenResult KillingPortOpener::Open(const std::string& name) {
    OpenResult opened = inner_.Open(name);
    if (opened.Port) {
        opened.Port = std::make_unique<KillingPort>(std::move(opened.Port), point_, tally_);
    }
    return opened;
}

std::unique_ptr<ledger::SerialLedger> KillingLedger(std::unique_ptr<ledger::SerialLedger> inner,
                                                    const KillPoint& point) {
    return std::make_unique<KillingLedgerOf<ledger::SerialLedger>>(std::move(inner), point);
}

// The argument's pointer type picks this overload. The station ledger needs the derived wrapper,
// because the template alone does not forward runs, syncing or leases.
std::unique_ptr<ledger::StationLedger> KillingLedger(std::unique_ptr<ledger::StationLedger> inner,
                                                     const KillPoint& point) {
    return std::make_unique<KillingStationLedger>(std::move(inner), point);
}

// Takes over the store but only refers to the point, which the caller must keep alive as long as
// the result.
std::unique_ptr<RunStore> KillingRecord(std::unique_ptr<RunStore> inner, const KillPoint& point) {
    return std::make_unique<KillingRunStore>(std::move(inner), point);
}

}  // namespace ostra::test

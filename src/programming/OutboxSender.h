#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ledger/LeasedLedgers.h"

namespace ostra {

// Sends what waits in a station ledger's outbox on a thread of its own, so that a run that must
// not wait for the database never does: Send returns at once. Sends asked for while one is under
// way make one more. What the database does not take stays in the outbox for the next send.
class OutboxSender {
  public:
    explicit OutboxSender(ledger::StationLedger& ledger) : ledger_(ledger) {}
    // Makes the send still asked for, then ends: the connection's time-outs bound the wait.
    ~OutboxSender();
    OutboxSender(const OutboxSender&) = delete;
    OutboxSender& operator=(const OutboxSender&) = delete;

    void Send();

  private:
    void Serve();

    ledger::StationLedger& ledger_;
    std::mutex mutex_;
    std::condition_variable asked_;
    bool sendAsked_ = false;
    bool ending_ = false;
    std::thread thread_;  // started by the first Send
};

}  // namespace ostra

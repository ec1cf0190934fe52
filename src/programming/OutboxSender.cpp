#include "programming/OutboxSender.h"

namespace ostra {

OutboxSender::~OutboxSender() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    asked_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OutboxSender::Send() {
    {
        const std::lock_guard lock(mutex_);
        sendAsked_ = true;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    asked_.notify_one();
}

void OutboxSender::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        asked_.wait(lock, [this] { return sendAsked_ || ending_; });
        if (!sendAsked_) {
            return;
        }
        sendAsked_ = false;
        lock.unlock();
        try {
            // Refusals stay aside in the outbox, with their reasons, for `database sync`.
            ledger_.Sync();
        } catch (const std::exception&) {
            // The machine ledger could not be read: the items wait for the next send.
        }
        lock.lock();
    }
}

}  // namespace ostra

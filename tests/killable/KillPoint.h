#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace ostra::test {

// The ledger steps a run goes through, in order, and where a test can stop it.
enum class RunStep { kReserve, kBackup, kErase, kWritten, kCommit, kRecord };

// Where ostra-cli-killable kills itself (SIGKILL, as a power cut would), from OSTRA_KILL_AT:
// "bytes:N" after N bytes sent to one programmer, "before:STEP" or "after:STEP" around one
// step (reserve, backup, erase, written, commit, record). Unset: never.
class KillPoint {
  public:
    static KillPoint FromEnvironment();
    // Throws std::invalid_argument for a text that names no point.
    static KillPoint Parse(const std::string& text);

    // When a port that has sent `sent` bytes is to die within the next count: how many of
    // them it sends first.
    std::optional<std::size_t> BytesBeforeDeath(uint64_t sent, std::size_t count) const;
    // Dies here if this is the point.
    void Before(RunStep step) const;
    void After(RunStep step) const;
    [[noreturn]] static void Die();

  private:
    std::optional<uint64_t> bytes_;
    std::optional<RunStep> step_;
    bool after_ = false;
};

// The most bytes one port sent in this process; told in OSTRA_SENT_BYTES's file at a normal
// end, so that a test knows how long a whole run is on the wire.
class SentTally {
  public:
    void Note(uint64_t sent);
    void WriteIfAsked() const;

  private:
    std::atomic<uint64_t> most_{0};
};

}  // namespace ostra::test

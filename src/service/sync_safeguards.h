#pragma once

#include <functional>

// What a sync run asks of the program before it changes anything here; either may be left empty (nothing asked).
struct SyncSafeguards
{
    // Takes a backup of the local data, then calls then (also when the backup failed: that is reported elsewhere).
    std::function<void(std::function<void()> then)> backUp;
    // Asks whether count of the total local hosts may be deleted as the server's list says; answer(true) goes on.
    std::function<void(int count, int total, std::function<void(bool delete_)> answer)> confirmHostDeletions;

    // A run that would delete more than this share of the local hosts, and at least minGuardedDeletions, asks.
    static constexpr int guardedPercent = 20;
    static constexpr int minGuardedDeletions = 5;
    static bool needsConsent(int deletions, int localHosts)
    {
        return deletions >= minGuardedDeletions && deletions * 100 > localHosts * guardedPercent;
    }
};

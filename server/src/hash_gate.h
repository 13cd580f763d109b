#pragma once

#include <chrono>
#include <semaphore>

// Lets only a few password hashes run at once: each takes password-memory MiB and a core for a while, so a burst of
// logins would otherwise take the machine's memory. A request waits a bounded time for its turn.
class HashGate
{
public:
    static constexpr int kMaxSlots = 4096;

    explicit HashGate(int slots);

    // Holds a slot while it lives, if one came free within the wait.
    class Turn
    {
    public:
        Turn(HashGate& gate, std::chrono::milliseconds wait);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        bool admitted() const { return m_admitted; }

    private:
        HashGate& m_gate;
        bool m_admitted;
    };

private:
    std::counting_semaphore<kMaxSlots> m_slots;
};

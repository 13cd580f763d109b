#include "fair_gate.h"

#include <algorithm>

FairGate::FairGate(int slots) : m_free(std::max(slots, 1)) {}

int FairGate::waiting()
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

FairGate::Pass::Pass(FairGate& gate) : m_gate(gate)
{
    std::unique_lock lock(gate.m_mutex);
    if (gate.m_free > 0 && gate.m_waiting.empty()) {
        --gate.m_free;
        return;
    }
    Waiter waiter;
    gate.m_waiting.push_back(&waiter);
    waiter.turn.wait(lock, [&] { return waiter.admitted; });
}

FairGate::Pass::~Pass()
{
    std::lock_guard lock(m_gate.m_mutex);
    if (m_gate.m_waiting.empty()) {
        ++m_gate.m_free;
        return;
    }
    // The slot passes straight to the longest waiter; notified under the lock, as the waiter leaves once admitted.
    Waiter* next = m_gate.m_waiting.front();
    m_gate.m_waiting.pop_front();
    next->admitted = true;
    next->turn.notify_one();
}

#include "hash_gate.h"

#include <algorithm>

HashGate::HashGate(int slots) : m_slots(std::clamp(slots, 1, kMaxSlots)) {}

HashGate::Turn::Turn(HashGate& gate, std::chrono::milliseconds wait)
    : m_gate(gate), m_admitted(gate.m_slots.try_acquire_for(wait))
{}

HashGate::Turn::~Turn()
{
    if (m_admitted)
        m_gate.m_slots.release();
}

#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

// Lets a few requests work on the database at once and queues the rest in arrival order. Every open connection
// has its own thread; with dozens of them runnable on a couple of cores the scheduler serves them in no useful
// order, so a few requests wait very long. Waiting here instead keeps each request's wait close to the average.
class FairGate
{
public:
    explicit FairGate(int slots);

    // How many requests wait for a slot now.
    int waiting();

    // Holds one slot for its lifetime; waits for it first, behind everyone who came earlier.
    class Pass
    {
    public:
        explicit Pass(FairGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        FairGate& m_gate;
    };

private:
    // One per waiting request, so a freed slot wakes exactly the request whose turn it is.
    struct Waiter
    {
        std::condition_variable turn;
        bool admitted = false;
    };

    std::mutex m_mutex;
    std::deque<Waiter*> m_waiting;
    int m_free;
};

#pragma once

#include <chrono>
#include <optional>

// Whether the user is typing into the shell: from each keystroke until hold has passed without another. Meanwhile
// bulk transfers on the same connection make way (see SftpChannel::setYielding): every byte a transfer has asked
// for may queue ahead of the shell's echo, and on a busy machine the transfer keeps the CPUs of both ends busy while
// the shell waits for one.
class TypingHold
{
public:
    using Clock = std::chrono::steady_clock;
    // Covers the pauses between keys and the first answer to a command after Enter.
    static constexpr std::chrono::milliseconds hold{500};

    void typed(Clock::time_point at) { m_last = at; }
    bool holds(Clock::time_point now) const { return m_last && now - *m_last < hold; }

private:
    std::optional<Clock::time_point> m_last;
};

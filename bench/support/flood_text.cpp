/*
 * Builds shell-like text line by line from a fixed-seed generator, so every call gives the same
 * bytes. Each line draws a kind from 0 to 99: below 10, each word gets a colour with a one-in-four
 * chance; 95 and above, the line is CJK; otherwise it is plain words.
 */
#include "flood_text.h"

#include <iterator>

namespace {

// Deterministic pseudo-random numbers, so every run parses the same text.
class Random
{
public:
    quint32 next(quint32 bound)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper bits of the state, reduced below bound.
        return quint32(m_state >> 33) % bound;
    }

private:
    quint64 m_state = 0x5eed;
};

} // namespace

QByteArray floodText(qsizetype bytes)
{
    static const char* const words[] = {"drwxr-xr-x", "root",       "1024",     "Jan",          "12:00",  "config.yaml",
                                        "total",      "-rw-r--r--", "www-data", "src/main.cpp", "error:", "warning",
                                        "ok",         "the",        "quick",    "brown",        "fox",    "jumps",
                                        "over",       "lazy",       "dog"};
    static const char* const cjk[] = {"中文", "日本語", "한국어", "服务器", "文件"};
    static const char* const colours[] = {"\x1b[31m", "\x1b[1;32m", "\x1b[38;5;208m", "\x1b[38;2;90;160;255m",
                                          "\x1b[44;37m"};
    Random random;
    QByteArray text;
    text.reserve(bytes + 256);
    // Lines are only checked between whole lines, so the result runs past bytes by part of a line.
    while (text.size() < bytes) {
        const quint32 kind = random.next(100);
        // The target length is 20 to 99 bytes before CRLF, and the last word may carry a line past
        // it.
        const int length = 20 + int(random.next(80));
        const qsizetype start = text.size();
        while (text.size() - start < length) {
            if (kind < 10 && random.next(4) == 0) {
                text += colours[random.next(std::size(colours))];
                text += words[random.next(std::size(words))];
                text += "\x1b[0m";
            } else if (kind >= 95) {
                text += cjk[random.next(std::size(cjk))];
            } else {
                text += words[random.next(std::size(words))];
            }
            text += ' ';
        }
        text += "\r\n";
    }
    return text;
}

#pragma once

#include <QByteArray>

// The terminal benchmarks' test text: bytes (and a little more) of shell-like output, ASCII lines, about 10 % with
// SGR colours, some CJK, CRLF endings as a terminal receives them. The same bytes on every run.
inline constexpr qsizetype FloodBytes = 50'000'000;

QByteArray floodText(qsizetype bytes = FloodBytes);

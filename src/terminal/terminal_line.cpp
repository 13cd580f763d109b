#include "terminal/terminal_line.h"

namespace {

// Up to twice the size is kept, so lines of similar length reuse their slot without allocating. Any fixed slack
// would not do: each slot's capacity would still climb towards it as rarer lines came by.
template <typename T> void fit(std::vector<T>& items)
{
    if (items.capacity() > 2 * items.size())
        items.shrink_to_fit();
}

} // namespace

void appendCodePoint(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

void TerminalLine::clear()
{
    cells.clear();
    spans.clear();
    combining.clear();
    wrapped = false;
}

void TerminalLine::fitStorage()
{
    fit(cells);
    fit(spans);
    fit(combining);
}

char32_t TerminalLine::at(int column) const
{
    return column >= 0 && column < columns() ? cells[size_t(column)] : 0;
}

QString TerminalLine::text(int from, int to) const
{
    QString out;
    from = std::max(from, 0);
    to = std::min(to, columns());
    if (from >= to)
        return out;
    out.reserve(to - from);
    auto mark = combining.begin();
    while (mark != combining.end() && mark->first < from)
        ++mark;
    for (int column = from; column < to; ++column) {
        const char32_t c = cells[size_t(column)];
        if (c == WideTail)
            continue;
        appendCodePoint(out, c == 0 ? U' ' : c);
        for (; mark != combining.end() && mark->first == column; ++mark)
            appendCodePoint(out, mark->second);
    }
    return out;
}

QString TerminalLine::trimmedText() const
{
    int end = columns();
    while (end > 0 && (cells[size_t(end - 1)] == 0 || cells[size_t(end - 1)] == U' '))
        --end;
    return text(0, end);
}

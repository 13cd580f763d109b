#include "terminal/terminal_emulator.h"

#include "terminal/link_finder.h"
#include "terminal/paste_text.h"
#include "terminal/terminal_cells.h"
#include "terminal/terminal_palette.h"
#include "terminal/terminal_screen.h"

#include <vterm.h>

#include <algorithm>

namespace {

// The bytes at the end of text that begin a UTF-8 character without finishing it.
size_t unfinishedCharacter(const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t continuations = 0;
    while (continuations < 3 && continuations < size && (bytes[size - 1 - continuations] & 0xC0) == 0x80)
        ++continuations;
    if (continuations == size)
        return 0;
    const unsigned char lead = bytes[size - 1 - continuations];
    const size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1 ? continuations + 1 : 0;
}

} // namespace

// The screen's callbacks, forwarding to the emulator.
struct TerminalEmulator::Callbacks
{
    static TerminalEmulator* self(void* user) { return static_cast<TerminalEmulator*>(user); }

    static int damage(VTermRect rect, void* user)
    {
        self(user)->m_damage.markRows(rect.start_row, rect.end_row);
        return 1;
    }

    static int moveRect(VTermRect dest, VTermRect src, void* user)
    {
        TerminalEmulator* emulator = self(user);
        const bool wholeWidth = dest.start_col == 0 && dest.end_col >= emulator->m_columns;
        if (wholeWidth)
            emulator->m_softWraps.moveRows(std::min(dest.start_row, src.start_row), std::max(dest.end_row, src.end_row),
                                           dest.start_row - src.start_row);
        const bool wholeScreenUp = dest.start_row == 0 && src.end_row >= emulator->m_rows && src.start_row > 0;
        if (wholeWidth && wholeScreenUp)
            emulator->m_damage.markScrolled(src.start_row - dest.start_row);
        else
            emulator->m_damage.markRows(dest.start_row, dest.end_row);
        return 1;
    }

    static int moveCursor(VTermPos pos, VTermPos oldPos, int, void* user)
    {
        TerminalEmulator* emulator = self(user);
        emulator->m_damage.markRows(oldPos.row, oldPos.row + 1);
        emulator->m_damage.markRows(pos.row, pos.row + 1);
        emulator->m_softWraps.cursorMoved(oldPos.row, pos.row);
        return 1;
    }

    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        TerminalEmulator* emulator = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            emulator->m_cursorVisible = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORBLINK:
            emulator->m_cursorBlink = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            emulator->m_cursorShape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
                                      : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                                         : CursorShape::Block;
            // A reset and DECSCUSR 0 or 1 come as a blinking block (the blink first): the user's own cursor again.
            emulator->m_cursorStyleAsked = emulator->m_cursorShape != CursorShape::Block || !emulator->m_cursorBlink;
            break;
        case VTERM_PROP_ALTSCREEN:
            emulator->setAltScreen(value->boolean != 0);
            break;
        case VTERM_PROP_REVERSE:
            emulator->m_reverseVideo = value->boolean != 0;
            emulator->m_damage.markAll();
            break;
        case VTERM_PROP_MOUSE:
            emulator->m_mouseMode = value->number == VTERM_PROP_MOUSE_CLICK  ? MouseMode::Click
                                    : value->number == VTERM_PROP_MOUSE_DRAG ? MouseMode::Drag
                                    : value->number == VTERM_PROP_MOUSE_MOVE ? MouseMode::Move
                                                                             : MouseMode::None;
            break;
        case VTERM_PROP_TITLE:
            emulator->m_title = QString::fromUtf8(value->string ? value->string : "");
            Q_EMIT emulator->titleChanged(emulator->m_title);
            break;
        default:
            return 0;
        }
        emulator->m_damage.markChanged();
        return 1;
    }

    static int bell(void* user)
    {
        Q_EMIT self(user)->bell();
        return 1;
    }

    static int pushLine(int row, int columns, const ScreenCell* cells, void* user)
    {
        TerminalEmulator* emulator = self(user);
        TerminalLine& line = emulator->m_scrollback.push();
        LinePacker packer(emulator->m_state, *emulator->m_lookCache, line, emulator->m_screen->globalReverse());
        packer.add(cells, usedCells(cells, columns));
        line.fitStorage();
        // The flags of the rows that stay move in moveRect, after all the rows of a scroll were pushed.
        line.wrapped = emulator->m_softWraps.wrapped(row, cells, columns);
        ++emulator->m_history;
        return 1;
    }

    static int popLine(int columns, ScreenCell* cells, void* user)
    {
        TerminalEmulator* emulator = self(user);
        ScrollbackRing& ring = emulator->m_scrollback;
        if (ring.size() == 0)
            return 0;
        const TerminalLine& line = ring.at(ring.size() - 1);
        unpackLine(emulator->m_state, line, cells, columns);
        emulator->m_softWraps.pulledBack(line.wrapped);
        ring.dropNewest();
        --emulator->m_history;
        return 1;
    }

    static void output(const char* bytes, size_t size, void* user)
    {
        self(user)->m_pendingOutput.append(bytes, qsizetype(size));
    }

    static constexpr TerminalScreen::Callbacks screen = {
        damage, moveRect, moveCursor, setTermProp, bell, pushLine, popLine,
    };
};

TerminalEmulator::TerminalEmulator(int columns, int rows, QObject* parent)
    : QObject(parent), m_lookCache(std::make_unique<LookCache>()), m_columns(std::max(columns, MinimumColumns)),
      m_rows(std::max(rows, 1)), m_softWraps(m_rows, m_scrollback), m_damage(m_rows)
{
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &Callbacks::output, this);

    m_state = vterm_obtain_state(m_vterm);
    // libvterm repeats the last printed character for CSI b and loops forever when nothing was printed yet (it
    // advances by that character's width, 0). One blank printed before the screen is attached gives it a
    // character to repeat; the reset below puts the cursor back, and no reset forgets it.
    vterm_state_reset(m_state, 1);
    vterm_input_write(m_vterm, " ", 1);
    const VTermColor foreground = rgbColour(TerminalDefaultForeground);
    const VTermColor background = rgbColour(TerminalDefaultBackground);
    vterm_state_set_default_colors(m_state, &foreground, &background);
    for (int index = 0; index < int(TerminalAnsiColours.size()); ++index) {
        const VTermColor colour = rgbColour(TerminalAnsiColours[size_t(index)]);
        vterm_state_set_palette_color(m_state, index, &colour);
    }

    // Scrolls reach moveRect as they happen: the soft-wrap flags move with the rows of a scroll region, and a wrap
    // inside a region's text is only seen that way.
    m_screen = std::make_unique<TerminalScreen>(m_vterm, Callbacks::screen, this);
    m_screen->reset();
}

TerminalEmulator::~TerminalEmulator()
{
    vterm_free(m_vterm);
}

void TerminalEmulator::feed(const char* data, size_t size)
{
    if (size == 0)
        return;
    ++m_contentVersion;
    if (m_scrollOffset != 0) {
        m_scrollOffset = 0;
        m_damage.markAll();
    }
    if (m_unfinished.isEmpty()) {
        ingest(data, size);
    } else {
        QByteArray joined = std::exchange(m_unfinished, QByteArray());
        joined.append(data, qsizetype(size));
        ingest(joined.constData(), size_t(joined.size()));
    }
    finishInput();
}

void TerminalEmulator::ingest(const char* data, size_t size)
{
    while (size > 0) {
        EscapeScanner::Run kind = EscapeScanner::Run::Controls;
        const size_t run = m_scanner.nextRun(data, size, kind);
        switch (kind) {
        case EscapeScanner::Run::Text: {
            // libvterm 0.1.4 garbles a character split across two writes: the start of one waits for the rest.
            const size_t held = run == size ? unfinishedCharacter(data, run) : 0;
            if (run > held)
                ingestText(data, run - held);
            m_unfinished.append(data + run - held, qsizetype(held));
            break;
        }
        case EscapeScanner::Run::Controls:
            vterm_input_write(m_vterm, data, run);
            break;
        case EscapeScanner::Run::OscEnd:
            vterm_input_write(m_vterm, data, run);
            handleOsc(m_scanner.oscText());
            break;
        case EscapeScanner::Run::Dropped:
            break;
        case EscapeScanner::Run::SaveCursor:
        case EscapeScanner::Run::RestoreCursor: {
            // All but the final byte, then a CAN to drop the begun CSI and the same as ESC 7 / ESC 8, as xterm
            // does while left/right margins are off.
            vterm_input_write(m_vterm, data, run - 1);
            const char* replacement = kind == EscapeScanner::Run::SaveCursor ? "\x18\x1b"
                                                                               "7"
                                                                             : "\x18\x1b"
                                                                               "8";
            vterm_input_write(m_vterm, replacement, 3);
            break;
        }
        }
        data += run;
        size -= run;
    }
}

void TerminalEmulator::ingestText(const char* data, size_t size)
{
    m_softWraps.startText(cursorRow());
    vterm_input_write(m_vterm, data, size);
    m_softWraps.endText(cursorRow());
}

// OSC 8 ; params ; target: the text that follows links to target, up to an OSC 8 with an empty target. libvterm
// 0.1.4 loses the start of an OSC string that arrives in two reads, so the scanner's copy is used.
void TerminalEmulator::handleOsc(QByteArrayView text)
{
    if (!text.startsWith("8;"))
        return;
    const qsizetype separator = text.indexOf(';', 2);
    const QString target = separator < 0 ? QString() : QString::fromUtf8(text.sliced(separator + 1));
    quint16 id = 0;
    if (!target.isEmpty() && isOpenableLink(QUrl(target, QUrl::StrictMode))) {
        id = m_linkIds.value(target, 0);
        if (id == 0 && int(m_linkTargets.size()) < MaxLinks) {
            m_linkTargets.push_back(target);
            id = quint16(m_linkTargets.size());
            m_linkIds.insert(target, id);
        }
    }
    m_screen->setLink(id);
}

QString TerminalEmulator::linkTarget(quint16 id) const
{
    return id > 0 && size_t(id) <= m_linkTargets.size() ? m_linkTargets[size_t(id - 1)] : QString();
}

void TerminalEmulator::finishInput()
{
    m_screen->flushDamage();
    flushOutput();
    if (m_damage.takeChanged())
        Q_EMIT changed();
}

void TerminalEmulator::flushOutput()
{
    if (m_pendingOutput.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_pendingOutput, QByteArray());
    if (m_output)
        m_output(bytes);
}

void TerminalEmulator::clearBuffer()
{
    static constexpr char homeAndErase[] = "\x1b[H\x1b[2J";
    ingest(homeAndErase, sizeof homeAndErase - 1);
    ++m_contentVersion;
    m_scrollback.clear();
    m_softWraps.clear();
    m_linkTargets.clear(); // no cell refers to them any more
    m_linkIds.clear();
    m_screen->setLink(0);
    m_scrollOffset = 0;
    clearSelection();
    m_damage.markAll();
    finishInput();
}

void TerminalEmulator::resize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    columns = std::max(columns, MinimumColumns);
    rows = std::max(rows, 1);
    if (columns == m_columns && rows == m_rows && pixelWidth == m_pixelWidth && pixelHeight == m_pixelHeight)
        return;
    m_pixelWidth = pixelWidth;
    m_pixelHeight = pixelHeight;
    if (columns != m_columns || rows != m_rows) {
        ++m_contentVersion;
        const bool shrunk = columns < m_columns || rows < m_rows;
        const QByteArray resetMargins = shrunk ? marginsCutOff(columns, rows) : QByteArray();
        m_softWraps.startResize();
        vterm_set_size(m_vterm, rows, columns);
        m_softWraps.endResize(rows);
        vterm_input_write(m_vterm, resetMargins.constData(), size_t(resetMargins.size()));
        m_columns = columns;
        m_rows = rows;
        keepCursorOnScreen(shrunk);
        m_damage.resize(rows);
        m_scrollOffset = std::min(m_scrollOffset, scrollbackLines());
        m_selecting = false;
    }
    if (m_resize)
        m_resize(columns, rows, pixelWidth, pixelHeight);
    finishInput();
}

// Margins that a smaller screen cuts off are reset, as xterm resets them on a resize. libvterm 0.1.4 only pulls the
// bottom and right margins in: a top margin left below the new bottom one makes the next line feed or scroll move
// its line records by a negative size (heap corruption), and a left margin past the new width stops the screen from
// scrolling. Returns what resets them once the size changed. Drops a half-received sequence (a shrink gives it up
// anyway) so that the margins can be asked for.
QByteArray TerminalEmulator::marginsCutOff(int columns, int rows)
{
    vterm_input_write(m_vterm, "\x18", 1);
    m_scanner.reset();
    const auto cutOff = [](std::pair<int, int> margins, int before, int after) {
        return margins.second > after && margins != std::pair(0, before);
    };
    QByteArray reset;
    if (cutOff(margins('r'), m_rows, rows))
        reset += "\x1b[r";
    if (cutOff(margins('s'), m_columns, columns))
        reset += "\x1b[s";
    if (reset.isEmpty())
        return reset;
    // Setting margins homes the cursor; ESC 7 / ESC 8 keep it where it is (the saved one is given up on a shrink).
    return QByteArray("\x1b") + '7' + reset + "\x1b" + '8';
}

// libvterm keeps its margins to itself but answers a status request (DECRQSS) for them: "1$r<first>;<last>" and
// the request's final byte, one-based and inclusive. `final` is 'r' for the top and bottom margins, 's' for the
// left and right ones (the whole width while left/right margin mode is off). The parser must be between sequences.
std::pair<int, int> TerminalEmulator::margins(char final)
{
    const qsizetype before = m_pendingOutput.size();
    const char request[] = {'\x1b', 'P', '$', 'q', final, '\x1b', '\\'};
    vterm_input_write(m_vterm, request, sizeof request);
    const QByteArrayView reply = QByteArrayView(m_pendingOutput).sliced(before);
    const qsizetype first = reply.indexOf("$r") + 2;
    const qsizetype separator = reply.indexOf(';', first);
    const qsizetype end = separator < 0 ? -1 : reply.indexOf(final, separator);
    std::pair<int, int> range{0, final == 'r' ? m_rows : m_columns};
    if (first >= 2 && end > separator)
        range = {reply.sliced(first, separator - first).toInt() - 1,
                 reply.sliced(separator + 1, end - separator - 1).toInt()};
    m_pendingOutput.truncate(before);
    return range;
}

void TerminalEmulator::keepCursorOnScreen(bool shrunk)
{
    // libvterm 0.1.4 may leave the cursor, and the position saved by ESC 7, off a screen that shrank; the next
    // character would then be written outside its buffers. Move the cursor back onto the screen and save it
    // again (a saved position from before a shrink is given up), with a CAN first so these sequences cannot
    // join a half-received one.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    const bool offScreen = pos.row < 0 || pos.row >= m_rows || pos.col < 0 || pos.col >= m_columns;
    if (!offScreen && !shrunk)
        return;
    QByteArray fix = "\x18";
    if (offScreen)
        fix += "\x1b[" + QByteArray::number(std::clamp(pos.row, 0, m_rows - 1) + 1) + ';' +
               QByteArray::number(std::clamp(pos.col, 0, m_columns - 1) + 1) + 'H';
    if (shrunk)
        fix += "\x1b"
               "7";
    vterm_input_write(m_vterm, fix.constData(), size_t(fix.size()));
    m_scanner.reset();
}

void TerminalEmulator::sendKey(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(m_vterm, key, modifiers);
    flushOutput();
}

void TerminalEmulator::sendChar(uint32_t codePoint, VTermModifier modifiers)
{
    vterm_keyboard_unichar(m_vterm, codePoint, modifiers);
    flushOutput();
}

void TerminalEmulator::paste(const QString& text)
{
    appendPasted(text);
    flushOutput();
}

void TerminalEmulator::pasteCommand(const QString& text)
{
    appendPasted(text);
    m_pendingOutput.append('\r');
    flushOutput();
}

void TerminalEmulator::appendPasted(const QString& text)
{
    // libvterm writes the markers only when the remote enabled bracketed paste.
    vterm_keyboard_start_paste(m_vterm);
    m_pendingOutput.append(pasteSafeText(text).toUtf8());
    vterm_keyboard_end_paste(m_vterm);
}

bool TerminalEmulator::bracketedPaste()
{
    // libvterm keeps the mode to itself; its opening marker is written only while the mode is on.
    const qsizetype before = m_pendingOutput.size();
    vterm_keyboard_start_paste(m_vterm);
    const bool on = m_pendingOutput.size() > before;
    m_pendingOutput.truncate(before);
    return on;
}

void TerminalEmulator::focusIn()
{
    vterm_state_focus_in(m_state);
    flushOutput();
}

void TerminalEmulator::focusOut()
{
    vterm_state_focus_out(m_state);
    flushOutput();
}

void TerminalEmulator::sendMouseMove(int row, int column, VTermModifier modifiers)
{
    // libvterm 0.1.4 reports buttons even with reporting off; nothing may reach a shell that did not ask.
    if (m_mouseMode == MouseMode::None)
        return;
    vterm_mouse_move(m_vterm, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1), modifiers);
    flushOutput();
}

void TerminalEmulator::sendMouseButton(int row, int column, int button, bool pressed, VTermModifier modifiers)
{
    if (m_mouseMode == MouseMode::None)
        return;
    vterm_mouse_move(m_vterm, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1), modifiers);
    vterm_mouse_button(m_vterm, button, pressed, modifiers);
    flushOutput();
}

int TerminalEmulator::scrollbackLines() const
{
    return m_altScreen ? 0 : m_scrollback.size();
}

void TerminalEmulator::setScrollbackCapacity(int lines)
{
    if (lines == m_scrollback.capacity())
        return;
    ++m_contentVersion;
    m_scrollback.setCapacity(lines);
    m_scrollOffset = std::min(m_scrollOffset, scrollbackLines());
    m_selecting = false;
    m_damage.markAll();
    finishInput();
}

void TerminalEmulator::readLine(int line, TerminalLine& out) const
{
    out.clear();
    if (line < 0) {
        if (line >= -scrollbackLines())
            out = m_scrollback.at(m_scrollback.size() + line);
        return;
    }
    if (line >= m_rows)
        return;
    const ScreenCell* cells = m_screen->row(line);
    LinePacker packer(m_state, *m_lookCache, out, m_screen->globalReverse());
    packer.add(cells, m_columns);
    out.wrapped = m_softWraps.wrapped(line, cells, m_columns);
}

void TerminalEmulator::setScrollOffset(int lines)
{
    lines = std::clamp(lines, 0, scrollbackLines());
    if (lines == m_scrollOffset)
        return;
    m_scrollOffset = lines;
    m_damage.markAll();
    finishInput();
}

TerminalDamage TerminalEmulator::takeDamage()
{
    return m_damage.take();
}

void TerminalEmulator::setAltScreen(bool on)
{
    m_altScreen = on;
    m_softWraps.setAltScreen(on);
    m_scrollOffset = 0;
    m_selecting = false;
    m_damage.markAll();
}

int TerminalEmulator::cursorRow() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    return pos.row;
}

int TerminalEmulator::cursorColumn() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    return pos.col;
}

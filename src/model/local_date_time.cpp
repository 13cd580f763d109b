/*
 * Converts between ISO-8601 text, QDateTime values or the clock and LocalDateTime, which holds a
 * local date, a time of day and the microseconds beyond the milliseconds. fromText matches the
 * text once against a shared pattern and builds the date and time from the captured groups. When a
 * zone is captured, it shifts the moment through UTC into local time. toText writes the fields
 * back, and ordering compares date, time and microseconds in that order, so no zone rules are
 * consulted.
 */
#include "model/local_date_time.h"

#include "model/clock.h"

#include <QRegularExpression>
#include <tuple>

namespace {

// Date, optional time (minutes and seconds optional, fraction of any length), optional zone.
const QRegularExpression& isoPattern()
{
    // Groups 1 to 3 hold year, month and day; 4 to 6 hold hour, minute and second; 7 holds the
    // fraction; 8 the whole zone; 9 its sign; 10 and 11 its hours and minutes.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    return pattern;
}

// A group that did not take part gives an empty view, which toInt reads as 0, so an absent time or
// minutes become 0.
int capturedInt(const QRegularExpressionMatch& match, int group)
{
    return match.capturedView(group).toInt();
}

} // namespace

LocalDateTime::LocalDateTime(const QDateTime& dateTime, int microseconds) : m_microseconds(microseconds)
{
    const QDateTime local = dateTime.toLocalTime();
    m_date = local.date();
    m_time = local.time();
}

LocalDateTime::LocalDateTime(QDate date, QTime time, int microseconds)
    : m_date(date), m_time(time), m_microseconds(microseconds)
{}

LocalDateTime LocalDateTime::now()
{
    return LocalDateTime(Clock::now());
}

std::optional<LocalDateTime> LocalDateTime::fromText(const QString& text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const QDate date(capturedInt(match, 1), capturedInt(match, 2), capturedInt(match, 3));
    // Only the first six fraction digits matter: milliseconds, then the microseconds QDateTime cannot hold.
    const QString fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    // Example: "1234567" is cut to "123456", giving 123 ms and 456 µs, while "5" is padded to
    // "500000", giving 500 ms and 0 µs.
    const int fractionMicros = fraction.toInt();
    const QTime time(capturedInt(match, 4), capturedInt(match, 5), capturedInt(match, 6), fractionMicros / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    // No zone: the wall-clock values are kept exactly as written, with no conversion.
    if (match.capturedLength(8) == 0)
        return LocalDateTime(date, time, fractionMicros % 1000);

    // "+05:30" gives 19800 seconds; subtracting it turns 10:00 at that zone into 04:30 UTC before
    // conversion to local time.
    int offsetSeconds = capturedInt(match, 10) * 3600 + capturedInt(match, 11) * 60;
    if (match.capturedView(9) == QLatin1String("-"))
        offsetSeconds = -offsetSeconds;
    return LocalDateTime(QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds), fractionMicros % 1000);
}

QString LocalDateTime::toText() const
{
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", m_date.year(), m_date.month(), m_date.day(),
                                     m_time.hour(), m_time.minute(), m_time.second(), m_time.msec());
    // The extra digits follow the milliseconds directly, so 123 ms and 456 µs write as ".123456".
    if (m_microseconds != 0)
        text += QString::asprintf("%03d", m_microseconds);
    return text;
}

QDateTime LocalDateTime::dateTime() const
{
    return QDateTime(m_date, m_time, Qt::LocalTime);
}

bool LocalDateTime::operator<(const LocalDateTime& other) const
{
    // Lexicographic: time is compared only when the dates are equal, and microseconds only when
    // both are.
    return std::tie(m_date, m_time, m_microseconds) < std::tie(other.m_date, other.m_time, other.m_microseconds);
}

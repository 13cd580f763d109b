#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

// A local wall-clock time without zone, precise to the microsecond. It is kept as date and time of day
// rather than as an instant: nothing needs the zone rules until a QDateTime is asked for, which keeps
// reading thousands of records cheap. QTime stops at milliseconds, so the three further digits that
// records written elsewhere may carry are kept beside it.
class LocalDateTime
{
public:
    // microseconds are the 0..999 beyond the milliseconds of dateTime, which is taken in local time.
    explicit LocalDateTime(const QDateTime& dateTime, int microseconds = 0);

    static LocalDateTime now();
    // Any ISO-8601 date-time ("2024-05-01T10:00", "2024-05-01 10:00:00.123456", "...Z", "...+02:00").
    // A time with a zone is read as UTC and turned into local time. None when the text is not such a time.
    static std::optional<LocalDateTime> fromText(const QString& text);

    // YYYY-MM-DDTHH:MM:SS.mmm, plus three microsecond digits only when they are not zero.
    QString toText() const;

    QDateTime dateTime() const;
    int microseconds() const { return m_microseconds; }

    bool operator<(const LocalDateTime& other) const;

private:
    LocalDateTime(QDate date, QTime time, int microseconds);

    QDate m_date;
    QTime m_time;
    int m_microseconds = 0;
};

#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A local wall-clock time without zone, precise to the microsecond. QDateTime stops at milliseconds, so the
// three further digits that records written elsewhere may carry are kept beside it.
class LocalDateTime
{
public:
    // dateTime is taken as local time; microseconds are the 0..999 beyond its milliseconds.
    explicit LocalDateTime(const QDateTime& dateTime, int microseconds = 0);

    static LocalDateTime now();
    // Any ISO-8601 date-time ("2024-05-01T10:00", "2024-05-01 10:00:00.123456", "...Z", "...+02:00").
    // A time with a zone is read as UTC and turned into local time. None when the text is not such a time.
    static std::optional<LocalDateTime> fromText(const QString& text);

    // YYYY-MM-DDTHH:MM:SS.mmm, plus three microsecond digits only when they are not zero.
    QString toText() const;

    QDateTime dateTime() const { return m_dateTime; }
    int microseconds() const { return m_microseconds; }

    bool operator<(const LocalDateTime& other) const;

private:
    QDateTime m_dateTime;
    int m_microseconds = 0;
};

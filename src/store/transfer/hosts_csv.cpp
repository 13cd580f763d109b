/*
 * Writes and reads hosts as CSV. write emits the header and one CRLF-ended row per host, quoting
 * only the fields that need it. read first strips a leading byte-order mark. It then splits the
 * text into rows with a quote-aware scanner and maps the columns by the header's names, or by the
 * fixed order when there is no header. Each row becomes a host or a skipped line.
 */
#include "store/transfer/hosts_csv.h"

namespace {
// Example: a"b,c becomes "a""b,c" in the output, while a field with no special character is
// returned as it is.
QString quoted(const QString& field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
        !field.contains(QLatin1Char('\r')))
        return field;
    QString escaped = field;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Inside quotes every character, commas and line breaks included, goes into the field, and a
// doubled quote yields one quote. rowStarted makes a line holding only a comma, or only "", still
// count as a row, while blank lines are dropped.
QList<QStringList> rows(const QString& text)
{
    QList<QStringList> result;
    QStringList row;
    QString field;
    bool quotedField = false;
    bool rowStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quotedField) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quotedField = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quotedField = true;
            rowStarted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            rowStarted = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CRLF is one line break, not a break followed by an empty line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (rowStarted || !field.isEmpty()) {
                row << field;
                result << row;
            }
            row.clear();
            field.clear();
            rowStarted = false;
        } else {
            field += c;
            rowStarted = true;
        }
    }
    // The last row needs no trailing line break to be kept.
    if (rowStarted || !field.isEmpty()) {
        row << field;
        result << row;
    }
    return result;
}
} // namespace

QByteArray HostsCsv::write(const QList<ImportedHost>& hosts)
{
    QString text = columns.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const ImportedHost& host : hosts) {
        const QStringList fields = {host.name, host.host,  QString::number(host.port),
                                    host.user, host.group, host.remark};
        QStringList cells;
        for (const QString& field : fields)
            cells << quoted(field);
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

ImportedHosts HostsCsv::read(const QByteArray& text)
{
    ImportedHosts result;
    QByteArray utf8 = text;
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
    QList<QStringList> table = rows(QString::fromUtf8(utf8));
    // Default mapping: field i comes from cell i of the row.
    QList<int> at;
    for (const QString& column : columns)
        at << int(columns.indexOf(column));
    int firstLine = 1;
    if (!table.isEmpty()) {
        QStringList header;
        for (const QString& cell : table.first())
            header << cell.trimmed().toLower();
        // The first row is a header only when one of its cells reads "host" after trimming and
        // lower-casing. Each known column then takes its index in that row, or -1 when it is
        // absent, and a -1 column reads as empty.
        if (header.contains(QStringLiteral("host"))) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                at[i] = int(header.indexOf(columns[i]));
            table.removeFirst();
            // Row numbers in messages count from 1 in the file, the header line included.
            firstLine = 2;
        }
    }
    for (qsizetype line = 0; line < table.size(); ++line) {
        const QStringList& row = table[line];
        const auto cell = [&row, &at](int column) {
            const int index = at[column];
            return index >= 0 && index < row.size() ? row[index].trimmed() : QString();
        };
        const QString where = QStringLiteral("row %1").arg(line + firstLine);
        // The port starts at 22. A non-empty port cell replaces it when valid, or skips the whole
        // row when not.
        ImportedHost host{cell(0), cell(1), 22, cell(3), cell(4), cell(5)};
        if (host.host.isEmpty()) {
            result.skipped << where + QStringLiteral(": no host");
            continue;
        }
        if (!cell(2).isEmpty()) {
            const std::optional<int> port = importedPort(cell(2));
            if (!port) {
                result.skipped << where + QStringLiteral(": port \"%1\" is not valid").arg(cell(2));
                continue;
            }
            host.port = *port;
        }
        result.hosts << host;
    }
    return result;
}

#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <vector>

// A web address found in terminal text: the text units [start, end) and the address itself.
struct FoundLink
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString url;
    bool operator==(const FoundLink&) const = default;
};

// The http, https and ftp addresses in a text (a line, wrapped rows joined). An address starts with its scheme at
// the start of a word and ends at a blank, at a character no address holds (quotes, angle brackets, anything not
// ASCII such as CJK text or full-width punctuation) or before trailing punctuation that belongs to the sentence:
// . , ; : ! ? ' and a closing bracket without its opening one inside the address.
std::vector<FoundLink> findLinks(QStringView text);

// Only web addresses with a host are ever opened; file:, javascript: and everything else never are.
bool isOpenableLink(const QUrl& url);

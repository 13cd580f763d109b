/*
 * Finds web addresses by trying each word start for a known scheme, then extending over the
 * characters an address may hold. Trailing sentence punctuation and unmatched closing brackets are
 * then trimmed off. The result is kept only if it parses as an openable URL. Found links never
 * overlap, because the scan resumes after each one it accepts.
 */
#include "terminal/link_finder.h"

#include <array>

namespace {

constexpr std::array<QStringView, 3> Schemes = {u"https://", u"http://", u"ftp://"};

bool isAsciiWordChar(QChar c)
{
    // Letters and digits outside ASCII do not count, so an address written right after CJK text
    // still starts a word.
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

bool mayBeInAddress(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0x20 || u >= 0x7f)
        return false;
    return QStringView(u"<>\"`{}|\\^").indexOf(c) < 0;
}

// Drops what belongs to the sentence around the address rather than to it.
qsizetype trimEnd(QStringView text, qsizetype start, qsizetype end)
{
    for (;;) {
        if (end <= start)
            return end;
        const QChar last = text[end - 1];
        if (QStringView(u".,;:!?'").indexOf(last) >= 0) {
            --end;
            continue;
        }
        const auto unbalanced = [&](QChar open, QChar close) {
            const QStringView address = text.sliced(start, end - start);
            // Both counts are taken over the current candidate, so they are worked out again each
            // time end shrinks.
            return last == close && address.count(open) < address.count(close);
        };
        if (unbalanced(u'(', u')') || unbalanced(u'[', u']')) {
            --end;
            continue;
        }
        return end;
    }
}

qsizetype schemeAt(QStringView text, qsizetype at)
{
    for (const QStringView scheme : Schemes) {
        if (text.sliced(at).startsWith(scheme, Qt::CaseInsensitive))
            return scheme.size();
    }
    return 0;
}

} // namespace

std::vector<FoundLink> findLinks(QStringView text)
{
    std::vector<FoundLink> links;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (at > 0 && isAsciiWordChar(text[at - 1]))
            continue;
        const qsizetype scheme = schemeAt(text, at);
        if (scheme == 0)
            continue;
        qsizetype end = at + scheme;
        while (end < text.size() && mayBeInAddress(text[end]))
            ++end;
        end = trimEnd(text, at, end);
        const QString url = text.sliced(at, end - at).toString();
        // A rejected candidate is not skipped: the scan goes on at the next text unit.
        if (isOpenableLink(QUrl(url, QUrl::StrictMode))) {
            links.push_back({at, end, url});
            // One less than end, because the loop's ++at moves the scan to end.
            at = end - 1;
        }
    }
    return links;
}

bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https" || scheme == u"ftp");
}

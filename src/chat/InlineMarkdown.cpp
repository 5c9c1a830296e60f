/*
 * Turns a string into escaped HTML in one left-to-right pass, trying at each position a backslash
 * escape, a code span, emphasis and a link, in that order. A construct that fails its checks falls
 * through, and its first character is output as plain text. The inside of emphasis and the label
 * of a link go through the same pass again, one level deeper. Each character of the input reaches
 * the output through the escaping helpers, so the only tags are those written here. Line breaks
 * and spaces are converted last, on the finished HTML.
 */
#include "InlineMarkdown.h"

#include <QUrl>

namespace kestrova::chat {

namespace {

// The double quote is escaped too, because the same helper fills the href attribute, where a bare
// quote would end the value.
QString escaped(QChar c) {
    switch (c.unicode()) {
    case '<':
        return QStringLiteral("&lt;");
    case '>':
        return QStringLiteral("&gt;");
    case '&':
        return QStringLiteral("&amp;");
    case '"':
        return QStringLiteral("&quot;");
    default:
        return QString(c);
    }
}

QString escapedText(QStringView text) {
    QString out;
    for (const QChar c : text) {
        out += escaped(c);
    }
    return out;
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

QString render(QStringView text, int depth);

// The end of a run closed by `marker` from `from`; -1 when it is not closed. The content may
// neither start nor end with a blank, as in Markdown.
qsizetype closing(QStringView text, qsizetype from, QStringView marker) {
    if (from >= text.size() || text[from].isSpace()) {
        return -1;
    }
    // Starting one past `from` guarantees at least one character of content and makes text[i - 1]
    // valid. For "**a**" the search begins at 2 and returns 3.
    for (qsizetype i = from + 1; i + marker.size() <= text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text.mid(i, marker.size()) == marker && !text[i - 1].isSpace()) {
            // "**" must not close a single "*" run.
            if (marker.size() == 1 && i + 1 < text.size() && text[i + 1] == marker[0]) {
                // Together with the loop's own step this passes both characters. In "*a**b*" the
                // pair at 2 is skipped and the run closes at 5.
                ++i;
                continue;
            }
            return i;
        }
    }
    return -1;
}

QString render(QStringView text, int depth) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // A backslash before a letter or at the end of the text is not an escape and is shown
        // itself.
        if (c == u'\\' && i + 1 < text.size() && text[i + 1].isPunct()) {
            out += escaped(text[i + 1]);
            i += 2;
            continue;
        }
        if (c == u'`') {
            // The content must not be empty, so two backticks in a row stay as typed. It is
            // escaped but not rendered, so asterisks and backslashes inside code keep their
            // literal form.
            const qsizetype end = text.indexOf(u'`', i + 1);
            if (end > i + 1) {
                out += QStringLiteral("<code>") + escapedText(text.mid(i + 1, end - i - 1)) +
                       QStringLiteral("</code>");
                i = end + 1;
                continue;
            }
        }
        // The depth limit bounds the recursion on deeply nested emphasis; past it the markers are
        // shown as plain characters.
        if ((c == u'*' || c == u'_') && depth < 8) {
            const bool underscore = c == u'_';
            // An underscore inside a word (file_name) is a letter, not emphasis.
            if (!underscore || i == 0 || !isWordChar(text[i - 1])) {
                const bool strong = i + 1 < text.size() && text[i + 1] == c;
                const QString marker = strong ? QString(2, c) : QString(c);
                const qsizetype start = i + marker.size();
                const qsizetype end = closing(text, start, marker);
                // The closing underscore must not run into a word either: in "_a_b" the run would
                // close at 2, but the "b" after it keeps the whole text literal.
                const bool boundary = !underscore || end < 0 ||
                                      end + marker.size() >= text.size() ||
                                      !isWordChar(text[end + marker.size()]);
                if (end > start && boundary) {
                    const QString tag = strong ? QStringLiteral("b") : QStringLiteral("i");
                    out += u'<' + tag + u'>' + render(text.mid(start, end - start), depth + 1) +
                           QStringLiteral("</") + tag + u'>';
                    i = end + marker.size();
                    continue;
                }
            }
        }
        if (c == u'[') {
            // The label ends at the first "](", so it cannot hold another link. That is why links
            // need no depth check of their own.
            const qsizetype close = text.indexOf(QStringLiteral("]("), i + 1);
            const qsizetype newline = text.indexOf(u'\n', i + 1);
            if (close > i + 1 && (newline < 0 || close < newline)) {
                const qsizetype end = text.indexOf(u')', close + 2);
                const QStringView url =
                    end > 0 ? text.mid(close + 2, end - close - 2) : QStringView();
                // Any other scheme (file:, javascript:) stays as typed, never a link.
                if (end > close + 2 && !url.contains(u' ') && !url.contains(u'\n') &&
                    isOpenableLink(url.toString())) {
                    out += QStringLiteral("<a href=\"") + escapedText(url) + QStringLiteral("\">") +
                           render(text.mid(i + 1, close - i - 1), depth + 1) +
                           QStringLiteral("</a>");
                    i = end + 1;
                    continue;
                }
            }
        }
        out += escaped(c);
        ++i;
    }
    return out;
}

} // namespace

// Strict parsing refuses malformed addresses instead of repairing them, and the host test refuses
// forms such as "https:page" that name no server.
bool isOpenableLink(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString inlineMarkdownHtml(const QString& text) {
    QString html = render(text, 0);
    // Line breaks and runs of spaces stay as typed.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Replacing in the finished HTML leaves the tags intact, since render refuses link addresses
    // with a space or newline. The "\r\n" pairs must be reduced first, or a stray "\r" would
    // remain before each break.
    html.replace(u'\n', QStringLiteral("<br>"));
    html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    return html;
}

} // namespace kestrova::chat

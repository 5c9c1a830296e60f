#pragma once
// Claude's answers as rich text: inline Markdown only (emphasis, strong emphasis, code spans,
// web links); headings, lists and other block syntax stay as typed, and every line break and run
// of spaces stays. Text that is not Markdown shows unchanged. Pure; any thread.

#include <QString>

namespace kestrova::chat {

// HTML for a rich-text label: the text escaped, its inline Markdown interpreted.
QString inlineMarkdownHtml(const QString& text);

// Whether a link in an answer may be opened: http and https only. Files open through their
// result cards, never through a link in Claude's text.
bool isOpenableLink(const QString& url);

} // namespace kestrova::chat

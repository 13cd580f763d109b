#pragma once

#include <QString>

// The AI panel's Markdown, turned into the HTML subset a QTextDocument shows: GitHub dialect, raw HTML in the
// text escaped (an answer can hold anything), code blocks and quotes wrapped in tables so they get their
// background, padding and left bar.
QString aiMarkdownToHtml(const QString& markdown);

// The dark style of the rendered answers.
QString aiMarkdownStyleSheet();

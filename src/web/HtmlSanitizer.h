#pragma once

#include <QString>

namespace kv::web {

// Comments are HTML written by the catalogue's users and go into pages that
// other people open. SanitizeHtml parses the text as an HTML5 fragment (as a
// browser would, inside a <div>) and writes back only a safe subset:
//
// - the elements p, br, b, strong, i, em, ul, ol, li and a, without any
//   attribute except an a's href, which is kept only when it is an http,
//   https or mailto address (control characters and blanks that browsers
//   ignore are removed first; blanks, quotes and angle brackets left inside
//   are written as %-codes); an a without such an href keeps its text;
// - text, escaped (& < > everywhere, " in the href);
// - everything else is left out: script, style, iframe, object, form and
//   its controls, images, media, svg, math and the head elements with their
//   content; every other element (div, span, font, tables, headings...) is
//   replaced by its content, a block element followed by a line break;
// - the result nests as HTML5 allows in flow content: text inside a list
//   goes into an item, a paragraph or list met inside a paragraph or a
//   formatting element becomes its content followed by line breaks
//   (written "<Br>", as memo lines end), a link never holds a link, and a line break right after a paragraph or list
//   or inside a list is dropped.
//
// Sanitizing a result again gives the same text. A text with more than
// kMaxSanitizedTags start tags (the parser's time grows with the square of
// their nesting) is not parsed: all of it is escaped as plain text.
QString SanitizeHtml(const QString& html);

inline constexpr int kMaxSanitizedTags = 5000;

}  // namespace kv::web

// Comments reduced to their safe subset: what a browser would run or load
// is gone, the formatting people write stays, and the result nests as
// HTML5 allows so that a browser reads it as written.
#include "support/QtPrinters.h"

#include "web/HtmlSanitizer.h"
#include "web/ValueText.h"

#include <gtest/gtest.h>

using kv::web::SanitizeHtml;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

// Checks the exact output and also that sanitizing the output again changes nothing. A result that
// is stored and later passed through the sanitizer a second time must therefore stay as it is. The
// raw input is streamed with each failure so the broken case can be found in the table.
void expectSanitized(const Case& c)
{
    const QString once = SanitizeHtml(QString::fromUtf8(c.input));
    EXPECT_EQ(once, QString::fromUtf8(c.expected)) << c.input;
    EXPECT_EQ(SanitizeHtml(once), once) << "sanitizing again changes " << c.input;
}

TEST(HtmlSanitizer, ScriptAndActiveContentAreDropped)
{
    // In the "<scr<script>ipt>" case only the inner script element goes, and the "ipt>" left over
    // is escaped as text rather than joined into a new tag. In the last two cases the address is
    // percent-encoded: a space becomes %20 and a double quote %22, so the href value cannot end
    // early and start a new attribute.
    const Case cases[] = {
        {"<script>alert(1)</script><b>bold</b>", "<b>bold</b>"},
        {"<img src=x onerror=alert(1)>after", "after"},
        {"<b onclick=\"alert(1)\" style=\"color:red\">x</b>", "<b>x</b>"},
        {"<p onmouseover=alert(1)>text</p>", "<p>text</p>"},
        {"<iframe src=\"http://x\"></iframe><style>p{}</style><form><input name=a></form>ok", "ok"},
        {"<svg><script>alert(1)</script></svg><math><mi>x</mi></math>", ""},
        {"<object data=x></object><embed src=x><video src=x></video>", ""},
        {"<scr<script>ipt>alert(1)</script>", "ipt&gt;alert(1)"},
        {"<!-- <script>alert(1)</script> -->kept", "kept"},
        {"<a href=\"javascript:alert(1)\">link</a>", "link"},
        {"<a href=\" JaVa\tScRiPt:alert(1)\">link</a>", "link"},
        {"<a href=\"data:text/html,<script>alert(1)</script>\">d</a>", "d"},
        {"<a href=\"vbscript:x\" onclick=\"y\">v</a>", "v"},
        {"<a href=\"http://x.org/\" target=\"_blank\" onclick=\"y\">site</a>", "<a href=\"http://x.org/\">site</a>"},
        // An address keeps to one word whatever attribute it is put into.
        {"<a href=\"http://x onerror=alert(1)//\">t</a>", "<a href=\"http://x%20onerror=alert(1)//\">t</a>"},
        {"<a href='http://x\"y'>t</a>", "<a href=\"http://x%22y\">t</a>"},
    };
    for (const Case& c : cases)
        expectSanitized(c);
}

TEST(HtmlSanitizer, FormattingPeopleWriteStays)
{
    // Bold and italic come out lower-cased, while a line break comes out as "<Br>" whatever its
    // spelling, self-closing or not. An ampersand inside an href becomes &amp; and a bare "<" in
    // text becomes &lt;. Entities already escaped stay as they are and are not escaped twice.
    // Multi-byte UTF-8 text passes through unchanged.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a<Br>b<br/>c", "a<Br>b<Br>c"},
        {"<B>Bold</B> and <I>italic</I>, <strong>s</strong> <em>e</em>",
         "<b>Bold</b> and <i>italic</i>, <strong>s</strong> <em>e</em>"},
        {"<p>One</p><p>Two</p>", "<p>One</p><p>Two</p>"},
        {"<ul><li>a</li><li>b</li></ul><ol><li>c</ol>", "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>"},
        {"<a href=\"https://x.org/?a=1&b=2\">x</a>", "<a href=\"https://x.org/?a=1&amp;b=2\">x</a>"},
        {"<a href=\"mailto:ann@x.org\">Ann</a>", "<a href=\"mailto:ann@x.org\">Ann</a>"},
        {"tea & \"milk\" < 3", "tea &amp; \"milk\" &lt; 3"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"&amp; &lt;b&gt;", "&amp; &lt;b&gt;"},
    };
    for (const Case& c : cases)
        expectSanitized(c);
}

TEST(HtmlSanitizer, OtherMarkupGivesItsTextInAllowedNesting)
{
    // Block elements that are not allowed, such as div, headings and table rows, leave their text
    // followed by "<Br>". Table cells leave their text followed by a space, so a row of two cells
    // gives "a b <Br>".
    const Case cases[] = {
        {"<div>one</div><div>two</div>", "one<Br>two<Br>"},
        {"<font color=red><span>red</span></font>", "red"},
        {"<h1>Title</h1>text", "Title<Br>text"},
        {"<table><tr><td>a</td><td>b</td></tr></table>", "a b <Br>"},
        // Unclosed and misnested tags are read as a browser reads them.
        {"<b>bold <i>both</b> italic", "<b>bold <i>both</i></b><i> italic</i>"},
        {"<b>open", "<b>open</b>"},
        // A list's loose text goes into an item; a paragraph never holds a list.
        {"<ul>loose<li>item</li></ul>", "<ul><li>loose</li><li>item</li></ul>"},
        {"<b><ul><li>x</li></ul></b>", "<b>x<Br></b>"},
        // A link never holds a link; empty elements are left out.
        {"<a href=\"http://a\">a<a href=\"http://b\">b</a></a>",
         "<a href=\"http://a\">a</a><a href=\"http://b\">b</a>"},
        {"<b></b><p></p><ul></ul>x", "x"},
    };
    for (const Case& c : cases)
        expectSanitized(c);
}

TEST(HtmlSanitizer, ControlCharactersGoAndHugeInputsStayText)
{
    // Plain control characters, DEL and U+0085 are all removed, while the letters between them
    // stay in order.
    EXPECT_EQ(SanitizeHtml(QStringLiteral("a\x01"
                                          "b\x7f"
                                          "c\u0085d")),
              QStringLiteral("abcd"));
    QString many;
    // The loop runs from 0 to kMaxSanitizedTags inclusive, so it adds one opening tag more than
    // the limit allows.
    for (int i = 0; i <= kv::web::kMaxSanitizedTags; ++i)
        many += QStringLiteral("<b>");
    many += QStringLiteral("<script>x</script>");
    // Once the limit is passed, the whole input is kept as escaped text. No tags are kept and none
    // are dropped, which is why even the script tag must not leave a "<" behind.
    const QString result = SanitizeHtml(many);
    EXPECT_FALSE(result.contains(QLatin1Char('<')));
    // The first tag appears escaped rather than dropped, so a huge input keeps every one of its
    // characters as text.
    EXPECT_TRUE(result.startsWith(QStringLiteral("&lt;b&gt;")));
}

TEST(HtmlSanitizer, MemosArePassedThroughIt)
{
    // The memo's newline becomes one "<Br>" and the end of the memo adds another. The image after
    // the newline is dropped, so the two breaks end up side by side.
    EXPECT_EQ(kv::web::MemoToHtml(
                  QStringLiteral("<script>alert(1)</script>Hi <b onclick=x>there</b>\n<img src=x onerror=alert(1)>")),
              QStringList{QStringLiteral("Hi <b>there</b><Br><Br>")});
    // The memo's line end stays.
    EXPECT_EQ(kv::web::MemoToHtml(QStringLiteral("<script>only</script>")), QStringList{QStringLiteral("<Br>")});
}

}  // namespace

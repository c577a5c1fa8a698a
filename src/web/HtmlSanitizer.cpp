#include "web/HtmlSanitizer.h"

#include <QByteArray>

#include <gumbo.h>

#include <memory>
#include <vector>

namespace kv::web {

namespace {

// Where content is being written, by what HTML5 allows there.
enum class Context {
    Flow,      // the top, a paragraph-like block, a list item
    Phrasing,  // inside p, b, strong, i, em, a
    List,      // directly inside ul or ol: list items only
};

// What the text written so far ends with, for the line-break rules.
enum class Last { Nothing, Inline, Break, BlockEnd };

// Elements left out together with everything inside them: scripts and
// styles, embedded and foreign content, forms and their controls, the
// elements of a document's head, and the raw-text elements whose content
// would only show as stray text.
bool droppedWithContent(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_ISINDEX:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_MAP:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_MENUITEM: return true;
    default: return false;
    }
}

// Elements replaced by their content that stand on lines of their own.
bool blockLike(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_MULTICOL: return true;
    default: return false;
    }
}

// Line breaks are written as the memo rule writes them.
constexpr const char* kLineBreak = "<Br>";

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A kept address with its blanks, quotes and angle brackets written as
// %-codes: whatever attribute it lands in, it stays one word.
QByteArray addressOnly(const QByteArray& href)
{
    QByteArray out;
    for (const char c : href) {
        if (c == ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`')
            out += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

// The href kept for a link: what a browser would follow, when that is an
// http, https or mailto address; empty otherwise. Browsers drop leading and
// trailing control characters and blanks and every tab and line break
// inside ("java\tscript:" is "javascript:"), so the scheme is read after
// the same steps.
QByteArray allowedHref(const char* value)
{
    QByteArray href;
    for (const char* p = value; *p; ++p)
        if (*p != '\t' && *p != '\n' && *p != '\r')
            href += *p;
    qsizetype start = 0;
    qsizetype end = href.size();
    while (start < end && static_cast<unsigned char>(href.at(start)) <= 0x20)
        ++start;
    while (end > start && static_cast<unsigned char>(href.at(end - 1)) <= 0x20)
        --end;
    href = href.mid(start, end - start);
    const QByteArray lower = href.toLower();
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (lower.startsWith(scheme) && href.size() > qsizetype(qstrlen(scheme)))
            return addressOnly(href);
    return {};
}

void appendEscaped(QByteArray& out, const char* text, qsizetype length, bool attribute)
{
    const char* const end = text + length;
    for (const char* p = text; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Control characters other than tab and line feed have no place in
        // a page (DEL and the C1 controls, two UTF-8 bytes, likewise).
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            continue;
        if (c == 0xC2 && p + 1 != end && static_cast<unsigned char>(p[1]) >= 0x80
            && static_cast<unsigned char>(p[1]) <= 0x9F) {
            ++p;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += char(c);
        }
    }
}

class Writer {
public:
    QByteArray out;

    void children(const GumboNode* node, Context context)
    {
        const GumboVector& list = node->v.element.children;
        for (unsigned i = 0; i < list.length; ++i)
            this->node(static_cast<const GumboNode*>(list.data[i]), context);
    }

    void node(const GumboNode* node, Context context)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: text(node->v.text.text, node->type == GUMBO_NODE_WHITESPACE, context); break;
        case GUMBO_NODE_ELEMENT: element(node, context); break;
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_TEMPLATE: break;
        }
    }

private:
    Last m_last = Last::Nothing;
    bool m_insideLink = false;
    // Per open list: where the item made for loose content begins (-1: none
    // open) and what the text ended with before it.
    struct LooseItem {
        qsizetype start = -1;
        Last before = Last::Nothing;
    };
    std::vector<LooseItem> m_looseItems;

    static bool whitespaceOnly(const char* text)
    {
        for (const char* p = text; *p; ++p)
            if (!isAsciiSpace(*p))
                return false;
        return true;
    }

    // Content met directly inside a list goes into an item of its own.
    Context enterLoose(Context context)
    {
        if (context != Context::List)
            return context;
        LooseItem& item = m_looseItems.back();
        if (item.start < 0) {
            item = {out.size(), m_last};
            out += "<li>";
            m_last = Last::Nothing;
        }
        return Context::Flow;
    }

    // Ends the item made for loose content; one that received nothing is
    // taken out again.
    void closeLoose()
    {
        LooseItem& item = m_looseItems.back();
        if (item.start < 0)
            return;
        if (out.size() == item.start + 4) {
            out.truncate(item.start);
            m_last = item.before;
        } else {
            out += "</li>";
            m_last = Last::BlockEnd;
        }
        item = {};
    }

    void lineBreak(Context context)
    {
        if (context == Context::List || m_last == Last::Nothing || m_last == Last::Break || m_last == Last::BlockEnd)
            return;
        out += kLineBreak;
        m_last = Last::Break;
    }

    void text(const char* value, bool whitespace, Context context)
    {
        if (context == Context::List && (whitespace || whitespaceOnly(value)))
            return;
        context = enterLoose(context);
        const qsizetype before = out.size();
        appendEscaped(out, value, qsizetype(qstrlen(value)), false);
        if (out.size() != before)
            m_last = Last::Inline;
    }

    // Writes the element's start tag, its content and its end tag; an
    // element left without content is taken out again whole.
    template <class Content>
    void wrapped(const char* startTag, const char* endTag, Last after, Content&& content)
    {
        const qsizetype start = out.size();
        const Last before = m_last;
        out += startTag;
        const qsizetype inner = out.size();
        m_last = Last::Nothing;
        content();
        if (out.size() == inner) {
            out.truncate(start);
            m_last = before;
            return;
        }
        out += endTag;
        m_last = after;
    }

    void list(const GumboNode* node, const char* startTag, const char* endTag)
    {
        wrapped(startTag, endTag, Last::BlockEnd, [&] {
            m_looseItems.push_back({});
            children(node, Context::List);
            closeLoose();
            m_looseItems.pop_back();
        });
    }

    void element(const GumboNode* node, Context context)
    {
        const GumboElement& e = node->v.element;
        if (e.tag_namespace != GUMBO_NAMESPACE_HTML || droppedWithContent(e.tag))
            return;
        switch (e.tag) {
        case GUMBO_TAG_BR:
            if (context == Context::List || (context == Context::Flow && m_last == Last::BlockEnd))
                return;
            out += kLineBreak;
            m_last = Last::Break;
            return;
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_I:
        case GUMBO_TAG_EM: {
            enterLoose(context);
            const char* name = gumbo_normalized_tagname(e.tag);
            const QByteArray start = QByteArray("<") + name + '>';
            const QByteArray end = QByteArray("</") + name + '>';
            wrapped(start.constData(), end.constData(), Last::Inline, [&] { children(node, Context::Phrasing); });
            return;
        }
        case GUMBO_TAG_A: {
            const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href");
            const QByteArray target = href && !m_insideLink ? allowedHref(href->value) : QByteArray();
            if (target.isEmpty()) {
                children(node, context);
                return;
            }
            enterLoose(context);
            QByteArray start = "<a href=\"";
            appendEscaped(start, target.constData(), target.size(), true);
            start += "\">";
            m_insideLink = true;
            wrapped(start.constData(), "</a>", Last::Inline, [&] { children(node, Context::Phrasing); });
            m_insideLink = false;
            return;
        }
        case GUMBO_TAG_P:
            if (context == Context::Phrasing) {
                lineBreak(context);
                children(node, context);
                lineBreak(context);
                return;
            }
            enterLoose(context);
            wrapped("<p>", "</p>", Last::BlockEnd, [&] { children(node, Context::Phrasing); });
            return;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
            if (context == Context::Phrasing) {
                lineBreak(context);
                children(node, context);
                return;
            }
            enterLoose(context);
            if (e.tag == GUMBO_TAG_UL)
                list(node, "<ul>", "</ul>");
            else
                list(node, "<ol>", "</ol>");
            return;
        case GUMBO_TAG_LI:
            if (context == Context::List) {
                closeLoose();
                wrapped("<li>", "</li>", Last::BlockEnd, [&] { children(node, Context::Flow); });
                return;
            }
            lineBreak(context);
            children(node, context);
            lineBreak(context);
            return;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            children(node, context);
            if (context != Context::List && m_last == Last::Inline)
                out += ' ';
            return;
        default:
            if (blockLike(e.tag)) {
                lineBreak(context);
                children(node, context);
                lineBreak(context);
                return;
            }
            children(node, context);
        }
    }
};

int startTagCount(const QByteArray& text)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const char next = text.at(i + 1);
        if (text.at(i) == '<' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')))
            ++count;
    }
    return count;
}

struct OutputDeleter {
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

}  // namespace

QString SanitizeHtml(const QString& html)
{
    // Control characters other than tab and line ends have no place in a
    // page; the parser would keep them as replacement characters.
    QString text;
    text.reserve(html.size());
    for (const QChar c : html) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F))
            continue;
        text += c;
    }
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    Writer writer;
    if (startTagCount(utf8) > kMaxSanitizedTags) {
        appendEscaped(writer.out, utf8.constData(), utf8.size(), false);
        return QString::fromUtf8(writer.out);
    }
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;  // each kept error copies the parser's state
    const std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())), OutputDeleter{&options});
    if (!output || !output->root)
        return {};
    writer.children(output->root, Context::Flow);
    return QString::fromUtf8(writer.out);
}

}  // namespace kv::web

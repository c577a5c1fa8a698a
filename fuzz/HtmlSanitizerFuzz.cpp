// Comments as HTML, reduced to their safe subset before they go into a
// page. What must hold for any input: the result, read again by an HTML5
// parser, holds only the elements p, br, b, strong, i, em, ul, ol, li and a,
// no attribute but an a's href, and that only an http, https or mailto
// address; lists hold only items, a link never holds a link, a paragraph
// never holds a block, and no element but br is empty; no control
// character is left; sanitizing the result again changes nothing; and a
// memo made of the input's lines gives the same subset.
#include "FuzzCheck.h"

#include "web/HtmlSanitizer.h"
#include "web/ValueText.h"

#include <QByteArray>
#include <QString>

#include <gumbo.h>

#include <cstddef>
#include <cstdint>

namespace {

bool allowedElement(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_A: return true;
    default: return false;
    }
}

bool phrasingElement(GumboTag tag)
{
    return tag == GUMBO_TAG_B || tag == GUMBO_TAG_STRONG || tag == GUMBO_TAG_I || tag == GUMBO_TAG_EM
           || tag == GUMBO_TAG_A || tag == GUMBO_TAG_P;
}

bool allowedHref(const char* value)
{
    const QByteArray href = QByteArray(value).toLower();
    // Nothing a browser would skip before the scheme may be left.
    return href.startsWith("http://") || href.startsWith("https://") || href.startsWith("mailto:");
}

struct Scope {
    GumboTag parent = GUMBO_TAG_DIV;
    bool inLink = false;
    bool inPhrasing = false;
};

void checkTree(const GumboNode* node, const Scope& scope)
{
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        FUZZ_CHECK(child->type != GUMBO_NODE_COMMENT && child->type != GUMBO_NODE_TEMPLATE);
        if (child->type != GUMBO_NODE_ELEMENT) {
            // Text in a list stands in an item; blanks only between items.
            if (scope.parent == GUMBO_TAG_UL || scope.parent == GUMBO_TAG_OL)
                FUZZ_CHECK(child->type == GUMBO_NODE_WHITESPACE);
            continue;
        }
        const GumboElement& e = child->v.element;
        FUZZ_CHECK(e.tag_namespace == GUMBO_NAMESPACE_HTML);
        FUZZ_CHECK(allowedElement(e.tag));
        const bool listParent = scope.parent == GUMBO_TAG_UL || scope.parent == GUMBO_TAG_OL;
        FUZZ_CHECK((e.tag == GUMBO_TAG_LI) == listParent);
        if (scope.inPhrasing)
            FUZZ_CHECK(e.tag != GUMBO_TAG_P && e.tag != GUMBO_TAG_UL && e.tag != GUMBO_TAG_OL);
        if (e.tag == GUMBO_TAG_A) {
            FUZZ_CHECK(!scope.inLink);
            FUZZ_CHECK(e.attributes.length == 1);
            const auto* href = static_cast<const GumboAttribute*>(e.attributes.data[0]);
            FUZZ_CHECK(qstrcmp(href->name, "href") == 0 && allowedHref(href->value));
        } else {
            FUZZ_CHECK(e.attributes.length == 0);
        }
        if (e.tag != GUMBO_TAG_BR)
            FUZZ_CHECK(e.children.length > 0);
        checkTree(child, {.parent = e.tag,
                          .inLink = scope.inLink || e.tag == GUMBO_TAG_A,
                          .inPhrasing = scope.inPhrasing || phrasingElement(e.tag)});
    }
}

void checkSafe(const QString& html)
{
    for (const QChar c : html) {
        const char16_t u = c.unicode();
        FUZZ_CHECK((u >= 0x20 || u == u'\t' || u == u'\n') && u != 0x7F && !(u >= 0x80 && u <= 0x9F));
    }
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    FUZZ_CHECK(output && output->root);
    checkTree(output->root, {});
    gumbo_destroy_output(&options, output);
    FUZZ_CHECK(kv::web::SanitizeHtml(html) == html);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkSafe(kv::web::SanitizeHtml(input));
    for (const QString& line : kv::web::MemoToHtml(input))
        checkSafe(line);
    return 0;
}

/*
 * Translates a catalogue edit mask into a Qt input mask and reads values back out of the masked
 * box. TranslateEditMask builds the Qt mask string together with two parallel per-place vectors:
 * the literal shown at each place and whether that place is required. MaskedValue and FillsMask
 * then walk those vectors index by index against the displayed text. Case markers and "!" add no
 * place, so index i of places matches character i of the display.
 */
#include "common/EditMask.h"

#include <QStringList>

#include <algorithm>

namespace kv::common {

namespace {

// The catalogue's input markers and the Qt marker of the same kind.
struct InputMarker {
    char catalogue;
    char qt;
};

// Looked up by catalogue character: "0" becomes Qt's "9" and "9" becomes Qt's "0".
constexpr InputMarker kInputMarkers[] = {
    {.catalogue = '0', .qt = '9'}, {.catalogue = '9', .qt = '0'}, {.catalogue = '#', .qt = '#'},
    {.catalogue = 'L', .qt = 'A'}, {.catalogue = 'l', .qt = 'a'}, {.catalogue = 'A', .qt = 'N'},
    {.catalogue = 'a', .qt = 'n'}, {.catalogue = 'C', .qt = 'X'}, {.catalogue = 'c', .qt = 'x'},
};

// Characters with a meaning in a Qt input mask: as literals they are escaped.
bool specialInQt(QChar c) { return QStringLiteral("AaNnXx90Dd#HhBb<>!\\[]{};").contains(c); }

// The mask's three fields, split at semicolons that are not escaped.
QStringList maskFields(const QString& text)
{
    // Starts with one empty field, so a text without semicolons still gives the mask field.
    QStringList fields(1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Escapes are kept, backslash and all, only while reading the first field, so "\;" stays
        // inside the mask; in the later fields a backslash is an ordinary character.
        if (c == QLatin1Char('\\') && i + 1 < text.size() && fields.size() == 1) {
            fields.last() += c;
            fields.last() += text.at(++i);
        } else if (c == QLatin1Char(';')) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

}  // namespace

QString EditMask::qtInputMask() const { return isEmpty() ? QString() : inputMask + QLatin1Char(';') + blank; }

EditMask TranslateEditMask(const QString& editMask)
{
    EditMask mask;
    const QStringList fields = maskFields(editMask);
    if (fields.size() > 1)
        mask.saveLiterals = fields.at(1).trimmed() != u"0";
    if (fields.size() > 2 && !fields.at(2).isEmpty())
        mask.blank = fields.at(2).at(0);

    const QString& text = fields.first();
    // Adds a character to the Qt mask, escaped where Qt would read it as a marker, and records it
    // as a literal place that is never required.
    const auto literal = [&mask](QChar c) {
        if (specialInQt(c))
            mask.inputMask += QLatin1Char('\\');
        mask.inputMask += c;
        mask.places.emplace_back(c);
        mask.required.push_back(false);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('\\')) {
            // A backslash at the very end of the mask is dropped.
            if (!next.isNull()) {
                literal(next);
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('!'))
            continue;  // where optional blanks show: no Qt counterpart
        // "<>" is tested before the single markers, so the pair is not read as lower case followed
        // by upper case.
        if (c == QLatin1Char('<') && next == QLatin1Char('>')) {
            mask.inputMask += QLatin1Char('!');  // case conversion off
            ++i;
            continue;
        }
        if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
            mask.inputMask += c;
            continue;
        }
        const auto* marker = std::find_if(std::begin(kInputMarkers), std::end(kInputMarkers),
                                          [c](const InputMarker& m) { return c == QLatin1Char(m.catalogue); });
        if (marker != std::end(kInputMarkers)) {
            mask.inputMask += QLatin1Char(marker->qt);
            mask.places.emplace_back();
            // Only the markers 0, L, A and C give required places; 9, #, l, a and c give optional
            // ones.
            mask.required.push_back(QStringLiteral("0LAC").contains(c));
        } else {
            literal(c);
        }
    }
    return mask;
}

QString MaskedValue(const EditMask& mask, const QString& displayText)
{
    QString value;
    bool typed = false;
    for (size_t i = 0; i < mask.places.size(); ++i) {
        const auto& place = mask.places[i];
        // Literals come from the mask, not from the display, so what the user sees there makes no
        // difference.
        if (place) {
            if (mask.saveLiterals)
                value += *place;
            continue;
        }
        const qsizetype at = static_cast<qsizetype>(i);
        if (at >= displayText.size())
            continue;
        const QChar c = displayText.at(at);
        // With "00000\-9999;1;_" a display of "12345-____" gives "12345-": the digits, the saved
        // hyphen, and no blanks.
        if (c == mask.blank)
            continue;
        value += c;
        typed = true;
    }
    // Literals alone do not set typed, so an untouched box gives a null string.
    return typed ? value : QString();
}

bool FillsMask(const EditMask& mask, const QString& displayText)
{
    bool typed = false;
    bool filled = true;
    for (size_t i = 0; i < mask.places.size(); ++i) {
        if (mask.places[i])
            continue;
        const qsizetype at = static_cast<qsizetype>(i);
        // Places past the end of a shorter display count as blank.
        const bool blank = at >= displayText.size() || displayText.at(at) == mask.blank;
        typed = typed || !blank;
        filled = filled && !(blank && mask.required[i]);
    }
    // A box with nothing typed passes even when it has required places.
    return filled || !typed;
}

}  // namespace kv::common

// Placeholder substitution and the text helpers of reports and web pages.
#include "TestApplication.h"

#include "common/TextHelpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <limits>

using namespace kv::common;

namespace {

struct TabCase {
    const char* list;
    const char* field;
    const char* rest;
};

// NextTabField both returns a field and consumes it, leaving in the list only what follows the
// first tab. For example, "a\tb\tc" gives "a" and leaves "b\tc". A list with no tab comes back
// whole and the list ends empty. A leading tab gives an empty field, and a trailing tab leaves an
// empty rest.
TEST(NextTabField, TakesTheFieldBeforeTheFirstTab)
{
    const TabCase cases[] = {
        {"a\tb\tc", "a", "b\tc"}, {"abc", "abc", ""}, {"", "", ""}, {"\tb", "", "b"}, {"a\t", "a", ""},
    };
    // The list is rebuilt from the table on every round, because NextTabField changes it in place.
    for (const TabCase& c : cases) {
        QString list = QString::fromUtf8(c.list);
        EXPECT_EQ(NextTabField(list), QString::fromUtf8(c.field)) << c.list;
        EXPECT_EQ(list, QString::fromUtf8(c.rest)) << c.list;
    }
}

// One row: a pattern with %s% placeholders, its arguments separated by tabs, and the text both
// formatters must return.
struct FormatCase {
    const char* pattern;
    const char* arguments;
    const char* expected;
};

// Each placeholder takes the next tab field, matched in either letter case ("%S%" as well).
// Surplus fields are dropped, and once they run out a placeholder becomes empty. Tracing "A %s% B
// %s%" with "x%s%y\tZ\tW": the first pass gives "A x%s%y B %s%", the search restarts and puts Z
// inside it giving "A xZy B %s%", and W fills the last placeholder.
TEST(FormatMessage, ReplacesEachPlaceholderInTurn)
{
    const FormatCase cases[] = {
        {"Error: The file: %s% already exists in the directory: %s% do you wish to overwrite it?",
         "beach.jpg\t/home/ann/Pictures",
         "Error: The file: beach.jpg already exists in the directory: /home/ann/Pictures do you wish to overwrite it?"},
        {"Clearing %s% Table.", "Users", "Clearing Users Table."},
        {"Clearing %s% Table.", "", "Clearing  Table."},
        {"Do you want to use %s% for the Rating?", "Good\tIgnored", "Do you want to use Good for the Rating?"},
        {"Nothing to replace here.", "a\tb", "Nothing to replace here."},
        {"Delete %S%?", "Bob", "Delete Bob?"},
        {"%s%-%s%-%s%", "a\t\tc", "a--c"},
        {"%s% and %s%", "only", "only and "},
        // The search restarts at the beginning: a placeholder inside an
        // argument takes the next argument, or nothing once they run out.
        {"A %s% B %s%", "x%s%y\tZ\tW", "A xZy B W"},
        {"[%s%]", "a%s%b", "[ab]"},
    };
    // Both formatters are held to the same expected text, so they must agree on every row.
    for (const FormatCase& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        const QString arguments = QString::fromUtf8(c.arguments);
        EXPECT_EQ(FormatMessage(pattern, arguments), QString::fromUtf8(c.expected)) << c.pattern;
        EXPECT_EQ(FormatMessageZ(pattern, arguments), QString::fromUtf8(c.expected)) << c.pattern;
    }
}

// FormatMessageZ must return the whole text at any length. A later call must not alter a result
// already returned.
TEST(FormatMessageZ, LongTextsComeBackWholeAndResultsStayApart)
{
    // Far more than the 990 characters a fixed message buffer would hold.
    const QString longName(5000, QLatin1Char('n'));
    const QString first = FormatMessageZ(QStringLiteral("File %s% is missing."), longName);
    // The second call is made before the first result is checked, so the check sees the first
    // string after another call has run.
    const QString second = FormatMessageZ(QStringLiteral("Second %s%"), QStringLiteral("call"));
    EXPECT_EQ(first, QStringLiteral("File ") + longName + QStringLiteral(" is missing."));
    EXPECT_EQ(second, QStringLiteral("Second call"));
}

// Matching ignores letter case, including letters outside ASCII ("Zürich" holds "ZÜR"). An empty
// part is never found, even in empty text, and a part longer than the text is not found.
TEST(ContainsText, IgnoresCaseAndNeverFindsAnEmptyPart)
{
    const struct {
        const char* text;
        const char* part;
        bool expected;
    } cases[] = {
        {"Hello World", "world", true}, {"MiXeD case", "xEd C", true}, {"Hello", "", false}, {"", "", false},
        {"abc", "abcd", false},         {"Zürich", "ZÜR", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsText(QString::fromUtf8(c.text), QString::fromUtf8(c.part)), c.expected)
            << c.text << " / " << c.part;
}

// The text is changed in place, and every case-insensitive match is replaced. Inserted values are
// not searched again. So "%N%%N%" with the value "%N%%N%" gives exactly four copies, and the call
// ends even when the value contains the placeholder. An empty placeholder leaves the text as it
// was.
TEST(ReplaceAllText, ReplacesEveryOccurrenceInAnyCaseAndAlwaysEnds)
{
    const struct {
        const char* text;
        const char* placeholder;
        const char* value;
        const char* expected;
    } cases[] = {
        {"<img src=\"%PictureID%.jpg\">", "%PictureID%", "12", "<img src=\"12.jpg\">"},
        {"a %pictureid% b %PICTUREID%", "%PictureID%", "7", "a 7 b 7"},
        {"no placeholder", "%PictureID%", "7", "no placeholder"},
        {"a%X%b", "%X%", "", "ab"},
        {"abc", "", "z", "abc"},
        // Values holding the placeholder are inserted as they are.
        {"x %Name% y", "%Name%", "[%name%]", "x [%name%] y"},
        {"%N%%N%", "%N%", "%N%%N%", "%N%%N%%N%%N%"},
        {"%N%", "%N%", "%N", "%N"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        ReplaceAllText(text, QString::fromUtf8(c.placeholder), QString::fromUtf8(c.value));
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.text;
    }
}

// One row for TakeNameTag: the input text, the tag, whether a name is found, the name expected,
// and the text left once the tags are gone.
struct TagCase {
    const char* text;
    const char* tag;
    bool found;
    const char* name;  // the output; "keep" when it must stay unchanged
    const char* rest;
};

// Every case-insensitive tag is cut out together with the name after it, and the names of all tags
// are joined ("%T%ab x %t%cd" gives "abcd", leaving " x "). A blank or a digit ends a name:
// "page2.html" yields "page" and leaves "2.html". A tag with no name after it is still removed,
// but the result is false and the name is left untouched. An empty tag changes nothing.
TEST(TakeNameTag, RemovesTagsAndCollectsTheNamesAfterThem)
{
    const TagCase cases[] = {
        {"<a href=\"%IndexName%=album-index.html \">", "%IndexName%=", true, "album-index.html", "<a href=\" \">"},
        {"%indexname%=My_Page.htm", "%IndexName%=", true, "My_Page.htm", ""},
        {"%IndexName%=page2.html", "%IndexName%=", true, "page", "2.html"},
        {"%T%ab x %t%cd", "%T%", true, "abcd", " x "},
        {"x %T% y", "%T%", false, "keep", "x  y"},
        {"no tag here", "%T%", false, "keep", "no tag here"},
        {"empty tag", "", false, "keep", "empty tag"},
    };
    for (const TagCase& c : cases) {
        QString text = QString::fromUtf8(c.text);
        // The name starts as "keep", so rows can show it is left alone whenever nothing is found.
        QString name = QStringLiteral("keep");
        EXPECT_EQ(TakeNameTag(text, QString::fromUtf8(c.tag), name), c.found) << c.text;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
    }
}

// The digits after each tag are joined into one number, so "=1" then "=23" give 123. Leading zeros
// do not count toward overflow: thirty zeros and 42 give 42. The largest qint64 is accepted. One
// more is refused: the result is false, the out-of-range flag is set, and the number is kept, yet
// the tag and its digits are still removed, leaving ";". A tag followed by no digits returns false
// and leaves the rest ("abc").
TEST(TakeNumberTag, RemovesTagsAndReadsTheDigitsAfterThem)
{
    // This sentinel shows the number is untouched whenever no digits are taken.
    constexpr qint64 keep = -5;
    const struct {
        QString text;
        bool found;
        qint64 number;
        bool outOfRange;
        QString rest;
    } cases[] = {
        {QStringLiteral("%PicturePreviewSize%=640 px"), true, 640, false, QStringLiteral(" px")},
        {QStringLiteral("%picturepreviewsize%=1%PicturePreviewSize%=23"), true, 123, false, QString()},
        {QStringLiteral("%PicturePreviewSize%=abc"), false, keep, false, QStringLiteral("abc")},
        {QStringLiteral("size unknown"), false, keep, false, QStringLiteral("size unknown")},
        {QStringLiteral("%PicturePreviewSize%=") + QString(30, QLatin1Char('0')) + QStringLiteral("42"), true, 42,
         false, QString()},
        {QStringLiteral("%PicturePreviewSize%=9223372036854775807"), true, std::numeric_limits<qint64>::max(), false,
         QString()},
        // One more than the largest 64-bit integer: refused, not wrapped.
        {QStringLiteral("%PicturePreviewSize%=9223372036854775808;"), false, keep, true, QStringLiteral(";")},
        {QStringLiteral("%PicturePreviewSize%=99999999999999999999999999"), false, keep, true, QString()},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        qint64 number = keep;
        // The flag is cleared on every round, so a row expecting false cannot inherit an earlier
        // true.
        bool outOfRange = false;
        EXPECT_EQ(TakeNumberTag(text, QStringLiteral("%PicturePreviewSize%="), number, &outOfRange), c.found)
            << qPrintable(c.text);
        EXPECT_EQ(number, c.number) << qPrintable(c.text);
        EXPECT_EQ(outOfRange, c.outOfRange) << qPrintable(c.text);
        EXPECT_EQ(text, c.rest) << qPrintable(c.text);
    }

    // The report of an over-long number is optional.
    QString text = QStringLiteral("%N%123456789012345678901234567890");
    qint64 number = keep;
    // With the flag pointer left out, an over-long number is still refused and the number kept.
    EXPECT_FALSE(TakeNumberTag(text, QStringLiteral("%N%"), number));
    EXPECT_EQ(number, keep);
}

// Only blanks are added in front, just enough for the pixel width to reach five less than the
// target. Tracing a width of textWidth + 6: the bare text falls one pixel short of width − 5, so
// at least one blank is needed.
TEST(PadLeftToWidth, RightAlignsWithTheFewestBlanks)
{
    // QFont and QFontMetrics need a QGuiApplication to exist before they are made.
    kv::test::testApplication<QGuiApplication>();
    const QFontMetrics metrics{QFont()};
    const QString text = QStringLiteral("1,234 pictures");
    const int textWidth = metrics.horizontalAdvance(text);

    for (int width : {textWidth + 60, textWidth + 6, textWidth + 200}) {
        const QString padded = PadLeftToWidth(width, text, metrics);
        ASSERT_TRUE(padded.endsWith(text));
        // Every character before the text is a blank.
        EXPECT_EQ(padded.left(padded.size() - text.size()).count(QLatin1Char(' ')), padded.size() - text.size());
        EXPECT_GE(metrics.horizontalAdvance(padded), width - 5) << width;
        // One blank less would fall short.
        EXPECT_LT(metrics.horizontalAdvance(padded.mid(1)), width - 5) << width;
    }
    // At 0, 5, text width − 20 or text width + 5, the bare text already reaches width − 5, so it
    // comes back unchanged.
    for (int width : {0, 5, textWidth + 5, textWidth - 20})
        EXPECT_EQ(PadLeftToWidth(width, text, metrics), text) << width;
}

// The value counts days from 12/30/1899, with the fraction as the time of day on a 12-hour clock.
// 0, NaN and values far out of range (1e300, -1e9) give "Not Available". A whole day prints the
// date alone, so 2.0 gives 01/01/1900. For negative values the whole part counts back and the
// fraction runs forward: -1.25 is 12/29/1899 at 6:00 AM, and -0.5 is 12/30/1899 at noon.
TEST(DateTimeOrNotAvailable, ShowsDesktopDatesOrNotAvailable)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "Not Available"},
        // At midnight the date stands alone.
        {2.0, "01/01/1900"},
        {-1.0, "12/29/1899"},
        {36526.0 + 1.0 / 86400.0, "01/01/2000 12:00:01 AM"},
        {36526.5, "01/01/2000 12:00:00 PM"},
        {45000.75, "03/15/2023 6:00:00 PM"},
        {36526.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0, "01/01/2000 1:14:15 PM"},
        // A hair before midnight rounds into the next day, not to 24:00.
        {36526.0 + (86400000.0 - 0.4) / 86400000.0, "01/02/2000"},
        // Before 12/30/1899 the days count back but the time still forward.
        {-1.25, "12/29/1899 6:00:00 AM"},
        {-0.5, "12/30/1899 12:00:00 PM"},
        {std::numeric_limits<double>::quiet_NaN(), "Not Available"},
        {1e300, "Not Available"},
        {-1e9, "Not Available"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeOrNotAvailable(c.value), QString::fromUtf8(c.expected)) << c.value;
}

}  // namespace

// Date texts: the nine export/import formats, validity, the two-digit-year
// rule, month names and the program's short date text.
#include "common/DateText.h"

#include <gtest/gtest.h>

using namespace kv::common;

namespace {

// Wraps a text in quotes so that failure messages make blanks and empty texts visible.
std::string show(const QString& s) { return '"' + s.toStdString() + '"'; }

// Read at check time, so the expected year is the one in use when the conversion in the same check
// runs.
QString currentYear() { return QString::number(QDate::currentDate().year()); }

TEST(DateText, ConvertsBetweenFormats)
{
    // Each case reads the text by the from-format and writes it by the to-format. As the cases
    // show, dashed formats are written with slashes and month-name formats with spaces, as in "05
    // Mar 2004".
    const struct {
        const char* from;
        const char* to;
        const char* text;
        const char* expected;
    } cases[] = {
        // The program's own date text into every format.
        {"MM-DD-YYYY", "YYYYMMDD", "03/05/2004", "20040305"},
        {"MM-DD-YYYY", "YYYY-MM-DD", "03/05/2004", "2004/03/05"},
        {"MM-DD-YYYY", "YY-MM-DD", "03/05/2004", "04/03/05"},
        {"MM-DD-YYYY", "MM-DD-YYYY", "03/05/2004", "03/05/2004"},
        {"MM-DD-YYYY", "MM-DD-YY", "03/05/2004", "03/05/04"},
        {"MM-DD-YYYY", "YYMMDD", "03/05/2004", "040305"},
        {"MM-DD-YYYY", "MM-DD", "03/05/2004", "03/05"},
        {"MM-DD-YYYY", "DD-MMM-YY", "03/05/2004", "05 Mar 04"},
        {"MM-DD-YYYY", "DD-MMM-YYYY", "03/05/2004", "05 Mar 2004"},
        // Separators are never checked; one-digit parts are padded, the
        // second test seeing the text the first one produced.
        {"MM-DD-YYYY", "YYYYMMDD", "3-5-2004", "20040305"},
        {"MM-DD-YYYY", "YYYYMMDD", "12.31.1999", "19991231"},
        {"YYYY-MM-DD", "MM-DD-YYYY", "2004-3-15", "03/15/2004"},
        // A last part of one digit passes the padding test.
        {"YY-MM-DD", "YYYYMMDD", "04-3-5", "2004035"},
        // Two-digit years are widened.
        {"MM-DD-YY", "YYYYMMDD", "12-31-49", "20491231"},
        {"MM-DD-YY", "YYYYMMDD", "12-31-50", "19501231"},
        {"YYMMDD", "YYYY-MM-DD", "991231", "1999/12/31"},
        {"YY-MM-DD", "YYYYMMDD", "00-01-02", "20000102"},
        // Month abbreviations in any letter case; day padded.
        {"DD-MMM-YY", "MM-DD-YYYY", "5-mar-49", "03/05/2049"},
        {"DD-MMM-YY", "MM-DD-YYYY", "5-mar-50", "03/05/1950"},
        {"DD-MMM-YYYY", "YYYYMMDD", "15-Aug-1998", "19980815"},
        {"DD-MMM-YYYY", "YYYYMMDD", "01-DEC-2000", "20001201"},
        {"YYYYMMDD", "DD-MMM-YYYY", "20040305", "05 Mar 2004"},
        // An unknown abbreviation stays, upper-cased; a month that is not
        // 01-12 is written as it is.
        {"DD-MMM-YYYY", "YYYYMMDD", "15-Xyz-1998", "1998XYZ15"},
        {"MM-DD-YYYY", "DD-MMM-YYYY", "13/05/2004", "05 13 2004"},
        // Short and empty texts give short and empty parts.
        {"MM-DD-YYYY", "YYYYMMDD", "03/05/20", "200305"},
        {"MM-DD-YYYY", "YYYYMMDD", "", ""},
        {"YYYYMMDD", "MM-DD-YYYY", "2004", "//2004"},
        // Unknown format names: empty parts, empty output.
        {"DD.MM.YYYY", "MM-DD-YYYY", "05.03.2004", "//"},
        {"MM-DD-YYYY", "mm-dd-yyyy", "03/05/2004", ""},
    };
    // Each failure message names both formats and the input text.
    for (const auto& c : cases)
        EXPECT_EQ(ConvertDateText(QString::fromLatin1(c.from), QString::fromLatin1(c.to), QString::fromLatin1(c.text)),
                  QString::fromLatin1(c.expected))
            << c.from << " -> " << c.to << " of \"" << c.text << '"';
}

TEST(DateText, MonthAndDayTextsTakeTheCurrentYear)
{
    // Without a year part the current year is added. "3-5" becomes "03/5/" plus the year, because
    // the month is padded but the last part is not.
    EXPECT_EQ(ConvertDateText(QStringLiteral("MM-DD"), QStringLiteral("MM-DD-YYYY"), QStringLiteral("3-05")),
              QStringLiteral("03/05/") + currentYear());
    EXPECT_EQ(ConvertDateText(QStringLiteral("MM-DD"), QStringLiteral("MM-DD-YYYY"), QStringLiteral("3-5")),
              QStringLiteral("03/5/") + currentYear());
    // mid(2) drops the first two digits of the four-digit year, which is what YYMMDD keeps.
    EXPECT_EQ(ConvertDateText(QStringLiteral("MM-DD"), QStringLiteral("YYMMDD"), QStringLiteral("12/31")),
              currentYear().mid(2) + QStringLiteral("1231"));
}

TEST(DateText, SplitsAndComposesParts)
{
    // Each expected value lists year, month and day text. In "5-sept-2004" the month takes three
    // letters and the year starts one character later, whatever that character is, so the 't' is
    // skipped and the year reads "-200"; "Sepx" works the same way with 'x'.
    const struct {
        const char* format;
        const char* text;
        DateParts expected;
    } splits[] = {
        {"DD-MMM-YY", "5-mar-49", {"2049", "03", "05"}},
        {"DD-MMM-YYYY", "5-sept-2004", {"-200", "09", "05"}},
        {"DD-MMM-YYYY", "05-Sepx2004", {"2004", "09", "05"}},
        {"DD-MMM-YY", "05-Mai-04", {"2004", "MAI", "05"}},
        {"MM-DD-YYYY", "1/2", {"", "01", "2"}},
        {"YYYYMMDD", "2004030599", {"2004", "03", "05"}},
        {"Unknown", "03/05/2004", {"", "", ""}},
    };
    for (const auto& c : splits) {
        // SplitDateText takes the format first and the text second.
        const DateParts p = SplitDateText(QString::fromLatin1(c.format), QString::fromLatin1(c.text));
        EXPECT_EQ(p.year, c.expected.year) << c.format << ' ' << c.text;
        EXPECT_EQ(p.month, c.expected.month) << c.format << ' ' << c.text;
        EXPECT_EQ(p.day, c.expected.day) << c.format << ' ' << c.text;
    }

    // Parts are written as they are: no padding, no check.
    EXPECT_EQ(
        ComposeDateText(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2004"), QStringLiteral("DD-MMM-YY")),
        QStringLiteral("2 1 04"));
    // The two-digit year is the year text from its third character on, so "99" gives nothing and
    // only month and day remain.
    EXPECT_EQ(
        ComposeDateText(QStringLiteral("12"), QStringLiteral("31"), QStringLiteral("99"), QStringLiteral("YYMMDD")),
        QStringLiteral("1231"));
    // No calendar check is made: February 30 is written as it is.
    EXPECT_EQ(ComposeDateText(QStringLiteral("02"), QStringLiteral("30"), QStringLiteral("2004"),
                              QStringLiteral("DD-MMM-YYYY")),
              QStringLiteral("30 Feb 2004"));
    // An empty format gives empty text.
    EXPECT_EQ(ComposeDateText(QStringLiteral("03"), QStringLiteral("05"), QStringLiteral("2004"), QString()),
              QString());
}

TEST(DateText, ValidityOfDateTexts)
{
    // Per the cases, a valid text has a year from 1900 to 9999, a month from 1 to 12 and a day up
    // to the month's length, with 29 February in every year divisible by 4.
    const struct {
        const char* format;
        const char* text;
        bool valid;
    } cases[] = {
        {"MM-DD-YYYY", "03/05/2004", true},
        {"MM-DD-YYYY", "3/5/2004", true},
        // Every year divisible by 4 has a 29 February.
        {"MM-DD-YYYY", "02/29/1900", true},
        {"MM-DD-YYYY", "02/29/2100", true},
        {"MM-DD-YYYY", "02/29/2004", true},
        {"MM-DD-YYYY", "02/29/2001", false},
        {"MM-DD-YYYY", "02/30/2004", false},
        {"MM-DD-YYYY", "01/01/1900", true},
        {"MM-DD-YYYY", "12/31/1899", false},
        {"MM-DD-YYYY", "13/01/2004", false},
        {"MM-DD-YYYY", "00/10/2004", false},
        {"MM-DD-YYYY", "04/31/2004", false},
        {"MM-DD-YYYY", "04/30/2004", true},
        {"MM-DD-YYYY", "10/00/2004", false},
        {"MM-DD-YYYY", "12/31/9999", true},
        // The empty date box mask, and other texts without a date.
        {"MM-DD-YYYY", "  /  /    ", false},
        {"MM-DD-YYYY", "", false},
        {"MM-DD-YYYY", "ab/cd/efgh", false},
        // Digits stop at the first non-digit; leading blanks are skipped.
        {"YYYYMMDD", "2004 3 5", true},
        {"YYYYMMDD", "20043x5x", true},
        {"YYYYMMDD", "20040229", true},
        {"DD-MMM-YYYY", "31-Dec-1999", true},
        {"DD-MMM-YYYY", "31-Foo-1999", false},
        {"DD-MMM-YY", "29-feb-00", true},
        {"Unknown", "03/05/2004", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidDateText(QString::fromLatin1(c.format), QString::fromLatin1(c.text)), c.valid)
            << c.format << " \"" << c.text << '"';

    // IsValidDate accepts year 65535 but checks the month is 1 to 12 and the day is 1 to the
    // month's length.
    EXPECT_TRUE(IsValidDate(65535, 12, 31));
    EXPECT_FALSE(IsValidDate(2004, 0, 1));
    EXPECT_FALSE(IsValidDate(2004, 13, 1));
    EXPECT_FALSE(IsValidDate(2004, 65535, 1));
    EXPECT_FALSE(IsValidDate(2004, 1, 0));
    EXPECT_FALSE(IsValidDate(2004, 1, 32));
}

TEST(DateText, TwoDigitYears)
{
    // A year text below "50", compared as text, gets "20" in front, and any other gets "19". "5"
    // sorts before "50" as its prefix, giving "205", while "5a" sorts after because 'a' follows
    // '0', giving "195a".
    const struct {
        const char* yy;
        const char* full;
    } cases[] = {
        {"00", "2000"},
        {"49", "2049"},
        {"50", "1950"},
        {"99", "1999"},
        // Compared as text with "50".
        {"4", "204"},
        {"5", "205"},
        {"5a", "195a"},
        {"--", "20--"},
        // A missing year comes before "50" as well.
        {"", "20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FullYear(QString::fromLatin1(c.yy)), QString::fromLatin1(c.full)) << '"' << c.yy << '"';
}

TEST(DateText, EveryShortDateTextReadsBackToItsDate)
{
    // The dates run from year 1 to 9999 and take in leap days and both sides of 49/50; a
    // four-digit year is read back as it is, not widened.
    QList<QDate> dates{QDate(1, 1, 1),      QDate(999, 12, 31),  QDate(1752, 9, 14),  QDate(1899, 12, 30),
                       QDate(1900, 3, 1),   QDate(2000, 2, 29),  QDate(2049, 12, 31), QDate(2050, 1, 1),
                       QDate(9999, 12, 31), QDate::currentDate()};
    // Adds every day of 2003 and 2004, 731 days in all.
    for (QDate d(2003, 1, 1); d.year() < 2005; d = d.addDays(1))
        dates << d;
    for (const QDate& d : dates) {
        const QString text = ShortDateText(d);
        // Every text is ten characters, so years 1 and 999 are padded out to the full width.
        ASSERT_EQ(text.size(), 10) << show(text);
        EXPECT_TRUE(IsShortDateText(text)) << show(text);
        EXPECT_EQ(ReadShortDateText(text), d) << show(text);
    }
}

TEST(DateText, ShortDateTexts)
{
    // An invalid date marks a text that is not a short date text, and IsShortDateText must agree
    // with it case by case.
    const struct {
        const char* text;
        QDate date;  // invalid: not a short date text
    } cases[] = {
        {"03/05/2004", QDate(2004, 3, 5)},
        {"3/5/2004", QDate(2004, 3, 5)},
        {" 03/05/2004 ", QDate(2004, 3, 5)},
        {"03/05/49", QDate(2049, 3, 5)},
        {"03/05/50", QDate(1950, 3, 5)},
        {"02/29/2001", {}},
        {"02/29/1900", {}},
        {"13/01/2004", {}},
        {"00/01/2004", {}},
        {"  /  /    ", {}},
        {"", {}},
        {"03-05-2004", {}},
        {"03/05", {}},
        {"03/05/2004/1", {}},
        {"a3/05/2004", {}},
        {"03/05/200", {}},
        {"003/05/2004", {}},
        {"-3/05/2004", {}},
    };
    // IsValidDateText accepts 02/29/1900, but reading it as a short date text rejects it, as QDate
    // has no such day.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadShortDateText(QString::fromLatin1(c.text)), c.date) << '"' << c.text << '"';
        EXPECT_EQ(IsShortDateText(QString::fromLatin1(c.text)), c.date.isValid()) << '"' << c.text << '"';
    }
}

TEST(DateText, DateBoxTextsGiveTheCalendarsStartingDay)
{
    const QDate fallback(2010, 6, 15);
    const QString mmddyyyy = QStringLiteral("MM-DD-YYYY");
    // A text that passes IsValidDateText gives its date; the empty mask gives the fallback.
    EXPECT_EQ(DateTextOr(mmddyyyy, QStringLiteral("03/05/2004"), fallback), QDate(2004, 3, 5));
    EXPECT_EQ(DateTextOr(mmddyyyy, QStringLiteral("  /  /    "), fallback), fallback);
    // Passes the validity test but is no day: the fallback, not an invalid date.
    EXPECT_EQ(DateTextOr(mmddyyyy, QStringLiteral("02/29/1900"), fallback), fallback);
    EXPECT_EQ(DateTextOr(QStringLiteral("DD-MMM-YYYY"), QStringLiteral("15-Aug-1998"), fallback), QDate(1998, 8, 15));

    // ShortDateTextOr gives the fallback for an empty text or for an impossible one such as
    // 02/30/2004.
    EXPECT_EQ(ShortDateTextOr(QStringLiteral("03/05/2004"), fallback), QDate(2004, 3, 5));
    EXPECT_EQ(ShortDateTextOr(QString(), fallback), fallback);
    EXPECT_EQ(ShortDateTextOr(QStringLiteral("02/30/2004"), fallback), fallback);
}

TEST(DateText, MonthNames)
{
    const char* full[] = {"January", "Feburary", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
    const char* abbreviated[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Day 28 exists in every month, so each date built here is valid.
    for (int m = 1; m <= 12; ++m) {
        const QDate d(1999, m, 28);
        EXPECT_EQ(MonthName(d), QString::fromLatin1(full[m - 1])) << m;
        EXPECT_EQ(ShortMonthName(d), QString::fromLatin1(abbreviated[m - 1])) << m;
    }
    // An invalid date has no month, so both names are empty.
    EXPECT_EQ(MonthName(QDate()), QString());
    EXPECT_EQ(ShortMonthName(QDate()), QString());
}

}  // namespace

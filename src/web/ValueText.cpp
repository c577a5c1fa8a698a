/*
 * Turns stored values (names, desktop dates, memos, mail and web addresses, zip codes) into the
 * text that template placeholders receive. The date functions convert through common::DesktopDate
 * and DesktopDays and treat a date that is not valid as no date. AgeText picks its unit from the
 * day difference and calls WholeYears only from two years upward. The link and memo functions
 * escape or sanitize text before it becomes HTML; each function stands alone and keeps no state.
 */
#include "web/ValueText.h"

#include "common/DateText.h"
#include "web/HtmlSanitizer.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace kv::web {

using common::DesktopDate;
using common::DesktopDays;

namespace {

// Nearest whole number, a tie going to the even neighbour (2.5 -> 2).
double roundHalfEven(double x)
{
    // Example: 2.5 has floor 2 and rest 0.5, 2 is even, so 2; 3.5 has floor 3, odd, so 4.
    const double below = std::floor(x);
    const double rest = x - below;
    if (rest > 0.5)
        return below + 1.0;
    if (rest < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// Every character up to the space counts as blank, so tabs and other control characters are
// trimmed too.
bool isBlank(QChar c) { return c.unicode() <= u' '; }

}  // namespace

QString LastNameFirst(const QString& name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && isBlank(name.at(start)))
        ++start;
    while (end > start && isBlank(name.at(end - 1)))
        --end;
    const QString trimmed = name.mid(start, end - start);
    // Only a space splits the name: "  Mary Ann Lee " is trimmed to "Mary Ann Lee" and gives
    // "Lee,Mary Ann".
    const qsizetype blank = trimmed.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return trimmed;
    return trimmed.mid(blank + 1) + QLatin1Char(',') + trimmed.left(blank);
}

int WholeYears(double birth, double ref)
{
    const QDate b = DesktopDate(birth);
    const QDate r = DesktopDate(ref);
    if (!b.isValid() || !r.isValid())
        return 0;
    // The birthday of ref's year: 29 February falls on 28 February in the
    // other years, so a year is never counted one short there.
    int years = r.year() - b.year();
    // Example: born 29 February, ref 28 February of a common year; day becomes 28, ref's day is
    // not before it, so that year already counts.
    int day = b.day();
    if (b.month() == 2 && day == 29 && !QDate::isLeapYear(r.year()))
        day = 28;
    if (r.month() < b.month() || (r.month() == b.month() && r.day() < day))
        --years;
    return years;
}

QString AgeText(double ref, double death, double birth)
{
    if (birth == 0.0)
        return {};
    QString suffix;
    // A death date after ref is ignored, and the age runs to ref.
    if (death != 0.0 && death <= ref) {
        ref = death;
        suffix = QStringLiteral("Deceased");
    }
    const double days = ref - birth;
    double n = 0.0;
    const char* unit = "";
    // Example: 100 days gives 100 / 30 = 3.33, so "3 Months"; 84 days gives 84 / 7 = 12, so "12
    // Weeks"; 6 days gives "6 Days".
    if (days >= 730.0) {
        n = WholeYears(birth, ref);
    } else if (days > 84.0) {
        n = roundHalfEven(days / 30.0);
        unit = "Months";
    } else if (days > 6.0) {
        n = roundHalfEven(days / 7.0);
        unit = "Weeks";
    } else {
        n = roundHalfEven(days);
        unit = "Days";
    }
    // A ref before the birth gives a negative count, which yields no text.
    if (n < 0.0 || !std::isfinite(n))
        return {};
    // Whole years leave unit empty, so the number is followed by two spaces and then the suffix.
    return QString::number(static_cast<qint64>(n)) + QLatin1Char(' ') + QLatin1String(unit) + QLatin1Char(' ') + suffix;
}

double BirthdayInYear(double birth, int year)
{
    const QDate b = DesktopDate(birth);
    if (!b.isValid())
        return 0.0;
    int day = b.day();
    // A 29 February birth maps to 28 February in a common year, as WholeYears does.
    if (b.month() == 2 && day == 29 && !QDate::isLeapYear(year))
        day = 28;
    return DesktopDays(QDate(year, b.month(), day));
}

double BirthdayThisYear(double birth) { return BirthdayInYear(birth, QDate::currentDate().year()); }

QString BirthdaySortKey(double date)
{
    const QDate d = DesktopDate(date);
    // Both no date (0) and a date DesktopDate cannot make valid give the empty key.
    if (date == 0.0 || !d.isValid())
        return {};
    return QStringLiteral("%1%2").arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QStringList MemoToHtml(const QString& memo)
{
    if (memo.isEmpty())
        return {};
    // Compiled once; CR LF comes first among the alternatives so the pair counts as one break, not
    // two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = memo.split(lineBreak);
    // A break at the very end closes the last line; it starts no new one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QString html;
    for (const QString& line : lines)
        html += line + QStringLiteral("<Br>");
    // The comment goes into pages other people open: only the safe subset
    // of HTML is kept.
    html = SanitizeHtml(html);
    // Sanitizing can remove everything, and then no line is returned rather than an empty one.
    if (html.isEmpty())
        return {};
    return {html};
}

QString CommentsValue(const QStringList& lines)
{
    QString value;
    for (const QString& line : lines)
        value += line + QStringLiteral("\r\n");
    return value;
}

QString EmailLink(const QString& address)
{
    if (address.isEmpty())
        return {};
    const QString shown = address.toHtmlEscaped();
    return QStringLiteral("<A HREF=\"MailTo:") + shown + QStringLiteral("\">") + shown + QStringLiteral("</A>");
}

QString WebPageLink(const QString& address)
{
    if (address.isEmpty())
        return {};
    const bool hasScheme = address.left(4).toUpper() == QStringLiteral("HTTP");
    const QString shown = address.toHtmlEscaped();
    return QStringLiteral("<A HREF=\"") + (hasScheme ? QString() : QStringLiteral("http://")) + shown
           + QStringLiteral("\">") + shown + QStringLiteral("</A>");
}

// Only one trailing "-" is removed: "12345--" gives "12345-".
QString TrimZipCode(const QString& zip) { return zip.endsWith(QLatin1Char('-')) ? zip.chopped(1) : zip; }

}  // namespace kv::web

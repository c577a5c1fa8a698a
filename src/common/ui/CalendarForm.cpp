/*
 * Shows a month calendar beside a picture chosen for the selected day from a picture directory.
 * Each click, month change or first showing calls UpdateCalendarPicture. It skips a day it already
 * looked up, asks FindDatePicture for a file by trying name candidates from most to least
 * specific, and then loads it with ShowCalendarPicture or falls back to the narrow window with no
 * picture. Pictures are decoded at the size pictureDisplaySize fits into the image area, and the
 * window widens to the picture's width. PickCalendarDate runs the form modally and returns the
 * selected date, or nothing when it was cancelled.
 */
#include "common/ui/CalendarForm.h"

#include "common/ui/ShowModal.h"
#include "data/DataSet.h"
#include "data/FieldValue.h"
#include "data/SystemInfo.h"

#include <QCalendarWidget>
#include <QStyle>
#include <QTextCharFormat>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <functional>

namespace kv::common {

namespace {

// numerator / denominator rounded to the nearest integer, ties to even
// (both positive).
qint64 roundedQuotient(qint64 numerator, qint64 denominator)
{
    // Examples: 8/3 gives q 2 with twice 4 > 3, so 3; 7/2 gives q 3 with twice 2 == 2 and q odd,
    // so 4; 5/2 gives q 2, a tie with q even, so 2.
    const qint64 q = numerator / denominator;
    const qint64 twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && q % 2 != 0))
        return q + 1;
    return q;
}

// Zero-padded to two places: 7 gives "07", 12 gives "12".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

bool endsInSeparator(const QString& directory)
{
    // Both "/" and the native separator count, so a path in either style is not given a second
    // separator.
    return directory.endsWith(QLatin1Char('/')) || directory.endsWith(QDir::separator());
}

// A file name pattern as the directory search reads it: "*" any run of
// characters, "?" one character, except that a run of "?" just before the
// extension (or at the end) may also stand for fewer characters.
QRegularExpression namePattern(const QString& pattern)
{
    QString rx;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            rx += QStringLiteral(".*");
            ++i;
        } else if (c == QLatin1Char('?')) {
            int run = 0;
            while (i < pattern.size() && pattern[i] == QLatin1Char('?')) {
                ++run;
                ++i;
            }
            const bool trailing = i == pattern.size() || pattern[i] == QLatin1Char('.');
            rx += trailing ? QStringLiteral(".{0,%1}").arg(run) : QStringLiteral(".{%1}").arg(run);
        } else {
            rx += QRegularExpression::escape(QString(c));
            ++i;
        }
    }
    // Lets "*" and "?" match every character, line breaks included.
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    // These platforms' file systems ignore letter case.
    options |= QRegularExpression::CaseInsensitiveOption;
#endif
    // Anchored, so the whole file name must match, not just part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), options);
}

// Reads a picture straight at the size it is shown at (the JPEG reader
// decodes a large picture scaled down). Null when the file cannot be read.
QImage readDisplayPicture(const QString& file)
{
    QImageReader reader(file);
    // Orientation data is not applied, so the decoded picture keeps the dimensions reader.size()
    // reports, which the display size is worked out from.
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (!size.isValid()) {
        // A format that cannot tell its size without decoding.
        QImage full = reader.read();
        if (full.isNull())
            return {};
        const QSize shown = TCalendarForm::pictureDisplaySize(full.size());
        return full.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QSize shown = TCalendarForm::pictureDisplaySize(size);
    // pictureDisplaySize returns an empty size for a picture without width or height.
    if (shown.isEmpty())
        return {};
    reader.setScaledSize(shown);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A reader may ignore setScaledSize, so the result is scaled to the exact size here.
    if (image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The calendar keeps its size: the day names above its seven columns get a
// font small enough for the widest of them to show whole in a column.
void fitDayNames(QCalendarWidget* calendar)
{
    // Seven equal columns in the widget's width less two pixels: a width of 209 gives 29 pixels
    // each.
    const int column = (calendar->width() - 2) / 7;
    // The focus frame's margin plus one pixel, on both sides of the name.
    const int margins = 2 * (calendar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, calendar) + 1);
    QFont font = calendar->font();
    const auto widest = [&](const QFont& f) {
        int w = 0;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            w = std::max(w, QFontMetrics(f).horizontalAdvance(calendar->locale().dayName(day, QLocale::ShortFormat)));
        return w;
    };
    // A pixel-sized font shrinks one pixel at a time down to 6; a point-sized font (pixelSize()
    // not positive) shrinks by half a point while it is above 5. The loop stops when the names fit
    // or neither can shrink further.
    while (widest(font) + margins > column) {
        if (font.pixelSize() > 6)
            font.setPixelSize(font.pixelSize() - 1);
        else if (font.pixelSize() <= 0 && font.pointSizeF() > 5)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else
            break;
    }
    QTextCharFormat format = calendar->headerTextFormat();
    format.setFont(font);
    calendar->setHeaderTextFormat(format);
}

}  // namespace

// A fixed-size window with a title bar, system menu, minimize and close buttons; no maximize
// button is requested.
TCalendarForm::TCalendarForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Calendar"));
    // The calendar keeps no saved position: it opens where the system
    // places new windows.
    setFixedSize(ClientWidth, ClientHeight);

    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setGeometry(8, 8, 209, 153);
    // Must come after setGeometry, because the column width is worked out from the calendar's
    // final width.
    fitDayNames(MonthCalendar1);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The pixmap fills the label; ShowCalendarPicture sizes the label to the picture, so nothing
    // is stretched.
    Image1->setScaledContents(true);
    Image1->setGeometry(ImageLeft, ImageTop, ImageMaxWidth, ImageMaxHeight);

    QFont labelFont = font();
    labelFont.setBold(true);
    labelFont.setItalic(true);
    Label1 = new QLabel(QStringLiteral("Loading  Image"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(labelFont);
    Label1->move(232, 56);
    Label1->adjustSize();
    Label2 = new QLabel(QStringLiteral("Please Wait"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(labelFont);
    Label2->move(232, 72);
    Label2->adjustSize();

    // The saved setting is the default; PickCalendarDate replaces it with the directory it is
    // given.
    SetPictureDirectory(calendarStartingDirectory());

    connect(MonthCalendar1, &QCalendarWidget::clicked, this, [this] { UpdateCalendarPicture(); });
    // The shown month changed; the first showing is handled in showEvent.
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this, [this] {
        // Changes made before the window is shown, such as setDate, load no picture; showEvent
        // loads the first one.
        if (isVisible())
            UpdateCalendarPicture();
    });
    // A double-click or Enter on a day accepts the dialog with that day.
    connect(MonthCalendar1, &QCalendarWidget::activated, this, [this] { accept(); });
}

void TCalendarForm::setDate(const QDate& date)
{
    // An invalid date selects today.
    MonthCalendar1->setSelectedDate(date.isValid() ? date : QDate::currentDate());
}

QDate TCalendarForm::date() const { return MonthCalendar1->selectedDate(); }

void TCalendarForm::SetPictureDirectory(const QString& directory)
{
    m_pictureDirectory = directory;
    // The trailing separator lets FindDatePicture append file names directly. An empty directory
    // stays empty, and no pictures are shown.
    if (!m_pictureDirectory.isEmpty() && !endsInSeparator(m_pictureDirectory))
        m_pictureDirectory += QDir::separator();
    // A day looked up in the former directory is looked up again.
    m_lastShownDate = QDate();
}

void TCalendarForm::UpdateCalendarPicture()
{
    const QDate d = date();
    // Without a directory the window stays narrow on every call.
    if (m_pictureDirectory.isEmpty()) {
        setWindowWidth(NarrowWidth);
        return;
    }
    // The same day is not looked up twice, so a randomly picked picture stays until the day
    // changes.
    if (d == m_lastShownDate)
        return;
    m_lastShownDate = d;
    const QString f = FindDatePicture(d.year(), d.month(), d.day());
    if (!f.isEmpty())
        ShowCalendarPicture(f);
    else
        showNoPicture();
}

QString TCalendarForm::FindDatePicture(int year, int month, int day) const
{
    const QString Y = QString::number(year);
    const QString M = twoDigits(month);
    const QString D = twoDigits(day);
    const QString dir = m_pictureDirectory;
    if (dir.isEmpty())
        return {};
    static const QStringList kExtensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".bmp")};

    const auto plain = [&](const QString& base) -> QString {
        for (const QString& ext : kExtensions) {
            const QString path = dir + base + ext;
            if (QFileInfo(path).isFile())
                return path;
        }
        return {};
    };

    // The directory is listed once, when the first random candidate is tried.
    QStringList files;
    bool listed = false;
    const auto random = [&](const QStringList& patterns) -> QString {
        if (!listed) {
            // Hidden files are included. The listing is shared by every random candidate, so it is
            // read at most once per lookup.
            files = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            listed = true;
        }
        QStringList matches;
        for (const QString& pattern : patterns) {
            const QRegularExpression rx = namePattern(pattern);
            for (const QString& name : files)
                if (rx.match(name).hasMatch())
                    matches << name;
        }
        if (matches.isEmpty())
            return {};
        // bounded() picks uniformly among the matches, so any matching file may be shown.
        return dir + matches.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(matches.size())));
    };
    const auto withExtensions = [](const QString& stem) {
        QStringList patterns;
        for (const QString& ext : kExtensions)
            patterns << stem + ext;
        return patterns;
    };

    // The order of this list is the search order; the first candidate that finds a file wins.
    const std::function<QString()> candidates[] = {
        [&] { return plain(Y + M + D); },
        [&] { return random(withExtensions(Y + M + D + QStringLiteral("??"))); },
        [&] { return plain(Y + M + QStringLiteral("00")); },
        [&] { return plain(Y + QStringLiteral("0000")); },
        [&] { return plain(QStringLiteral("0000") + M + D); },
        [&] { return plain(QStringLiteral("0000") + M + QStringLiteral("00")); },
        [&] { return plain(QStringLiteral("000000") + D); },
        [&] { return plain(M); },
        [&] { return plain(Y); },
        [&] { return plain(QStringLiteral("D") + D); },
        [&] { return random(withExtensions(QStringLiteral("????") + M + D)); },
        [&] { return random(withExtensions(QStringLiteral("*"))); },
    };
    for (const auto& candidate : candidates) {
        const QString f = candidate();
        if (!f.isEmpty())
            return f;
    }
    return {};
}

void TCalendarForm::ShowCalendarPicture(const QString& f)
{
    // Reloading the file already on show is skipped; a random pick that lands on it again changes
    // nothing.
    if (f == m_currentPictureFile)
        return;
    // The labels are shown and painted at once so they stay visible while the picture is decoded.
    Label1->show();
    Label2->show();
    repaint();

    const QImage picture = readDisplayPicture(f);
    // A file that cannot be decoded is treated as if there were no picture.
    if (picture.isNull()) {
        showNoPicture();
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(picture));
    m_currentPictureFile = f;
    Image1->setGeometry(ImageLeft, ImageTop, picture.width(), picture.height());
    // The window leaves 244 pixels for the calendar and margins beside the picture.
    setWindowWidth(picture.width() + 244);

    Label1->hide();
    Label2->hide();
    repaint();
}

// The width is capped at ImageMaxWidth and the height follows with rounding; if that height
// exceeds ImageMaxHeight, the height is capped and the width is worked out from it. A picture
// inside both limits keeps its size, since roundedQuotient(w*h, w) is h. The 64-bit products
// cannot overflow.
QSize TCalendarForm::pictureDisplaySize(const QSize& pictureSize)
{
    if (pictureSize.isEmpty())
        return {};
    const qint64 pictureWidth = pictureSize.width();
    const qint64 pictureHeight = pictureSize.height();
    qint64 w = std::min<qint64>(pictureWidth, ImageMaxWidth);
    qint64 ht = roundedQuotient(w * pictureHeight, pictureWidth);
    if (ht > ImageMaxHeight) {
        ht = ImageMaxHeight;
        w = roundedQuotient(ImageMaxHeight * pictureWidth, pictureHeight);
    }
    // A very narrow or very flat picture still gets one pixel.
    return {static_cast<int>(std::max<qint64>(w, 1)), static_cast<int>(std::max<qint64>(ht, 1))};
}

void TCalendarForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the base class has shown the window, the first picture is loaded for the starting
    // date.
    UpdateCalendarPicture();
}

// Only the width changes; the height is always ClientHeight.
void TCalendarForm::setWindowWidth(int width) { setFixedSize(width, ClientHeight); }

void TCalendarForm::showNoPicture()
{
    Image1->clear();
    // Cleared so the same file is loaded again if it is chosen later.
    m_currentPictureFile.clear();
    Label1->hide();
    Label2->hide();
    setWindowWidth(NarrowWidth);
}

QString calendarStartingDirectory()
{
    const QSettings settings(QStringLiteral("Marrowind"), QStringLiteral("Tidewheel"));
    // A missing setting gives an empty string, which turns pictures off.
    return settings.value(QStringLiteral("Picture Directory")).toString();
}

QDate FieldDateOr(const kv::data::DataSet& dataSet, const QString& field, const QDate& fallback)
{
    // A value that gives no valid date returns the fallback.
    const QDate d = kv::data::valueDate(dataSet.fieldValue(field));
    return d.isValid() ? d : fallback;
}

std::optional<QDate> PickCalendarDate(QWidget* owner, const QDate& start, const QString& pictureDirectory)
{
    TCalendarForm form(owner);
    form.setDate(start);
    form.SetPictureDirectory(pictureDirectory);
    // A cancelled window returns nothing, whatever date was selected.
    if (showModal(form) != QDialog::Accepted)
        return std::nullopt;
    return form.date();
}

std::optional<QDate> PickCalendarDate(QWidget* owner, const QDate& start)
{
    // The picture directory comes from a newly created data::SystemInfo's CalDirectory.
    return PickCalendarDate(owner, start, kv::data::SystemInfo().CalDirectory);
}

}  // namespace kv::common

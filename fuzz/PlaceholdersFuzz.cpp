// The template engine on random templates and values. The input's first
// line is a template line, the next four are the values of the picture's
// description, its place, the person's name and the album's name; all its
// lines are also parsed as album and report templates. What must hold:
// a line without "%" stays as it is; a plain value goes in HTML-escaped
// exactly where its placeholder stood; the directives leave only valid
// generation values; the parsers consume every section marker line and the
// report template ends with the page footer.
#include "FuzzCheck.h"

#include "data/SystemInfo.h"
#include "web/CurrentRecords.h"
#include "web/Placeholders.h"
#include "web/Templates.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

using namespace kv::web;

const char* const kSectionMarkers[] = {
    "%PersonDetailStart%", "%PersonDetailEnd%",    "%AlbumDetailStart%",
    "%AlbumDetailEnd%",    "%PictureDetailStart%", "%PictureDetailEnd%",
};

bool holdsMarker(const QStringList& lines, const char* const* first, const char* const* last)
{
    for (const QString& line : lines)
        for (const char* const* marker = first; marker != last; ++marker)
            if (line.contains(QLatin1String(*marker), Qt::CaseInsensitive))
                return true;
    return false;
}

bool isIndexName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' || c == u'.' || c == u'_'))
            return false;
    return true;
}

void checkSubstitution(const QString& templateLine)
{
    kv::data::TSystemInfo& info = kv::data::SystemInfo();
    info.PicturePreviewSize = 100;
    info.PersonPreviewSize = 100;
    info.IndexName = QStringLiteral("index.html");
    BeginGenerationRun();

    QString line = templateLine;
    SubstitutePlaceholders(line);
    if (!templateLine.contains(QLatin1Char('%')))
        FUZZ_CHECK(line == templateLine);
    FUZZ_CHECK(info.PicturePreviewSize >= 1 && info.PicturePreviewSize <= std::numeric_limits<int>::max());
    FUZZ_CHECK(info.PersonPreviewSize >= 1 && info.PersonPreviewSize <= std::numeric_limits<int>::max());
    FUZZ_CHECK(isIndexName(info.IndexName));
    const QStringList& previews = Generation().NeededPreviews;
    for (qsizetype i = 1; i < previews.size(); ++i)
        FUZZ_CHECK(previews[i - 1] != previews[i]);
}

// Text around one plain placeholder and a value, none holding "%": the
// value goes in escaped, and nothing else changes.
void checkPlainValue(const QString& around, const QString& value)
{
    QString plain = value;
    plain.remove(QLatin1Char('%'));
    CurrentRecords().Picture.Description = plain;
    QString before = around.left(around.size() / 2);
    QString after = around.mid(around.size() / 2);
    before.remove(QLatin1Char('%'));
    after.remove(QLatin1Char('%'));
    QString line = before + QStringLiteral("%pictureDESCRIPTION%") + after;
    SubstitutePlaceholders(line);
    FUZZ_CHECK(line == before + plain.toHtmlEscaped() + after);
}

void checkParsers(const QStringList& lines)
{
    QStringList target;
    TAlbumTemplates album;
    ParseAlbumLines(lines, target, album);
    for (const QStringList* parsed : {&target, &album.PictureSection, &album.PersonSection, &album.AlbumSection}) {
        FUZZ_CHECK(!holdsMarker(*parsed, std::begin(kSectionMarkers), std::end(kSectionMarkers)));
        FUZZ_CHECK(!parsed->contains(QLatin1String(kDeleteLine)));
        FUZZ_CHECK(parsed->size() <= lines.size());
    }

    TReportTemplate report;
    ParseReportLines(lines, report);
    const QStringList& footer = PageFooter();
    FUZZ_CHECK(report.Outer.size() >= footer.size());
    FUZZ_CHECK(report.Outer.mid(report.Outer.size() - footer.size()) == footer);
    FUZZ_CHECK(report.Outer.size() + report.ReportSection.size() + report.DetailSection.size()
               <= lines.size() + footer.size() + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    TCurrentRecords& records = CurrentRecords();
    records = TCurrentRecords();
    records.Picture.Description = lines.value(1);
    records.Place.Description = lines.value(2);
    records.Person.Name = lines.value(3);
    records.Album.Name = lines.value(4);

    checkSubstitution(lines.value(0));
    checkPlainValue(lines.value(0), lines.value(1));
    checkParsers(lines);
    return 0;
}

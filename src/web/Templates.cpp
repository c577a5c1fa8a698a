/*
 * Reads template files and splits them into the lines a page is built from and the sections
 * repeated inside them. ReadTemplateLines finds and reads a file; ParseAlbumLines and
 * ParseReportLines turn its lines into the parsed structures, each section standing in the
 * surrounding lines as one insertion line; the two file variants only chain these. For album
 * templates one table, kAlbumSections, drives both the marker tests and, through a member pointer
 * into TAlbumTemplates, where a section's lines are stored.
 */
#include "web/Templates.h"

#include "data/SystemInfo.h"

#include "common/FileOperations.h"
#include "common/TextHelpers.h"
#include "reference/TextFiles.h"

namespace kv::web {

namespace {

using common::ContainsText;

// The sections of the album templates, in the order their markers are
// tested on each line.
struct SectionMarker {
    const char* start;
    const char* end;
    const char* insertion;
    // Points at the TAlbumTemplates list this section's lines go into, so one loop serves all
    // three sections.
    QStringList TAlbumTemplates::*section;
};

// Table order is test order: on one line the person markers are handled before the album and
// picture markers.
const SectionMarker kAlbumSections[] = {
    {.start = "%PersonDetailStart%",
     .end = "%PersonDetailEnd%",
     .insertion = kInsertPersonDetail,
     .section = &TAlbumTemplates::PersonSection},
    {.start = "%AlbumDetailStart%",
     .end = "%AlbumDetailEnd%",
     .insertion = kInsertAlbumDetail,
     .section = &TAlbumTemplates::AlbumSection},
    {.start = "%PictureDetailStart%",
     .end = "%PictureDetailEnd%",
     .insertion = kInsertPictureDetail,
     .section = &TAlbumTemplates::PictureSection},
};
constexpr int kSectionCount = int(std::size(kAlbumSections));

const QString kReportStart = QStringLiteral("%ReportStart%");
const QString kReportEnd = QStringLiteral("%ReportEnd%");
const QString kReportDetailStart = QStringLiteral("%ReportDetailStart%");
const QString kReportDetailEnd = QStringLiteral("%ReportDetailEnd%");

}  // namespace

const QStringList& PageFooter()
{
    static const QStringList footer = {
        QStringLiteral("<Font Size=2>This Web Page Was Produced By</Font>"),
        QStringLiteral("<Font Size=2><Br>Kestrelview<Br>Version 2.1<Br>"
                       "by Marrowind, <A HREF=\"https://www.marrowind.example/kestrelview/\">"
                       "www.marrowind.example</A></Font>"),
    };
    return footer;
}

// found is cleared first, so every early return reports the file as not found.
QStringList ReadTemplateLines(const QString& fileName, bool* found)
{
    if (found)
        *found = false;
    const QString path = data::TemplateFile(fileName);
    if (path.isEmpty() || !common::FileExistsOnReadyDrive(path))
        return {};
    reference::TextFileLines file = reference::ReadTextFileLines(path);
    if (file.status != reference::TextFileLines::Status::Ok)
        return {};
    if (found)
        *found = true;
    return std::move(file.lines);
}

void ParseAlbumLines(const QStringList& lines, QStringList& target, TAlbumTemplates& templates)
{
    const QString deleteLine = QString::fromLatin1(kDeleteLine);
    // One open flag per section; several may be open at once, and a line then goes into each open
    // one.
    bool open[kSectionCount] = {};
    for (QString line : lines) {
        for (int s = 0; s < kSectionCount; ++s) {
            const SectionMarker& marker = kAlbumSections[s];
            if (ContainsText(line, QString::fromLatin1(marker.start))) {
                (templates.*marker.section).clear();
                target << QString::fromLatin1(marker.insertion);
                open[s] = true;
                // The marker line becomes the delete line, so it is dropped below and no later
                // marker test matches it.
                line = deleteLine;
            }
            if (ContainsText(line, QString::fromLatin1(marker.end))) {
                line = deleteLine;
                open[s] = false;
            }
        }
        // A template line that already reads exactly the delete text is dropped the same way.
        if (line == deleteLine)
            continue;
        bool inSection = false;
        for (int s = 0; s < kSectionCount; ++s) {
            if (open[s]) {
                (templates.*kAlbumSections[s].section) << line;
                inSection = true;
            }
        }
        if (!inSection)
            target << line;
    }
}

// target is cleared even when the file is missing; the sections are only touched by a successful
// parse.
void ParseAlbumTemplate(const QString& fileName, QStringList& target, TAlbumTemplates& templates)
{
    target.clear();
    bool found = false;
    const QStringList lines = ReadTemplateLines(fileName, &found);
    if (found)
        ParseAlbumLines(lines, target, templates);
}

void ParseReportLines(const QStringList& lines, TReportTemplate& report)
{
    // Reset first, so a second call does not add to lists from an earlier one.
    report = TReportTemplate();
    const qsizetype count = lines.size();
    qsizetype i = 0;
    while (i < count) {
        const QString& line = lines[i++];
        if (!ContainsText(line, kReportStart)) {
            if (!line.isEmpty())
                report.Outer << line;
            continue;
        }
        // The start line itself is replaced by the insertion line; any other text on it is lost.
        report.Outer << QString::fromLatin1(kInsertReportData);
        // Without an end marker every remaining line belongs to the report section. Unlike outer
        // lines, empty lines here are kept.
        while (i < count) {
            QString inner = lines[i++];
            if (ContainsText(inner, kReportEnd))
                break;
            // The detail lines go only to DetailSection; the report section gets the insertion
            // line in their place.
            if (ContainsText(inner, kReportDetailStart)) {
                report.ReportSection << QString::fromLatin1(kInsertReportDetail);
                while (i < count) {
                    const QString& detail = lines[i++];
                    if (ContainsText(detail, kReportDetailEnd))
                        break;
                    report.DetailSection << detail;
                }
                inner.clear();  // the start line counts as an empty line
            }
            report.ReportSection << inner;
        }
    }
    // Added after all lines, so a template with several report sections still gets one footer.
    report.Outer << PageFooter();
}

void ParseReportTemplate(const QString& fileName, TReportTemplate& report)
{
    // Reset here as well, because ParseReportLines, which adds the footer, runs only for a file
    // that was found.
    report = TReportTemplate();
    bool found = false;
    const QStringList lines = ReadTemplateLines(fileName, &found);
    if (found)
        ParseReportLines(lines, report);
}

}  // namespace kv::web

#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::search {

// The album a search report takes as its model: its templates and the
// description the pages show as "%AlbumReport%".
struct ReportTemplates {
    QString indexTemplate;
    QString detailTemplate;
    QString albumDescription;
};

// The check of both report windows before they close: the chosen album's
// index and detail templates ("Index.html" and "Detail.html" when the
// album names none), which must be existing files (a directory is none).
// Otherwise the messages to show: "Please Select An Album To Use As A
// Template" without an album (or when it is gone), else one line per
// missing template file, index first. Leaves the album table on the album.
std::variant<ReportTemplates, QStringList> ReportAlbumTemplates(data::TProgramDataForm& dm,
                                                                std::optional<qint64> albumId);

// The same rule for an album's row as read: the template files with their
// defaults for none, or the messages for those that do not exist.
std::variant<ReportTemplates, QStringList> AlbumTemplateFiles(const QString& description, const QString& indexTemplate,
                                                              const QString& detailTemplate);

}  // namespace kv::search

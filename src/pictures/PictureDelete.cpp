/*
 * Deletes pictures' rows and the rows linked to them in one transaction, and optionally removes
 * their own files after the commit. Files are listed before the deletes. Once the rows are gone,
 * any file that a remaining picture still names is kept. File removals, preview removals and table
 * refreshes are queued with afterCommit, so the disk changes only once the rows are committed. The
 * returned lines give each kept file's picture ID, path and reason.
 */
#include "pictures/PictureDelete.h"

#include "common/FileNames.h"
#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/PathRelations.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "data/StatusNotice.h"
#include "data/SystemInfo.h"
#include "data/localsql/LocalSqlAdapter.h"
#include "pictures/Previews.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace kv::pictures {

namespace {

// "(1, 2, 3)" of the IDs, each once.
QString idSet(QList<qint64> ids)
{
    // Sorting before std::unique lets it drop every duplicate, not just adjacent ones.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Adds the lines, in order, as one statement and executes it.
void run(data::Database& db, const QStringList& lines)
{
    data::Query q(&db);
    for (const QString& line : lines)
        q.addLine(line);
    q.execSQL();
}

// A picture's own file, where its row and location say.
struct OwnFile {
    qint64 picture = -1;
    QString name;
    QString path;  // directory + name
};

// The own files of the pictures whose rows the statement's last line picks
// (its Where), those without a file name or directory left out.
std::vector<OwnFile> ownFiles(data::Database& db, const QString& where)
{
    data::Query q(&db);
    // The LEFT OUTER JOIN keeps pictures without a storage location; their directory reads empty,
    // and they are dropped below.
    q.addLine(QStringLiteral("Select PI.PictureID, PI.FileName, SL.Directory From \"PictureInfo.db\" PI"));
    q.addLine(QStringLiteral("LEFT OUTER JOIN \"StorageLocation.db\" SL"));
    q.addLine(QStringLiteral("ON (PI.StorageLocationID = SL.StorageLocationID)"));
    q.addLine(where);
    q.open();
    std::vector<OwnFile> files;
    for (q.first(); !q.eof(); q.next()) {
        const QString name = data::readText(q, data::fields::FileName);
        const QString directory = data::readText(q, data::fields::Directory);
        if (!name.isEmpty() && !directory.isEmpty())
            files.push_back(
                {data::readInteger(q, data::fields::PictureID), name, common::AddTrailingBackslash(directory) + name});
    }
    q.close();
    return files;
}

QString keptLine(const OwnFile& file, const QString& why)
{
    return QString::number(file.picture) + QLatin1Char(' ') + file.path + QStringLiteral(" (") + why + QLatin1Char(')');
}

// Whether two paths name one file: the same inode, or, for a file that is
// gone already, the same path once resolved.
bool sameFile(const QString& a, const QString& b)
{
    return common::SameFileOrDirectory(a, b) || common::ComparablePath(a) == common::ComparablePath(b);
}

}  // namespace

QStringList DeletePictures(data::TProgramDataForm& dm, const QList<qint64>& pictureIds, bool deleteOriginals)
{
    QStringList kept;
    if (pictureIds.isEmpty())
        return kept;
    data::Database& db = *dm.KestrelviewDatabase();
    const QString ids = idSet(pictureIds);
    data::StatusNotice notice(QStringLiteral("Please Wait: Deleting All Records Linked To Picture"));
    dm.InOneTransaction([&] {
        // Reset inside the body, so the returned list holds only what this run of the body found.
        kept.clear();
        std::vector<OwnFile> candidates;
        // Listed before the deletes, while the PictureInfo rows that name the files still exist.
        if (deleteOriginals) {
            for (OwnFile& file : ownFiles(db, QStringLiteral("Where PI.PictureID In ") + ids)) {
                if (common::IsPlainFileName(file.name))
                    candidates.push_back(std::move(file));
                else
                    kept << keptLine(file, QStringLiteral("not a plain file name: only files of the location's "
                                                          "directory are deleted"));
            }
        }
        // Linked rows go first and the pictures' rows last; a person whose picture is deleted
        // keeps the row, with PersonPicture set to Null.
        run(db, {QStringLiteral("Delete From \"PicturePeople.db\""), QStringLiteral("Where PictureID In ") + ids});
        run(db, {QStringLiteral("Delete From \"AlbumList.db\""), QStringLiteral("Where AlbumPictureID In ") + ids});
        run(db, {QStringLiteral("Update \"Person.db\""), QStringLiteral("Set PersonPicture = Null"),
                 QStringLiteral("Where PersonPicture In ") + ids});
        run(db, {QStringLiteral("Delete From \"PictureInfo.db\""), QStringLiteral("Where PictureID In ") + ids});

        // A file that a remaining picture still names stays.
        QStringList originals;
        // The query runs after the deletes, so remaining holds only pictures that stay. Names are
        // upper-cased and quoted by localSqlText for a case-blind match.
        if (!candidates.empty()) {
            QStringList folded;
            for (const OwnFile& file : candidates)
                folded << data::localSqlText(file.name.toUpper());
            folded.removeDuplicates();
            const std::vector<OwnFile> remaining = ownFiles(
                db,
                QStringLiteral("Where Upper(PI.FileName) In (") + folded.join(QStringLiteral(", ")) + QLatin1Char(')'));
            for (const OwnFile& file : candidates) {
                // A candidate is kept when a remaining picture has the same name, case ignored,
                // and a path that is the same file.
                const auto other = std::find_if(remaining.begin(), remaining.end(), [&](const OwnFile& r) {
                    return r.name.compare(file.name, Qt::CaseInsensitive) == 0 && sameFile(r.path, file.path);
                });
                if (other != remaining.end())
                    kept << keptLine(file, QStringLiteral("still the file of picture %1").arg(other->picture));
                else
                    originals << file.path;
            }
        }
        // Runs only after the commit, with originals and pictureIds captured by copy. Previews are
        // removed only when a preview directory is set. Only open tables in Browse state are
        // refreshed.
        db.afterCommit([&dm, originals, pictureIds] {
            for (const QString& file : originals)
                common::RemoveFile(file);
            // Previews are where the settings keep them now.
            if (!data::SystemInfo().PreviewDir.isEmpty())
                for (qint64 id : pictureIds)
                    QFile::remove(PreviewPath(id));
            // The data module's copies show the rows that are left; a row
            // being edited keeps its edit.
            for (data::Table* t : {&dm.PictureInfoTable, &dm.PicturePeopleTable, &dm.AlbumListTable, &dm.PersonTable})
                if (t->active() && t->state() == data::DataSet::State::Browse)
                    t->refresh();
        });
    });
    // Empty when pictureIds was empty or no file had to be kept.
    return kept;
}

}  // namespace kv::pictures

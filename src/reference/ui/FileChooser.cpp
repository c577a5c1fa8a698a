/*
 * Sends browse-button file requests either to an installed chooser or to a QFileDialog built from
 * the request. FileChooserScope swaps a chooser into a shared static slot and puts the previous
 * one back when the scope ends, so scopes nest.
 */
#include "reference/ui/FileChooser.h"

#include "common/ui/ShowModal.h"

#include <QFileDialog>

#include <algorithm>
#include <utility>

namespace kv::reference {

namespace {

FileChooser& installed()
{
    static FileChooser chooser;
    return chooser;
}

// Qt reads the patterns of a filter as separated by blanks; the program's
// filters also separate them by ";" ("HTML  (*.htm;*.html)").
QString qtNameFilter(const QString& filter)
{
    QString out;
    int depth = 0;
    for (int i = 0; i < filter.size(); ++i) {
        const QChar c = filter[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = std::max(0, depth - 1);
        // Only a ";" inside parentheses becomes a blank, so "HTML  (*.htm;*.html)" becomes "HTML
        // (*.htm *.html)" while the ";;" between filters stays. A stray ")" cannot push depth
        // below 0.
        out += depth > 0 && c == QLatin1Char(';') ? QLatin1Char(' ') : c;
    }
    return out;
}

QString fileDialog(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent, request.caption);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(qtNameFilter(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.startDirectory.isEmpty())
        dialog.setDirectory(request.startDirectory);
    if (!request.startFile.isEmpty())
        dialog.selectFile(request.startFile);
    // Cancel or an empty selection yields an empty name.
    if (common::showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString ChooseFile(QWidget* parent, const FileRequest& request)
{
    // An empty function counts as no chooser installed.
    return installed() ? installed()(parent, request) : fileDialog(parent, request);
}

FileChooserScope::FileChooserScope(FileChooser chooser)
    : m_previous(std::exchange(installed(), std::move(chooser)))
{
}

FileChooserScope::~FileChooserScope() { installed() = std::move(m_previous); }

}  // namespace kv::reference

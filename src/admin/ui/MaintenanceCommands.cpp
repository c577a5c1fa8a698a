#include "admin/ui/MaintenanceCommands.h"

#include "admin/DatabaseMaintenance.h"
#include "admin/ui/InformationForm.h"
#include "admin/TableInformation.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/TextHelpers.h"
#include "data/EngineError.h"
#include "data/ProgramDataForm.h"
#include "data/QuickSearchTables.h"
#include "pictures/Previews.h"

#include <QElapsedTimer>

namespace kv::admin {

namespace {

// The progress window of a maintenance command: each text shown at once
// as the next step of the whole (the settings table, then every catalogue
// table), and, where the command can stop cleanly, its button, which the
// command asks through keepGoing().
class MaintenanceStatus {
public:
    MaintenanceStatus(const QString& text, int steps, QWidget* owner)
        : m_window(text, steps, owner)
    {
        m_window->processEvents();
    }
    void allowStop() { m_window->allowStop(); }
    StatusText texts()
    {
        return [this](const QString& text) {
            if (common::TProcessForm* form = m_window.get()) {
                form->setLine1(text);
                form->step();
                form->processEvents();
            }
        };
    }
    // Asked very often while SQLite works: the window is served about 20
    // times a second.
    std::function<bool()> keepGoing()
    {
        m_sinceEvents.start();
        return [this] {
            common::TProcessForm* form = m_window.get();
            if (!form)
                return true;
            if (m_sinceEvents.elapsed() >= 50) {
                form->processEvents();
                m_sinceEvents.restart();
            }
            return !form->stopRequested();
        };
    }
    bool stopRequested() const { return m_window.get() && m_window->stopRequested(); }

private:
    common::ProcessWindowScope m_window;
    QElapsedTimer m_sinceEvents;
};

}  // namespace

void PackDatabaseClick(data::TProgramDataForm& dm, QWidget* owner)
{
    RequireWritable(dm, QStringLiteral("packed"));
    if (!common::askDestructive(QStringLiteral("Are you sure you want to pack the Database?"))) {
        common::showError(QStringLiteral("Pack Operation Aborted!"));
        return;
    }
    PackSizes sizes;
    {
        // The settings table, every catalogue table, and the quick search index.
        const int indexStep = data::quickSearchIndexExists(*dm.KestrelviewDatabase()) ? 1 : 0;
        MaintenanceStatus status(QStringLiteral("Packing Settings Table."),
                                 static_cast<int>(dm.CatalogueTables().size()) + 1 + indexStep, owner);
        status.allowStop();
        try {
            sizes = PackDatabase(dm, status.texts(), status.keepGoing());
        } catch (const data::EngineError&) {
            // Stopped while the file was rebuilt: nothing changed.
            if (!status.stopRequested())
                throw;
            common::showError(QStringLiteral("Pack Operation Aborted!"));
            return;
        }
    }
    common::showInformation(common::FormatMessage(
        QStringLiteral("Pack Operation Compleated!\rThe catalogue took %s% before packing and %s% after."),
        KBytesText(sizes.before) + QLatin1Char('\t') + KBytesText(sizes.after)));
}

void ClearDatabaseClick(data::TProgramDataForm& dm, QWidget* owner)
{
    RequireWritable(dm, QStringLiteral("cleared"));
    if (!common::askDestructive(QStringLiteral("Are you sure you want to clear the database?")))
        return;
    {
        MaintenanceStatus status(QStringLiteral("Clear Database"), static_cast<int>(dm.CatalogueTables().size()),
                                 owner);
        ClearDatabase(dm, status.texts());
    }
    common::showInformation(QStringLiteral("Database Cleared."));
}

void InformationClick(data::TProgramDataForm& dm, QWidget* owner)
{
    DetachedMasterLinks detached(dm);
    TInformationForm form(dm, owner);
    common::showModal(form);
}

void ResetImageSizeClick(data::TProgramDataForm& dm, QWidget*)
{
    if (!common::askDestructive(QStringLiteral("Are you sure you want to reset the preview image sizes?")))
        return;
    pictures::ClearPreviewSizes(dm);
    // What the picture table holds of its rows shows the sizes gone.
    if (dm.PictureInfoTable.active() && dm.PictureInfoTable.state() == data::DataSet::State::Browse)
        dm.PictureInfoTable.refresh();
}

}  // namespace kv::admin

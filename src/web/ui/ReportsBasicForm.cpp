/*
 * Adapts the basic search dialog into a report dialog. It shows the sort controls, adds an album
 * lookup box, and renames the action to Create. choiceShown keeps the album box in line with the
 * current choice. ActionClick looks up the index and detail templates for the chosen album and
 * accepts the dialog only when they are found. Loading a saved search is limited to searches of
 * type Basic.
 */
#include "web/ui/ReportsBasicForm.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/MessageService.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "search/ReportTemplates.h"
#include "search/SavedSearches.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kv::web {

TReportsBasicForm::TReportsBasicForm(data::TProgramDataForm& dm, QWidget* parent)
    : TBasicSearchForm(dm, parent,
                       {.objectName = "ReportsBasicForm", .positionKey = "Basic Reports", .filterSavedSearches = false})
{
    setWindowTitle(QStringLiteral("Reports Basic"));
    actionButton()->setText(QStringLiteral("Create"));
    setProperty("helpContext", 5110);
    sortLabel()->setVisible(true);
    sortBox()->setVisible(true);
    m_album = new common::DBLookupComboBox(this);
    m_album->setListSource(&dm.AlbumSource);
    m_album->setKeyField(QStringLiteral("AlbumID"));
    m_album->setListField(QStringLiteral("AlbumDescription"));
    grid()->addWidget(new QLabel(QStringLiteral("Select Album To Use For Report:"), this), 2, 2);
    grid()->addWidget(m_album, 3, 2);
    // Called once here so the album box's state matches the choice the form opens with.
    choiceShown();
}

QString TReportsBasicForm::albumText() const { return m_album->currentText(); }

void TReportsBasicForm::choiceShown()
{
    // The album reported on is its own model.
    const bool album = choice().attributeLabel() == QLatin1String("Album");
    common::SetControlEnabled(m_album, album);
    m_album->setEnabled(!album);
    // When the choice carries an album value, that album is shown in the box.
    if (album && choice().value())
        m_album->setKeyValue(*choice().value());
}

void TReportsBasicForm::ActionClick()
{
    // Does nothing unless the current choice enables the action button.
    if (!choice().buttons().action)
        return;
    const QVariant key = m_album->keyValue();
    // An album box with no key passes no album, leaving the template lookup to work without one.
    const auto templates = search::ReportAlbumTemplates(
        dataModule(), key.isValid() ? std::optional<qint64>(data::valueInteger(key, -1)) : std::nullopt);
    if (const QStringList* messages = std::get_if<QStringList>(&templates)) {
        // The lookup returns either messages or templates; the messages are shown joined by
        // carriage returns, and the dialog stays open.
        common::showError(messages->join(QLatin1Char('\r')));
        return;
    }
    IndexTemplate = std::get<search::ReportTemplates>(templates).indexTemplate;
    DetailTemplate = std::get<search::ReportTemplates>(templates).detailTemplate;
    accept();
}

void TReportsBasicForm::LoadClick()
{
    // The Basic filter is held only for the duration of the base class's load.
    search::SearchTypeFilterScope basic(dataModule(), QStringLiteral("Basic"));
    TBasicSearchForm::LoadClick();
}

}  // namespace kv::web

/*
 * Builds the window that decides what becomes of the rows referring to a rating or person group
 * being deleted. The constructor fills the "Move To:" list from ReassignTargets and wires Move and
 * Delete to act, which asks first, runs ReassignReferences and closes the window with Accepted
 * when it succeeds. FormClose lets the window close only once m_done or m_failed is set, and
 * FormActivate clears m_done on every show and activation. TMoveRatingForm and TMoveGroupForm only
 * choose the ReassignFamily, and RunReassignForm picks one of them by kind and shows it modally.
 */
#include "reference/ui/MoveReferenceForm.h"

#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/ErrorDisplay.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace kv::reference {

TMoveReferenceForm::TMoveReferenceForm(const ReassignFamily& family, data::TProgramDataForm& dm, qint64 goingId,
                                       QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_family(family)
    , m_dm(dm)
    , m_goingId(goingId)
{
    setObjectName(family.className.mid(1));
    setWindowTitle(family.caption);

    auto* group = new QGroupBox(QStringLiteral("Move To:"), this);
    m_list = new QListWidget(group);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);

    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    m_move = new QPushButton(QStringLiteral("Move"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // No button is auto-default, so pressing Enter in the list does not press Move or Delete on
    // its own.
    for (QPushButton* b : {m_help, m_deleteButton, m_move}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(300, 320);

    connect(m_deleteButton, &QPushButton::clicked, this, &TMoveReferenceForm::DeleteBtnClick);
    connect(m_move, &QPushButton::clicked, this, &TMoveReferenceForm::MoveBtnClick);
    new common::TSaveFormPosition(this, family.positionKey);
    // The list is filled and FormActivate run here as well, so the help context and the Help
    // button's state are set before the first show.
    fillList();
    FormActivate();
}

TMoveReferenceForm::~TMoveReferenceForm() = default;

void TMoveReferenceForm::fillList()
{
    // Cleared first, because a failed action fills the list again and would otherwise add every
    // target twice.
    m_list->clear();
    for (const auto& [id, description] : ReassignTargets(m_dm, m_family, m_goingId)) {
        auto* item = new QListWidgetItem(description, m_list);
        // The row's ID travels with its item; MoveBtnClick reads it back with toLongLong.
        item->setData(Qt::UserRole, id);
    }
}

void TMoveReferenceForm::showEvent(QShowEvent* event)
{
    TCloseStepDialog::showEvent(event);
    // Runs after the base class has handled the show, on every show and not only the first.
    FormActivate();
}

void TMoveReferenceForm::changeEvent(QEvent* event)
{
    TCloseStepDialog::changeEvent(event);
    // Only gaining activation counts; losing it leaves the flag and the help context as they are.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMoveReferenceForm::FormActivate()
{
    // Any new activation counts as a fresh start, which is why act sets m_done only after its
    // information box has closed.
    m_done = false;
    setProperty("helpContext", m_family.helpContext);
    // Help is offered only while common::HelpAvailable reports help, checked again on each
    // activation.
    m_help->setEnabled(common::HelpAvailable());
}

void TMoveReferenceForm::MoveBtnClick()
{
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    // With nothing chosen the user is told so, and nothing is asked or changed.
    if (chosen.isEmpty()) {
        common::showError(m_family.noSelectionText);
        return;
    }
    // The list allows one selection at most, so the first selected item is the only one.
    act(chosen.first()->data(Qt::UserRole).toLongLong(), m_family.moveQuestion, m_family.moveConfirmation);
}

// -1 as the new ID stands for clearing the references instead of moving them to another row.
void TMoveReferenceForm::DeleteBtnClick() { act(-1, m_family.deleteQuestion, m_family.deleteConfirmation); }

void TMoveReferenceForm::act(qint64 newId, const QString& question, const QString& confirmation)
{
    // A declined question leaves everything as it was and the window open.
    if (!common::askDestructive(question))
        return;
    try {
        ReassignReferences(m_dm, m_family, m_goingId, newId);
    } catch (...) {
        // Nothing has changed, and nothing is locked any more: the user is
        // told why and may try again, or leave the row as it is.
        common::showError(data::ErrorDisplayText(std::current_exception()));
        // Setting m_failed lets the window close from now on; the list is filled again so it shows
        // the targets as they now stand.
        m_failed = true;
        fillList();
        return;
    }
    common::showInformation(confirmation);
    // After the box: its closing activates the window again, which resets the flag.
    m_done = true;
    done(QDialog::Accepted);
}

bool TMoveReferenceForm::FormClose(int)
{
    // Once either flag is set, closing is allowed whatever the result.
    if (m_done || m_failed)
        return true;
    common::showError(m_family.closingText);
    return false;
}

TMoveRatingForm::TMoveRatingForm(data::TProgramDataForm& dm, qint64 ratingId, QWidget* parent)
    : TMoveReferenceForm(reassignFamily(ReassignKind::Rating), dm, ratingId, parent)
{
}

TMoveGroupForm::TMoveGroupForm(data::TProgramDataForm& dm, qint64 groupId, QWidget* parent)
    : TMoveReferenceForm(reassignFamily(ReassignKind::PersonGroup), dm, groupId, parent)
{
}

int RunReassignForm(ReassignKind kind, data::TProgramDataForm& dm, qint64 goingId, QWidget* parent)
{
    std::unique_ptr<TMoveReferenceForm> form;
    // Any kind other than Rating gets the person-group form.
    if (kind == ReassignKind::Rating)
        form = std::make_unique<TMoveRatingForm>(dm, goingId, parent);
    else
        form = std::make_unique<TMoveGroupForm>(dm, goingId, parent);
    // The form is destroyed when this function returns, after showModal has given its result.
    return common::showModal(*form);
}

}  // namespace kv::reference

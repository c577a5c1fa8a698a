/*
 * A find dialog. Each button stores the typed text, upper-cased, in the data module's FindText,
 * then asks the table to move to its first, next or previous matching row; it shows an error when
 * there is none. Because the text is stored again on every click, an edit made between clicks
 * applies to the next search.
 */
#include "reference/editors/ui/FindForm.h"

#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/WindowPosition.h"
#include "data/ProgramDataForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::reference {

TFindForm::TFindForm(data::TProgramDataForm& dm, data::Table& table, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_table(table)
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Find"));
    // Context number used by the help lookup for this window.
    setProperty("helpContext", 7400);
    m_text = new QLineEdit(this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Find What:"), m_text);
    auto* first = new QPushButton(QStringLiteral("First"), this);
    // First is the default button, so Enter starts a search from the first row.
    first->setDefault(true);
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    auto* previous = new QPushButton(QStringLiteral("Previous"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    // The Help button is enabled only when help is available.
    m_help->setEnabled(common::HelpAvailable());
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {first, next, previous, cancel, m_help})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(first, &QPushButton::clicked, this, &TFindForm::FirstBtnClick);
    connect(next, &QPushButton::clicked, this, &TFindForm::NextBtnClick);
    connect(previous, &QPushButton::clicked, this, &TFindForm::PreviousBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    new common::TSaveFormPosition(this, QStringLiteral("Find"));
}

// Upper-cased, so the table's search sees the text in capitals whatever case the user typed.
void TFindForm::storeFindText() { m_dm.FindText = m_text->text().toUpper(); }

void TFindForm::FirstBtnClick()
{
    storeFindText();
    if (!m_table.findFirst())
        common::showError(QStringLiteral("Sorry, We did not find any data that matched your search Criteria!"));
}

void TFindForm::NextBtnClick()
{
    storeFindText();
    if (!m_table.findNext())
        common::showError(QStringLiteral("Sorry, We did not find any more data that matched your search Criteria!"));
}

void TFindForm::PreviousBtnClick()
{
    storeFindText();
    // Previous reports the same message as Next when nothing more matches.
    if (!m_table.findPrior())
        common::showError(QStringLiteral("Sorry, We did not find any more data that matched your search Criteria!"));
}

}  // namespace kv::reference

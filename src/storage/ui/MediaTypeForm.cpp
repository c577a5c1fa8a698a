/*
 * Builds the media type editor on top of the reference editor family and adds one data-bound check
 * box per media type flag, laid out two to a row under "Options:". The boxes are bound to the
 * editor's own data source, so they follow the current record. FormActivate runs once at the end
 * of the constructor and again on each activation to reapply the security rules to the boxes.
 * Inserting a new record writes false into every flag field.
 */
#include "storage/ui/MediaTypeForm.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "data/ProgramDataForm.h"
#include "security/SecurityData.h"
#include "storage/MediaTypeFlags.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace kv::storage {

TMediaTypeForm::TMediaTypeForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(reference::editorFamily(reference::EditorKind::MediaType), dm, parent)
{
    // Renames the ID field's label only when the layout actually holds a QLabel for it; otherwise
    // the family's caption stays.
    if (auto* label = qobject_cast<QLabel*>(fieldsLayout()->labelForField(idEdit())))
        label->setText(QStringLiteral("Media Type ID:"));
    auto* options = new QGroupBox(QStringLiteral("Options:"), this);
    auto* grid = new QGridLayout(options);
    int i = 0;
    for (const MediaTypeFlagDef& flag : mediaTypeFlagDefs()) {
        auto* box = new common::DBCheckBox(QString::fromLatin1(flag.caption), options);
        box->setDataSource(dataSource());
        box->setDataField(QString::fromLatin1(flag.field));
        // Two columns, filled row by row: the fifth flag (i = 4) goes to row 2, column 0.
        grid->addWidget(box, i / 2, i % 2);
        m_options.push_back(box);
        ++i;
    }
    fieldsLayout()->addRow(options);
    resize(760, 420);
    FormActivate();
}

void TMediaTypeForm::FormActivate()
{
    TReferenceEditor::FormActivate();
    const security::TSecurityData& r = security::SecurityData();
    const bool change = r.CanAddMedia || r.CanEditMedia;
    for (common::DBCheckBox* box : m_options)
        common::SetControlEnabled(box, !change);
}

void TMediaTypeForm::InsertBtnClick()
{
    TReferenceEditor::InsertBtnClick();
    // The base insert may not enter Insert state, so the flag fields are written only when a new
    // record is really being edited.
    if (table().state() != data::DataSet::State::Insert)
        return;
    for (const MediaTypeFlagDef& flag : mediaTypeFlagDefs())
        table().setFieldValue(QString::fromLatin1(flag.field), false);
}

}  // namespace kv::storage

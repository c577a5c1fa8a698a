/*
 * Runs a reference editor modally so the user can choose a row, then carries that choice into a
 * caller's table field or lookup box. RunPickEditor opens the editor under a ListAllRowsScope,
 * which detaches the sub-category or storage-location table from its master so every row shows.
 * ConfirmPick decides whether the pick is written: only when the caller may change the value, a
 * row was picked, it differs from the current value and the user answers yes.
 */
#include "reference/editors/ui/PickProtocol.h"

#include "common/ui/DataControls.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/TextHelpers.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "reference/editors/ui/ReferenceEditor.h"

namespace kv::reference {

ListAllRowsScope::ListAllRowsScope(data::TProgramDataForm& dm, EditorKind kind)
{
    data::Table* detail = kind == EditorKind::SubCategory       ? &dm.SubCategoryTable
                          : kind == EditorKind::StorageLocation ? &dm.StorageLocationTable
                                                                : nullptr;
    // m_detached is set only when this scope did the detaching, so the destructor reattaches just
    // that; a table already detached is left as it was.
    if (detail && detail->masterAttached()) {
        detail->detachMaster();
        m_detached = detail;
    }
}

ListAllRowsScope::~ListAllRowsScope()
{
    if (m_detached)
        m_detached->attachMaster();
}

PickResult RunPickEditor(data::TProgramDataForm& dm, EditorKind kind, QWidget* owner)
{
    // Declared before the editor, so it is destroyed after it: the master link comes back only
    // once the editor is gone.
    const ListAllRowsScope allRows(dm, kind);
    std::unique_ptr<TReferenceEditor> editor = createEditor(kind, dm, owner);
    if (!editor)
        return {};
    common::showModal(*editor);
    // A window that was never closed (a scripted run) still goes through
    // its close step and leaves its pick.
    if (!editor->closed())
        editor->reject();
    return {editor->PickedID, editor->PickedDescription, editor->PickedCategoryID, editor->PickedMediaTypeID};
}

bool ConfirmPick(const PickResult& picked, qint64 currentValue, bool mayChange, const QString& question)
{
    // Example: current value 7 and picked id 7 returns false without asking; id -1 means the
    // editor left no row.
    if (!mayChange || picked.id == -1 || picked.id == currentValue)
        return false;
    return common::askQuestion(common::FormatMessage(question, picked.description));
}

std::optional<PickResult> PickIntoField(data::TProgramDataForm& dm, EditorKind kind, data::Table& table,
                                        const QString& field, bool mayChange, const QString& question, QWidget* owner)
{
    const qint64 current = data::readInteger(table, field);
    const PickResult picked = RunPickEditor(dm, kind, owner);
    if (!ConfirmPick(picked, current, mayChange, question))
        return std::nullopt;
    // If the row cannot enter edit state, the field stays unchanged even after a yes.
    if (!table.edit())
        return std::nullopt;
    table.setFieldValue(field, picked.id);
    return picked;
}

std::optional<PickResult> PickIntoLookup(data::TProgramDataForm& dm, EditorKind kind, common::DBLookupComboBox& box,
                                         bool mayChange, const QString& question, QWidget* owner)
{
    const qint64 current = data::valueInteger(box.keyValue(), -1);
    const PickResult picked = RunPickEditor(dm, kind, owner);
    if (!ConfirmPick(picked, current, mayChange, question))
        return std::nullopt;
    box.setKeyValue(picked.id);
    return picked;
}

}  // namespace kv::reference

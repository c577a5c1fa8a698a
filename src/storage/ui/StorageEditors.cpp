/*
 * Registers factories that build the media type and storage location editors from the data module
 * and a parent widget.
 */
#include "storage/ui/StorageEditors.h"

#include "storage/ui/MediaTypeForm.h"
#include "storage/ui/StorageLocationForm.h"

namespace kv::storage {

namespace {

template <class Form>
std::unique_ptr<reference::TReferenceEditor> make(data::TProgramDataForm& dm, QWidget* parent)
{
    return std::make_unique<Form>(dm, parent);
}

}  // namespace

void RegisterStorageEditors()
{
    using reference::EditorKind;
    reference::registerEditor(EditorKind::MediaType, make<TMediaTypeForm>);
    reference::registerEditor(EditorKind::StorageLocation, make<TStorageLocationForm>);
}

}  // namespace kv::storage

/*
 * Runs the export of the found pictures: a TExportForm is offered every spec from
 * PictureExportSpecs with its date range turned off, then shown modally. Only when it is accepted
 * are the form's choices handed to RunPictureExport, whose result is returned; a cancelled window
 * returns false and writes nothing.
 */
#include "reference/ui/PictureExportCommand.h"

#include "common/ui/ShowModal.h"
#include "reference/ExportData.h"
#include "reference/ui/ExportForm.h"
#include "reference/FieldSpecs.h"

namespace kv::reference {

bool ExportFoundPictures(data::TProgramDataForm& dm, QWidget* owner)
{
    TExportForm form(owner);
    for (const QString& spec : PictureExportSpecs())
        form.AddExportField(spec);
    form.DisableDateRange();
    if (common::showModal(form) != QDialog::Accepted)
        return false;
    return RunPictureExport(dm, form.SelectList(), form.ExportFormat(), form.DateFormat(), form.IncludeHeader(),
                            form.ChosenSpecs(), form.FileName());
}

}  // namespace kv::reference

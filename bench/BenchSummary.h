#pragma once

// The picture summary opened as the window opens it, for the benchmarks.

#include "common/ui/DataControls.h"
#include "data/ProgramDataForm.h"
#include "pictures/ui/summary/PicturesSummaryForm.h"

#include <benchmark/benchmark.h>

namespace kv::bench {

// Opening: the window made and activated, its first block of rows read as
// the grid does when it is shown, the summary of the current picture.
inline void openAndCloseSummary(data::TProgramDataForm& dm)
{
    pictures::TPicturesSummaryForm form(dm);
    form.FormActivate();
    common::DataGridModel* model = form.grid()->gridModel();
    if (model->canFetchMore({}))
        model->fetchMore({});
    benchmark::DoNotOptimize(model->rowCount());
    form.done(0);
}

}  // namespace kv::bench

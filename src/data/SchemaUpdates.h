#pragma once

#include <functional>

namespace kv::data {

class TProgramDataForm;

// Brings an older catalogue up to the program's level by running the
// statements of every later level from the Update table, in level and then
// Sequance order. Each level runs as one transaction: a statement that fails
// leaves the catalogue as it was before that level, and the error is passed
// on. Never called for a read-only catalogue.
void RunSchemaUpdates(TProgramDataForm& dm);

// The statements this program brings for its own levels, put into the
// Update table (the rows it does not hold yet) when the catalogue's level
// is older, for RunSchemaUpdates to run:
//   047100-03-21  Settings gains DetailPictureSize, the size of the larger
//                 picture copies on generated detail pages.
// An older program ignores the rows and the new field.
void AddShippedUpdates(TProgramDataForm& dm);

// What the program does as it opens a writable catalogue: AddShippedUpdates,
// then RunSchemaUpdates.
void UpdateCatalogue(TProgramDataForm& dm);

// Called between statements so that the window stays responsive.
void setSchemaUpdateEventPump(std::function<void()> pump);

}  // namespace kv::data

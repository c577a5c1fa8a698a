#pragma once

#include <functional>
#include <vector>

namespace kv::data {

class TProgramDataForm;

// Brings an older catalogue up to the program's level by running the
// statements of every later level from the Update table, in level and then
// Sequance order. Each level runs as one transaction: a statement that fails
// leaves the catalogue as it was before that level, and the error is passed
// on. Never called for a read-only catalogue.
void RunSchemaUpdates(TProgramDataForm& dm);

// ---- The levels this release brings

// A statement of a level the program itself brings to older catalogues.
struct ShippedUpdate {
    const char* level;
    double sequance;
    const char* statement;
};
// In level and Sequance order; each level's last statement raises
// Settings.ProductID to it.
const std::vector<ShippedUpdate>& ShippedSchemaUpdates();

// The schema update of the program's start on a writable catalogue: puts
// the shipped statements of every level after the catalogue's own into its
// Update table (a level already there is left as it is; checked under the
// write lock, so two programs starting together enter it once), then runs
// RunSchemaUpdates.
void RunShippedSchemaUpdates(TProgramDataForm& dm);

// Called between statements so that the window stays responsive.
void setSchemaUpdateEventPump(std::function<void()> pump);

}  // namespace kv::data

#pragma once

namespace kv::storage {

// Makes the media type and storage location editors known to the pick
// protocol and the menu (reference::createEditor).
void RegisterStorageEditors();

}  // namespace kv::storage

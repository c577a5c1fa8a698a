#pragma once

#include <QImage>

namespace kv::common {

// The main window's built-in background tile, painted when no background
// picture is set or it cannot be read; the settings window previews it too.
QImage BuiltInBackground();

}  // namespace kv::common

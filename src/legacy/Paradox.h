#pragma once

// pxlib's header, which declares its C functions without C linkage.
extern "C" {
#include <paradox.h>
}

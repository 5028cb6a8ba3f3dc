// zxdata sheet: not part of this build yet.

#include "Tool.h"

namespace zx::tool {

int Sheet(const Args&) { throw UsageError{"sheet is not available in this build"}; }

}  // namespace zx::tool

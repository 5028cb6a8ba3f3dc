// zxdata due: not part of this build yet.

#include "Tool.h"

namespace zx::tool {

int Due(const Args&) { throw UsageError{"due is not available in this build"}; }

}  // namespace zx::tool

#pragma once
// Shared by the map tests: the window helpers and the cs2cs peer (read to 12 decimals,
// the default).
#include "window_helpers.h"

namespace map_test {

using terravant::test::cs2cs;
using terravant::test::kDd;
using terravant::test::kDms;
using terravant::test::kUtm;
using terravant::test::kWm;

}  // namespace map_test

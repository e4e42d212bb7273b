#pragma once

namespace zor::risk {

// A path's years may store their singles unchecked (UncheckedStores, and
// the lanes' LaneStores) while every input and balance of the year has a
// magnitude below this: a year's largest intermediate value is then below
// 2^123, far inside the single range, so that no store can overflow and
// the checked and unchecked stores give the same singles. A path that
// leaves the range is run again with the checked stores, which name an
// overflow as the report does.
inline constexpr double kUncheckedLimit = 0x1p60;

}  // namespace zor::risk

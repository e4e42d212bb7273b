#pragma once

// Where every field that the report program uses stands in the three record
// layouts. Positions count from 1 within the record, as the files are
// described; the decoder and the encoder both read them from here and
// nowhere else.

#include <cstddef>
#include <string_view>

namespace zor {

struct FieldSpan {
  int first;  // first byte, counted from 1
  int width;  // bytes

  constexpr int last() const { return first + width - 1; }
  // The field's bytes within a record of full length.
  std::string_view in(std::string_view record) const {
    return record.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width));
  }
};

// Record 1 of the master file zor.mst: the settings field (bytes 1-53) and
// the print options field (bytes 367-436, record byte = 366 + position).
namespace master_layout {
inline constexpr FieldSpan kBorderColour{1, 2};
inline constexpr FieldSpan kBackgroundColour{3, 2};
inline constexpr FieldSpan kForegroundColour{5, 2};
inline constexpr FieldSpan kStatusColour{7, 2};
inline constexpr FieldSpan kFallSpring{17, 1};
inline constexpr FieldSpan kPrintAnalysis{18, 1};
inline constexpr FieldSpan kPrintBackground{19, 1};
inline constexpr FieldSpan kClosingString{20, 5};
inline constexpr int kPrintOptionsOffset = 366;
inline constexpr FieldSpan kCopies{kPrintOptionsOffset + 23, 1};
inline constexpr FieldSpan kPageNumbering{kPrintOptionsOffset + 25, 1};
inline constexpr FieldSpan kFinalFormFeed{kPrintOptionsOffset + 33, 1};
}  // namespace master_layout

// A record of the children file children.zor.
namespace children_layout {
inline constexpr FieldSpan kName{1, 31};
}  // namespace children_layout

// A record of the funding file funding.zor.
namespace funding_layout {
inline constexpr FieldSpan kYearOfSchoolAtStart{3, 2};
inline constexpr FieldSpan kSchoolStartYear{5, 5};
inline constexpr FieldSpan kStudentStartingBalance{10, 11};
inline constexpr FieldSpan kStudentGrowthRate{21, 5};
inline constexpr FieldSpan kTrustAssets{26, 11};
inline constexpr FieldSpan kTrustYield{37, 5};
// Cost group k (1 to 4) occupies 20 bytes from byte 42 + 20 (k - 1).
inline constexpr int kFirstCostGroup = 42;
inline constexpr int kCostGroupWidth = 20;
// Within a cost group, positions from 1.
inline constexpr FieldSpan kGroupPresentCost{1, 5};
inline constexpr FieldSpan kGroupGiftsGrants{6, 5};
inline constexpr FieldSpan kGroupStudentEarnings{11, 5};
inline constexpr FieldSpan kGroupYears{16, 2};
// The annual deposit of plan year j (1 to 51) occupies 5 bytes from byte
// 123 + 5 (j - 1).
inline constexpr int kFirstDeposit = 123;
inline constexpr int kDepositWidth = 5;
inline constexpr FieldSpan kDepositsToStudent{378, 1};
inline constexpr FieldSpan kRolloverChoice{379, 1};
inline constexpr FieldSpan kParentalGrowthRate{380, 5};
inline constexpr FieldSpan kFirstWithdrawalAccount{385, 1};
inline constexpr FieldSpan kInflationRate{392, 5};

// A field of cost group k (1 to 4) as a span of the record.
constexpr FieldSpan cost_group_field(int k, FieldSpan within) {
  return FieldSpan{kFirstCostGroup + kCostGroupWidth * (k - 1) + within.first - 1, within.width};
}
constexpr FieldSpan annual_deposit_field(int j) {
  return FieldSpan{kFirstDeposit + kDepositWidth * (j - 1), kDepositWidth};
}
}  // namespace funding_layout

}  // namespace zor

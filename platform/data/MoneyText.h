// PostgreSQL's money as the server writes it.
//
// The server writes money in the form of its lc_monetary locale ("$1,234.50", "-$1,234.50",
// "($1.00)", "￥1,235", "1.234,50 €", "-1 234,50 kr"), always with exactly that locale's
// number of decimals. So the digits alone are the amount in the locale's minor units (cents,
// or yen for a locale without decimals) whatever the symbol, the separators and where the
// sign goes, and the number of decimals is read off one unit of money written out.
#pragma once
#include "platform/core/Types.h"

namespace vx {

// The amount in minor units; a minus sign or an opening parenthesis makes it negative. False
// when the text holds no digit, or more digits than money's 64 bits hold (19).
bool MoneyTextMinorUnits(StringView Text, double& Units);

// The number of decimals of the text of one unit of money ("$1.00" 2, "￥1" 0): its digits
// less one. -1 when the text is not one unit with at most 8 decimals.
int MoneyTextDecimals(StringView OneUnit);

}  // namespace vx

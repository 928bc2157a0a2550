// The sample database of the demonstration programs ("DRABBET"): customers, orders, order
// items and parts, generated from fixed tables and a fixed-seed generator, so every machine
// and every database (the embedded SQLite file, a PostgreSQL server) holds the same rows.
// Customers order some parts again, in other orders on other days, so a report grouped by
// customer and part has groups of several lines; an order never holds a part twice.
//
// Tables, with unquoted column names so that the programs' queries (which name columns
// without quotes) run unchanged on SQLite and on PostgreSQL, which folds them to lower case:
//   "Customer.db" (CustNo, Company, Zip, Addr1, Addr2, Phone) and the view customer over it,
//   "Orders.db" (OrderNo, CustNo, SaleDate), "Items.db" (OrderNo, PartNo, Qty),
//   "Parts.db" (PartNo, Description, ListPrice, Cost).
// Prices are whole yen in MONEY columns, currency fields in both databases (Query.h), so the
// programs print them, their sums and the sales computed from them as money ("¥24,800"). On
// PostgreSQL the amounts are written as plain numbers and stored under the server's
// lc_monetary, which the programs read them back with.
#pragma once
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace sampledb {

struct TCustomer {
  int CustNo;
  std::string Company, Zip, Addr1, Addr2, Phone;
};
struct TOrder {
  int OrderNo, CustNo;
  std::string SaleDate;  // yyyy-mm-dd
};
struct TItem {
  int OrderNo, PartNo, Qty;
};
struct TPart {
  int PartNo;
  std::string Description;
  int ListPrice, Cost;
};

struct TSampleData {
  std::vector<TCustomer> Customers;
  std::vector<TOrder> Orders;
  std::vector<TItem> Items;
  std::vector<TPart> Parts;
};

// The rows, the same on every call and every machine.
TSampleData Generate();

// Replaces the four tables and the view in the database of Alias with the sample rows, in one
// transaction: a load that fails or is killed leaves the old tables, and concurrent loads
// take turns (EDatabaseError from the driver when a statement fails). Statements are the
// same for SQLite and PostgreSQL.
void Load(const String& Alias, const TSampleData& Data);

// The embedded default: creates (or replaces) the SQLite file the alias falls back to when
// no other definition names it, with the rows loaded in a working file of its own that then
// replaces it whole. A symbolic link, a device or a folder at that place is refused
// (EFCreateError) and left alone. Returns the file name.
String WriteEmbedded(const String& Alias);

}  // namespace sampledb

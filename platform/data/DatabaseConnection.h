// The Qt SQL connection behind an alias, for the data layer's own sources only.
#pragma once
#include <QSqlDatabase>

#include "platform/data/Database.h"

namespace vx {

// The open connection of an alias for the calling thread (and process): opened on first use
// and kept open. EDatabaseError "Alias 'X' not found" for a missing alias, the driver's
// message when the connection cannot be opened; a connection that failed is not kept.
QSqlDatabase AliasConnection(const String& Name);
// Drops the calling thread's connection of an alias after a connection failure, so the next
// query connects afresh.
void DropAliasConnection(const String& Name);

}  // namespace vx

// Everything an application needs to run reports, in one include:
//
//   #include "vxreport.h"
//
// the list report TvxQueryPrev with its columns and events, the preview engine TCustomvxPrev
// (drawing toolkit, page export), the preview window TvxPrevForm, the printer settings
// TvxSetPrinter, the text helpers, and the datasets a report reads: TQuery over a database
// alias (vx::TDatabaseAliases), vx::TMemDataSet for rows the program holds, and fields. The
// program creates its QApplication (from Qt's own <QApplication>) before any component.
// Headers of single units stay available on their own ("vxQueryPrev/vxQueryPrev.h", ...).
#pragma once

#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringList.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Types.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/Fields.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/graphics/Graphics.h"
#include "TextUtils/TextUtils.h"
#include "VXPREVFRM/VXPREVFRM.h"
#include "vxPrev/vxPrev.h"
#include "vxQueryPrev/vxQueryPrev.h"
#include "vxSetPrinter/vxSetPrinter.h"

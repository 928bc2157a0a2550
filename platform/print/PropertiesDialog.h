// The document-properties dialog lives with the other dialogs in platform/ui; this name stays
// for the print system's backends that still include it from here.
#pragma once
#include "platform/ui/PropertiesDialog.h"

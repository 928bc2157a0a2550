// The orientation of the global printer object's paper.
#pragma once

enum TPrinterOrientation { poPortrait, poLandscape };

#pragma once

#include <QPalette>

// The application's dark palette: thirteen roles, the same colour in every colour group.
QPalette makeDarkPalette();

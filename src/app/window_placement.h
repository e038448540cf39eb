#pragma once
// Where the program's window stands on the screen: maximized at start, over a restored geometry
// that a window manager returns to when the user un-maximizes the window, and that a display
// without a window manager shows. Restored, the plot is a square of its minimum side, the right
// column has its natural width (with its scroll bar, as the column is taller than the plot) and
// the window stands in the middle of the screen's available area. On a screen too small for that
// window the plot's minimum side is lowered until it fits. GUI thread only.

class MyWidget;

// Shows the window maximized on the screen it is meant for.
void showMainWindow(MyWidget& window);

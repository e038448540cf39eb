#pragma once

class QApplication;

// The name the desktop knows the program by: its desktop entry's id, the class of its windows on
// X11 and its application id on Wayland, so that a dock or a task bar puts the running program
// with its launcher.
inline constexpr char DESKTOP_ID[] = "shifter-calibration";

// The application-wide look: the "Fusion" style, the icon file "DV2.ico" from the working
// directory (silently absent when missing) and the dark palette; and the program's name and
// desktop entry (DESKTOP_ID), which must be set before the first window is made.
void setUpApplication(QApplication& application);

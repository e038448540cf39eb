#pragma once

class QApplication;

// The application-wide look: the "Fusion" style, the icon file "DV2.ico" from the working
// directory (silently absent when missing) and the dark palette.
void setUpApplication(QApplication& application);

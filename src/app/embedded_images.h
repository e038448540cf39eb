#pragma once
// The four pictures the program carries, decoded once into RGBA8888 images that live for the
// whole run.

#include <QImage>

struct EmbeddedImages {
    QImage qim_logo;  // 300 x 300
    QImage qim_pol;   // 80 x 40, flag of Poland
    QImage qim_eng;   // 80 x 40, flag of the United Kingdom
    QImage qim_ico;   // 64 x 64, the window's own icon
};

// Decoded on the first call; start-up calls it before the application object exists.
const EmbeddedImages& embeddedImages();

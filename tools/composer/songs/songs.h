#pragma once

#include "tools/composer/xm.h"

namespace composer {

Module ZaffaDrawing();    // brm-zidr.xm
Module KobbBuilding();    // brm-kibd.xm
Module VilmarBiking();    // brm-vimb.xm
Module DrumelTracking();  // brm-ditr.xm
Module PixoSomething();   // brm-pids.xm

}  // namespace composer

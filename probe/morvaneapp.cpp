// morvaneapp: lists the box's installed apps with their labels, launcher activities and icons, and writes
// them to "app_info.json" and the folder "appicon" in the working directory.
#include "inventory.h"

int main()
{
    return morvane::runProbe(stdout);
}

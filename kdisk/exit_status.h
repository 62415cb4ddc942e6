// kdisk's exit statuses, the same in every build (--help and the README
// list them).
#pragma once

const int KDISK_DONE = 0;        // all done
const int KDISK_REFUSED = 1;     // usage, or an argument refused (by kdisk or by the drive)
const int KDISK_NO_DRIVE = 2;    // no drive, or a bus failure before anything was done
const int KDISK_UNREADABLE = 3;  // done, but some sectors could not be read
const int KDISK_STOPPED = 4;     // stopped part-way: interrupted, or the bus failed

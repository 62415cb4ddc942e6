// Turns kdisk's raw read on or off for one test's scope, and back to what
// it was after.
#pragma once

#include "kdisk/fast/fast_read.h"

class RawReadSwitch {
  public:
    explicit RawReadSwitch(bool on) : was_(fr_raw_read) { fr_raw_read = on; }
    ~RawReadSwitch() { fr_raw_read = was_; }
    RawReadSwitch(const RawReadSwitch&) = delete;
    RawReadSwitch& operator=(const RawReadSwitch&) = delete;

  private:
    bool was_;
};

// A clock the test moves by hand, for cine timing.
#pragma once

#include "view/Clock.h"

#include <chrono>

class CFakeClock : public CClock {
public:
    time_point Now() const override { return m_now; }
    void Advance(double dMs)
    {
        m_now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(dMs));
    }

private:
    time_point m_now{};
};

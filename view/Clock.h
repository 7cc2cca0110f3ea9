// A monotonic time source for what runs on timers (cine playback). The program uses the process's steady
// clock; tests hand a view a clock they move by hand, so timing rules are checked without waiting.
#pragma once

#include <chrono>

class CClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~CClock() = default;
    virtual time_point Now() const = 0;

    // The steady clock, shared by everyone who was given no other.
    static const CClock& System();
};

class CSteadyClock : public CClock {
public:
    time_point Now() const override { return std::chrono::steady_clock::now(); }
};

inline const CClock& CClock::System()
{
    static const CSteadyClock clock;
    return clock;
}

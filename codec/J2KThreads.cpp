/*
 * Counts pool decodes process-wide and picks each decode's OpenJPEG thread count.
 */
#include "codec/J2KThreads.h"

#include <openjpeg.h>

std::atomic<int>& J2KDecodesInFlight()
{
    static std::atomic<int> count{0};
    return count;
}

int J2KThreadsPerDecode()
{
    return J2KDecodesInFlight().load() > 1 ? 0 : opj_get_num_cpus();
}

/*
 * Registering and unregistering the codecs twice each in a row must neither fail nor crash.
 */
#include "media/Codecs.h"

#include <gtest/gtest.h>

TEST(Codecs, RegisterAndUnregisterTwice)
{
    tavolin::RegisterCodecs();
    tavolin::RegisterCodecs();
    tavolin::UnregisterCodecs();
    tavolin::UnregisterCodecs();
}

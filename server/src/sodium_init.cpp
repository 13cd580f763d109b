/*
 * A function-local static runs sodium_init once; later calls reuse its outcome.
 */
#include "sodium_init.h"

#include <sodium.h>
#include <stdexcept>

void ensureSodium()
{
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw std::runtime_error("libsodium could not start");
}

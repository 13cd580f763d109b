#pragma once

// Starts libsodium once per process (thread-safe); throws std::runtime_error when it cannot start.
void ensureSodium();

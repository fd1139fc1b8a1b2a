// The time bounds of the tests are for the normal build: a build with ThreadSanitizer runs the
// same code several times slower, and its bounds are that many times longer.
#pragma once

#if defined(__SANITIZE_THREAD__)
constexpr int kTimeScale = 5;
#else
constexpr int kTimeScale = 1;
#endif

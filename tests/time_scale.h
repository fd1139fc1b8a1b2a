// The time and memory bounds of the tests are for the normal build: a build with ThreadSanitizer
// runs the same code several times slower, and keeps shadow memory of its own beside every page
// the program touches, so its bounds are that many times larger.
#pragma once

#if defined(__SANITIZE_THREAD__)
constexpr int kTimeScale = 5;
constexpr int kResidentScale = 6;
#else
constexpr int kTimeScale = 1;
constexpr int kResidentScale = 1;
#endif

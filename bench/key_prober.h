// Presses a key through the X server from a thread and a display connection of its own, as
// someone at the keyboard does: a press reaches the window whatever its event loop is busy with,
// and the time until the window's key handler has it is how long the window leaves input waiting.
#pragma once

#include "bench/bench_support.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What the window made of the presses.
struct KeyFigures {
    // From each press until the window's key handler had it.
    std::vector<double> answersMs;
    // Presses the window had not had kLostAfter after them.
    int lost = 0;
    // Keys the handler had with no press waiting: a lost press that came late, or a stray key.
    int strays = 0;

    int Presses() const { return int(answersMs.size()) + lost; }
    // Infinite when a press was lost.
    double WorstMs() const;
    double MedianMs() const;
};

class KeyProber {
public:
    // A press not answered this long after it is counted lost, and the next press is made.
    static constexpr std::chrono::seconds kLostAfter{2};

    // `keysym`: an X key symbol (XK_End). Opens the display that DISPLAY names and finds its
    // XTest extension; fails without them.
    explicit KeyProber(unsigned long keysym);
    ~KeyProber();
    KeyProber(const KeyProber&) = delete;
    KeyProber& operator=(const KeyProber&) = delete;

    // Presses and releases the key now and every `interval` after, one press at a time: while
    // the window has not had a press, the next waits.
    void Start(Clock::duration interval);
    // No press after this one. A press made before is still waited for: the caller runs the event
    // loop until Waiting() is false, then takes the figures.
    void StopPressing();
    bool Waiting() const;
    KeyFigures Finish();
    // One press and release of `keysym`, now, to whatever window has the keyboard.
    static void PressOnce(unsigned long keysym);

    // From the window's key handler, on the thread of the event loop.
    void Answered();

private:
    class Keyboard;

    void Run(Clock::duration interval);

    std::unique_ptr<Keyboard> m_keyboard;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_waiting = false;
    Clock::time_point m_pressedAt;
    KeyFigures m_figures;
    std::thread m_thread;
};

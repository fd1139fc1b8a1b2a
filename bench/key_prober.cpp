/*
 * Presses a key from a worker thread through a display connection of its own and times how long
 * the window's key handler takes to get each press. Run marks a press as waiting, sends it and
 * sleeps until Answered, called from the event loop, clears the mark or the press counts as lost.
 * One mutex guards the mark, the press time, the stop flag and the figures, and one condition
 * variable carries both answers and the stop.
 */
#include "bench/key_prober.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <dlfcn.h>
#include <limits>

double KeyFigures::WorstMs() const {
    if (lost > 0)
        return std::numeric_limits<double>::infinity();
    return answersMs.empty() ? 0 : *std::max_element(answersMs.begin(), answersMs.end());
}

// Lost presses are left out: answers of 4, 6 and 9 ms plus one lost press still give 6, while
// WorstMs is infinite.
double KeyFigures::MedianMs() const {
    return answersMs.empty() ? 0 : Median(answersMs);
}

// The display connection and XTest's key function. libXtst is loaded when the benchmark runs:
// the toolkit already depends on the library, and its development header is not installed with
// the toolkit's.
class KeyProber::Keyboard {
public:
    explicit Keyboard(unsigned long keysym) {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            Fail("the key prober cannot open the display");
        int opcode = 0, event = 0, error = 0;
        if (!XQueryExtension(m_display, "XTEST", &opcode, &event, &error))
            Fail("the display has no XTest extension: keys cannot be pressed");
        m_library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_library)
            m_fakeKeyEvent = reinterpret_cast<FakeKeyEvent>(dlsym(m_library, "XTestFakeKeyEvent"));
        if (!m_fakeKeyEvent)
            Fail("no XTestFakeKeyEvent in libXtst.so.6");
        m_keycode = XKeysymToKeycode(m_display, KeySym(keysym));
        if (m_keycode == 0)
            Fail("the keyboard map has no key for the probe's key");
    }
    ~Keyboard() {
        // The display goes first: closing it runs a hook that libXtst registered on it, whose code
        // must still be loaded.
        XCloseDisplay(m_display);
        if (m_library)
            dlclose(m_library);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void PressAndRelease() {
        m_fakeKeyEvent(m_display, m_keycode, True, CurrentTime);
        m_fakeKeyEvent(m_display, m_keycode, False, CurrentTime);
        // Xlib only buffers the two events; without the flush they could sit unsent while Run
        // waits for an answer.
        XFlush(m_display);
    }

private:
    // As XTest's header declares it.
    using FakeKeyEvent = int (*)(Display*, unsigned int keycode, Bool isPress, unsigned long delay);

    Display* m_display = nullptr;
    void* m_library = nullptr;
    FakeKeyEvent m_fakeKeyEvent = nullptr;
    unsigned int m_keycode = 0;
};

void KeyProber::PressOnce(unsigned long keysym) {
    Keyboard(keysym).PressAndRelease();
}

KeyProber::KeyProber(unsigned long keysym) : m_keyboard(std::make_unique<Keyboard>(keysym)) {}

KeyProber::~KeyProber() {
    if (m_thread.joinable())
        Finish();
}

void KeyProber::Start(Clock::duration interval) {
    m_thread = std::thread([this, interval] { Run(interval); });
}

void KeyProber::StopPressing() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
}

bool KeyProber::Waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

// If a press is still waiting, the join can block for up to kLostAfter.
KeyFigures KeyProber::Finish() {
    StopPressing();
    m_thread.join();
    return m_figures;
}

void KeyProber::Answered() {
    // Read before taking the lock, so that waiting for the mutex does not lengthen the answer.
    const Clock::time_point now = Clock::now();
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_waiting) {
        ++m_figures.strays;
        return;
    }
    m_figures.answersMs.push_back(Milliseconds(now - m_pressedAt));
    m_waiting = false;
    m_changed.notify_all();
}

void KeyProber::Run(Clock::duration interval) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The first press at once: a phase shorter than the interval still has one.
    Clock::time_point next = Clock::now();
    while (!m_changed.wait_until(lock, next, [this] { return m_stop; })) {
        // Noted just before the press: the window cannot have it any earlier.
        m_pressedAt = Clock::now();
        // Set before the key goes out, or a quick answer would count as a stray.
        m_waiting = true;
        lock.unlock();
        m_keyboard->PressAndRelease();
        lock.lock();
        // A stop wakes this wait too, but the condition ignores it, so the last press still gets
        // its answer or is lost.
        if (!m_changed.wait_for(lock, kLostAfter, [this] { return !m_waiting; })) {
            m_waiting = false;
            ++m_figures.lost;
        }
        // With a 500 ms interval, an answer after 30 ms puts the next press at 500 ms; one after
        // 700 ms puts it at once, with no missed presses made up.
        next = std::max(m_pressedAt + interval, Clock::now());
    }
}

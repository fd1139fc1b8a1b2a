/*
 * Adds up lines over passes until an idle one finds enough of them; a refusal keeps the count, so
 * a later idle pass can succeed.
 */
#include "core/freed_memory.h"

#include <malloc.h>

void ReturnFreedMemory() {
    malloc_trim(0);
}

bool BurstGiveBack::AfterPass(size_t linesDelivered, bool caughtUp, Clock::time_point now) {
    m_linesSince += linesDelivered;
    const bool idle = caughtUp && linesDelivered == 0;
    if (!idle || m_linesSince < kBurstLines || (m_doneOnce && now - m_lastDone < kLeastInterval))
        return false;
    m_linesSince = 0;
    m_doneOnce = true;
    m_lastDone = now;
    return true;
}

/*
 * Assembles a status snapshot in which State returns the state and fills the reason.
 */
#include "core/log_source.h"

SourceStatus LogSource::Status() const {
    SourceStatus status;
    status.state = State(status.reason);
    status.lines = LinesDelivered();
    status.bytes = BytesDelivered();
    status.lastDivider = m_lastDivider;
    return status;
}

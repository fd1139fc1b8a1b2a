#include "core/log_source.h"

SourceStatus LogSource::Status() const {
    SourceStatus status;
    status.state = State(status.reason);
    status.lines = m_lines;
    status.bytes = m_bytes;
    status.lastDivider = m_lastDivider;
    return status;
}

#pragma once

#include "StoreError.h"

// An archive that exists but cannot be opened for a reason the user can
// act on: it is being repaired by another program, or it is damaged and
// needs the repair utility. The message says which and what to do.
namespace store {

class ArchiveUnavailable : public StoreError
{
public:
    enum Reason { UnderRepair, Damaged };
    ArchiveUnavailable(Reason reason, QString message)
        : StoreError(std::move(message)), m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace store

#include "BDEUtil.h"

void Check(TUStatus status)
{
    if (status != TU_OK)
        throw EDBEngineError(status, TUErrorText(status));
}

TBDEUtil::TBDEUtil(TlsTableRepair *owner)
    : m_owner(owner)
{
    Check(TUInit(&m_handle));
    m_open = true;
}

TBDEUtil::~TBDEUtil()
{
    // Reached with the session still open only when an error is already
    // leaving the repair; that error is the one to report.
    if (m_open)
        TUExit(m_handle);
}

void TBDEUtil::reopen()
{
    m_open = false;
    Check(TUExit(m_handle));
    Check(TUInit(&m_handle));
    m_open = true;
}

void TBDEUtil::close()
{
    if (!m_open)
        return;
    m_open = false;
    Check(TUExit(m_handle));
}

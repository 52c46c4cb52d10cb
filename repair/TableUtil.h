#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Our table-utility layer: the six operations the repair component asks of
// it (open and close a session, verify, describe and rebuild a table), over
// the Paradox codec for Paradox tables and over SQLite's own checks for
// our archives. A table is told apart by its bytes, not by its extension,
// because archivio.db matches "*.DB" like any Paradox table.
//
// Every operation returns a TUStatus, 0 meaning success. Progress goes to
// the callback registered with TURegisterCallBack, in the 268-byte report
// the repair component reads: percentage (16-bit unsigned) at offset 0 and
// the phase code at offset 260, whose high byte (offset 263) says the
// phase: 0 header, 1 index, 2 data, 8 rebuild.

using TUStatus = quint16;
using hTUses = quint16;

// Status values. Kept small and stable, because scripts see them through
// the command-line mode's messages.
enum TUStatusCode : TUStatus {
    TU_OK = 0,
    TU_ERR_NOSESSION = 1,      // the handle names no open session
    TU_ERR_TOOMANYSESSIONS = 2,
    TU_ERR_NOSUCHTABLE = 3,    // the table file does not exist or cannot be read
    TU_ERR_NOTATABLE = 4,      // no structure could be read from the file
    TU_ERR_INVALIDPARAM = 5,   // null pointer, empty path, unknown driver
    TU_ERR_DESCMISMATCH = 6,   // the descriptor does not describe this table
    TU_ERR_BACKUP = 7,         // the original could not be kept; nothing was changed
    TU_ERR_REBUILD = 8,        // the fresh table could not be written; original restored
    TU_ERR_CALLBACK = 10,      // unsupported callback type or buffer too small
};

// Error levels TUVerifyTable hands back (the repair component ignores them).
enum TUVerifyLevel : quint16 {
    TU_VERIFY_CLEAN = 0,
    TU_VERIFY_INDEX = 1,   // only indexes are out of date: the data is whole
    TU_VERIFY_DATA = 2,    // records or blocks are damaged or lost
    TU_VERIFY_HEADER = 3,  // the structure itself cannot be read
};

// The engine's general-progress callback type and the size of its report.
constexpr quint16 cbGENPROGRESS = 23;
constexpr quint16 kProgressReportSize = 268;
constexpr int kProgressPercentOffset = 0;
constexpr int kProgressPhaseOffset = 260;
constexpr int kProgressPhaseHighByte = 263;
enum TUPhaseCode : quint8 { TU_PHASE_HEADER = 0, TU_PHASE_INDEX = 1, TU_PHASE_DATA = 2, TU_PHASE_REBUILD = 8 };

// cbType, the client data given at registration, the report buffer. The
// return value is the callback's wish; 0 is "take the default action",
// and the layer never asks for anything else.
using pfTUCallBack = quint16 (*)(quint16 cbType, quintptr clientData, void *cbInfo);

// Description of a table, in the shape of the engine's table-creation
// descriptor: the caller sizes the seven arrays from TUGetCRTblDescCount
// and TUFillCRTblDesc fills them. For a Paradox table a field is a column
// and an index is the primary key or a secondary index file; for a SQLite
// archive a field is one of its tables and an index one of its indexes.
constexpr int kDescNameSize = 64;
constexpr int kDescPathSize = 1024;

struct FLDDesc {
    quint16 iFldNum = 0;         // 1-based
    char szName[kDescNameSize] = {};
    quint16 iFldType = 0;        // Paradox field type code; 0 for an archive table
    quint16 iUnits1 = 0;         // size as the Paradox header stores it
    quint16 iLen = 0;            // bytes in the record
};
struct IDXDesc {
    char szName[kDescNameSize] = {};
    quint16 iIndexId = 0;
    bool bPrimary = false;
    bool bUnique = false;
    quint16 iFldsInKey = 0;
};
struct SECDesc { quint16 iSecNum = 0; quint16 eprvTable = 0; };
struct VCHKDesc { quint16 iFldNum = 0; bool bRequired = false; };
struct RINTDesc { quint16 iRintNum = 0; char szRintName[kDescNameSize] = {}; };

struct CRTblDesc {
    char szTblName[kDescPathSize] = {};
    char szTblType[32] = {};
    char szErrTblName[kDescPathSize] = {};
    quint16 iFldCount = 0;
    FLDDesc *pfldDesc = nullptr;
    quint16 iIdxCount = 0;
    IDXDesc *pidxDesc = nullptr;
    quint16 iSecRecCount = 0;
    SECDesc *psecDesc = nullptr;
    quint16 iValChkCount = 0;
    VCHKDesc *pvchkDesc = nullptr;
    quint16 iRintCount = 0;
    RINTDesc *printDesc = nullptr;
    quint16 iOptParams = 0;
    FLDDesc *pfldOptParams = nullptr;
    quint8 *pOptData = nullptr;
};

TUStatus TUInit(hTUses *phTUSession);
TUStatus TUExit(hTUses hTUSession);
TUStatus TUVerifyTable(hTUses hTUSession, const char *pszTableName, const char *pszDriverType,
                       const char *pszErrTableName, const char *pszPassword, quint32 iOptions,
                       quint16 *piErrorLevel);
TUStatus TUGetCRTblDescCount(hTUses hTUSession, const char *pszTableName, quint16 *piFldCount,
                             quint16 *piIdxCount, quint16 *piSecRecCount, quint16 *piValChkCount,
                             quint16 *piRintCount, quint16 *piOptParams, quint16 *piOptDataLen);
TUStatus TUFillCRTblDesc(hTUses hTUSession, CRTblDesc *pTblDesc, const char *pszTableName,
                         const char *pszPassword);
TUStatus TURebuildTable(hTUses hTUSession, const char *pszTableName, const char *pszDriverType,
                        const char *pszBackupTableName, const char *pszKeyviolName,
                        const char *pszProblemTableName, CRTblDesc *pTblDesc);

// Registers (fn not null) or unregisters (clientData 0 and fn null) the
// progress callback for every session; cbType must be cbGENPROGRESS and
// the buffer at least kProgressReportSize bytes.
TUStatus TURegisterCallBack(quint16 cbType, quintptr clientData, quint16 iCbBufLen, void *pCbBuf,
                            pfTUCallBack pfCb);

// The message of a status, with what the last failing call met (file,
// reason), for the error box and the command line.
QString TUErrorText(TUStatus status);

// What the last TURebuildTable of the process kept, so that a caller can
// tell the user what was lost instead of only "done": records (rows, for an
// archive) written to the fresh table, records the damaged table held as
// far as can be told (at least this many when totalIsLowerBound: the rows of
// an unreadable part of an archive cannot be counted), and the tables that
// list the ones left out.
struct TURebuildReport {
    qint64 kept = 0;
    qint64 total = 0;
    bool totalIsLowerBound = false;
    qint64 emptied = 0; // kept with fields that could not be read left empty
    QString mended;     // what of the structure was put right to read the records
    QStringList listedIn;
    QString keptIn;     // the folder that holds the table as it was before the rebuild
    QStringList details; // per table of an archive: what it lost, what came back in part
    bool lostSome() const { return kept < total || emptied > 0; }
};
TURebuildReport TULastRebuildReport();

// Where the originals and the tables of problems of this run go: a dated
// folder under the table's folder, "backup-YYYYMMDD-HHMMSS", that the
// "*.DB" list does not see. Fixed at the first backup of the run.
QString TUBackupFolder(const QString &tableFolder);

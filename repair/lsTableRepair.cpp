#include "lsTableRepair.h"

#include "ArchiveRepair.h"
#include "BDEUtil.h"

#include "store/EngineText.h"

#include <store/YearLock.h>

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSettings>

#include <cstring>
#include <exception>
#include <vector>

TlsTableRepair::TlsTableRepair(QObject *parent)
    : QObject(parent)
{
}

QString TlsTableRepair::FullTablePath() const
{
    const QString &db = m_databaseName;
    const bool isFolder = db.isEmpty() || db.contains(QLatin1Char(':')) || db.contains(QLatin1Char('\\'))
        || db.contains(QLatin1Char('/'));
    // The folder box holds Windows paths too ("C:\\Programmi\\..."): a
    // backslash is a separator wherever the program runs.
    QString folder = QString(db).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!isFolder) {
        // Unknown alias: the name is taken as a folder below the current one,
        // which is what an alias of the same name would usually point at.
        if (!m_aliasFile.isEmpty()) {
            QSettings ini(m_aliasFile, QSettings::IniFormat);
            folder = ini.value(QStringLiteral("Alias/") + db, db).toString();
        }
    }
    if (folder.isEmpty())
        return QDir::toNativeSeparators(QDir::separator() + m_tableName);
    return QDir::toNativeSeparators(QDir(folder).filePath(m_tableName));
}

bool TlsTableRepair::Repair()
{
    static const char *const kDriver = "PARADOX";
    m_outcome = Outcome();
    // An archive is replaced whole by its rebuild: never while centroservizi
    // has its year open (it would go on writing into the replaced file and
    // lose everything at its next start). The lock is held until the
    // rebuilt file is in place.
    YearLock yearLock;
    {
        const QString table = QDir::fromNativeSeparators(FullTablePath());
        if (archiverepair::isArchive(table)) {
            const QString canonical = QFileInfo(table).canonicalFilePath();
            QString holder, why;
            if (!yearLock.tryLock(canonical.isEmpty() ? table : canonical, YearLock::Exclusive,
                                  QStringLiteral("dezovudezura"), &holder, &why)) {
                m_outcome.kind = Outcome::InUse;
                m_outcome.holder = holder.isEmpty() ? QStringLiteral("un altro programma") : holder;
                m_outcome.lockError = why;
                return false;
            }
        }
    }
    TBDEUtil util(this);
    bool rebuilt = false;
    TUStatus status = TU_OK;
    QString failure;
    bool registered = false;
    std::exception_ptr error;
    try {
        util.reopen();
        const QByteArray path = QDir::fromNativeSeparators(FullTablePath()).toLocal8Bit();
        Check(TURegisterCallBack(cbGENPROGRESS, reinterpret_cast<quintptr>(this), kProgressReportSize,
                                 util.buffer(), &TlsTableRepair::ProgressCallBack));
        registered = true;
        quint16 errorLevel = 0; // not used: the table is rebuilt whatever it says
        Check(TUVerifyTable(util.handle(), path.constData(), kDriver, "VERIFY.DB", nullptr, 0, &errorLevel));

        quint16 counts[7] = {};
        status = TUGetCRTblDescCount(util.handle(), path.constData(), &counts[0], &counts[1], &counts[2], &counts[3],
                                     &counts[4], &counts[5], &counts[6]);
        if (status == TU_OK) {
            // The arrays live in vectors: freed after the rebuild whatever
            // happens, an error leaving included.
            std::vector<FLDDesc> fields(counts[0]);
            std::vector<IDXDesc> indexes(counts[1]);
            std::vector<SECDesc> security(counts[2]);
            std::vector<VCHKDesc> checks(counts[3]);
            std::vector<RINTDesc> links(counts[4]);
            std::vector<FLDDesc> options(counts[5]);
            std::vector<quint8> optionData(counts[6]);
            CRTblDesc desc {}; // zeroed: every count 0, every array null
            std::strncpy(desc.szTblName, path.constData(), sizeof desc.szTblName - 1);
            std::strncpy(desc.szTblType, kDriver, sizeof desc.szTblType - 1);
            std::strncpy(desc.szErrTblName, "Rebuild.DB", sizeof desc.szErrTblName - 1);
            desc.iFldCount = counts[0];
            desc.iIdxCount = counts[1];
            desc.iSecRecCount = counts[2];
            desc.iValChkCount = counts[3];
            desc.iRintCount = counts[4];
            desc.iOptParams = counts[5];
            desc.pfldDesc = fields.data();
            desc.pidxDesc = indexes.data();
            desc.psecDesc = security.data();
            desc.pvchkDesc = checks.data();
            desc.printDesc = links.data();
            desc.pfldOptParams = options.data();
            desc.pOptData = optionData.data();
            status = TUFillCRTblDesc(util.handle(), &desc, path.constData(), nullptr);
            if (status == TU_OK) {
                status = TURebuildTable(util.handle(), path.constData(), kDriver, "Backup.Db", "KEYVIOL.DB",
                                        "PROBLEM.DB", &desc);
                rebuilt = status == TU_OK;
            }
        }
        // The words of the first step that failed, read before the session
        // closes: a table left as it was must say why.
        if (!rebuilt && status != TU_OK)
            failure = store::italianEngineText(TUErrorText(status));
    } catch (...) {
        error = std::current_exception();
    }
    if (registered)
        TURegisterCallBack(cbGENPROGRESS, 0, 0, nullptr, nullptr);
    if (error) {
        // util's destructor closes the session quietly: the first error wins.
        std::rethrow_exception(error);
    }
    util.close();
    m_outcome.kind = rebuilt ? Outcome::Rebuilt : Outcome::NotRebuilt;
    m_outcome.failure = failure;
    if (rebuilt) {
        const TURebuildReport report = TULastRebuildReport();
        m_outcome.kept = report.kept;
        m_outcome.total = report.total;
        m_outcome.totalIsLowerBound = report.totalIsLowerBound;
        m_outcome.emptied = report.emptied;
        m_outcome.mended = report.mended;
        m_outcome.listedIn = report.listedIn;
        m_outcome.keptIn = report.keptIn;
        m_outcome.details = report.details;
    }
    return rebuilt;
}

QString TlsTableRepair::OutcomeText() const
{
    const Outcome &o = m_outcome;
    switch (o.kind) {
    case Outcome::InUse:
        if (!o.lockError.isEmpty())
            return QStringLiteral("%1 non ricostruito: %2").arg(m_tableName, o.lockError);
        return QStringLiteral("%1 non ricostruito: l'archivio è aperto in %2. Chiudere %2 e ripetere la ricostruzione.")
            .arg(m_tableName, o.holder);
    case Outcome::Rebuilt: {
        QString text = QStringLiteral("%1: %2 record recuperati su %3%4")
                           .arg(m_tableName)
                           .arg(o.kept)
                           .arg(o.totalIsLowerBound ? QStringLiteral("almeno ") : QString())
                           .arg(o.total);
        if (o.emptied > 0)
            text += QStringLiteral(", %1 con campi illeggibili lasciati vuoti").arg(o.emptied);
        if (!o.mended.isEmpty())
            text += QStringLiteral(" (corretto: %1)").arg(o.mended);
        for (const QString &detail : o.details)
            text += QStringLiteral("; ") + detail;
        if (o.lostSome()) {
            QStringList where;
            for (const QString &path : o.listedIn)
                where.append(QDir::toNativeSeparators(path));
            // The damaged original is kept whole in the backup folder: the
            // lost records are not readable, but not gone from the disk.
            text += where.isEmpty() ? QStringLiteral("; i record persi non si possono leggere né elencare")
                                    : QStringLiteral("; i record %1 sono elencati in %2")
                                          .arg(o.emptied > 0 ? QStringLiteral("persi o svuotati") : QStringLiteral("persi"),
                                               where.join(QStringLiteral(", ")));
            if (!o.keptIn.isEmpty())
                text += QStringLiteral("; la tabella danneggiata è conservata in %1").arg(QDir::toNativeSeparators(o.keptIn));
        }
        return text;
    }
    case Outcome::NotRebuilt:
        if (!o.failure.isEmpty())
            return QStringLiteral("%1: errore, la tabella è rimasta com'era. %2")
                .arg(m_tableName, QString(o.failure).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return QStringLiteral("%1: errore").arg(m_tableName);
    case Outcome::NotRun:
        break;
    }
    return {};
}

quint16 TlsTableRepair::ProgressCallBack(quint16 cbType, quintptr clientData, void *cbInfo)
{
    if (cbType == cbGENPROGRESS && clientData && cbInfo)
        reinterpret_cast<TlsTableRepair *>(clientData)->progressReport(static_cast<const quint8 *>(cbInfo));
    return 0; // the engine's default action
}

void TlsTableRepair::progressReport(const quint8 *report)
{
    quint8 copy[kProgressReportSize];
    std::memcpy(copy, report, sizeof copy);
    const int percent = copy[kProgressPercentOffset] | (copy[kProgressPercentOffset + 1] << 8);
    int bar = -1;
    switch (copy[kProgressPhaseHighByte]) {
    case TU_PHASE_HEADER: bar = 0; break;
    case TU_PHASE_INDEX: bar = 1; break;
    case TU_PHASE_DATA: bar = 2; break;
    case TU_PHASE_REBUILD: bar = 3; break;
    default: break;
    }
    if (bar < 0)
        return;
    if (QProgressBar *b = m_bars[bar])
        b->setValue(percent);
    if (m_onProgress)
        m_onProgress(this, bar + 1, percent);
}

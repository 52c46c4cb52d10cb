#include "Problem.h"

namespace paradox {

static QString kindName(Problem::Kind kind)
{
    switch (kind) {
    case Problem::Kind::MissingFile: return QStringLiteral("file mancante");
    case Problem::Kind::BadHeader: return QStringLiteral("intestazione");
    case Problem::Kind::BlockChain: return QStringLiteral("catena dei blocchi");
    case Problem::Kind::RecordCount: return QStringLiteral("numero di record");
    case Problem::Kind::BadValue: return QStringLiteral("valore non valido");
    case Problem::Kind::BadBlob: return QStringLiteral("blob illeggibile");
    case Problem::Kind::KeyOrder: return QStringLiteral("ordine delle chiavi");
    case Problem::Kind::IndexOutOfDate: return QStringLiteral("indice non aggiornato");
    }
    return {};
}

QString Problem::toString() const
{
    QStringList where;
    if (!file.isEmpty())
        where << file;
    if (block > 0)
        where << QStringLiteral("blocco %1").arg(block);
    if (record > 0)
        where << QStringLiteral("record %1").arg(record);
    if (!field.isEmpty())
        where << QStringLiteral("campo \"%1\"").arg(field);
    return QStringLiteral("%1 [%2]: %3").arg(kindName(kind), where.join(QStringLiteral(", ")), message);
}

bool VerifyReport::has(Problem::Kind kind) const
{
    for (const Problem &problem : problems) {
        if (problem.kind == kind)
            return true;
    }
    return false;
}

} // namespace paradox

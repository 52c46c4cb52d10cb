#include "Problem.h"

namespace paradox {

static QString kindName(Problem::Kind kind)
{
    switch (kind) {
    case Problem::Kind::MissingFile: return QStringLiteral("missing file");
    case Problem::Kind::BadHeader: return QStringLiteral("bad header");
    case Problem::Kind::BlockChain: return QStringLiteral("block chain");
    case Problem::Kind::RecordCount: return QStringLiteral("record count");
    case Problem::Kind::BadValue: return QStringLiteral("bad value");
    case Problem::Kind::BadBlob: return QStringLiteral("bad blob");
    case Problem::Kind::KeyOrder: return QStringLiteral("key order");
    case Problem::Kind::IndexOutOfDate: return QStringLiteral("index out of date");
    }
    return {};
}

QString Problem::toString() const
{
    QStringList where;
    if (!file.isEmpty())
        where << file;
    if (block > 0)
        where << QStringLiteral("block %1").arg(block);
    if (record > 0)
        where << QStringLiteral("record %1").arg(record);
    if (!field.isEmpty())
        where << QStringLiteral("field \"%1\"").arg(field);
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

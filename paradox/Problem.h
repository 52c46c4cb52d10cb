#pragma once

#include <QList>
#include <QString>

// One thing found wrong in a table, with where it is, as the verifier
// reports it and the repair utility shows it.
namespace paradox {

struct Problem {
    enum class Kind {
        MissingFile,
        BadHeader,
        BlockChain,
        RecordCount,
        BadValue,
        BadBlob,
        KeyOrder,
        IndexOutOfDate,
    };
    Kind kind = Kind::BadHeader;
    QString file;    // file name the problem is in
    int block = 0;   // data or index block number, 0 when not about one
    qint64 record = 0; // 1-based position in table order, 0 when not about one
    QString field;   // field name, empty when not about one
    QString message;

    QString toString() const;
};

struct VerifyReport {
    QList<Problem> problems;
    qint64 recordsChecked = 0;
    int problemsLeftOut = 0; // beyond the cap, counted but not listed

    bool isClean() const { return problems.isEmpty(); }
    bool has(Problem::Kind kind) const;
};

} // namespace paradox

#pragma once

#include "Problem.h"
#include "Progress.h"
#include "TableHeader.h"

#include <QByteArray>

// Walks a table and reports every problem with where it is: header, block
// chain, record count, undecodable values and blobs, key order, and
// primary or secondary indexes that no longer match the data. It reads
// hostile bytes without crashing or looping.
namespace paradox {

class Verifier
{
public:
    // dbPath and the .MB, .PX and secondary index files beside it.
    static VerifyReport verifyFile(const QString &dbPath, const ProgressCallback &progress = {});
    // The same on bytes in memory; empty px/mb mean the file is absent.
    static VerifyReport verifyBytes(const QByteArray &db, const QByteArray &mb, const QByteArray &px,
                                    const ProgressCallback &progress = {});

    // More than this many problems are counted but not listed.
    static constexpr int kMaxListed = 1000;
};

} // namespace paradox

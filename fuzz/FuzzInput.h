#pragma once

#include <QByteArray>

// One fuzz input holds a table's three files: two little-endian lengths,
// then the .DB, the .MB and the .PX bytes, so that mutations reach all.
struct FuzzInput {
    QByteArray db;
    QByteArray mb;
    QByteArray px;

    static FuzzInput split(const char *data, size_t size);
    QByteArray join() const;
};

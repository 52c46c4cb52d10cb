#pragma once

// The table engine's side of the cases both store benchmarks measure, the
// same code whatever engine the cursor stands on: SQLite in store_bench, the
// office's server in pgstore_bench.

#include "store/Cursor.h"
#include "store/Field.h"

#include <benchmark/benchmark.h>

namespace cursorcases {

// (a) Five fields of every row, in the cursor's order; `expectedRows` is
// what the archive holds.
inline void readFiveFields(benchmark::State &state, store::Cursor &c, int expectedRows)
{
    store::Field *id = c.fieldByName(QStringLiteral("Id"));
    store::Field *data = c.fieldByName(QStringLiteral("Data"));
    store::Field *ora = c.fieldByName(QStringLiteral("Ora"));
    store::Field *client = c.fieldByName(QStringLiteral("ID_ESERCIZIO"));
    store::Field *nota = c.fieldByName(QStringLiteral("Nota1"));
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (c.first(); !c.eof(); c.next()) {
            benchmark::DoNotOptimize(id->asInteger());
            benchmark::DoNotOptimize(data->asDate());
            benchmark::DoNotOptimize(ora->asTime());
            benchmark::DoNotOptimize(client->asInteger());
            benchmark::DoNotOptimize(nota->asString());
            ++rows;
        }
    }
    if (rows != expectedRows)
        state.SkipWithError("the cursor did not see every movement");
    state.counters["rows"] = rows;
}

} // namespace cursorcases

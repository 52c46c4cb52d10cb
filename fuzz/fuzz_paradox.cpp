// Feeds mutated tables to the reader and the verifier: neither may crash,
// hang or read out of bounds, whatever the bytes.
#include "FuzzInput.h"

#include <paradox/Table.h>
#include <paradox/Verifier.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::split(reinterpret_cast<const char *>(data), size);
    paradox::Table table;
    if (table.load(input.db, input.mb)) {
        QList<paradox::Record> records;
        table.readAll(&records);
    }
    const paradox::VerifyReport report = paradox::Verifier::verifyBytes(input.db, input.mb, input.px);
    // What verification passes, reading must accept.
    if (report.isClean()) {
        paradox::Table again;
        QList<paradox::Record> records;
        if (!again.load(input.db, input.mb) || !again.readAll(&records))
            __builtin_trap();
    }
    return 0;
}

#pragma once

#include <paradox/Table.h>
#include <paradox/TableLayout.h>

#include <optional>

// pxlib, an implementation nobody here wrote, as the suites' outside
// reference: it writes tables for us to read, and reads damaged ones in a
// child process (it can crash or loop on them) to say what an independent
// reader still gets out of a file.
extern "C" {
#include <paradox.h>
}

namespace pxlibtables {

// pxlib's warnings go to the test log.
void silence(pxdoc_t *, int, const char *message, void *);
// Text in the table's code page through glibc's iconv, so that neither
// side's converter is checked against itself.
QByteArray toCodePage(const QString &text, int codePage);
// Writes records through pxlib's own encoders; blockSizeKb 0 keeps pxlib's
// default block size.
bool writeWithPxlib(const QString &path, const paradox::TableLayout &layout, const QList<paradox::Record> &records,
                    int blockSizeKb = 0);

// The raw records pxlib reads from path, in its order, leaving out those it
// hands back although the file ends inside them; nullopt when pxlib
// crashed or did not finish within seconds on it.
std::optional<QList<QByteArray>> rawRecordsReadByPxlib(const QString &path);

} // namespace pxlibtables

// libFuzzer target: filter expressions and local SQL conditions come from
// windows that splice user input into them; parsing and compiling any text
// must either succeed or raise the engine's error, never crash or hang.
#include "store/Filter.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const store::TableDef *tables[] = {store::findTable(QStringLiteral("MOV")),
                                              store::findTable(QStringLiteral("articoli")),
                                              store::findTable(QStringLiteral("ele_contratti"))};
    for (bool bare : {false, true}) {
        try {
            auto tree = store::Filter::parse(text, bare);
            for (const store::TableDef *t : tables) {
                try {
                    const store::SqlCondition c = store::Filter::compile(*tree, *t);
                    // Every value must have become a bound parameter.
                    if (c.sql.count(QLatin1Char('?')) != c.binds.size())
                        __builtin_trap();
                } catch (const store::StoreError &) {
                }
            }
        } catch (const store::StoreError &) {
        }
    }
    return 0;
}

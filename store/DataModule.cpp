#include "DataModule.h"

#include "Tdm.h"

#include <QPointer>

namespace store {

namespace {
// A destroyed module reads as none rather than as a dangling pointer.
QPointer<Tdm> &current()
{
    static QPointer<Tdm> module;
    return module;
}
} // namespace

Tdm *dm()
{
    return current().data();
}

void setDm(Tdm *module)
{
    current() = module;
}

} // namespace store

#include "WindowRegistry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {
QHash<QString, QPointer<QWidget>> &windows()
{
    static QHash<QString, QPointer<QWidget>> map;
    return map;
}

QString shortName(const QString &className)
{
    const int at = className.lastIndexOf(QLatin1String("::"));
    return at < 0 ? className : className.mid(at + 2);
}
} // namespace

void WindowRegistry::add(QWidget *window, const QString &className)
{
    windows().insert(shortName(className), window);
}

void WindowRegistry::remove(QWidget *window)
{
    auto &map = windows();
    for (auto it = map.begin(); it != map.end();) {
        if (it.value() == window || it.value().isNull())
            it = map.erase(it);
        else
            ++it;
    }
}

QWidget *WindowRegistry::find(const QString &className)
{
    return windows().value(shortName(className)).data();
}

QWidget *WindowRegistry::findEditor(QWidget *window, const QString &fieldName)
{
    if (!window)
        return nullptr;
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *w : children) {
        const QVariant bound = w->property("dataField");
        if (bound.isValid() && bound.toString().compare(fieldName, Qt::CaseInsensitive) == 0)
            return w;
    }
    return nullptr;
}

} // namespace ui

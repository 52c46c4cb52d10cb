#pragma once

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>

// A legend of codes under its heading, as windows show it beside the boxes
// that store only the code.

namespace ui {

inline QGroupBox *addLegend(QBoxLayout *layout, const QString &objectName, const QString &heading,
                            const QStringList &items)
{
    auto *group = new QGroupBox(heading);
    group->setObjectName(objectName);
    auto *lines = new QVBoxLayout(group);
    for (const QString &item : items)
        lines->addWidget(new QLabel(item, group));
    layout->addWidget(group);
    return group;
}

} // namespace ui

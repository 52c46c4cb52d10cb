#pragma once

#include <QString>

class QWidget;

// The open windows by class name, so that a record rule can reach the
// editor of a field in a window it only knows by name ("TesercizioForm").

namespace ui {

class WindowRegistry
{
public:
    // A window is forgotten by itself when it is destroyed.
    static void add(QWidget *window, const QString &className);
    static void remove(QWidget *window);
    // The open window of that class, or nullptr; a name given without its
    // namespace matches too.
    static QWidget *find(const QString &className);
    // The editor in `window` bound to `fieldName` (its "dataField" property,
    // compared without regard to case), or nullptr.
    static QWidget *findEditor(QWidget *window, const QString &fieldName);
};

} // namespace ui

#pragma once

#include "DbEdit.h"
#include "DbRichEdit.h"
#include "store/Cursor.h"
#include "store/Field.h"

#include <QVariantList>
#include <QWidget>

// What a row held when its edit page opened, to tell whether the user
// changed anything since: the defaults a new row receives and the values a
// stored row had are no change, a letter typed is one, even before it is
// written to its field.

namespace ui {

class RowSnapshot
{
public:
    void take(const store::Cursor *cursor)
    {
        m_values = valuesOf(cursor);
        m_taken = true;
    }
    void clear()
    {
        m_values.clear();
        m_taken = false;
    }

    // Whether the row differs from the snapshot, or a box of `page` holds
    // typing not yet written.
    bool changed(const store::Cursor *cursor, const QWidget *page) const
    {
        if (page) {
            for (const DbEdit *box : page->findChildren<DbEdit *>())
                if (box->hasPendingText())
                    return true;
            for (const DbRichEdit *memo : page->findChildren<DbRichEdit *>())
                if (memo->hasPendingText())
                    return true;
        }
        if (!cursor || !cursor->isOpen() || !cursor->isEditing())
            return false;
        return !m_taken || valuesOf(cursor) != m_values;
    }

private:
    static QVariantList valuesOf(const store::Cursor *cursor)
    {
        QVariantList values;
        if (!cursor || !cursor->isOpen())
            return values;
        for (const store::Field *f : cursor->fields())
            if (f->kind() == store::Field::Data)
                values << f->value();
        return values;
    }

    QVariantList m_values;
    bool m_taken = false;
};

} // namespace ui

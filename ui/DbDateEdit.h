#pragma once

#include "DbEdit.h"

#include <QDate>
#include <QCalendarWidget>
#include <QPointer>

class QAction;
class QCalendarWidget;

// A date box bound to a date field: typed as dd/mm/yyyy over the blanks
// "  /  /    ", cleared to null, with a calendar to pick the date from.

namespace ui {

class DbDateEdit : public DbEdit
{
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget *parent = nullptr);

    // Opens the calendar under the box; the date clicked there is written.
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }
    QAction *calendarAction() const { return m_calendarAction; }
    // Writes a date as if typed and confirmed (null for an invalid date).
    void chooseDate(const QDate &date);

protected:
    QString textOfField(const store::Field &field) const override;
    void writeText(store::Field &field, const QString &text) const override;
    void configureFor(const store::Field &field) override;

private:
    QAction *m_calendarAction;
    QPointer<QCalendarWidget> m_calendar;
};

} // namespace ui

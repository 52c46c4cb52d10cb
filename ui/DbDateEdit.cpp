#include "DbDateEdit.h"

#include "store/Field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

namespace ui {

namespace {
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

// Only separators and blanks: the user left the date empty.
bool isBlankDate(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char('/') && !c.isSpace())
            return false;
    return true;
}
} // namespace

DbDateEdit::DbDateEdit(QWidget *parent)
    : DbEdit(parent)
{
    // Blank positions show as spaces, so an empty date reads "  /  /    ".
    setInputMask(QStringLiteral("99/99/9999; "));
    m_calendarAction = addAction(QIcon::fromTheme(QStringLiteral("x-office-calendar"),
                                                  style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                                 QLineEdit::TrailingPosition);
    m_calendarAction->setObjectName(QStringLiteral("calendarAction"));
    m_calendarAction->setToolTip(tr("Calendario"));
    connect(m_calendarAction, &QAction::triggered, this, &DbDateEdit::showCalendar);
}

QString DbDateEdit::textOfField(const store::Field &field) const
{
    return field.isNull() ? QString() : field.asDate().toString(kDateFormat);
}

void DbDateEdit::writeText(store::Field &field, const QString &text) const
{
    if (isBlankDate(text))
        field.clear();
    else
        field.setAsString(text); // the engine refuses a date that does not exist
}

void DbDateEdit::configureFor(const store::Field &)
{
    // The mask fixes the length.
}

void DbDateEdit::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("calendarPopup"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DbDateEdit::chooseDate);
        connect(m_calendar, &QCalendarWidget::activated, this, &DbDateEdit::chooseDate);
    }
    const QDate shown = QDate::fromString(text(), kDateFormat);
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DbDateEdit::chooseDate(const QDate &date)
{
    if (m_calendar)
        m_calendar->hide();
    typeText(date.isValid() ? date.toString(kDateFormat) : QString());
    commit();
}

} // namespace ui

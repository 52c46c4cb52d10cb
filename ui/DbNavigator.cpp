#include "DbNavigator.h"

#include "FieldLink.h"
#include "store/Cursor.h"
#include "store/DataSource.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace ui {

DbNavigator::DbNavigator(QWidget *parent)
    : QWidget(parent),
      m_first(makeButton("firstButton", QStringLiteral("|◀"), QStringLiteral("Primo"))),
      m_prior(makeButton("priorButton", QStringLiteral("◀"), QStringLiteral("Precedente"))),
      m_next(makeButton("nextButton", QStringLiteral("▶"), QStringLiteral("Successivo"))),
      m_last(makeButton("lastButton", QStringLiteral("▶|"), QStringLiteral("Ultimo"))),
      m_refresh(makeButton("refreshButton", QStringLiteral("↻"), QStringLiteral("Aggiorna")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (QToolButton *b : {m_first, m_prior, m_next, m_last, m_refresh})
        layout->addWidget(b);
    layout->addStretch();
    connect(m_first, &QToolButton::clicked, this, &DbNavigator::first);
    connect(m_prior, &QToolButton::clicked, this, &DbNavigator::prior);
    connect(m_next, &QToolButton::clicked, this, &DbNavigator::next);
    connect(m_last, &QToolButton::clicked, this, &DbNavigator::last);
    connect(m_refresh, &QToolButton::clicked, this, &DbNavigator::refresh);
    updateButtons();
}

QToolButton *DbNavigator::makeButton(const char *name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setMinimumWidth(32);
    // The focus stays in the page: a click moves the row, nothing else.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void DbNavigator::bind(store::DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &store::DataSource::rowChanged, this, &DbNavigator::updateButtons);
        connect(source, &store::DataSource::rowsChanged, this, &DbNavigator::updateButtons);
        connect(source, &store::DataSource::stateChanged, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

template<class Move>
void DbNavigator::move(Move step)
{
    store::Cursor *c = m_source ? m_source->cursor() : nullptr;
    if (!c || !c->isOpen() || c->isEditing())
        return;
    try {
        step(*c);
    } catch (const std::exception &e) {
        reportError(e);
    }
    updateButtons();
}

void DbNavigator::first()
{
    move([](store::Cursor &c) { c.first(); });
}

void DbNavigator::prior()
{
    move([](store::Cursor &c) { c.prior(); });
}

void DbNavigator::next()
{
    move([](store::Cursor &c) { c.next(); });
}

void DbNavigator::last()
{
    move([](store::Cursor &c) { c.last(); });
}

void DbNavigator::refresh()
{
    move([](store::Cursor &c) { c.refresh(); });
}

void DbNavigator::updateButtons()
{
    store::Cursor *c = m_source ? m_source->cursor() : nullptr;
    const bool browsing = c && c->isOpen() && !c->isEditing();
    const bool rows = browsing && !c->isEmpty();
    // bof/eof only say that a step went past an end; the position says
    // where the row stands whichever way it got there.
    const int position = rows ? c->recNo() : -1;
    const int count = rows ? c->recordCount() : 0;
    m_first->setEnabled(rows && position > 0);
    m_prior->setEnabled(rows && position > 0);
    m_next->setEnabled(rows && position + 1 < count);
    m_last->setEnabled(rows && position + 1 < count);
    m_refresh->setEnabled(browsing);
}

} // namespace ui

#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace store {
class DataSource;
}

// The record navigator of a window that shows one row at a time: first,
// previous, next, last and refresh, each a button enabled only where it can
// move (and none while the row is being edited, so moving never posts or
// throws away an edit behind the user's back).

namespace ui {

class DbNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit DbNavigator(QWidget *parent = nullptr);

    void bind(store::DataSource *source);
    store::DataSource *dataSource() const { return m_source; }

    void first();
    void prior();
    void next();
    void last();
    void refresh();

    // Shows which moves the row's position allows.
    void updateButtons();

private:
    QToolButton *makeButton(const char *name, const QString &text, const QString &tip);
    template<class Move>
    void move(Move step);

    QPointer<store::DataSource> m_source;
    QToolButton *m_first, *m_prior, *m_next, *m_last, *m_refresh;
};

} // namespace ui
